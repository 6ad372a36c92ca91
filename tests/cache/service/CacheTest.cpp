#include "cache/service/Cache.h"

#include <gtest/gtest.h>

#include "core/RuntimeConfigProperties.h"
#include "support/ScopedProperty.h"

namespace corvane::cache {
namespace {

// Only the name differs between instances; the builder is borrowed from the expiring registry, so
// a successful choice yields a real one.
class NamedRegistry final : public CacheRegistry {
 public:
  explicit NamedRegistry(std::string name) : name_(std::move(name)) {}
  std::string name() const override { return name_; }
  std::unique_ptr<CacheBuilder> builder() const override { return ExpiringCacheRegistry().builder(); }

 private:
  std::string name_;
};

std::vector<std::unique_ptr<CacheRegistry>> registries(std::initializer_list<const char*> names) {
  std::vector<std::unique_ptr<CacheRegistry>> result;
  // Filled one by one because unique_ptr cannot be copied out of an initializer list.
  for (const char* name : names) result.push_back(std::make_unique<NamedRegistry>(name));
  return result;
}

// Only std::runtime_error becomes text; another exception type escapes and fails the test.
std::string failureOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const std::runtime_error& e) {
    return e.what();
  }
  return "no failure";
}

class CacheTest : public ::testing::Test {
 protected:
  // Reset on both sides, so that a property set elsewhere neither reaches a test nor outlives it.
  void SetUp() override { core::RuntimeConfigProperties::resetForTesting(); }
  void TearDown() override { core::RuntimeConfigProperties::resetForTesting(); }
};

TEST_F(CacheTest, ChoosesTheRegistry) {
  EXPECT_EQ(failureOf([] { Cache(registries({})).builder(); }), "There is no cache service registered.");
  EXPECT_EQ(failureOf([] { Cache(registries({"A", "B"})).builder(); }),
            "Too many cache service registered [A, B], please specify the strategy to use by setting: "
            "com.ostrandel.cv.cache.service.name or reduce the number of cache-services dependencies.");
  EXPECT_NE(Cache(registries({"A"})).builder(), nullptr);
  // A repeated name is listed once, at its first place.
  EXPECT_EQ(Cache(registries({"A", "B", "A"})).names(), (std::vector<std::string>{"A", "B"}));
  EXPECT_EQ(failureOf([] { Cache(registries({"A", "B"})).builder("C"); }),
            "Invalid cache service name 'C', available cache services: A, B");
}

TEST_F(CacheTest, ConfiguredNameIsLookedUp) {
  testing::ScopedProperty name("com.ostrandel.cv.cache.service.name", "B");
  EXPECT_NE(Cache(registries({"A", "B"})).builder(), nullptr);
  // With a name configured, an empty registry list reports the failed lookup, not the missing
  // service.
  EXPECT_EQ(failureOf([] { Cache(registries({})).builder(); }), "Invalid cache service name 'B', available cache services: ");
}

TEST_F(CacheTest, TheEngineShipsOneExpiringCache) {
  EXPECT_EQ(Cache::instance().names(), std::vector<std::string>{ExpiringCacheRegistry::kName});
  // The ticker reads this variable by reference, so assigning to it moves the cache's clock
  // without any waiting.
  std::int64_t now = 0;
  auto cache = Cache::instance().builder()->expireAfterWrite(std::chrono::milliseconds(3000)).ticker([&] { return now; }).build();
  bool computed = false;
  EXPECT_EQ(cache->get("m", [] { return "first"; }, &computed), "first");
  EXPECT_TRUE(computed);
  now = 100;
  EXPECT_EQ(cache->get("m", [] { return "second"; }, &computed), "first");
  EXPECT_FALSE(computed);
  EXPECT_EQ(cache->get("other", [] { return "x"; }, &computed), "x");
  EXPECT_TRUE(computed);
  now = 3000;
  // Written at 0 with a lifetime of 3000, the entry is already gone at exactly 3000.
  EXPECT_FALSE(cache->getIfPresent("m").has_value());
  EXPECT_EQ(cache->get("m", [] { return "third"; }, &computed), "third");
  EXPECT_TRUE(computed);
  // Nothing is asserted here; the loop fails the test only if storing many distinct keys throws.
  for (int i = 0; i < 1000; ++i) cache->get(std::to_string(i), [] { return ""; });
}

}  // namespace
}  // namespace corvane::cache
