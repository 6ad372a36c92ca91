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

// The slow paths of RefCounted::dispose.
struct DestructionQueue {
  // Queues the object for the outermost destruction; false when there is no room to.
  [[gnu::noinline]] static bool add(Destructions& now, const RefCounted* object, bool inBlock) noexcept {
    try {
      if (!now.queued) now.queued = new std::vector<QueuedDestruction>();
      now.queued->push_back({object, inBlock});
      return true;
    } catch (...) {
      return false;
    }
  }
  // The outermost destruction's tail: the queued objects go one after another, each from depth 1.
  [[gnu::noinline]] static void drain(Destructions& now) noexcept;
};

void DestructionQueue::drain(Destructions& now) noexcept {
  now.nested = 1;
  while (!now.queued->empty()) {
    const QueuedDestruction next = now.queued->back();
    now.queued->pop_back();
    next.object->destroyNow(next.inBlock);
  }
  delete now.queued;
  now.queued = nullptr;
  now.nested = 0;
}

void RefCounted::dispose(bool inBlock) const noexcept {
  Destructions* now = &destructions;
  // Kept in a register: the thread's record is not looked up again after the destruction.
  asm("" : "+r"(now));
  const int nested = now->nested;
  if (nested >= kMaxNestedDestructions && DestructionQueue::add(*now, this, inBlock)) [[unlikely]] return;
  now->nested = nested + 1;
  destroyNow(inBlock);
  now->nested = nested;
  if (nested == 0 && now->queued) [[unlikely]] DestructionQueue::drain(*now);
}

}  // namespace corvane::core
