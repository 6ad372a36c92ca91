#include "module/ResourceManager.h"

#include <algorithm>

namespace corvane::module {

void ResourceManager::registerCloseable(const Ref<core::Closeable>& resource) {
  if (!resource || !resource->requireClose()) return;
  std::lock_guard guard(lock_);
  if (members_.insert(resource.get()).second) resources_.push_back(resource);
}

void ResourceManager::close() noexcept {
  std::vector<Ref<core::Closeable>> resources;
  {
    std::lock_guard guard(lock_);
    resources.swap(resources_);
    members_.clear();
  }
  for (const auto& resource : resources) {
    try {
      resource->close();
    } catch (...) {
      // One resource's failure does not keep the others open.
    }
  }
}

void ResourceManager::closeResourceNow(const Ref<core::Closeable>& resource) {
  {
    std::lock_guard guard(lock_);
    if (members_.erase(resource.get()) > 0) {
      resources_.erase(std::find(resources_.begin(), resources_.end(), resource));
    }
  }
  try {
    resource->close();
  } catch (...) {
    // Ignored, as when the execution closes its resources.
  }
}

std::size_t ResourceManager::size() const {
  std::lock_guard guard(lock_);
  return resources_.size();
}

}  // namespace corvane::module
