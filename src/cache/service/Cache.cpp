/*
 * Selects a cache implementation by name and supplies the built-in one, an in-memory map with an
 * optional time to live. Cache keeps a list of named registries; builder() picks the configured or
 * the sole one and hands out a fresh CacheBuilder, whose build() creates an independent cache from
 * the settings made so far. A cache guards its map with one mutex, judges expiry on reading, and
 * removes expired entries only in a sweep that get() starts after storing a value.
 * Cache::instance() reads the service lists once, so its set of registries is fixed from the first
 * call.
 */
#include "cache/service/Cache.h"

#include <mutex>
#include <stdexcept>
#include <unordered_map>

#include "core/RuntimeConfigProperties.h"
#include "core/env/ServiceProvider.h"

namespace corvane::cache {
namespace {

std::int64_t steadyMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

std::string joined(const std::vector<std::string>& names) {
  std::string text;
  for (const auto& name : names) {
    if (!text.empty()) text += ", ";
    text += name;
  }
  return text;
}

class ExpiringCache final : public TextCache {
 public:
  ExpiringCache(std::optional<std::int64_t> timeToLive, std::function<std::int64_t()> clock)
      : timeToLive_(timeToLive), clock_(std::move(clock)) {}

  std::optional<std::string> getIfPresent(const std::string& key) override {
    std::lock_guard guard(lock_);
    auto it = entries_.find(key);
    // An expired entry counts as missing but stays in the map; removing it is left to sweep().
    if (it == entries_.end() || expired(it->second, clock_())) return std::nullopt;
    return it->second.value;
  }

  std::string get(const std::string& key, const std::function<std::string()>& compute, bool* computed) override {
    std::lock_guard guard(lock_);
    const std::int64_t now = clock_();
    auto it = entries_.find(key);
    if (it != entries_.end() && !expired(it->second, now)) {
      if (computed) *computed = false;
      return it->second.value;
    }
    // Runs with lock_ held: concurrent callers wait, and compute must not call back into this
    // cache. If it throws, nothing is stored.
    std::string value = compute();
    // Also replaces an expired entry of the same key. The time was read before compute ran, so
    // computing time counts against the time to live.
    entries_.insert_or_assign(key, Entry{value, now});
    if (computed) *computed = true;
    // Expired entries go once the map has doubled since the last sweep.
    if (entries_.size() >= 2 * sizeAfterSweep_ + 16) sweep(now);
    return value;
  }

 private:
  struct Entry {
    std::string value;
    std::int64_t storedAt;
  };

  // The boundary counts as expired: stored at 1000 with a time to live of 500, an entry is live at
  // 1499 and expired at 1500. Without a time to live nothing expires.
  bool expired(const Entry& entry, std::int64_t now) const { return timeToLive_ && now - entry.storedAt >= *timeToLive_; }

  void sweep(std::int64_t now) {
    for (auto it = entries_.begin(); it != entries_.end();) {
      if (expired(it->second, now)) it = entries_.erase(it);
      else ++it;
    }
    // Sets the next threshold: with 100 survivors the next sweep comes at 216 entries, and from
    // the initial 0 the first comes at 16.
    sizeAfterSweep_ = entries_.size();
  }

  std::optional<std::int64_t> timeToLive_;
  std::function<std::int64_t()> clock_;
  std::mutex lock_;
  std::unordered_map<std::string, Entry> entries_;
  std::size_t sizeAfterSweep_ = 0;
};

class ExpiringCacheBuilder final : public CacheBuilder {
 public:
  CacheBuilder& expireAfterWrite(std::chrono::milliseconds duration) override {
    timeToLive_ = duration.count();
    return *this;
  }
  CacheBuilder& ticker(std::function<std::int64_t()> millis) override {
    clock_ = std::move(millis);
    return *this;
  }
  std::unique_ptr<TextCache> build() override { return std::make_unique<ExpiringCache>(timeToLive_, clock_); }

 private:
  std::optional<std::int64_t> timeToLive_;
  std::function<std::int64_t()> clock_ = steadyMillis;
};

}  // namespace

Cache::Cache(std::vector<std::unique_ptr<CacheRegistry>> registries) {
  for (auto& registry : registries) {
    std::string name = registry->name();
    bool replaced = false;
    // Replacing in place keeps the position of the first registration, which names() and the error
    // texts follow.
    for (auto& entry : registries_) {
      if (entry.first == name) {
        entry.second = std::move(registry);
        replaced = true;
        break;
      }
    }
    if (!replaced) registries_.emplace_back(std::move(name), std::move(registry));
  }
}

const Cache& Cache::instance() {
  // Allocated once and not deleted, so the reference stays valid during static destruction.
  static const Cache* cache = new Cache(core::CorvRuntime::serviceProvider().serviceImplementations<CacheRegistry>());
  return *cache;
}

std::vector<std::string> Cache::names() const {
  std::vector<std::string> result;
  for (const auto& entry : registries_) result.push_back(entry.first);
  return result;
}

std::unique_ptr<CacheBuilder> Cache::builder() const {
  const std::string& name = core::RuntimeConfigProperties::CACHE_SERVICE_NAME();
  // A configured name wins even with a single registry, so a misspelt one throws instead of
  // falling back.
  if (!name.empty()) return builder(name);
  if (registries_.empty()) throw std::runtime_error("There is no cache service registered.");
  if (registries_.size() == 1) return registries_.front().second->builder();
  throw std::runtime_error("Too many cache service registered [" + joined(names()) +
                           "], please specify the strategy to use by setting: com.ostrandel.cv.cache.service.name "
                           "or reduce the number of cache-services dependencies.");
}

std::unique_ptr<CacheBuilder> Cache::builder(std::string_view name) const {
  for (const auto& entry : registries_) {
    if (entry.first == name) return entry.second->builder();
  }
  throw std::runtime_error("Invalid cache service name '" + std::string(name) +
                           "', available cache services: " + joined(names()));
}

std::unique_ptr<CacheBuilder> ExpiringCacheRegistry::builder() const { return std::make_unique<ExpiringCacheBuilder>(); }

void registerCacheServices(core::ServiceSource& source) {
  source.add<CacheRegistry>("org.pelko.corv.v2.cache.service.ExpiringCacheRegistry",
                            [] { return std::make_unique<ExpiringCacheRegistry>(); });
}

}  // namespace corvane::cache
