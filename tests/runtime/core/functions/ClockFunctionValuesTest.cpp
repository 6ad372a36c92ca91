/*
 * Exercises the day-count, now and wait functions by calling their shared instances directly with
 * runtime values. The wait tests swap in a CPU limit service, either one that counts checks or the
 * real one with a small budget, to show that the limit is asked before the sleep begins.
 * Interrupts are set on the thread handle both to end sleeps early and to prove that no sleep took
 * place. Real sleeps are kept to a few milliseconds, and elapsed time is checked only against a
 * lower bound.
 */
#include "runtime/core/functions/ClockFunctionValues.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/service/CpuLimitService.h"
#include "model/service/ThreadHandle.h"
#include "model/structure/SequenceProbes.h"
#include "model/values/TemporalValues.h"
#include "parser/location/CorvLocation.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "support/ValueFixtures.h"

namespace corvane::runtime {
namespace {

using namespace std::chrono_literals;
using testing::ValueTest;

// One fixed place, distinct from an unknown one, so that a test can tell whether an error carries
// the location it was given.
const parser::LocationRef kWaitAt = parser::NoSourceLocation::make(
    parser::NoSourcePosition::make(2, 1, 3), parser::NoSourcePosition::make(8, 1, 9),
    parser::ResourceIdentifier("clock::Test"));

// The place of a timeout argument written in a script.
struct TimeoutPlace final : parser::LocationCapable {
  parser::LocationRef location() const override { return kWaitAt; }
};

// Wraps the number with a location, as a literal in a script would have. The place is static so
// that it lasts as long as any value made from it.
model::ValueRef locatedMillis(std::int64_t millis) {
  static const TimeoutPlace place;
  return model::NumberValue::apply(model::Number(millis), model::LocationProvider::of(place));
}

class ClockFunctionValuesTest : public ValueTest {};

// Each text is reduced to the date it shows in its own offset before the days are counted.
// Swapping the arguments flips the sign, and 2020 gives 366 as a leap year.
TEST_F(ClockFunctionValuesTest, DaysBetweenCountsCalendarDatesInTheirOwnOffsets) {
  struct Case {
    const char* from;
    const char* to;
    std::int64_t days;
  };
  const Case cases[] = {
      {"2016-10-01", "2017-10-01", 365},
      {"2017-10-01", "2016-10-01", -365},
      {"2016-10-01", "2016-10-01", 0},
      {"2020-01-01", "2021-01-01", 366},
      {"2016-10-01T23:57:59-03:00", "2017-10-01T23:57:59-03:00", 365},
      // The second instant is earlier, its date later.
      {"2020-01-01T23:00:00-03:00", "2020-01-02T01:00:00Z", 1},
  };
  const auto& daysBetween = *DaysBetweenFunctionValue::instance();
  for (const Case& c : cases) {
    const model::ValueRef result = daysBetween.call(str(c.from), str(c.to), ctx());
    EXPECT_EQ(result->evaluate(ctx()).asNumber().toLong(), c.days) << c.from << " " << c.to;
  }
  // The copy carries a location of its own. The boolean cannot be turned into a date, and the
  // error must point at that location.
  const model::FunctionValueRef bound = daysBetween.locatedCopy(kWaitAt);
  try {
    bound->call(boolean(true), str("2020-01-01"), ctx());
    FAIL();
  } catch (const core::UnsupportedTypeCoercionException& e) {
    EXPECT_EQ(e.location(), kWaitAt);
  }
}

TEST_F(ClockFunctionValuesTest, NowReadsTheClockOnEveryCall) {
  const auto& now = *NowFunctionValue::instance();
  const model::ValueRef first = now.call(ctx());
  // Without the pause both calls could read the same clock value, and the comparison below would
  // fail.
  std::this_thread::sleep_for(2ms);
  const model::ValueRef second = now.call(ctx());
  // Fatal on purpose: the cast shows that the result is a date-time value before it is read as
  // one.
  ASSERT_NE(dynamic_cast<const model::DateTimeValue*>(first.get()), nullptr);
  EXPECT_FALSE(first->evaluate(ctx()).as<platform::ZonedDateTime>() == second->evaluate(ctx()).as<platform::ZonedDateTime>());
}

// The timeout is cut to whole milliseconds: "0.9" becomes 0 and, like zero and negative values,
// returns the value at once without a limit check. "20.9" becomes 20 and is checked once.
TEST_F(ClockFunctionValuesTest, WaitBelowOneMillisecondAsksNothing) {
  const auto counting = makeRef<testing::CountingCpuLimitService>();
  testing::CpuCountingContext counted(counting);
  const auto& wait = *WaitFunctionValue::instance();
  const model::ValueRef value = object({{"a", num(1)}});
  for (const char* timeout : {"0", "-5", "0.9"}) {
    EXPECT_EQ(wait.call(value, dec(timeout), *counted.context), value) << timeout;
  }
  EXPECT_EQ(counting->checks, 0);
  const auto started = std::chrono::steady_clock::now();
  EXPECT_EQ(wait.call(value, dec("20.9"), *counted.context), value);
  // Only a lower bound is tested, because a sleep may last longer than asked on a busy machine.
  EXPECT_GE(std::chrono::steady_clock::now() - started, 20ms);
  EXPECT_EQ(counting->checks, 1);
}

// A wait that would outlast the budget fails before it starts to wait. The thread is interrupted
// first, so that a wait that started would end at once with the interrupt (and clear it): the
// failure is the budget's, and the interrupt is still there.
TEST_F(ClockFunctionValuesTest, WaitBeyondTheTimeLimitFailsAtOnce) {
  // The watchdog is switched off, which leaves the check made by the wait itself to report the
  // timeout.
  testing::TestContext limited({{"com.ostrandel.cv.cpulimit.watchdog", "false"}});
  const auto limit = makeRef<model::DefaultCpuLimitService>(limited.settings);
  testing::CpuCountingContext counted(limit);
  // A budget of 1000 against a wait of 5000 leaves no doubt that the limit is exceeded, however
  // little time has passed.
  limit->executionStarted(nullptr, 1000, *counted.context);
  model::ThreadHandle::current()->interrupt();
  EXPECT_THROW(WaitFunctionValue::instance()->call(num(1), num(5000), *counted.context), core::ExecutionTimeOutException);
  EXPECT_TRUE(model::ThreadHandle::current()->interrupted());
  limit->executionEnded(nullptr, *counted.context);
}

// Without a timeout the wait counts its default of 1000 milliseconds, before it starts to wait.
TEST_F(ClockFunctionValuesTest, WaitWithoutTimeoutCountsOneSecond) {
  testing::TestContext limited({{"com.ostrandel.cv.cpulimit.watchdog", "false"}});
  const auto limit = makeRef<model::DefaultCpuLimitService>(limited.settings);
  testing::CpuCountingContext counted(limit);
  EXPECT_EQ(WaitFunctionValue::instance()->minParams(), 1);
  // The budget of 900 lies just below the default of 1000, so the call can only fail at once if
  // the full default is counted.
  limit->executionStarted(nullptr, 900, *counted.context);
  model::ThreadHandle::current()->interrupt();
  EXPECT_THROW(WaitFunctionValue::instance()->call(model::Arguments{num(1)}, *counted.context),
               core::ExecutionTimeOutException);
  EXPECT_TRUE(model::ThreadHandle::current()->interrupted());
  limit->executionEnded(nullptr, *counted.context);
}

// The timeout of ten seconds is far longer than the test needs; the interrupt ends the wait. The
// error carries the location of the timeout argument, not that of the function.
TEST_F(ClockFunctionValuesTest, AnInterruptedWaitFailsAtItsTimeoutAndStaysInterrupted) {
  std::shared_ptr<model::ThreadHandle> waiting;
  std::atomic<bool> started{false};
  std::string failure;
  parser::LocationRef failedAt;
  bool stillInterrupted = false;
  std::thread worker([&] {
    waiting = model::ThreadHandle::current();
    // Set after waiting is assigned. The main thread reads the handle only once it has seen this
    // atomic flag, which makes the plain pointer visible without a lock.
    started = true;
    try {
      WaitFunctionValue::instance()->call(num(1), locatedMillis(10'000), ctx());
    } catch (const SleepInterruptedException& e) {
      failure = e.message();
      failedAt = e.location();
    }
    // Read inside the worker, on its own handle, after the exception has been handled: the failure
    // must not use up the interrupt.
    stillInterrupted = waiting->interrupted();
  });
  while (!started) std::this_thread::sleep_for(1ms);
  // Gives the worker time to enter its sleep, so that the interrupt meets a wait in progress.
  std::this_thread::sleep_for(20ms);
  waiting->interrupt();
  // The results are plain variables written by the worker, so they may be read only after the
  // join.
  worker.join();
  EXPECT_EQ(failure, "Sleep was interrupted by other Thread.");
  EXPECT_EQ(failedAt, kWaitAt);
  EXPECT_TRUE(stillInterrupted);
}

}  // namespace
}  // namespace corvane::runtime
