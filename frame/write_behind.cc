/*
 * Passes filled buffers from the pass to one writing thread through a ring of depth_ places.
 * hand_over() raises handed_ and write_blocks() raises done_, both under mutex_; a counter modulo
 * depth_ gives the place. start() has to come first: without the thread done_ stays put and the
 * waits do not end.
 */
#include "frame/write_behind.h"

#include <algorithm>

namespace linewright {

WriteBehind::WriteBehind(Writer& writer, std::span<std::uint8_t> memory, std::size_t block,
                         std::size_t depth)
    : writer_(writer), memory_(memory), block_(block),
      depth_(std::clamp<std::size_t>(depth, 1, most_blocks)) {}

WriteBehind::~WriteBehind() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  handed_over_.notify_all();
  if (thread_.joinable())
    thread_.join();
}

bool WriteBehind::start() {
  try {
    thread_ = std::thread(&WriteBehind::write_blocks, this);
  } catch (const std::exception&) { // std::system_error, or no memory for it
    return false;
  }
  return true;
}

void WriteBehind::write_blocks() {
  std::unique_lock lock(mutex_);
  for (;;) {
    handed_over_.wait(lock, [this] { return stopping_ || done_ < handed_; });
    if (stopping_)
      return;
    const std::uint64_t number = done_;
    // After a failure blocks are still counted in done_, though not written, so that drain() comes
    // to its end.
    const bool write = !error_;
    // The pass can go on during the write; hand_over() gives this place out again only once done_
    // has passed it.
    lock.unlock();
    std::exception_ptr error;
    if (write) {
      try {
        writer_.write(buffer(number).data(), sizes_[number % depth_]);
      } catch (...) {
        error = std::current_exception();
      }
    }
    // Called without the lock and before error_ is set, so the pass sees the failure only after
    // told_ has returned.
    if (error && told_)
      told_(error);
    lock.lock();
    if (error)
      error_ = error;
    ++done_;
    written_.notify_all();
  }
}

std::span<std::uint8_t> WriteBehind::hand_over(std::size_t size) {
  std::unique_lock lock(mutex_);
  if (error_)
    std::rethrow_exception(error_);
  // With a depth of 1 the wait below lasts until this very block is written.
  sizes_[handed_ % depth_] = size;
  ++handed_;
  handed_over_.notify_one();
  // The next buffer is free once the one that had its place is written.
  written_.wait(lock, [this] { return error_ || handed_ - done_ < depth_; });
  if (error_)
    std::rethrow_exception(error_);
  return buffer(handed_);
}

void WriteBehind::drain() {
  std::unique_lock lock(mutex_);
  written_.wait(lock, [this] { return done_ == handed_; });
  if (error_)
    std::rethrow_exception(error_);
}

} // namespace linewright
