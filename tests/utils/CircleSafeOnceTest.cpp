#include "utils/CircleSafeOnce.h"

#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "utils/NamedLock.h"

namespace corvane::utils {
namespace {

TEST(CircleSafeOnceTest, ComputesOnceWhileOthersWaitAndRetriesAfterAFailure) {
  CircleSafeOnce<int> cell;
  EXPECT_THROW(cell.get([]() -> int { throw std::runtime_error("no"); }), std::runtime_error);
  EXPECT_FALSE(cell.isComputed());
  std::atomic<int> runs{0};
  std::barrier<> start(8);
  std::vector<const int*> seen(8);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = &cell.get([&] {
        ++runs;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        return 42;
      });
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(runs, 1);
  for (const int* s : seen) EXPECT_EQ(s, seen[0]);
  EXPECT_EQ(*seen[0], 42);
  EXPECT_EQ(WaitForGraph::instance().entries(), 0u);
}

// One thread computes the cell and, inside, waits for a name another thread holds; that thread
// then asks for the cell. Waiting would close the circle, so it computes its own copy; the stored
// value is the first thread's.
TEST(CircleSafeOnceTest, AWaitThatWouldCloseACircleWithANamedLockComputesItsOwnCopy) {
  CircleSafeOnce<std::string> cell;
  NamedLock<std::string> names;
  std::atomic<bool> nameHeld{false};
  std::string inside;
  std::thread holder([&] {
    names.lock(std::string("m"), [&] {
      nameHeld = true;
      while (WaitForGraph::instance().entries() < 3) std::this_thread::yield();  // the other waits for "m"
      inside = cell.get([] { return std::string("own copy"); });
    });
  });
  while (!nameHeld) std::this_thread::yield();
  const std::string& stored = cell.get([&] {
    names.lock(std::string("m"), [] {});
    return std::string("computed");
  });
  holder.join();
  EXPECT_EQ(inside, "own copy");
  EXPECT_EQ(stored, "computed");
  EXPECT_EQ(cell.get([] { return std::string("again"); }), "computed");
  EXPECT_EQ(WaitForGraph::instance().entries(), 0u);
}

TEST(CircleSafeOnceTest, ReenteringTheCellFromItsOwnComputationDoesNotWaitForItself) {
  CircleSafeOnce<int> cell;
  int inner = 0;
  const int& outer = cell.get([&] {
    inner = cell.get([] { return 1; });
    return 2;
  });
  EXPECT_EQ(inner, 1);
  EXPECT_EQ(outer, 2);
}

}  // namespace
}  // namespace corvane::utils
