/*
 * Tests two helpers that run a caller's function under a rule: one limits how often an action
 * runs, the other closes a resource after its use. Time comes from a lambda over a local variable,
 * so the interval test moves the clock by assignment and never waits.
 */
#include "core/util/IntervalExecutor.h"

#include <gtest/gtest.h>

#include <stdexcept>

#include "core/util/TryClose.h"

namespace corvane::core {
namespace {

TEST(IntervalExecutorTest, RunsAtMostOncePerInterval) {
  std::int64_t now = 1'000'000;
  IntervalExecutor executor(std::chrono::hours(24), [&] { return now; });
  int runs = 0;
  auto action = [&] { ++runs; };
  executor.trigger(action);
  EXPECT_EQ(runs, 1);
  now += 60'000;
  executor.trigger(action);
  EXPECT_EQ(runs, 1);
  // The elapsed time must exceed the interval. At exactly 86,400,000 milliseconds the action is
  // still held back, and one more millisecond lets it run.
  now = 1'000'000 + 86'400'000;  // exactly a day after the run
  executor.trigger(action);
  EXPECT_EQ(runs, 1);
  now += 1;
  executor.trigger(action);
  EXPECT_EQ(runs, 2);
  // A failing action still counts as a run.
  now += 86'400'001;
  EXPECT_THROW(executor.trigger([] { throw std::runtime_error("boom"); }), std::runtime_error);
  executor.trigger(action);
  EXPECT_EQ(runs, 2);
}

// Counts its closes, so that a missing or a second close shows, and can be told to fail in
// closing.
struct Resource {
  explicit Resource(bool failClose) : failClose(failClose) {}
  void close() {
    ++closes;
    if (failClose) throw std::runtime_error("close failed");
  }
  bool failClose;
  int closes = 0;
};

TEST(TryCloseTest, ClosesAfterWorkAndKeepsTheWorksFailure) {
  Resource ok(false);
  EXPECT_EQ(TryClose::apply([&]() -> Resource* { return &ok; }, [](Resource*) { return 42; }), 42);
  EXPECT_EQ(ok.closes, 1);

  Resource failing(true);
  try {
    // Both the work and the close throw here; the caller must see the work's exception, with the
    // close's dropped.
    TryClose::apply([&]() -> Resource* { return &failing; }, [](Resource*) { throw std::invalid_argument("work failed"); });
    FAIL();
  } catch (const std::invalid_argument& e) {
    EXPECT_STREQ(e.what(), "work failed");
  }
  EXPECT_EQ(failing.closes, 1);

  // Without a failure of the work, the close's failure is reported.
  Resource closeFails(true);
  EXPECT_THROW(TryClose::apply([&]() -> Resource* { return &closeFails; }, [](Resource*) {}), std::runtime_error);
  EXPECT_EQ(closeFails.closes, 1);
  // A factory that fails closes nothing.
  EXPECT_THROW(TryClose::apply([]() -> Resource* { throw std::logic_error("no resource"); }, [](Resource*) {}),
               std::logic_error);
}

}  // namespace
}  // namespace corvane::core
