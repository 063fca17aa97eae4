#include "frame/pipeline/result_pool.h"

#include <utility>

#include "frame/pipeline/check.h"

namespace linewright {

void ResultPool::lay_out(std::span<std::uint8_t> memory, std::size_t size, std::size_t count) {
  LINEWRIGHT_CHECK(!run_.begun);
  LINEWRIGHT_CHECK(size >= 1 && count >= 1 && count <= most_buffers);
  LINEWRIGHT_CHECK(memory.size() >= size * count);
  memory_ = memory;
  size_ = size;
  count_ = count;
  free_ = count;
}

std::size_t ResultPool::take(unsigned editor, std::uint64_t job, Lock& lock) {
  WaitingEditor& self = waiting_[editor];
  self.job = job;
  while (!run_.failure.failed() && !may_take(job)) {
    self.waiting = true;
    self.woken_up = false;
    self.woken.wait(lock);
    self.waiting = false;
  }
  run_.failure.throw_if_failed();
  std::size_t index = 0;
  while (buffers_[index].taken)
    ++index; // a buffer is free
  LINEWRIGHT_CHECK(index < count_);
  buffers_[index] = {true, false, false, job, 0, 0, nullptr};
  --free_;
  // One buffer is kept for the job being written, whoever waits.
  LINEWRIGHT_CHECK(free_ >= 1 || job == writing_job_);
  // The writer wakes one editor for the buffers it frees; that editor wakes
  // the next, so that the writer's thread, which sets the pace, makes one
  // such call at most for each write (bench/FIGURES.md).
  if (WaitingEditor* next = next_to_wake())
    notify_unlocked(lock, [next] { next->woken.notify_one(); });
  return index;
}

ResultPool::WaitingEditor* ResultPool::next_to_wake() {
  // The editor of the earliest job, which the writer needs first: the
  // writer waited less for its next result than when the job being written
  // came first and then any (bench/FIGURES.md).
  WaitingEditor* next = nullptr;
  for (WaitingEditor& editor : waiting_)
    if (editor.waiting && !editor.woken_up && may_take(editor.job) &&
        (next == nullptr || editor.job < next->job))
      next = &editor;
  if (next != nullptr)
    next->woken_up = true;
  return next;
}

void ResultPool::hand_on(std::size_t index, std::size_t sequence, std::size_t size, bool job_end,
                         Lock& lock) {
  Buffer& buffer = buffers_[index];
  LINEWRIGHT_CHECK(index < count_ && buffer.taken && !buffer.to_write && size <= size_);
  buffer.to_write = true;
  buffer.job_end = job_end;
  buffer.sequence = sequence;
  buffer.size = size;
  if (writes_on_thread_) {
    notify_unlocked(lock, [this] { buffer_handed_.notify_one(); });
  } else {
    while (write_next(lock)) {
    }
  }
  if (!job_end)
    run_.failure.throw_if_failed();
}

std::size_t ResultPool::handed_on(std::uint64_t job, std::size_t sequence) const {
  for (std::size_t i = 0; i < count_; ++i) {
    const Buffer& buffer = buffers_[i];
    if (buffer.taken && buffer.to_write && buffer.job == job && buffer.sequence == sequence)
      return i;
  }
  return count_;
}

bool ResultPool::write_next(Lock& lock) {
  // The buffers next in order that are handed on go out in one call: a
  // job's short result and the next jobs' together, as one thread would
  // write them from one buffer. A call takes about a buffer's bytes, no
  // more: the buffers of a long call are freed only at its end, and the
  // pass waits for them (bench/FIGURES.md). A job's own error stands alone,
  // so that a failed write is told apart from it.
  std::array<std::size_t, most_buffers> group{};
  std::size_t count = 0;
  std::uint64_t job = writing_job_;
  std::size_t sequence = writing_sequence_;
  std::size_t gathered = 0;
  while (count < count_ && gathered < size_) {
    const std::size_t index = handed_on(job, sequence);
    if (index == count_)
      break;
    const Buffer& buffer = buffers_[index];
    if (buffer.error && count != 0)
      break;
    group[count++] = index;
    gathered += buffer.size;
    if (buffer.error)
      break;
    if (buffer.job_end) {
      ++job;
      sequence = 0;
    } else {
      ++sequence;
    }
  }
  if (count == 0)
    return false;
  std::array<std::span<const std::uint8_t>, most_buffers> pieces;
  std::size_t bytes = 0;
  for (std::size_t i = 0; i < count; ++i)
    if (const Buffer& buffer = buffers_[group[i]]; buffer.size != 0)
      pieces[bytes++] = {memory_of(group[i]), buffer.size};
  std::exception_ptr write_error;
  // Only fail() sets the failure, under this lock: it stands as read here
  // until the lock is let go.
  const bool failed_before = run_.failure.failed();
  if (!failed_before && bytes != 0) {
    lock.unlock();
    try {
      writer_.write(std::span(pieces.data(), bytes));
    } catch (...) {
      write_error = std::current_exception();
    }
    lock.lock();
  }
  for (std::size_t i = 0; i < count; ++i) {
    Buffer& buffer = buffers_[group[i]];
    // A job's own error (a failed read, an edit that threw) comes after its
    // bytes: it is the one reported unless writing them failed, as it is in
    // one thread, wherever the job's buffers end.
    if (buffer.error && !failed_before && !write_error)
      fail(buffer.error, lock);
    // Written strictly in order: each job's buffers in the order it handed
    // them on, and the jobs in the input's.
    LINEWRIGHT_CHECK(buffer.job == writing_job_ && buffer.sequence == writing_sequence_);
    ++writing_sequence_;
    if (buffer.job_end) {
      ++writing_job_;
      writing_sequence_ = 0;
    }
    buffer.taken = false;
    buffer.error = nullptr;
    ++free_;
  }
  LINEWRIGHT_CHECK(free_ <= count_);
  if (write_error)
    fail(write_error, lock);
  WaitingEditor* const next = next_to_wake();
  notify_unlocked(lock, [&] {
    if (next != nullptr)
      next->woken.notify_one();
    buffer_written_.notify_all();
  });
  return true;
}

void ResultPool::write_behind() {
  Lock lock(mutex_);
  for (;;) {
    buffer_handed_.wait(lock, [this] { return run_.stopping || run_.begun; });
    if (run_.stopping)
      return;
    if (!write_next(lock))
      buffer_handed_.wait(lock);
  }
}

void ResultPool::finish(std::uint64_t jobs) {
  Lock lock(mutex_);
  // After a failure the writer passes over what is left.
  if (writes_on_thread_)
    buffer_written_.wait(lock, [&] { return run_.failure.failed() || writing_job_ >= jobs; });
  run_.failure.throw_if_failed();
  // Every job handed on is written, and no other.
  LINEWRIGHT_CHECK(writing_job_ == jobs);
}

void ResultPool::fail(const std::exception_ptr& error, Lock& lock) {
  (void)lock;
  if (!run_.failure.set(error))
    return;
  notify_all_held();
  // The pool's lock is held: an input's is taken after it, as everywhere.
  InputRing::wake_all(inputs_);
}

void ResultPool::notify_all() {
  const std::lock_guard lock(mutex_);
  notify_all_held();
}

void ResultPool::notify_all_held() {
  buffer_handed_.notify_all();
  buffer_written_.notify_all();
  for (WaitingEditor& editor : waiting_)
    editor.woken.notify_all();
}

ResultPool::JobOutlet::JobOutlet(ResultPool& pool, unsigned editor, std::uint64_t job)
    : pool_(pool), editor_(editor), job_(job) {
  Lock lock(pool_.mutex_);
  index_ = pool_.take(editor_, job_, lock);
}

std::span<std::uint8_t> ResultPool::JobOutlet::hand_over(std::size_t size) {
  Lock lock(pool_.mutex_);
  // Handed on, the buffer is the writer's, even when the run has failed and
  // no other comes.
  const std::size_t full = std::exchange(index_, none);
  pool_.hand_on(full, sequence_++, size, false, lock);
  index_ = pool_.take(editor_, job_, lock);
  return buffer();
}

void ResultPool::JobOutlet::wait_for_turn() {
  Lock lock(pool_.mutex_);
  pool_.buffer_written_.wait(
      lock, [&] { return pool_.run_.failure.failed() || pool_.writing_job_ >= job_; });
  pool_.run_.failure.throw_if_failed();
}

void ResultPool::JobOutlet::finish(std::size_t size, const std::exception_ptr& error) {
  if (index_ == none)
    return;
  Lock lock(pool_.mutex_);
  pool_.buffers_[index_].error = error;
  pool_.hand_on(index_, sequence_, size, true, lock);
}

} // namespace linewright
