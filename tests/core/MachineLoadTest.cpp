/*
 * Checks the reading of the run queue, first from fixed load average texts and then, on Linux,
 * from the running machine.
 */
#include "core/MachineLoad.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace corvane::core {
namespace {

// In the first row the number before the slash gives running, 3, and the first field gives
// minuteLoad, 0.52. Rows with nullopt must be refused whole, with no partly filled result.
TEST(MachineLoadTest, TheRunQueueIsTakenFromTheLoadAverageTextOrNotAtAll) {
  struct Case {
    const char* text;
    std::optional<int> running;
    double minuteLoad = 0;
  };
  const Case cases[] = {
      {"0.52 0.58 0.59 3/1234 5678\n", 3, 0.52},
      {"31.07 28.40 20.11 47/2310 99123", 47, 31.07},
      {"0.00 0.00 0.00 1/90 7\n", 1, 0},
      {"  2.5\t1.0 0.5 12/300 1\n", 12, 2.5},
      {"", std::nullopt},
      {"0.52 0.58", std::nullopt},
      {"0.52 0.58 0.59", std::nullopt},
      {"0.52 0.58 0.59 3", std::nullopt},
      {"0.52 0.58 0.59 /1234 5678", std::nullopt},
      {"a b c 3/1234 5678", std::nullopt},
      {"-1.0 0.58 0.59 3/1234 5678", std::nullopt},
      {"0.52 0.58 0.59 -3/1234 5678", std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    const std::optional<RunQueue> queue = parseLoadAverage(c.text);
    // A mismatch ends the test here, so past the next line both optionals hold a value and can be
    // dereferenced.
    ASSERT_EQ(queue.has_value(), c.running.has_value());
    if (!queue) continue;
    EXPECT_EQ(queue->running, *c.running);
    EXPECT_DOUBLE_EQ(queue->minuteLoad, c.minuteLoad);
  }
}

#if defined(__linux__)
TEST(MachineLoadTest, TheMachinesRunQueueCountsTheThreadThatReadsIt) {
  const std::optional<RunQueue> queue = readRunQueue();
  ASSERT_TRUE(queue.has_value());
  EXPECT_GE(queue->running, 1);
  EXPECT_GE(usableProcessors(), 1u);
}
#endif

}  // namespace
}  // namespace corvane::core
