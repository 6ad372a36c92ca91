#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "cache/service/registry/CacheRegistry.h"

namespace corvane::core {
class ServiceSource;
}

namespace corvane::cache {

// Chooses the cache implementation of the engine by name among the registries of the service
// lists.
class Cache {
 public:
  // Later registries replace earlier ones of the same name.
  explicit Cache(std::vector<std::unique_ptr<CacheRegistry>> registries);

  // Built once from the service lists of the engine.
  static const Cache& instance();

  // The registry named by "com.ostrandel.cv.cache.service.name" or, when none is named, the only
  // registry; throws std::runtime_error when there is none or there are several.
  std::unique_ptr<CacheBuilder> builder() const;
  // Throws std::runtime_error for an unknown name.
  std::unique_ptr<CacheBuilder> builder(std::string_view name) const;

  std::vector<std::string> names() const;

 private:
  std::vector<std::pair<std::string, std::unique_ptr<CacheRegistry>>> registries_;
};

// The engine's own cache: an in-memory map whose entries expire after their time to live.
class ExpiringCacheRegistry final : public CacheRegistry {
 public:
  static constexpr const char* kName = "expiring";
  std::string name() const override { return kName; }
  std::unique_ptr<CacheBuilder> builder() const override;
};

// Registers the engine's cache implementation.
void registerCacheServices(core::ServiceSource& source);

}  // namespace corvane::cache
