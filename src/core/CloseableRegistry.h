#pragma once

#include <cstddef>
#include <mutex>

#include "core/Closeable.h"

namespace corvane::core {

// Resources to close later, in registration order: a list linked through the resources
// themselves, so that adding one and taking one out (when it is closed early) cost constant time
// whatever the number kept. It holds a count on every resource it keeps. A resource is kept by one
// registry at a time. Thread-safe; a registry outlives the closes of the resources it keeps.
class CloseableRegistry {
 public:
  CloseableRegistry() = default;
  CloseableRegistry(const CloseableRegistry&) = delete;
  CloseableRegistry& operator=(const CloseableRegistry&) = delete;
  // Lets go of the resources still kept, without closing them.
  ~CloseableRegistry();

  enum class Added { Now, Already, Elsewhere };
  Added add(Closeable& resource);
  // The registry's handle on the resource, or null when it is not kept here.
  Ref<Closeable> remove(Closeable& resource) noexcept;
  // The resource kept longest, taken out; null when none is kept.
  Ref<Closeable> takeFirst() noexcept;
  std::size_t size() const;

 private:
  // Under the lock, for a resource kept here.
  Ref<Closeable> unlink(Closeable& resource) noexcept;

  mutable std::mutex lock_;
  Closeable* first_ = nullptr;
  Closeable* last_ = nullptr;
  std::size_t size_ = 0;
};

}  // namespace corvane::core
