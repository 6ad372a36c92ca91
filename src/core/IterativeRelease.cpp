#include "core/IterativeRelease.h"

#include <vector>

namespace corvane::core {

namespace {

struct PendingReleases {
  std::vector<const RefCounted*> objects;
  bool draining = false;
};

thread_local PendingReleases pending;

}  // namespace

void releaseIteratively(Ref<const RefCounted> handle) noexcept {
  // Only the last handle destroys; any other release is a plain decrement.
  if (!handle || handle->isImmortal() || handle->refCount() > 1) return;
  try {
    pending.objects.push_back(handle.get());
  } catch (...) {
    return;  // no room to queue: released here, recursively
  }
  (void)handle.detach();
  if (pending.draining) return;
  pending.draining = true;
  while (!pending.objects.empty()) {
    const RefCounted* object = pending.objects.back();
    pending.objects.pop_back();
    object->release();
  }
  pending.draining = false;
}

}  // namespace corvane::core
