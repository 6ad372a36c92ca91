/*
 * Keeps an execution's resources in two places: the registry, and a locked vector for those the
 * registry reports as held elsewhere. Closing and forgetting therefore deal with both.
 */
#include "module/ResourceManager.h"

#include <algorithm>

namespace corvane::module {

void ResourceManager::registerCloseable(const Ref<core::Closeable>& resource) {
  // A null resource is ignored here, whereas closeResourceNow needs one that is not null.
  if (!resource || !resource->requireClose()) return;
  if (registry_.add(*resource) != core::CloseableRegistry::Added::Elsewhere) return;
  std::lock_guard guard(sharedLock_);
  if (std::find(shared_.begin(), shared_.end(), resource) == shared_.end()) shared_.push_back(resource);
}

void ResourceManager::close() noexcept {
  auto closeQuietly = [](const Ref<core::Closeable>& resource) {
    try {
      resource->close();
    } catch (...) {
      // One resource's failure does not keep the others open.
    }
  };
  while (Ref<core::Closeable> resource = registry_.takeFirst()) closeQuietly(resource);
  // The vector is emptied under the lock but its resources are closed outside it, so a close that
  // calls back into this manager does not block on sharedLock_.
  std::vector<Ref<core::Closeable>> shared;
  {
    std::lock_guard guard(sharedLock_);
    shared.swap(shared_);
  }
  for (const auto& resource : shared) closeQuietly(resource);
}

void ResourceManager::closeResourceNow(const Ref<core::Closeable>& resource) {
  // Forgotten before it is closed, so a failing close leaves no entry behind.
  if (!registry_.remove(*resource)) {
    std::lock_guard guard(sharedLock_);
    if (auto it = std::find(shared_.begin(), shared_.end(), resource); it != shared_.end()) shared_.erase(it);
  }
  try {
    resource->close();
  } catch (...) {
    // Ignored, as when the execution closes its resources.
  }
}

std::size_t ResourceManager::size() const {
  std::lock_guard guard(sharedLock_);
  return registry_.size() + shared_.size();
}

}  // namespace corvane::module
