#include "frame/pipeline/input_ring.h"

#include <cstring>

#include "frame/pipeline/check.h"
#include "frame/text/byte_scanner.h"
#include "frame/text/dos_text.h"

namespace linewright {

void InputRing::lay_out(std::span<std::uint8_t> memory, std::size_t block, std::size_t depth,
                        std::size_t page) {
  LINEWRIGHT_CHECK(!run_.begun);
  LINEWRIGHT_CHECK(block >= 1 && depth >= 1 && depth <= most_blocks && page >= 1);
  LINEWRIGHT_CHECK(memory.size() >= block * depth);
  memory_ = memory;
  block_ = block;
  depth_ = depth;
  page_ = page;
}

void InputRing::read_as(const Reading& reading) {
  LINEWRIGHT_CHECK(!run_.begun);
  reading_ = reading;
}

bool InputRing::make_wakeable() { return !reader_->may_wait() || platform::make_waker(waker_); }

void InputRing::wake_reader() {
  if (waker_.write_end != platform::no_handle)
    platform::wake(waker_);
}

bool InputRing::fill(std::uint8_t* memory, std::size_t& size, std::size_t room,
                     std::exception_ptr& error) {
  Reader& reader = *reader_;
  const bool waits = reading_.on_thread && reader.may_wait();
  const bool scans = reading_.whole_lines || (waits && reading_.ends_at_marker);
  const std::size_t start = size;
  // A read of a pipe gives what is there when it reads, a line or a byte
  // from a slow writer: the block takes more reads while more is there, so
  // that a hand-over costs no more than a read. Bytes known to be there
  // are not asked about again. In the pass's own thread, one read is a
  // block, as the pass would read it.
  std::size_t known_ready = 0; // bytes the reader said are there, not yet read
  for (;;) {
    // A pipe or a terminal may keep the thread waiting for input long after
    // the pass has ended (at a Ctrl-Z, say): the wait can be woken.
    if (waits && size == start && !reader.wait_readable(waker_))
      return false;
    std::size_t n = 0;
    try {
      n = reader.read(memory + size, room - size);
    } catch (...) {
      error = std::current_exception();
      return true;
    }
    if (n == 0) {
      // Nothing is read after an end of input: a terminal would wait for
      // more.
      at_end_ = true;
      return true;
    }
    // The end-of-file marker ends the reading at once: editors side by side
    // must not edit a line after it, and a terminal's or a shared pipe's
    // bytes after it are left for whoever reads them next.
    if (scans) {
      if (const void* marker = std::memchr(memory + size, end_of_file_marker, n)) {
        size = static_cast<std::size_t>(static_cast<const std::uint8_t*>(marker) - memory) + 1;
        at_end_ = true;
        return true;
      }
    }
    size += n;
    if (size == room || !reading_.on_thread)
      return true;
    if (waits) {
      known_ready = known_ready > n ? known_ready - n : reader.ready();
      if (known_ready == 0)
        return true;
    }
  }
}

std::size_t InputRing::read_start(const std::uint8_t* base, std::size_t carry) const {
  const std::size_t past = (reinterpret_cast<std::uintptr_t>(base) + carry) % page_;
  const std::size_t start = past == 0 ? 0 : page_ - past;
  return start + carry < block_ ? start : 0;
}

bool InputRing::read_block(Lock& lock) {
  const std::uint64_t number = read_;
  Block& block = this->block(number);
  freed_.wait(lock, [&] { return run_.stopping || run_.failure.failed() || !block.full; });
  if (run_.stopping || run_.failure.failed() || ended_)
    return false;
  lock.unlock();
  // What is carried over leaves room to read: a read into none would end
  // the input.
  LINEWRIGHT_CHECK(carry_ < block_);
  // The start of a line that the block before cut off comes first, just
  // before a page, so that the read lands on one: the system copies into
  // memory a few bytes past a page several times slower. A block keeps
  // room to read in, or starts where it may.
  std::size_t size = carry_;
  std::uint8_t* const base = memory_of(number);
  const std::size_t start = read_start(base, size);
  std::uint8_t* const memory = base + start;
  if (size != 0) {
    const Block& before = this->block(number - 1);
    std::memmove(memory, memory_of(number - 1) + before.start + before.size, size);
  }
  std::exception_ptr error;
  bool woken = false;
  if (!at_end_)
    woken = !fill(memory, size, block_ - start, error);
  const bool last = at_end_;
  // Where a job ends is decided here, once: at the input's end, at a read's
  // error, and with whole lines after the block's last LF. A block ends
  // empty only at the end or at an error, so an empty block never goes on.
  std::size_t cut = size;
  bool continues = !last && !error;
  // Where in its line the next block starts, for jobs that start anywhere.
  std::int64_t position = 0;
  if (reading_.whole_lines && continues) {
    // Whole lines for the editors; a block with no LF is part of a line
    // longer than a block, whose job goes on into the next. The block is
    // looked at from its end: a block of lines only up to its last LF, a
    // block inside a line once, and the next block's place in the line is
    // the bytes after the last CR, or all of them.
    const LastLineEnds ends = last_line_ends(memory, size);
    if (ends.after_line_feed != 0) {
      cut = ends.after_line_feed;
      continues = false;
    } else if (reading_.any_byte) {
      continues = false;
      position = (ends.after_line_end == 0 ? position_ : 0) +
                 static_cast<std::int64_t>(size - ends.after_line_end);
    }
  }
  lock.lock();
  if (woken)
    return false;
  // No block is read over before it is given back; an empty one never
  // goes on.
  LINEWRIGHT_CHECK(!block.full);
  LINEWRIGHT_CHECK(cut != 0 || !continues);
  carry_ = size - cut;
  block.start = start;
  block.size = cut;
  block.full = true;
  block.last = last;
  block.error = error;
  const bool new_job = !continues_;
  if (new_job) {
    job_starts_[jobs_ % most_blocks] = {jobs_, number, position_};
    ++jobs_;
    // A job not yet taken holds its first block full: no more than the
    // ring's blocks wait, and none overwrites a start not yet taken.
    LINEWRIGHT_CHECK(jobs_ - taken_ <= depth_);
  }
  position_ = position;
  block.continues = continues;
  continues_ = continues;
  ++read_;
  if (last || error)
    ended_ = true;
  // One idle editor takes a new job; a job that waits for its next block
  // (a long line's) is woken itself.
  notify_unlocked(lock, [&] {
    read_in_.notify_all();
    if (ended_)
      job_ready_.notify_all();
    else if (new_job)
      job_ready_.notify_one();
  });
  return true;
}

void InputRing::read_ahead() {
  Lock lock(mutex_);
  freed_.wait(lock, [this] { return run_.stopping || run_.begun; });
  while (!ended_ && read_block(lock)) {
  }
}

std::optional<InputRing::Job> InputRing::take_job() {
  Lock lock(mutex_);
  job_ready_.wait(lock, [&] {
    return run_.stopping || run_.editors_stopping || run_.failure.failed() ||
           (run_.begun && (taken_ < jobs_ || ended_));
  });
  if (run_.stopping || run_.editors_stopping || run_.failure.failed() || taken_ == jobs_)
    return std::nullopt;
  const Job job = job_starts_[taken_++ % most_blocks];
  LINEWRIGHT_CHECK(taken_ <= jobs_);
  LINEWRIGHT_CHECK(job.number == taken_ - 1 && block(job.first).full);
  return job;
}

std::uint64_t InputRing::jobs_found() {
  const std::lock_guard lock(mutex_);
  return jobs_;
}

void InputRing::notify_all() {
  // A waiter looked at the run under the lock, and waits, or has seen it:
  // taking the lock once is enough for it to be told.
  { const std::lock_guard lock(mutex_); }
  read_in_.notify_all();
  job_ready_.notify_all();
  freed_.notify_all();
}

void InputRing::wake_all(std::span<InputRing> rings) {
  for (InputRing& ring : rings)
    ring.notify_all();
  for (InputRing& ring : rings)
    ring.wake_reader();
}

InputRing::JobSource::~JobSource() { give_back(); }

std::span<const std::uint8_t> InputRing::JobSource::next_block() {
  give_back();
  if (ended_) {
    if (error_)
      std::rethrow_exception(error_);
    return {};
  }
  Lock lock(ring_.mutex_);
  while (ring_.read_ <= next_) {
    ring_.run_.failure.throw_if_failed();
    if (ring_.reading_.on_thread)
      ring_.read_in_.wait(lock);
    else
      ring_.read_block(lock);
  }
  // A run that has failed ends every job at once.
  ring_.run_.failure.throw_if_failed();
  // The block is still in the ring, read in and not given back.
  LINEWRIGHT_CHECK(ring_.read_ - next_ <= ring_.depth_ && ring_.block(next_).full);
  holding_ = true;
  const Block& block = ring_.block(next_++);
  if (block.size == 0) {
    // An empty block ends its job at once: the pass asks no more.
    lock.unlock();
    give_back();
    if (error_)
      std::rethrow_exception(error_);
    return {};
  }
  return {ring_.memory_of(next_ - 1) + block.start, block.size};
}

void InputRing::JobSource::give_back() {
  if (!holding_)
    return;
  {
    const std::lock_guard lock(ring_.mutex_);
    Block& held = ring_.block(next_ - 1);
    LINEWRIGHT_CHECK(held.full);
    if (!held.continues) {
      ended_ = true;
      ended_input_ = held.last;
      error_ = held.error;
    }
    held.full = false;
    holding_ = false;
  }
  // Woken with the lock held, the reader would wait for it at once; the
  // job goes on without it.
  ring_.freed_.notify_all();
}

} // namespace linewright
