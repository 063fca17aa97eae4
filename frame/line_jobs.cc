#include "frame/line_jobs.h"

#include <algorithm>
#include <cstring>

#include "frame/dos_text.h"

namespace linewright {

namespace {

// Hands out two stretches of memory, leaving out an empty one, then the
// blocks of `rest`, if there is one.
class Stretches final : public BlockFeed {
public:
  explicit Stretches(std::span<const std::uint8_t> first, std::span<const std::uint8_t> second = {},
                     ByteSource* rest = nullptr)
      : parts_{first, second}, rest_(rest) {}

  std::span<const std::uint8_t> next_block() override {
    while (next_ < parts_.size()) {
      const std::span<const std::uint8_t> part = parts_[next_++];
      if (!part.empty())
        return part;
    }
    return rest_ != nullptr ? rest_->next_block() : std::span<const std::uint8_t>{};
  }

private:
  std::array<std::span<const std::uint8_t>, 2> parts_;
  std::size_t next_ = 0;
  ByteSource* rest_;
};

// The byte after the last LF of the `size` bytes at `bytes`, or null when
// there is none. A stretch's last line is short beside the stretch: the
// search from its end is short too.
std::uint8_t* after_last_line_feed(std::uint8_t* bytes, std::size_t size) {
  for (std::size_t i = size; i != 0; --i)
    if (bytes[i - 1] == line_feed)
      return bytes + i;
  return nullptr;
}

} // namespace

// A stretch's result memory, as its edit's sink sees it.
class LineJobs::Outlet final : public BlockOutlet {
public:
  Outlet(LineJobs& jobs, std::uint64_t number)
      : jobs_(jobs), number_(number), memory_(jobs.slot(number).result) {}

  std::span<std::uint8_t> first_buffer() override { return memory_; }

  std::span<std::uint8_t> hand_over(std::size_t size) override {
    if (finishing_)
      kept_ = size;
    else
      jobs_.write_early(number_, size);
    return memory_;
  }

  void drain() override {}

