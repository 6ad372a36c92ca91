/*
 * Runs the task scheduler on real threads and checks when workers start, how many work at once and
 * what stops them. Tasks report through atomics or a mutex-guarded vector captured by reference,
 * so those locals must outlive the tasks. Waits that poll give up after 60 seconds, which turns a
 * stuck scheduler into a failed expectation instead of an endless loop.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "model/service/CpuLimitService.h"
#include "model/service/ServiceThreads.h"
#include "model/service/TaskSchedulerService.h"
#include "support/CapturedLog.h"
#include "support/TestContexts.h"

namespace corvane::model {
namespace {

using namespace std::chrono_literals;

TEST(TaskSchedulerServiceTest, PoolOfOneRunsTasksInOrderAndSurvivesFailures) {
  testing::CapturedLog log;
  std::mutex lock;
  std::vector<std::string> seen;
  {
    DefaultTaskSchedulerService scheduler(1);
    EXPECT_EQ(scheduler.threadCount(), 0u);  // no thread before the first task
    // Queued first on the only worker, so the five tasks behind it run only if the thread outlives
    // the exception.
    scheduler.execute([] { throw std::runtime_error("boom"); });
    for (int i = 0; i < 5; ++i) {
      scheduler.execute([&, i] {
        // Linux thread names take at most 16 bytes with the terminator.
        char name[16] = {};
        pthread_getname_np(pthread_self(), name, sizeof name);
        std::lock_guard guard(lock);
        seen.push_back(std::string(name) + ":" + std::to_string(i));
      });
    }
    scheduler.shutdown();  // runs what is queued, then joins
    EXPECT_EQ(scheduler.threadCount(), 0u);
    std::lock_guard guard(lock);
    EXPECT_EQ(seen,
              (std::vector<std::string>{"data-corv:0", "data-corv:1", "data-corv:2", "data-corv:3", "data-corv:4"}));
    // A task after the shutdown starts the pool again.
    std::atomic<bool> ran{false};
    // ran is declared after scheduler and so is destroyed before it: the shutdown below must
    // finish this task while the flag still exists.
    scheduler.execute([&] { ran = true; });
    scheduler.shutdown();
    EXPECT_TRUE(ran);
  }
  EXPECT_TRUE(log.contains("A scheduled task failed: boom"));
}

TEST(TaskSchedulerServiceTest, WorkersUpToThePoolSizeRunAtOnce) {
  std::atomic<int> running{0};
  std::atomic<int> peak{0};
  std::atomic<bool> release{false};
  DefaultTaskSchedulerService scheduler(3);
  for (int i = 0; i < 6; ++i) {
    scheduler.execute([&] {
      const int now = running.fetch_add(1) + 1;
      int seen = peak.load();
      // Raises peak to now. A failed exchange reloads seen: with now 2 and seen 1, if another
      // worker stores 3 first, seen becomes 3 and the loop ends without lowering the peak.
      while (now > seen && !peak.compare_exchange_weak(seen, now)) {
      }
      while (!release) std::this_thread::sleep_for(1ms);
      running.fetch_sub(1);
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (peak.load() < 3 && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_EQ(scheduler.threadCount(), 3u);
  // Must come before the shutdown, which waits for tasks that spin until this is true.
  release = true;
  DefaultTaskSchedulerService::shutdownAll();
  EXPECT_EQ(peak.load(), 3);
  EXPECT_EQ(scheduler.threadCount(), 0u);
}

TEST(TaskSchedulerServiceTest, ServiceReleasedOnItsOwnWorker) {
  std::atomic<bool> done{false};
  {
    Ref<TaskSchedulerService> scheduler = makeRef<DefaultTaskSchedulerService>(1);
    TaskSchedulerService* raw = scheduler.get();
    // The task holds the last handle: the service goes away on its worker.
    raw->execute([held = std::move(scheduler), &done]() mutable {
      // Destroys the service on the thread it runs, so done is set only if that release returns.
      held.reset();
      done = true;
    });
  }
  const auto deadline = std::chrono::steady_clock::now() + 60s;
  while (!done && std::chrono::steady_clock::now() < deadline) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(done);
}

TEST(ServiceThreadsTest, OneShutdownStopsEveryServiceThread) {
  testing::TestContext ctx;
  DefaultTaskSchedulerService scheduler(2);
  // An empty task is enough to start a worker, which gives the shutdown something to stop.
  scheduler.execute([] {});
  DefaultCpuLimitService limit(ctx.settings);
  limit.executionStarted(nullptr, 60'000, *ctx.context);
  EXPECT_TRUE(DefaultCpuLimitService::Watchdog::isRunning());
  shutdownServiceThreads();
  EXPECT_EQ(scheduler.threadCount(), 0u);
  EXPECT_FALSE(DefaultCpuLimitService::Watchdog::isRunning());
  limit.executionEnded(nullptr, *ctx.context);
}

}  // namespace
}  // namespace corvane::model
