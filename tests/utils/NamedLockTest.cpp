#include "utils/NamedLock.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <latch>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "parser/location/ResourceIdentifier.h"

namespace corvane::utils {
namespace {

using namespace std::chrono_literals;
using StringLock = NamedLock<std::string>;

// Runs each body on its own thread and answers whether all of them ended within the time-out.
// On a time-out the threads are detached, so a deadlock fails the test instead of hanging it;
// the bodies must hold what they use through shared pointers.
bool finishWithin(std::chrono::milliseconds timeout, const std::vector<std::function<void()>>& bodies) {
  struct Done {
    std::mutex mutex;
    std::condition_variable changed;
    std::size_t count = 0;
  };
  auto done = std::make_shared<Done>();
  std::vector<std::thread> threads;
  for (const auto& body : bodies)
    threads.emplace_back([done, body] {
      body();
      std::lock_guard lock(done->mutex);
      ++done->count;
      done->changed.notify_all();
    });
  bool finished;
  {
    std::unique_lock lock(done->mutex);
    finished = done->changed.wait_for(lock, timeout, [&] { return done->count == bodies.size(); });
  }
  for (auto& thread : threads) finished ? thread.join() : thread.detach();
  return finished;
}

// Each of n threads takes its own name, waits until all hold theirs, then asks for the next
// thread's name: a circular wait through n threads.
void expectCycleCompletes(int n) {
  struct State {
    explicit State(int n) : allHolding(n) {}
    StringLock lock;
    std::latch allHolding;
    std::atomic<int> innerRuns{0};
  };
  auto state = std::make_shared<State>(n);
  std::vector<std::function<void()>> bodies;
  for (int i = 0; i < n; ++i)
    bodies.push_back([state, i, n] {
      state->lock.lock("module" + std::to_string(i), [&] {
        state->allHolding.arrive_and_wait();
        state->lock.lock("module" + std::to_string((i + 1) % n), [&] { ++state->innerRuns; });
      });
    });
  ASSERT_TRUE(finishWithin(60s, bodies)) << "a circular wait of " << n << " threads deadlocked";
  EXPECT_EQ(state->innerRuns, n);
  EXPECT_EQ(state->lock.activeThreads(), 0u);
}

TEST(NamedLockTest, CircularWaitsBetweenThreadsDoNotDeadlock) {
  for (int n : {2, 3, 4}) {
    SCOPED_TRACE(n);
    for (int round = 0; round < 20 && !HasFailure(); ++round) expectCycleCompletes(n);
  }
}

// Three threads take the name made by makeName many times; no two are ever inside at once.
template <class Name>
void expectOneAtATime(std::function<Name()> makeName) {
  auto lock = std::make_shared<NamedLock<Name>>();
  auto inside = std::make_shared<std::atomic<int>>(0);
  auto overlapped = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> body = [=] {
    for (int i = 0; i < 200; ++i)
      lock->lock(makeName(), [&] {
        if (inside->fetch_add(1) != 0) *overlapped = true;
        std::this_thread::yield();
        inside->fetch_sub(1);
      });
  };
  ASSERT_TRUE(finishWithin(60s, {body, body, body}));
  EXPECT_FALSE(*overlapped);
}

TEST(NamedLockTest, SameNameRunsOneAfterTheOther) {
  expectOneAtATime<std::string>([] { return "cv::core::Strings"; });
}

TEST(NamedLockTest, DifferentNamesRunAtTheSameTime) {
  auto lock = std::make_shared<StringLock>();
  auto bothInside = std::make_shared<std::latch>(2);
  auto body = [=](std::string name) {
    return [=] { lock->lock(name, [&] { bothInside->arrive_and_wait(); }); };
  };
  EXPECT_TRUE(finishWithin(60s, {body("a"), body("b")}));
}

TEST(NamedLockTest, WaitsForAHolderThatIsNotWaiting) {
  auto lock = std::make_shared<StringLock>();
  auto holding = std::make_shared<std::latch>(1);
  auto release = std::make_shared<std::atomic<bool>>(false);
  auto waitedForRelease = std::make_shared<std::atomic<bool>>(false);
  std::function<void()> holder = [=] {
    lock->lock("b", [&] {
      holding->count_down();
      std::this_thread::sleep_for(50ms);
      *release = true;
    });
  };
  std::function<void()> asker = [=] {
    holding->wait();
    lock->lock("a", [&] { lock->lock("b", [&] { *waitedForRelease = release->load(); }); });
  };
  ASSERT_TRUE(finishWithin(60s, {holder, asker}));
  EXPECT_TRUE(*waitedForRelease);
}

TEST(NamedLockTest, NestedRequestsOnOneThreadRun) {
  StringLock lock;
  // A imports B, which imports A again; A inside A is the re-entrant case.
  int result = lock.lock("A", [&] {
    return lock.lock("B", [&] { return lock.lock("A", [&] { return lock.lock("A", [] { return 42; }); }); });
  });
  EXPECT_EQ(result, 42);
  EXPECT_EQ(lock.activeThreads(), 0u);

  std::string text = "kept";
  std::string& same = lock.lock("A", [&]() -> std::string& { return text; });
  EXPECT_EQ(&same, &text);
}

TEST(NamedLockTest, AFailingActionLeavesNoTrace) {
  auto lock = std::make_shared<StringLock>();
  EXPECT_THROW(lock->lock("A", [&] { lock->lock("B", [] { throw std::runtime_error("load failed"); }); }),
               std::runtime_error);
  EXPECT_EQ(lock->activeThreads(), 0u);
  auto ran = std::make_shared<std::atomic<bool>>(false);
  ASSERT_TRUE(finishWithin(60s, {[=] { lock->lock("B", [&] { lock->lock("A", [&] { *ran = true; }); }); }}));
  EXPECT_TRUE(*ran);
}

TEST(NamedLockTest, ModuleNamesAreKeysByValue) {
  using parser::ResourceIdentifier;
  // Each request makes its own, equal name.
  expectOneAtATime<ResourceIdentifier>([] { return ResourceIdentifier("cv::core::Strings"); });
  // Another loader makes another name.
  auto lock = std::make_shared<NamedLock<ResourceIdentifier>>();
  auto bothInside = std::make_shared<std::latch>(2);
  auto holder = [=](std::optional<std::string> loader) {
    return [=] { lock->lock(ResourceIdentifier("cv::Core", loader), [&] { bothInside->arrive_and_wait(); }); };
  };
  EXPECT_TRUE(finishWithin(60s, {holder(std::nullopt), holder("host")}));
}

}  // namespace
}  // namespace corvane::utils
