#include "core/Ref.h"

#include <vector>

namespace corvane::core {

namespace {

struct QueuedDestruction {
  const RefCounted* object;
  bool inBlock;
};

// The destructions under way on this thread, and those queued until the outermost one ends. Both
// are trivially destructible: objects may still go while the thread's other locals are destroyed.
struct Destructions {
  int nested = 0;
  std::vector<QueuedDestruction>* queued = nullptr;  // made when first needed, freed when drained
};

thread_local Destructions destructions;

}  // namespace

void RefCounted::dispose(bool inBlock) const noexcept {
  Destructions& now = destructions;
  if (now.nested >= kMaxNestedDestructions) {
    try {
      if (!now.queued) now.queued = new std::vector<QueuedDestruction>();
      now.queued->push_back({this, inBlock});
      return;
    } catch (...) {
      // No room to queue: destroyed here, one level deeper.
    }
  }
  ++now.nested;
  destroyNow(inBlock);
  if (now.nested > 1 || !now.queued) {
    --now.nested;
    return;
  }
  // The outermost destruction: the queued objects go one after another, each from this depth.
  while (!now.queued->empty()) {
    const QueuedDestruction next = now.queued->back();
    now.queued->pop_back();
    next.object->destroyNow(next.inBlock);
  }
  delete now.queued;
  now.queued = nullptr;
  now.nested = 0;
}

}  // namespace corvane::core
