#include "frame/read_ahead.h"

#include <algorithm>

namespace linewright {

ReadAhead::ReadAhead(Reader& reader, std::span<std::uint8_t> memory, const Shape& shape)
    : reader_(reader), memory_(memory), shape_(shape), positional_(reader.positional()) {
  shape_.depth = std::clamp<std::size_t>(shape_.depth, 1, most_blocks);
  shape_.threads = positional_ ? std::clamp(shape_.threads, 1u, most_threads) : 1;
}

ReadAhead::~ReadAhead() { stop(); }

bool ReadAhead::start() {
  // A reader that may wait long for input must be wakeable; where the
  // system gives no way, the pass reads it in its own thread.
  if (!positional_ && reader_.may_wait() && !platform::make_waker(waker_))
    return false;
  try {
    for (unsigned i = 0; i < shape_.threads; ++i)
      threads_[i] = positional_ ? std::thread(&ReadAhead::read_at_offsets, this)
                                : std::thread(&ReadAhead::read_in_order, this);
  } catch (const std::exception&) { // std::system_error, or no memory for one
    stop();
    return false;
  }
  return true;
}

void ReadAhead::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_all();
  if (waker_.write_end != platform::no_handle)
    platform::wake(waker_);
  for (std::thread& thread : threads_)
    if (thread.joinable())
      thread.join();
  platform::close_waker(waker_);
}

template <typename Read>
const ReadAhead::Slot& ReadAhead::take_in(std::unique_lock<std::mutex>& lock, std::uint64_t number,
                                          Read read) {
  lock.unlock();
  std::size_t size = 0;
  std::exception_ptr error;
  try {
    size = read(memory_of(number));
  } catch (...) {
    error = std::current_exception();
  }
  lock.lock();
  Slot& slot = slot_of(number);
  slot.full = true;
  slot.size = size;
  slot.error = error;
  filled_.notify_all();
  return slot;
}

void ReadAhead::read_at_offsets() {
  std::unique_lock lock(mutex_);
  for (;;) {
    freed_.wait(lock,
                [this] { return stopping_ || next_to_read_ >= end_ || may_read(next_to_read_); });
    if (stopping_ || next_to_read_ >= end_)
      return;
    const std::uint64_t number = next_to_read_++;
    const Slot& slot = take_in(lock, number, [&](std::uint8_t* memory) {
      return reader_.read_at(number * shape_.block, memory, shape_.block);
    });
    // The first block that is short, empty or failed is the last.
    if (slot.error || slot.size < shape_.block)
      end_ = std::min(end_, number + 1);
  }
}

void ReadAhead::read_in_order() {
  std::unique_lock lock(mutex_);
  for (;;) {
    freed_.wait(lock, [this] { return stopping_ || may_read(next_to_read_); });
    if (stopping_)
      return;
    const std::uint64_t number = next_to_read_++;
    // A pipe or a terminal may keep the thread waiting for input long after
    // the pass has ended (at a Ctrl-Z, say): the wait can be woken.
    lock.unlock();
    const bool woken = reader_.may_wait() && !reader_.wait_readable(waker_);
    lock.lock();
    if (woken)
      return;
    const Slot& slot = take_in(
        lock, number, [&](std::uint8_t* memory) { return reader_.read(memory, shape_.block); });
    if (slot.error || slot.size == 0) {
      end_ = number + 1;
      return;
    }
  }
}

std::span<const std::uint8_t> ReadAhead::next_block() {
  // The block the pass held is done with; only the pass changes
  // given_back_, so it may look without the lock.
  const bool giving_back = given_back_ < next_to_hand_;
  if (giving_back)
    reader_.given_back(memory_of(given_back_), slot_of(given_back_).size);
  std::unique_lock lock(mutex_);
  if (giving_back) {
    slot_of(given_back_).full = false;
    ++given_back_;
    freed_.notify_all();
  }
  const std::uint64_t number = next_to_hand_;
  if (number >= end_)
    return {};
  filled_.wait(lock, [&] { return slot_of(number).full; });
  const Slot& slot = slot_of(number);
  if (slot.error)
    std::rethrow_exception(slot.error);
  // An empty block is the end: its reader has set end_ past it.
  ++next_to_hand_;
  return {memory_of(number), slot.size};
}

} // namespace linewright
