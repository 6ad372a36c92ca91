/*
 * Runs a DelayedTaskScheduler with delays and sleeps too long for the clock to represent, and
 * checks that they simply last: they neither come due early through overflow nor keep other tasks
 * from running, and cancelling ends such a sleep.
 */
#include "model/service/DelayedTaskScheduler.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <future>
#include <limits>
#include <thread>

namespace corvane::model {
namespace {

using std::chrono::milliseconds;
// Added to the current time, this many milliseconds would pass the end of a 64-bit nanosecond
// clock.
constexpr std::int64_t kLongest = std::numeric_limits<std::int64_t>::max();

TEST(DelayedTaskSchedulerTest, ADelayPastTheClockNeverComesDueAndHoldsNoOtherTaskBack) {
  DelayedTaskScheduler scheduler("cv-test-delays");
  std::atomic<int> ranNever = 0;
  std::promise<void> ran;
  // Cancelled ones too, more than a sweep of the queue leaves: the queue goes on serving.
  for (int i = 0; i < 200; ++i) scheduler.schedule(std::chrono::hours(1), [](DelayedTaskScheduler::Task&) {})->cancel();
  scheduler.schedule(milliseconds(kLongest), [&](DelayedTaskScheduler::Task&) { ++ranNever; });
  scheduler.schedule(milliseconds(10), [&](DelayedTaskScheduler::Task&) { ran.set_value(); });
  EXPECT_EQ(ran.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready);
  // Leaves time for a delay that had wrapped around into the past to run its task and be counted.
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(ranNever.load(), 0);
  scheduler.shutdown();
}

TEST(DelayedTaskSchedulerTest, ASleepPastTheClockEndsWhenTheTaskIsCancelled) {
  DelayedTaskScheduler scheduler("cv-test-sleeps");
  std::promise<bool> slept;
  std::promise<void> started;
  auto task = scheduler.schedule(milliseconds(0), [&](DelayedTaskScheduler::Task& self) {
    started.set_value();
    slept.set_value(self.sleep(milliseconds(kLongest)));
  });
  // Makes sure the task is already running, so that cancel meets it during its sleep and not in
  // the queue.
  started.get_future().wait();
  auto outcome = slept.get_future();
  EXPECT_EQ(outcome.wait_for(milliseconds(100)), std::future_status::timeout);
  task->cancel();
  ASSERT_EQ(outcome.wait_for(std::chrono::seconds(60)), std::future_status::ready);
  EXPECT_FALSE(outcome.get());
  scheduler.shutdown();
}

}  // namespace
}  // namespace corvane::model
