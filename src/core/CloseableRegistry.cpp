/*
 * Tracks which registry owns a resource through its registry_ field, and carries one count per
 * kept resource: add takes it, and unlink hands it to the caller of remove or takeFirst.
 */
#include "core/CloseableRegistry.h"

namespace corvane::core {

Ref<Closeable> Closeable::leaveRegistry() noexcept {
  CloseableRegistry* registry = registry_.load(std::memory_order_acquire);
  return registry ? registry->remove(*this) : nullptr;
}

CloseableRegistry::~CloseableRegistry() {
  // Each handle is a temporary dropped after takeFirst has unlocked, so a release here runs
  // outside the lock.
  while (takeFirst()) {
  }
}

CloseableRegistry::Added CloseableRegistry::add(Closeable& resource) {
  std::lock_guard guard(lock_);
  CloseableRegistry* expected = nullptr;
  // Claims the resource before touching its links, as two registries hold different locks; on
  // failure, expected names the owner.
  if (!resource.registry_.compare_exchange_strong(expected, this, std::memory_order_acq_rel)) {
    return expected == this ? Added::Already : Added::Elsewhere;
  }
  resource.retain();
  resource.previous_ = last_;
  resource.next_ = nullptr;
  (last_ ? last_->next_ : first_) = &resource;
  last_ = &resource;
  ++size_;
  return Added::Now;
}

Ref<Closeable> CloseableRegistry::remove(Closeable& resource) noexcept {
  std::lock_guard guard(lock_);
  // leaveRegistry read the owner without this lock, so another thread may have unlinked the
  // resource since.
  if (resource.registry_.load(std::memory_order_relaxed) != this) return nullptr;
  return unlink(resource);
}

Ref<Closeable> CloseableRegistry::unlink(Closeable& resource) noexcept {
  (resource.previous_ ? resource.previous_->next_ : first_) = resource.next_;
  (resource.next_ ? resource.next_->previous_ : last_) = resource.previous_;
  resource.previous_ = resource.next_ = nullptr;
  // Cleared only after the links, because another registry may claim the resource once this reads
  // null.
  resource.registry_.store(nullptr, std::memory_order_release);
  --size_;
  return Ref<Closeable>::adopt(&resource);
}

Ref<Closeable> CloseableRegistry::takeFirst() noexcept {
  std::lock_guard guard(lock_);
  return first_ ? unlink(*first_) : nullptr;
}

std::size_t CloseableRegistry::size() const {
  std::lock_guard guard(lock_);
  return size_;
}

}  // namespace corvane::core
