#include "frame/pipeline/run_state.h"

#include <array>
#include <stdexcept>
#include <string>
#include <thread>

#include <gtest/gtest.h>

namespace linewright {
namespace {

std::string thrown(const RunFailure& failure) {
  try {
    failure.throw_if_failed();
  } catch (const std::runtime_error& error) {
    return error.what();
  }
  return "";
}

std::exception_ptr error(const std::string& text) {
  return std::make_exception_ptr(std::runtime_error(text));
}

TEST(RunFailure, KeepsItsFirstCause) {
  RunFailure failure;
  EXPECT_FALSE(failure.failed());
  EXPECT_EQ(thrown(failure), "");
  EXPECT_TRUE(failure.set(error("write")));
  EXPECT_FALSE(failure.set(error("read")));
  EXPECT_TRUE(failure.failed());
  EXPECT_EQ(thrown(failure), "write");
  EXPECT_EQ(thrown(failure), "write");
}

// Threads that fail at once: one cause wins, the one whose set() said so,
// and a thread that sees the flag finds that cause whole (under the thread
// sanitizer, an error written after its flag shows as a race).
TEST(RunFailure, OneOfFailuresAtOnceWinsAndIsWholeOnceSeen) {
  for (int round = 0; round < 50; ++round) {
    RunFailure failure;
    std::array<bool, 4> won{};
    std::string seen;
    std::thread watcher([&] {
      while (!failure.failed()) {
      }
      seen = thrown(failure);
    });
    std::array<std::thread, 4> setters;
    for (std::size_t i = 0; i < setters.size(); ++i)
      setters[i] = std::thread([&, i] { won[i] = failure.set(error(std::to_string(i))); });
    for (std::thread& setter : setters)
      setter.join();
    watcher.join();
    int winners = 0;
    for (std::size_t i = 0; i < won.size(); ++i)
      if (won[i]) {
        ++winners;
        EXPECT_EQ(seen, std::to_string(i));
        EXPECT_EQ(thrown(failure), std::to_string(i));
      }
    EXPECT_EQ(winners, 1);
  }
}

} // namespace
} // namespace linewright
