/*
 * Checks the time budget of an execution from two sides: the running thread's own calls to check,
 * which throw a time-out once the budget is spent, and a watchdog thread that interrupts a thread
 * that does not check. An execution begins with executionStarted, which sets the budget and,
 * unless the setting is off, registers the thread; executionEnded or a failing check releases it.
 * The watchdog's state is static and shared, so the fixture resets it after each test that uses
 * it. Several tests of checks alone switch the watchdog off through the settings.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <regex>
#include <thread>

#include "core/exception/ExecutionException.h"
#include "model/service/CpuLimitService.h"
#include "model/service/ThreadHandle.h"
#include "support/CapturedLog.h"
#include "support/TestContexts.h"

namespace corvane::model {
namespace {

using Watchdog = DefaultCpuLimitService::Watchdog;
using namespace std::chrono_literals;

// The message of the time-out that a busy loop calling check runs into.
std::string runUntilTimeOut(CpuLimitService& service) {
  // The exception is the one way out of this loop, so the service must have been started with a
  // budget that can run out.
  for (;;) {
    try {
      service.check(nullptr);
    } catch (const core::ExecutionTimeOutException& e) {
      return e.message();
    }
  }
}

class CpuLimitServiceTest : public ::testing::Test {
 protected:
  // Timing and thread of the watchdog belong to the process and not to a service. Without this
  // reset, the short intervals of one test would still apply in the next.
  void TearDown() override {
    Watchdog::setTimingForTesting({});
    Watchdog::shutdown();
  }
};

TEST_F(CpuLimitServiceTest, BusyLoopFailsWithTheTimeOutText) {
  testing::TestContext ctx;
  DefaultCpuLimitService service(ctx.settings);
  service.executionStarted(nullptr, 30, *ctx.context);
  const auto started = std::chrono::steady_clock::now();
  const std::string message = runUntilTimeOut(service);
  EXPECT_LT(std::chrono::steady_clock::now() - started, 60s);  // a hang guard
  std::smatch m;
  // An ASSERT, because the captured number is read from m right after it.
  ASSERT_TRUE(std::regex_match(message, m, std::regex("Execution took: (\\d+)ms, which exceeds the max time: 30ms")))
      << message;
  // Strictly greater: the time-out comes when the time taken exceeds the budget, not when it
  // reaches it.
  EXPECT_GT(std::stoll(m[1]), 30);
  // A failing check releases the watchdog registration.
  EXPECT_EQ(Watchdog::nestingCount(ThreadHandle::current()), 0);
}

TEST_F(CpuLimitServiceTest, BudgetsAndParents) {
  testing::TestContext ctx({{"com.ostrandel.cv.cpulimit.watchdog", "false"}});
  // Never started, or no budget: every check passes.
  DefaultCpuLimitService idle(ctx.settings);
  // The second argument is a wait in milliseconds that the caller is about to begin. Without a
  // start there is no budget to hold it against.
  idle.check(nullptr, 1'000'000'000);
  DefaultCpuLimitService unlimited(ctx.settings);
  // A budget of -1 means no limit, unlike 0, which is a limit that is spent almost at once.
  unlimited.executionStarted(nullptr, -1, *ctx.context);
  unlimited.check(nullptr, 1'000'000'000);
  // A wait that would outlast the budget fails at once, counting the wait in the time taken.
  auto outer = makeRef<DefaultCpuLimitService>(ctx.settings);
  outer->executionStarted(nullptr, 1000, *ctx.context);
  try {
    outer->check(nullptr, 5000);
    FAIL();
  } catch (const core::ExecutionTimeOutException& e) {
    const std::string message = e.message();
    std::smatch m;
    ASSERT_TRUE(std::regex_match(message, m, std::regex("Execution took: (\\d+)ms, which exceeds the max time: 1000ms")))
        << message;
    // Hardly any time has passed, but the announced wait of 5000 ms is added to it, so the
    // reported figure is at least 5000.
    EXPECT_GE(std::stoll(m[1]), 5000);
  }
  // A nested execution with a larger budget fails on its parent's.
  DefaultCpuLimitService nested(ctx.settings, outer);
  nested.executionStarted(nullptr, 60'000, *ctx.context);
  // A wait of 2000 ms fits the nested budget of 60,000 but not the parent's 1000, so the parent's
  // check is the one that throws.
  EXPECT_THROW(nested.check(nullptr, 2000), core::ExecutionTimeOutException);
  // A wait of 10 ms fits both budgets, which shows that the failure above came from the length of
  // the wait and left the nested service usable.
  nested.check(nullptr, 10);
}

// A place that counts the times it is asked for its location.
class CountedPlace final : public parser::LocationCapable {
 public:
  parser::LocationRef location() const override {
    ++asked;
    return where;
  }
  // Kept as a member so that the test can compare the location in the exception by identity.
  Ref<const parser::SimpleLocation> where = parser::SimpleLocation::make("at the place");
  mutable int asked = 0;
};

TEST_F(CpuLimitServiceTest, ACheckAtAPlaceAsksItsLocationOnlyForTheTimeOut) {
  testing::TestContext ctx({{"com.ostrandel.cv.cpulimit.watchdog", "false"}});
  CountedPlace place;
  // Within the budget (and through a wrapper that forwards every check): the place is not asked.
  auto outer = makeRef<DefaultCpuLimitService>(ctx.settings);
  outer->executionStarted(nullptr, 60'000, *ctx.context);
  // With frequency 1 the wrapper passes on each of the 100 checks, so the count of 0 below is not
  // owed to skipped checks.
  FrequencyBasedCpuLimitService every(outer, 1);
  for (int i = 0; i < 100; ++i) every.checkAt(place);
  EXPECT_EQ(place.asked, 0);
  // Spent, on the service's own budget or on its parent's: the time-out is at the place's location.
  DefaultCpuLimitService spent(ctx.settings);
  spent.executionStarted(nullptr, 0, *ctx.context);
  auto spentParent = makeRef<DefaultCpuLimitService>(ctx.settings);
  spentParent->executionStarted(nullptr, 0, *ctx.context);
  DefaultCpuLimitService nested(ctx.settings, spentParent);
  nested.executionStarted(nullptr, 60'000, *ctx.context);
  // The first service has spent its own budget; the second has 60,000 ms left and fails through
  // spentParent.
  for (CpuLimitService* service : {static_cast<CpuLimitService*>(&spent), static_cast<CpuLimitService*>(&nested)}) {
    place.asked = 0;
    // The budget is 0 and the time taken has to exceed it, so a check within the same millisecond
    // as the start could still pass.
    std::this_thread::sleep_for(2ms);
    try {
      service->checkAt(place);
      FAIL();
    } catch (const core::ExecutionTimeOutException& e) {
      EXPECT_EQ(e.location().get(), place.where.get());
    }
    // One question per time-out, also when the check goes through a parent: the location is not
    // fetched once by each level.
    EXPECT_EQ(place.asked, 1);
  }
  // The service of runs without a limit asks nothing.
  place.asked = 0;
  NoOpCpuLimitService::instance()->checkAt(place);
  EXPECT_EQ(place.asked, 0);
}

// The second start must not extend a running budget: start time and limit stay those of the first
// call, 50 ms and not 5000.
TEST_F(CpuLimitServiceTest, SecondStartIsLoggedAndIgnored) {
  testing::TestContext ctx({{"com.ostrandel.cv.cpulimit.watchdog", "false"}});
  testing::CapturedLog log;
  DefaultCpuLimitService service(ctx.settings);
  service.executionStarted(nullptr, 50, *ctx.context);
  const auto start = service.startTime();
  service.executionStarted(nullptr, 5000, *ctx.context);
  EXPECT_EQ(service.startTime(), start);
  EXPECT_EQ(service.maxTime(), 50);
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].level, core::LogLevel::Severe);
  // Searching backwards from position 0 can match at the start alone, so this is a prefix test;
  // the text after the prefix is left open.
  EXPECT_EQ(log.messages()[0].rfind("`executionStarted` was called on an already initialized `CpuLimitService`. Caused "
                                    "by: Caller is.",
                                    0),
            0u);
}

// The watchdog counts starts per thread and not per service, so two services on one thread share a
// count, and ending the inner one leaves the outer one watched.
TEST_F(CpuLimitServiceTest, NestedStartsOnOneThreadCount) {
  testing::TestContext ctx;
  const auto& thread = ThreadHandle::current();
  DefaultCpuLimitService outer(ctx.settings), inner(ctx.settings);
  outer.executionStarted(nullptr, 60'000, *ctx.context);
  inner.executionStarted(nullptr, 60'000, *ctx.context);
  EXPECT_EQ(Watchdog::nestingCount(thread), 2);
  inner.executionEnded(nullptr, *ctx.context);
  EXPECT_EQ(Watchdog::nestingCount(thread), 1);
  outer.executionEnded(nullptr, *ctx.context);
  EXPECT_EQ(Watchdog::nestingCount(thread), 0);
  // A second end of the same service must not lower the count again, or it would take away the
  // registration of another execution on this thread.
  outer.executionEnded(nullptr, *ctx.context);  // nothing left to release
  EXPECT_EQ(Watchdog::nestingCount(thread), 0);
}

TEST_F(CpuLimitServiceTest, NoWatchdogThreadWhenTheSettingIsOff) {
  // Stops a watchdog that may still run from earlier, since isRunning tells nothing about who
  // started the thread.
  Watchdog::shutdown();
  testing::TestContext ctx({{"com.ostrandel.cv.cpulimit.watchdog", "false"}});
  DefaultCpuLimitService service(ctx.settings);
  service.executionStarted(nullptr, 5, *ctx.context);
  EXPECT_FALSE(Watchdog::isRunning());
  // The budget still holds without the watchdog, because check itself compares the time taken with
  // the limit.
  EXPECT_EQ(runUntilTimeOut(service).find("Execution took: "), 0u);
  EXPECT_FALSE(Watchdog::isRunning());
}

TEST_F(CpuLimitServiceTest, WatchdogInterruptsThenReportsAThreadThatRunsOn) {
  // The second value governs when a thread that runs on is reported. It is short here because the
  // test waits for the report; the two tests below set it to seconds so that no report comes.
  Watchdog::setTimingForTesting({20ms, 60ms, 10ms});
  testing::TestContext ctx;
  testing::CapturedLog log;
  std::atomic<bool> reported{false};
  std::string reportedName;
  DefaultCpuLimitService service(ctx.settings, nullptr,
                                 [&](const std::string& name, const std::string& stack, const std::string& code) {
                                   // The name is stored before the atomic flag. The worker waits
                                   // for the flag and the main thread reads the name after the
                                   // join, so the plain string needs no lock of its own.
                                   reportedName = name;
                                   EXPECT_EQ(stack, "");
                                   EXPECT_EQ(code, "");
                                   reported = true;
                                 });
  std::thread worker([&] {
    // The handle's sleepFor returns false when the thread is interrupted. The plain sleeps that
    // follow take no notice of an interrupt, which makes this a thread that runs on.
    const auto& self = ThreadHandle::current();
    service.executionStarted(nullptr, 10, *ctx.context);
    // Not checking: only the watchdog can tell this thread its time is up.
    EXPECT_FALSE(self->sleepFor(60s));
    while (!reported) std::this_thread::sleep_for(1ms);
    // The end comes after the report on purpose: ending earlier would release the registration and
    // the report would not be made.
    service.executionEnded(nullptr, *ctx.context);
  });
  worker.join();
  EXPECT_TRUE(Watchdog::isRunning());
  ASSERT_EQ(log.lines().size(), 1u);
  EXPECT_EQ(log.lines()[0].logger, "org.pelko.corv.v2.model.service.DefaultCpuLimitService");
  EXPECT_EQ(log.lines()[0].level, core::LogLevel::Warning);
  // The code and stack parts of the text are empty, matching the empty strings that the callback
  // received.
  EXPECT_EQ(log.messages()[0],
            "Interrupting thread: '" + reportedName +
                "' because it surpassed its allowed time: `10` ms.\nCV code is:\n.\nThread stack trace: \n");
}

// The thread's next execution may have no budget, and nothing would clear the interrupt then.
TEST_F(CpuLimitServiceTest, AnInterruptEndsWithTheExecutionItWasMeantFor) {
  Watchdog::setTimingForTesting({20ms, 10s, 10ms});
  testing::TestContext ctx;
  testing::CapturedLog log;
  // Both flags start with the value that fails the test, so a worker that never got as far as
  // setting them cannot pass.
  bool interrupted = false;
  bool interruptedAfterwards = true;
  std::thread worker([&] {
    const auto& self = ThreadHandle::current();
    DefaultCpuLimitService service(ctx.settings);
    service.executionStarted(nullptr, 10, *ctx.context);
    // Polls instead of sleeping through the handle, because the flag itself is under test. After
    // 60 s the loop gives up, so a missing interrupt fails the expectation below rather than
    // hanging.
    for (const auto until = std::chrono::steady_clock::now() + 60s; !self->isInterrupted() && std::chrono::steady_clock::now() < until;) {
      std::this_thread::sleep_for(1ms);
    }
    interrupted = self->isInterrupted();
    // Ending the execution clears the interrupt on its own thread, before the thread can begin
    // anything else.
    service.executionEnded(nullptr, *ctx.context);
    interruptedAfterwards = self->isInterrupted();
  });
  worker.join();
  EXPECT_TRUE(interrupted);
  EXPECT_FALSE(interruptedAfterwards);
}

TEST_F(CpuLimitServiceTest, AThreadThatEndsInTimeIsNeverInterrupted) {
  // The report of a thread that runs on comes long after the test: a thread that a loaded machine
  // holds up between its start and its end is interrupted at most, which its end clears.
  Watchdog::setTimingForTesting({30ms, 60s, 10ms});
  testing::TestContext ctx;
  testing::CapturedLog log;
  // Shared ownership keeps the handle readable after its thread has ended.
  std::shared_ptr<ThreadHandle> handle;
  std::thread worker([&] {
    handle = ThreadHandle::current();
    DefaultCpuLimitService service(ctx.settings);
    service.executionStarted(nullptr, 10, *ctx.context);
    service.executionEnded(nullptr, *ctx.context);
  });
  worker.join();
  // Waits well past the 10 ms budget and the 30 ms timing, so a registration left behind would
  // have been acted on by now.
  std::this_thread::sleep_for(80ms);
  EXPECT_FALSE(handle->isInterrupted());
  EXPECT_FALSE(handle->isAlive());
  EXPECT_TRUE(log.lines().empty());
}

TEST(FrequencyBasedCpuLimitServiceTest, ForwardsOneCheckInFrequency) {
  // Both overloads of check add to the same counter, since the wrapper may be called with or
  // without a wait.
  class Counting final : public CpuLimitService {
   public:
    void check(const parser::Location*) override { ++checks; }
    void check(const parser::Location*, std::int64_t) override { ++checks; }
    void executionEnded(const parser::AstNode*, EvaluationContext&) override {}
    void executionStarted(const parser::AstNode*, std::int64_t, EvaluationContext&) override {}
    int checks = 0;
  };
  for (std::int32_t frequency : {1, 300, -3, 0}) {
    auto counting = makeRef<Counting>();
    FrequencyBasedCpuLimitService wrapper(counting, frequency);
    int firstForwarded = 0;
    for (int i = 1; i <= 900; ++i) {
      wrapper.check(nullptr);
      if (counting->checks == 1 && firstForwarded == 0) firstForwarded = i;
    }
    // The sign of the frequency is dropped and 0 counts as 1. With -3 the first forwarded check is
    // the third, and 900 checks give 300 forwarded ones; with 300 they give 3.
    const int magnitude = frequency == 0 ? 1 : std::abs(frequency);
    EXPECT_EQ(firstForwarded, magnitude) << frequency;
    EXPECT_EQ(counting->checks, 900 / magnitude) << frequency;
  }
  // The configured frequency is 300 by default.
  auto counting = makeRef<Counting>();
  FrequencyBasedCpuLimitService configured(counting);
  // The first 299 checks are held back and the one after them, the 300th, is passed on.
  for (int i = 0; i < 299; ++i) configured.check(nullptr, 1);
  EXPECT_EQ(counting->checks, 0);
  configured.check(nullptr, 1);
  EXPECT_EQ(counting->checks, 1);
}

}  // namespace
}  // namespace corvane::model
