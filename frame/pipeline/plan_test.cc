/*
 * Checks how a run's shape is chosen, with no thread started and no input opened. Facts about
 * inputs and processors go through plan_run and come back as a plan, which is compared whole;
 * further plans are stepped down by lowered or turned into block and buffer counts by sizes_for.
 * These functions depend on their arguments alone, so the tests share no state and may run in any
 * order.
 */
#include "frame/pipeline/plan.h"

#include <cstdint>

#include <gtest/gtest.h>

namespace linewright {
namespace {

// The same value as small_input in plan.cc. The comparison there is strict, so a file of mib bytes
// gets no threads and one of mib + 1 does; a change to that threshold has to be made here too.
constexpr std::uint64_t mib = std::uint64_t{1} << 20;

// Every shape a run can take, and why: a run that silently stops using its
// threads fails here.
TEST(Plan, IsMadeFromTheRunsFacts) {
  // Rows fill RunFacts by position, so a field added or moved in the middle of it shifts the
  // meaning of every row. A row that stops after threads leaves light_write false.
  struct Row {
    const char* why;
    RunFacts facts;
    Plan plan;
  };
  // Editors are the processors less two, capped at most_editors: 5 processors give 3, while 16
  // give 14, cut to 5.
  const Row rows[] = {
      {"a small file: no thread's start",
       {1, true, mib, false, false, false, 16, true},
       {false, false, 0}},
      {"a large file on many processors",
       {1, true, mib + 1, false, false, false, 16, true},
       {true, true, 5}},
      {"editors take the processors but two",
       {1, true, 64 * mib, false, false, false, 5, true},
       {true, true, 3}},
      {"four processors: two editors",
       {1, true, 64 * mib, false, false, false, 4, true},
       {true, true, 2}},
      {"three processors: no editors",
       {1, true, 64 * mib, false, false, false, 3, true},
       {true, true, 0}},
      {"two processors: written behind, read by the pass",
       {1, true, 64 * mib, false, false, false, 2, true},
       {false, true, 0}},
      {"two processors, a light write: read ahead, the writer being idle",
       {1, true, 64 * mib, false, false, false, 2, true, true},
       {true, true, 0}},
      {"two processors, a light write from a small file",
       {1, true, mib, false, false, false, 2, true, true},
       {false, false, 0}},
      {"one processor, a light write",
       {1, true, 64 * mib, false, false, false, 1, true, true},
       {false, false, 0}},
      {"two processors, a pipe, which may stall: read ahead",
       {1, false, 0, true, false, false, 2, true},
       {true, true, 0}},
      {"two processors, two inputs",
       {2, false, 64 * mib, false, false, false, 2, true},
       {false, true, 0}},
      {"two processors, a small file",
       {1, true, mib, false, false, false, 2, true},
       {false, false, 0}},
      {"two processors, a terminal", {1, true, 0, true, false, true, 2, true}, {false, false, 0}},
      {"two processors, built without threads",
       {1, true, 64 * mib, false, false, false, 2, false},
       {false, false, 0}},
      {"one processor: one thread",
       {1, true, 64 * mib, false, false, false, 1, true},
       {false, false, 0}},
      {"a pipe, however small", {1, true, 0, true, false, false, 16, true}, {true, true, 5}},
      {"not a line program: no editors",
       {1, false, 64 * mib, false, false, false, 16, true},
       {true, true, 0}},
      {"two inputs: no editors",
       {2, true, 64 * mib, false, false, false, 16, true},
       {true, true, 0}},
      {"two small files", {2, false, mib / 2, false, false, false, 16, true}, {false, false, 0}},
      {"two inputs, one a pipe", {2, false, 0, true, false, false, 16, true}, {true, true, 0}},
      {"one pipe named twice", {2, false, 0, true, true, false, 16, true}, {false, false, 0}},
      {"a terminal", {1, true, 0, true, false, true, 16, true}, {false, false, 0}},
      {"built without threads",
       {1, true, 64 * mib, true, false, false, 16, false},
       {false, false, 0}},
  };
  // EXPECT rather than ASSERT, so one wrong row does not hide those after it.
  for (const Row& row : rows)
    EXPECT_EQ(plan_run(row.facts), row.plan) << row.why;
}

TEST(Plan, IsLoweredStepByStep) {
  EXPECT_EQ(lowered({true, true, 4}), (Plan{true, true, 0}));
  EXPECT_EQ(lowered({true, true, 0}), (Plan{}));
  // Without editors the next step drops both threads at once, whichever of them the plan had.
  EXPECT_EQ(lowered({false, true, 0}), (Plan{}));
  // The lowest plan lowers to itself, so a loop that steps down must stop when it reaches Plan{}.
  EXPECT_EQ(lowered({}), (Plan{}));
}

// Every plan's memory: a ring deep enough for every editor, and a result
// buffer more than editors, so that the job being written always has one.
TEST(Plan, GivesEachPlanItsSizes) {
  for (const Plan plan :
       {Plan{}, Plan{true, true, 0}, Plan{true, true, 2}, Plan{true, true, most_editors}}) {
    // With 5 editors this gives a depth of 6 and 11 results; with none and no threads, 1 and 1,
    // which just meets both bounds.
    const Sizes sizes = sizes_for(plan);
    EXPECT_EQ(sizes.block, block_size);
    EXPECT_GE(sizes.depth, plan.editors + 1);
    EXPECT_GE(sizes.results, plan.editors + 1);
  }
  EXPECT_EQ(sizes_for({}).depth, 1u);
  EXPECT_EQ(sizes_for({}).results, 1u);
  // A ring that only the pass reads into holds one block; the writer's
  // thread still has buffers to take while the pass fills the next.
  EXPECT_EQ(sizes_for({false, true, 0}).depth, 1u);
  EXPECT_GE(sizes_for({false, true, 0}).results, 2u);
  EXPECT_GE(sizes_for({true, true, 0}).depth, 2u);
}

} // namespace
} // namespace linewright