  /// After the edit: what `sink` holds stays in memory, to be written in
  /// turn. Returns how many bytes that is.
  std::size_t finish(ByteSink& sink) {
    finishing_ = true;
    sink.flush();
    return kept_;
  }

private:
  LineJobs& jobs_;
  std::uint64_t number_;
  std::span<std::uint8_t> memory_;
  bool finishing_ = false;
  std::size_t kept_ = 0;
};

LineJobs::LineJobs(std::span<std::uint8_t> memory, const Shape& shape) : shape_(shape) {
  shape_.workers = std::clamp(shape_.workers, 1u, most_workers);
  shape_.slots = std::clamp<std::size_t>(shape_.slots, 2, most_slots);
  shape_.stretch = std::max<std::size_t>(shape_.stretch, 1);
  shape_.result = std::max<std::size_t>(shape_.result, 1);
  const std::size_t each = shape_.stretch + shape_.result;
  for (std::size_t i = 0; i < shape_.slots; ++i) {
    slots_[i].input = memory.subspan(i * each, shape_.stretch);
    slots_[i].result = memory.subspan(i * each + shape_.stretch, shape_.result);
  }
}

LineJobs::~LineJobs() { stop(); }

bool LineJobs::start() {
  try {
    for (unsigned i = 0; i < shape_.workers; ++i)
      threads_[i] = std::thread(&LineJobs::work, this, i);
  } catch (const std::exception&) { // std::system_error, or no memory for one
    stop();
    return false;
  }
  return true;
}

void LineJobs::stop() {
  {
    const std::lock_guard lock(mutex_);
    stopping_ = true;
  }
  queued_.notify_all();
  for (std::thread& thread : threads_)
    if (thread.joinable())
      thread.join();
}

void LineJobs::work(unsigned worker) {
  std::unique_lock lock(mutex_);
  for (;;) {
    queued_.wait(lock, [this] { return stopping_ || taken_ < dispatched_; });
    if (stopping_)
      return;
    const std::uint64_t number = taken_++;
    lock.unlock();
    edit(worker, number);
    lock.lock();
  }
}

void LineJobs::edit(unsigned worker, std::uint64_t number) {
  Slot& stretch = slot(number);
  Outlet outlet(*this, number);
  ByteSink sink(outlet);
  Stretches bytes(std::span<const std::uint8_t>(stretch.input.data(), stretch.size));
  ByteSource source(bytes);
  std::exception_ptr error;
  try {
    pass_->edit(worker, source, sink, stretch.last);
  } catch (...) {
    error = std::current_exception();
  }
  // What the edit wrote before it ended, or failed, goes out in turn;
  // after a failed write, nothing does.
  const std::size_t kept = sink.failed() ? 0 : outlet.finish(sink);
  std::unique_lock lock(mutex_);
  stretch.done = true;
  stretch.written = kept;
  stretch.error = error;
  write_edited(lock);
}

std::exception_ptr LineJobs::write_in_turn(std::unique_lock<std::mutex>& lock,
                                           std::span<const std::uint8_t> bytes,
                                           std::exception_ptr error) {
  writing_ = true;
  lock.unlock();
  try {
    if (!bytes.empty())
      result_->write(bytes.data(), bytes.size());
  } catch (...) {
    // As in one edit: a failed write comes before the edit's own error.
    error = std::current_exception();
  }
  lock.lock();
  writing_ = false;
  if (error) {
    failed_ = true;
    error_ = error;
  }
  return error;
}

void LineJobs::write_edited(std::unique_lock<std::mutex>& lock) {
  while (!writing_ && written_ < dispatched_ && slot(written_).done) {
    Slot& stretch = slot(written_);
    if (!failed_)
      write_in_turn(lock, stretch.result.first(stretch.written), stretch.error);
    ++written_;
  }
  progress_.notify_all();
}

void LineJobs::write_early(std::uint64_t number, std::size_t size) {
  std::unique_lock lock(mutex_);
  progress_.wait(lock, [&] { return failed_ || (written_ == number && !writing_); });
  // After a failure the result is never written: the edit just runs on.
  if (failed_)
    return;
  const std::exception_ptr error = write_in_turn(lock, slot(number).result.first(size), nullptr);
  progress_.notify_all();
  if (error)
    std::rethrow_exception(error);
}

void LineJobs::dispatch(std::uint64_t number, std::size_t size, bool last) {
  Slot& stretch = slot(number);
  stretch.size = size;
  stretch.last = last;
  stretch.done = false;
  stretch.written = 0;
  stretch.error = nullptr;
  dispatched_ = number + 1;
  queued_.notify_one();
}

void LineJobs::wait_until_written(std::unique_lock<std::mutex>& lock) {
  progress_.wait(lock, [this] { return written_ == dispatched_; });
}

void LineJobs::run(LinePass& pass, ByteSource& input, ByteSink& result) {
  std::unique_lock lock(mutex_);
  pass_ = &pass;
  result_ = &result;
  std::span<const std::uint8_t> block;
  std::size_t offset = 0; // of the block's bytes not yet in a stretch
  const std::uint8_t* carried = nullptr;
  std::size_t carried_size = 0; // the start of a line, cut off the stretch before
  std::exception_ptr read_error;
  for (;;) {
    const std::uint64_t number = dispatched_;
    progress_.wait(lock, [&] { return failed_ || number < written_ + shape_.slots; });
    if (failed_)
      break;
    lock.unlock();
    Slot& stretch = slot(number);
    if (carried_size != 0)
      std::memcpy(stretch.input.data(), carried, carried_size);
    std::size_t size = carried_size;
    bool ended = false;
    while (size < shape_.stretch) {
      if (offset == block.size()) {
        // Input that is slow to come (a pipe) does not hold back the whole
        // lines already read: they are edited and written, as one edit
        // would, so that a failed write is heard of now.
        if (size != 0 && input.next_would_wait() &&
            after_last_line_feed(stretch.input.data(), size) != nullptr)
          break;
        try {
          block = input.next_block();
        } catch (...) {
          read_error = std::current_exception();
          break;
        }
        offset = 0;
        if (block.empty()) {
          ended = true;
          break;
        }
      }
      const std::uint8_t* from = block.data() + offset;
      std::size_t n = std::min(shape_.stretch - size, block.size() - offset);
      // The end-of-file marker ends the input: nothing after it is read.
      if (const void* marker = std::memchr(from, end_of_file_marker, n)) {
        n = static_cast<std::size_t>(static_cast<const std::uint8_t*>(marker) - from) + 1;
        ended = true;
      }
      std::memcpy(stretch.input.data() + size, from, n);
      size += n;
      offset += n;
      if (ended)
        break;
    }
    lock.lock();
    if (ended || read_error) {
      dispatch(number, size, !read_error);
      break;
    }
    std::uint8_t* const cut = after_last_line_feed(stretch.input.data(), size);
    if (cut == nullptr) {
      // A line longer than a stretch: the rest of the input, from that
      // line's start, is one edit once every result before it is out.
      wait_until_written(lock);
      if (failed_)
        break;
      lock.unlock();
      Stretches rest(std::span<const std::uint8_t>(stretch.input.data(), size),
                     block.subspan(offset), &input);
      ByteSource source(rest);
      pass.edit(0, source, result, true);
      return;
    }
    carried = cut;
    carried_size = static_cast<std::size_t>(stretch.input.data() + size - cut);
    dispatch(number, size - carried_size, false);
  }
  wait_until_written(lock);
  if (failed_)
    std::rethrow_exception(error_);
  if (read_error)
    std::rethrow_exception(read_error);
}

} // namespace linewright
