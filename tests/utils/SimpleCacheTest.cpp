/*
 * Checks a bounded cache that loads missing values through a function given with each request.
 * Eviction happens while a new key is being added, takes a seeded random share of the entries and
 * reports the dropped values to a listener. The remaining tests cover loaders that fail, that run
 * while other threads want the same key, and that ask the cache for the key they are loading.
 */
#include "utils/SimpleCache.h"

#include <gtest/gtest.h>

#include <atomic>
#include <latch>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::utils {
namespace {

// The default loader: key 1 becomes "v1", so a value shows which key it was loaded for.
std::string load(const int& key) {
  std::string value = "v";
  return value += std::to_string(key);
}

TEST(SimpleCacheTest, LoadsOnceAndKeepsTheValue) {
  auto cache = CacheBuilder<int, std::string>().maximumSize(10).build();
  int calls = 0;
  auto counting = [&](const int& key) {
    ++calls;
    return load(key);
  };
  EXPECT_EQ(cache->get(1, counting), "v1");
  EXPECT_EQ(cache->get(1, counting), "v1");
  // A loader that throws proves that a stored value is answered without calling it.
  EXPECT_EQ(cache->get(1, [](const int&) -> std::string { throw std::logic_error("not called"); }), "v1");
  EXPECT_EQ(calls, 1);
  // Asking without a loader finds what is stored and stores nothing.
  EXPECT_EQ(cache->getIfPresent(1), "v1");
  EXPECT_EQ(cache->getIfPresent(2), std::nullopt);
  EXPECT_EQ(cache->size(), 1u);
}

// The quota is the maximum times the factor, rounded up: 4 x 0.3 = 1.2 drops 2 of the 5 entries
// and leaves 3. A quota above the number of entries empties the cache.
TEST(SimpleCacheTest, EvictsARandomShareOnceOverTheMaximum) {
  struct Case {
    std::size_t max;
    double factor;
    std::size_t sizeAfterEviction;  // before the new key is added
  } cases[] = {
      {4, 0.5, 3},    // 5 entries, 2 dropped
      {4, 0.3, 3},    // quota 1.2 drops 2
      {4, 0.25, 4},   // quota 1 drops 1
      {4, 0.0, 5},    // nothing dropped
      {4, 2.0, 0},    // more than there is: all dropped
      {10000, 0.5, 5001},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.max) + " x " + std::to_string(c.factor));
    std::vector<std::string> evicted;
    auto cache = CacheBuilder<int, std::string>()
                     .maximumSize(c.max)
                     .evictionFactor(c.factor)
                     .evictionListener([&](const std::string& v) { evicted.push_back(v); })
                     .randomSeed(7)
                     .build();
    // Keys 0 to max make max + 1 entries. The size is compared with the maximum before the new key
    // goes in, so the last of these still finds the cache exactly at its maximum.
    for (int k = 0; k <= int(c.max); ++k) cache->get(k, load);
    ASSERT_EQ(cache->size(), c.max + 1);  // at the maximum plus one nothing has been dropped yet
    ASSERT_TRUE(evicted.empty());
    // Larger than any key used in the loop, so the request is a miss and has to add an entry.
    int fresh = 1'000'000;
    cache->get(fresh, load);
    EXPECT_EQ(evicted.size(), c.max + 1 - c.sizeAfterEviction);
    // The new entry is added after the eviction and so cannot be among the dropped ones, hence the
    // plus one.
    EXPECT_EQ(cache->size(), c.sizeAfterEviction + 1);
  }
}

TEST(SimpleCacheTest, TheSeedFixesWhichEntriesGo) {
  auto evictedWith = [](std::uint64_t seed) {
    std::vector<std::string> evicted;
    auto cache = CacheBuilder<int, std::string>()
                     .maximumSize(8)
                     .evictionFactor(0.5)
                     .evictionListener([&](const std::string& v) { evicted.push_back(v); })
                     .randomSeed(seed)
                     .build();
    // Keys 0 to 8 bring the cache to nine entries, one over the maximum; key 9 then triggers the
    // single eviction, which drops 8 x 0.5 = 4.
    for (int k = 0; k < 10; ++k) cache->get(k, load);
    return evicted;
  };
  auto first = evictedWith(42);
  EXPECT_EQ(first.size(), 4u);
  EXPECT_EQ(evictedWith(42), first);
}

TEST(SimpleCacheTest, AFailingLoaderLeavesNoEntry) {
  auto cache = CacheBuilder<int, std::string>().build();
  EXPECT_THROW(cache->get(1, [](const int&) -> std::string { throw std::runtime_error("boom"); }), std::runtime_error);
  // Nothing may stay behind for the key, or the next request could not load it afresh.
  EXPECT_EQ(cache->size(), 0u);
  EXPECT_EQ(cache->get(1, load), "v1");
}

TEST(SimpleCacheTest, ConcurrentRequestsForOneKeyLoadOnce) {
  auto cache = CacheBuilder<int, std::string>().maximumSize(100).build();
  std::atomic<int> calls{0};
  std::latch start(4);
  std::vector<std::thread> threads;
  std::vector<std::string> results(4);
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([&, t] {
      start.arrive_and_wait();
      // Each thread writes its own element, so results needs no lock.
      results[t] = cache->get(5, [&](const int& key) {
        ++calls;
        // Keeps the load running while the other three threads ask for the same key.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        return load(key);
      });
    });
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(calls, 1);
  for (const auto& r : results) EXPECT_EQ(r, "v5");
}

TEST(SimpleCacheTest, ALoaderAskingForItsOwnKeyFails) {
  auto cache = CacheBuilder<int, std::string>().build();
  // The inner request would have to wait for the load it is part of, so it is refused with a
  // logic_error, which passes out through the outer get.
  EXPECT_THROW(cache->get(1, [&](const int& key) { return cache->get(key, load); }), std::logic_error);
  EXPECT_EQ(cache->get(1, load), "v1");
}

}  // namespace
}  // namespace corvane::utils
