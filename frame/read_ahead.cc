#include "frame/read_ahead.h"

#include <algorithm>
#include <utility>

namespace linewright {

ReadAhead::ReadAhead(Reader& reader, std::span<std::uint8_t> memory, const Shape& shape)
    : reader_(reader), memory_(memory), shape_(shape) {
  shape_.depth = std::clamp<std::size_t>(shape_.depth, 1, most_blocks);
  shape_.block = std::max<std::size_t>(shape_.block, 1);
}

ReadAhead::~ReadAhead() { stop(); }

bool ReadAhead::start() {
  // A reader that may wait long for input must be wakeable; where the
  // system gives no way, the pass reads it in its own thread.
  if (reader_.may_wait() && !platform::make_waker(waker_))
    return false;
  try {
    thread_ = std::thread(&ReadAhead::read_in_order, this);
  } catch (const std::exception&) { // std::system_error, or no memory for it
    stop();
    return false;
  }
  return true;
}

void ReadAhead::go() {
  {
    const std::lock_guard lock(mutex_);
    going_ = true;
  }
  freed_.notify_all();
}

void ReadAhead::abandon(std::exception_ptr error) {
  {
    const std::lock_guard lock(mutex_);
    if (!abandoned_)
      abandoned_ = std::move(error);
    stopping_ = true;
  }
  filled_.notify_all();
  freed_.notify_all();
  if (waker_.write_end != platform::no_handle)
    platform::wake(waker_);
}

void ReadAhead::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  freed_.notify_all();
  if (waker_.write_end != platform::no_handle)
    platform::wake(waker_);
  if (thread_.joinable())
    thread_.join();
  platform::close_waker(waker_);
}

bool ReadAhead::fill(std::uint8_t* memory, std::size_t& size, std::exception_ptr& error) {
  const bool waits = reader_.may_wait();
  // A read of a pipe gives what is there when it reads, a line or a byte
  // from a slow writer: the block takes more reads while more is there, so
  // that a hand-over to the pass costs no more than a read. Bytes known to
  // be there are not asked about again.
  std::size_t there = 0;
  for (;;) {
    // A pipe or a terminal may keep the thread waiting for input long after
    // the pass has ended (at a Ctrl-Z, say): the wait can be woken.
    if (waits && size == 0 && !reader_.wait_readable(waker_))
      return false;
    std::size_t n = 0;
    try {
      n = reader_.read(memory + size, shape_.block - size);
    } catch (...) {
      error = std::current_exception();
      return true;
    }
    if (n == 0) {
      // Nothing is read after an end of input: a terminal would wait for
      // more.
      ended_ = true;
      return true;
    }
    size += n;
    if (size == shape_.block)
      return true;
    if (waits) {
      there = there > n ? there - n : reader_.ready();
      if (there == 0)
        return true;
    }
  }
}

void ReadAhead::read_in_order() {
  std::unique_lock lock(mutex_);
  for (std::uint64_t number = 0;; ++number) {
    freed_.wait(lock, [&] { return stopping_ || (going_ && may_read(number)); });
    if (stopping_)
      return;
    lock.unlock();
    std::size_t size = 0;
    std::exception_ptr error;
    const bool woken = !ended_ && !fill(memory_of(number), size, error);
    lock.lock();
    if (woken)
      return;
    Slot& slot = slot_of(number);
    slot.full = true;
    slot.size = size;
    slot.error = error;
    filled_.notify_all();
    if (error || size == 0)
      return;
  }
}

bool ReadAhead::next_would_wait() {
  const std::lock_guard lock(mutex_);
  return !abandoned_ && next_to_hand_ < end_ && !slot_of(next_to_hand_).full;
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
  if (abandoned_)
    std::rethrow_exception(abandoned_);
  if (next_to_hand_ >= end_) {
    if (late_error_)
      std::rethrow_exception(late_error_);
    return {};
  }
  const std::uint64_t number = next_to_hand_;
  filled_.wait(lock, [&] { return abandoned_ || slot_of(number).full; });
  if (abandoned_)
    std::rethrow_exception(abandoned_);
  const Slot& slot = slot_of(number);
  ++next_to_hand_;
  if (slot.error || slot.size == 0) {
    // The last block: its error, if it has one, comes once its bytes are
    // handed on.
    end_ = next_to_hand_;
    late_error_ = slot.error;
    if (slot.size == 0 && late_error_)
      std::rethrow_exception(late_error_);
  }
  return {memory_of(number), slot.size};
}

} // namespace linewright
