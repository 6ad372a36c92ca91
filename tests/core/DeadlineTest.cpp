/*
 * Checks how a delay becomes a deadline and how a condition variable waits for one. The first two
 * tests pass a fixed now, so results compare exactly; the last sleeps on real time against a
 * second thread.
 */
#include "core/Deadline.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <limits>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace corvane::core {
namespace {

using std::chrono::milliseconds;
using Steady = std::chrono::steady_clock;

TEST(DeadlineTest, ADelayPastTheClockIsItsLastTimePoint) {
  const Steady::time_point now = Steady::now();
  // The smallest delay below, 9'223'372'036'855 ms, is 9'223'372'036'855'000'000 ns, just above
  // the 64-bit maximum of 9'223'372'036'854'775'807.
  const std::int64_t largest = std::numeric_limits<std::int64_t>::max();
  // From about 9.2e12 ms on, the delay in nanoseconds no longer fits the clock's 64 bits.
  for (const std::int64_t millis : {largest, largest / 2, std::int64_t{9'300'000'000'000}, std::int64_t{9'223'372'036'855}}) {
    EXPECT_EQ(deadlineAfter<Steady>(now, milliseconds(millis)), Steady::time_point::max()) << millis;
  }
  // Here the delay fits by itself and only the sum overflows: 5 ns are left and 1'000'000 are
  // asked for.
  EXPECT_EQ(deadlineAfter<Steady>(Steady::time_point::max() - std::chrono::nanoseconds(5), milliseconds(1)),
            Steady::time_point::max());
}

TEST(DeadlineTest, ADelayWithinTheClockIsAddedExactly) {
  const Steady::time_point now = Steady::now();
  EXPECT_EQ(deadlineAfter<Steady>(now, milliseconds(250)), now + milliseconds(250));
  EXPECT_EQ(deadlineAfter<Steady>(now, std::chrono::hours(24 * 365)), now + std::chrono::hours(24 * 365));
  EXPECT_EQ(deadlineAfter<Steady>(now, milliseconds(0)), now);
  // A negative delay gives now, not a time point in the past.
  EXPECT_EQ(deadlineAfter<Steady>(now, milliseconds(-5)), now);
}

TEST(DeadlineTest, AWaitUntilTheLastTimePointEndsOnlyWhenDone) {
  std::mutex lock;
  std::condition_variable wake;
  bool done = false;
  std::thread waker([&] {
    std::this_thread::sleep_for(milliseconds(20));
    {
      std::lock_guard guard(lock);
      done = true;
    }
    wake.notify_all();
  });
  std::unique_lock guard(lock);
  EXPECT_TRUE(waitUntilDeadline(wake, guard, steadyDeadlineAfter(milliseconds(std::numeric_limits<std::int64_t>::max())),
                                [&] { return done; }));
  // The waker takes this mutex too, so joining while holding it could deadlock if the wait had
  // ended early.
  guard.unlock();
  waker.join();
  std::unique_lock again(lock);
  done = false;
  EXPECT_FALSE(waitUntilDeadline(wake, again, steadyDeadlineAfter(milliseconds(5)), [&] { return done; }));
}

}  // namespace
}  // namespace corvane::core
