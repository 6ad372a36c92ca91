#pragma once

#include <atomic>

#include "core/Ref.h"

namespace corvane::core {

class CloseableRegistry;

// A run-time resource that holds something only close releases (a file, a window buffer, an open
// source). Resources are held by Ref; registering one with an evaluation context keeps it until
// the execution ends and closes it then. The tag byte is the kind of the resource's family
// (InputStreamKind, OutputStreamKind, SourceReaderKind), Other where a family has none.
class Closeable : public TaggedRefCounted {
 public:
  Closeable() = default;
  // A copy is registered nowhere.
  Closeable(const Closeable& other) noexcept : TaggedRefCounted(other) {}
  Closeable& operator=(const Closeable&) noexcept { return *this; }

  virtual void close() = 0;

  // Whether close releases anything; a resource that answers false is not kept by the resource
  // registry of an execution.
  virtual bool requireClose() { return true; }

 protected:
  // Takes this resource out of the registry that would close it when its execution ends, in
  // constant time: for a close that runs before then. Answers the registry's handle on the
  // resource (null when none held it), which the caller keeps until its close is done.
  [[nodiscard]] Ref<Closeable> leaveRegistry() noexcept;

 private:
  friend class CloseableRegistry;
  // The links of the registry's list; guarded by that registry's lock.
  std::atomic<CloseableRegistry*> registry_{nullptr};
  Closeable* previous_ = nullptr;
  Closeable* next_ = nullptr;
};

}  // namespace corvane::core
