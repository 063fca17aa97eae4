#include "frame/pipeline/result_pool.h"

#include <atomic>
#include <chrono>
#include <cstring>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace linewright {
namespace {

// Records each call of the pool's writer, one string a call; throws from
// its `fail_at`-th call on.
class CallWriter final : public Writer {
public:
  explicit CallWriter(std::size_t fail_at = SIZE_MAX) : fail_at_(fail_at) {}
  void write(const std::uint8_t* bytes, std::size_t size) override {
    write(std::span<const std::span<const std::uint8_t>>(
        std::array{std::span<const std::uint8_t>(bytes, size)}));
  }
  void write(std::span<const std::span<const std::uint8_t>> pieces) override {
    if (++count_ >= fail_at_)
      throw std::runtime_error("cannot write");
    std::string call;
    for (const auto piece : pieces)
      call.append(piece.begin(), piece.end());
    calls.push_back(call);
  }
  std::vector<std::string> calls;

private:
  std::size_t fail_at_;
  std::size_t count_ = 0;
};

// A pool of `count` buffers of 4 bytes, written in the thread that hands a
// buffer on, for a run that has begun.
struct Pool {
  explicit Pool(std::size_t count, std::size_t fail_at = SIZE_MAX)
      : writer(fail_at), memory(count * 4) {
    pool.lay_out(memory, 4, count);
    run.begun = true;
  }

  RunState run;
  CallWriter writer;
  std::vector<std::uint8_t> memory;
  ResultPool pool{writer, run, {}};
};

void put(ResultPool::JobOutlet& outlet, const std::string& text) {
  std::memcpy(outlet.first_buffer().data(), text.data(), text.size());
}

std::string error_of(const std::exception_ptr& error) {
  try {
    std::rethrow_exception(error);
  } catch (const std::runtime_error& thrown) {
    return thrown.what();
  }
}

// The last free buffer goes to the job being written and to no other, so
// that it can always go on: a later job waits until two are free.
TEST(ResultPool, KeepsTheLastBufferForTheJobBeingWritten) {
  Pool pool(2);
  ResultPool::JobOutlet job1(pool.pool, 1, 1);
  std::atomic<bool> taken = false;
  std::optional<ResultPool::JobOutlet> job2;
  std::thread later([&] {
    job2.emplace(pool.pool, 2, 2);
    taken = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken) << "job 2 took the buffer job 0 needs";
  // The job being written takes the last one at once.
  ResultPool::JobOutlet job0(pool.pool, 0, 0);
  put(job0, "a");
  job0.finish(1, nullptr);
  // Job 1 is being written now, with one buffer free: still not job 2's.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_FALSE(taken) << "job 2 took the buffer job 1 would need";
  put(job1, "b");
  job1.finish(1, nullptr);
  later.join();
  put(*job2, "c");
  job2->finish(1, nullptr);
  EXPECT_EQ(pool.writer.calls, (std::vector<std::string>{"a", "b", "c"}));
}

// Jobs handed on out of order are written in order, each job's buffers in
// the order it handed them, those next in order gathered into one call of
// about a buffer's bytes.
TEST(ResultPool, WritesInTheJobsOrderGatheringWhatIsNext) {
  Pool pool(6);
  ResultPool::JobOutlet job0(pool.pool, 0, 0);
  ResultPool::JobOutlet job1(pool.pool, 1, 1);
  ResultPool::JobOutlet job2(pool.pool, 2, 2);
  put(job2, "e");
  job2.finish(1, nullptr);
  put(job1, "cc");
  std::memcpy(job1.hand_over(2).data(), "d", 1);
  job1.finish(1, nullptr);
  EXPECT_TRUE(pool.writer.calls.empty()) << "written before job 0";
  std::memcpy(job0.first_buffer().data(), "ab", 2);
  job0.finish(2, nullptr);
  // "ab" and job 1's first buffer make a buffer's bytes: one call; then
  // what is left.
  ASSERT_EQ(pool.writer.calls.size(), 2u);
  EXPECT_EQ(pool.writer.calls[0], "abcc");
  EXPECT_EQ(pool.writer.calls[1], "de");
  pool.pool.finish(3);
}

// The run's failure is the first error in the result's order, not the
// first handed on: a later job's error waits for the earlier jobs' bytes.
TEST(ResultPool, FailsWithTheFirstErrorInTheResultsOrder) {
  Pool pool(4);
  ResultPool::JobOutlet job0(pool.pool, 0, 0);
  ResultPool::JobOutlet job1(pool.pool, 1, 1);
  put(job1, "b");
  job1.finish(1, std::make_exception_ptr(std::runtime_error("job 1")));
  EXPECT_FALSE(pool.run.failure.failed());
  put(job0, "a");
  job0.finish(1, std::make_exception_ptr(std::runtime_error("job 0")));
  EXPECT_EQ(pool.writer.calls, (std::vector<std::string>{"a"}));
  ASSERT_TRUE(pool.run.failure.failed());
  try {
    pool.pool.finish(2);
    ADD_FAILURE() << "no failure";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "job 0");
  }
}

// A failed write fails the run and wakes an editor that waits for a buffer
// with it, and one that waits on an input for a job.
TEST(ResultPool, AFailedWriteWakesAWaitingEditorWithIt) {
  RunState run;
  CallWriter writer(1);
  std::vector<std::uint8_t> memory(3 * 4);
  InputRing input(run);
  ResultPool pool(writer, run, std::span(&input, 1));
  pool.lay_out(memory, 4, 3);
  run.begun = true;
  // The input has no job yet, nor an end: only the failure wakes a thread
  // that waits on it for one.
  std::atomic<bool> job_taken = true;
  std::atomic<bool> taking_ended = false;
  std::thread taking([&] {
    job_taken = input.take_job().has_value();
    taking_ended = true;
  });
  ResultPool::JobOutlet job0(pool, 0, 0);
  ResultPool::JobOutlet job1(pool, 1, 1);
  std::exception_ptr seen;
  std::thread waiting([&] {
    try {
      ResultPool::JobOutlet job2(pool, 2, 2);
    } catch (...) {
      seen = std::current_exception();
    }
  });
  // Both wait by now, as a rule.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  put(job0, "a");
  job0.finish(1, nullptr);
  waiting.join();
  for (int wait = 0; wait < 1000 && !taking_ended; ++wait)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  EXPECT_TRUE(taking_ended) << "the input's waiter was not woken";
  input.notify_all(); // so that the test ends all the same
  taking.join();
  EXPECT_FALSE(job_taken);
  ASSERT_TRUE(seen);
  EXPECT_EQ(error_of(seen), "cannot write");
  EXPECT_TRUE(writer.calls.empty());
  // Handed on after the failure, a buffer is not written, and the job that
  // hands on more than its last learns why.
  EXPECT_THROW(job1.hand_over(1), std::runtime_error);
  EXPECT_TRUE(writer.calls.empty());
}

} // namespace
} // namespace linewright
