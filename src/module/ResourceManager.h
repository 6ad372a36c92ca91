#pragma once

#include <mutex>
#include <unordered_set>
#include <vector>

#include "core/Closeable.h"

namespace corvane::module {

// The resources of an execution that must be closed when it ends.
class ResourceManager final : public RefCounted {
 public:
  // Keeps the resource unless it needs no closing; a resource registered twice is kept once.
  void registerCloseable(const Ref<core::Closeable>& resource);
  // Closes every kept resource, in registration order, going on past failures, and starts over
  // with an empty set.
  void close() noexcept;
  // Closes the resource and forgets it; it is forgotten also when its close fails.
  void closeResourceNow(const Ref<core::Closeable>& resource);
  std::size_t size() const;

 private:
  mutable std::mutex lock_;
  std::vector<Ref<core::Closeable>> resources_;
  std::unordered_set<core::Closeable*> members_;
};

}  // namespace corvane::module
