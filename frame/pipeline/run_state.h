#ifndef LINEWRIGHT_FRAME_PIPELINE_RUN_STATE_H
#define LINEWRIGHT_FRAME_PIPELINE_RUN_STATE_H

#include <atomic>
#include <exception>

#include "frame/pipeline/check.h"

namespace linewright {

/// The run's failure: the first error in the result's order, after which
/// nothing more is read or written. Set once; looked at by every thread,
/// with or without a lock.
class RunFailure {
public:
  /// Makes `error` the run's failure unless it has one: the first cause
  /// stays. True when this call set it.
  bool set(const std::exception_ptr& error) {
    LINEWRIGHT_CHECK(error != nullptr);
    if (claimed_.exchange(true))
      return false;
    // Only the set() that claimed it writes the failure, once.
    LINEWRIGHT_CHECK(!failed_ && error_ == nullptr);
    error_ = error;
    failed_ = true;
    return true;
  }

  /// The run has failed.
  bool failed() const { return failed_; }

  /// Throws the failure, when the run has failed.
  void throw_if_failed() const {
    if (failed_) {
      // The flag is set only after the error is written.
      LINEWRIGHT_CHECK(error_ != nullptr);
      std::rethrow_exception(error_);
    }
  }

private:
  // The failure is written once, before its flag: `error_` is written only
  // by the set() that claimed it, and read only once `failed_` is seen set,
  // so a thread that sees the flag finds the whole error.
  std::atomic<bool> claimed_ = false; // a set() has begun: no other writes `error_`
  std::exception_ptr error_;
  std::atomic<bool> failed_ = false; // set after `error_`, and never cleared
};

/// What every thread of a run looks at before it waits and once woken.
/// Each is set with no lock held, or one, and then told to every waiter
/// under the waiter's own lock (Pipeline::notify_everyone): a waiter looks
/// at them under its lock before it waits, so it is either told or sees.
struct RunState {
  std::atomic<bool> begun = false;            // the threads may read, edit and write
  std::atomic<bool> stopping = false;         // every thread ends: the pipeline stops
  std::atomic<bool> editors_stopping = false; // the editor threads end: one could not start,
                                              // or the run is a pass with none
  RunFailure failure;
};

/// Runs `notify` with `lock` let go, then takes it again: a thread woken
/// with the lock held would wait for it at once.
template <typename Lock, typename Notify> void notify_unlocked(Lock& lock, const Notify& notify) {
  lock.unlock();
  notify();
  lock.lock();
}

} // namespace linewright

#endif
