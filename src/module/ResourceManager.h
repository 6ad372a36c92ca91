#pragma once

#include <mutex>
#include <vector>

#include "core/CloseableRegistry.h"

namespace corvane::module {

// The resources of an execution that must be closed when it ends. A resource closed before then
// leaves on its own (Closeable::leaveRegistry), in constant time, so closed resources are not
// kept to the end.
class ResourceManager final : public RefCounted {
 public:
  // Keeps the resource unless it needs no closing; a resource registered twice is kept once.
  void registerCloseable(const Ref<core::Closeable>& resource);
  // Closes every kept resource, in registration order (those kept by another execution's
  // registry too come last), going on past failures, and starts over with an empty set.
  void close() noexcept;
  // Closes the resource and forgets it; it is forgotten also when its close fails.
  void closeResourceNow(const Ref<core::Closeable>& resource);
  std::size_t size() const;

 private:
  core::CloseableRegistry registry_;
  // Resources another registry already keeps; rare, searched linearly.
  mutable std::mutex sharedLock_;
  std::vector<Ref<core::Closeable>> shared_;
};

}  // namespace corvane::module
