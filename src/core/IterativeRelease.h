#pragma once

#include "core/Ref.h"

namespace corvane::core {

// Releases a handle without recursing through what its object owns. Objects that hold chains of
// further objects of their own kind (the nested parts of concatenations) hand their handles here
// from their destructors: a release that would destroy the object while another such release is
// under way on this thread is queued, and the outermost call destroys the queue one object after
// another, so that destroying a chain of any length uses bounded stack.
void releaseIteratively(Ref<const RefCounted> handle) noexcept;

}  // namespace corvane::core
