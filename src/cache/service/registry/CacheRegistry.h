#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace corvane::cache {

// A cache from text keys to text values, safe for concurrent use.
class TextCache {
 public:
  virtual ~TextCache() = default;
  virtual std::optional<std::string> getIfPresent(const std::string& key) = 0;
  // The cached value, or the computed one, stored; computed tells which, when given.
  virtual std::string get(const std::string& key, const std::function<std::string()>& compute, bool* computed = nullptr) = 0;
};

class CacheBuilder {
 public:
  virtual ~CacheBuilder() = default;
  // Entries expire this long after they were stored.
  virtual CacheBuilder& expireAfterWrite(std::chrono::milliseconds duration) = 0;
  // The time source, in milliseconds; a monotonic clock by default.
  virtual CacheBuilder& ticker(std::function<std::int64_t()> millis) = 0;
  virtual std::unique_ptr<TextCache> build() = 0;
};

// A cache implementation found through its service list.
class CacheRegistry {
 public:
  virtual ~CacheRegistry() = default;
  virtual std::string name() const = 0;
  virtual std::unique_ptr<CacheBuilder> builder() const = 0;
};

}  // namespace corvane::cache
