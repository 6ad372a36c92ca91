#pragma once

#include "core/Ref.h"

namespace corvane::core {

// A run-time resource that holds something only close releases (a file, a window buffer, an open
// source). Resources are held by Ref; registering one with an evaluation context keeps it until
// the execution ends and closes it then.
class Closeable : public RefCounted {
 public:
  virtual void close() = 0;

  // Whether close releases anything; a resource that answers false is not kept by the resource
  // registry of an execution.
  virtual bool requireClose() { return true; }
};

}  // namespace corvane::core
