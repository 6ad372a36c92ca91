/*
 * Checks a value that is produced on first use, kept, and produced again after clean. A call
 * counter inside each producer shows how often it ran, both on one thread and under contention.
 */
#include "utils/LazyValRef.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane::utils {
namespace {

TEST(LazyValRefTest, ComputesOnceUntilCleaned) {
  int calls = 0;
  // The result carries the run number: 10 comes from the first run, 20 from the one after clean.
  LazyValRef<int> ref([&] { return ++calls * 10; });
  EXPECT_FALSE(ref.isComputed());
  EXPECT_EQ(ref.get(), 10);
  EXPECT_EQ(ref.get(), 10);
  EXPECT_EQ(calls, 1);
  ref.clean();
  EXPECT_FALSE(ref.isComputed());
  EXPECT_EQ(ref.get(), 20);
  EXPECT_EQ(calls, 2);
}

TEST(LazyValRefTest, AFailingProducerLeavesItEmpty) {
  int calls = 0;
  LazyValRef<int> ref([&] {
    if (++calls == 1) throw std::runtime_error("not yet");
    return 7;
  });
  EXPECT_THROW(ref.get(), std::runtime_error);
  EXPECT_FALSE(ref.isComputed());
  EXPECT_EQ(ref.get(), 7);
}

TEST(LazyValRefTest, ConcurrentFirstUseComputesOnce) {
  std::atomic<int> calls{0};
  LazyValRef<int> ref([&] {
    ++calls;
    // The sleep keeps the first computation open long enough for the other threads to ask while it
    // is still running.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return 99;
  });
  constexpr int kThreads = 8;
  std::latch start(kThreads);
  std::vector<std::thread> threads;
  std::atomic<int> wrong{0};
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([&] {
      start.arrive_and_wait();
      if (ref.get() != 99) ++wrong;
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(wrong, 0);
}

TEST(LazyValRefTest, CleanRacingWithGetYieldsAValue) {
  std::atomic<int> calls{0};
  // Each run fills 64 elements with its own number, so differing ends would reveal a mix of two
  // runs or a vector caught half built.
  LazyValRef<std::vector<int>> ref([&] { return std::vector<int>(64, ++calls); });
  std::atomic<bool> stop{false};
  std::thread cleaner([&] {
    while (!stop) ref.clean();
  });
  for (int i = 0; i < 2000; ++i) {
    auto v = ref.get();
    ASSERT_EQ(v.size(), 64u);
    ASSERT_EQ(v.front(), v.back());
  }
  // The cleaner loops until it sees stop, so join would not return if this were set later.
  stop = true;
  cleaner.join();
}

}  // namespace
}  // namespace corvane::utils
