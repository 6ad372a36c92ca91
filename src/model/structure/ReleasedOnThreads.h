#pragma once

// Lists of values that may be let go on any thread (the values of a document read into memory,
// made in blocks of their own and given back from any thread): a long one lets its values go in
// parts on threads of its own, the releasing thread taking the first part and joining the others.

#include <cstddef>
#include <vector>

#include "model/structure/ArraySeq.h"

namespace corvane::model {

// From this many values a list is worth the threads.
inline constexpr std::size_t kReleasedOnThreadsFrom = std::size_t{1} << 16;

// The values as a list let go as above (on this thread alone while short).
ValueArray heldReleasedOnThreads(std::vector<ValueRef> values);
// Whether the list was made by heldReleasedOnThreads: a list of the same values may be too.
bool releasedOnThreads(const ValueArray& values) noexcept;

// Lets go of items [0, count) in parts, release(items, from, to) for each, on up to eight threads
// of a part of at least half of kReleasedOnThreadsFrom each: this thread takes the first part and
// joins the others, and runs any part whose thread cannot start.
void releaseInParts(void* items, std::size_t count, void (*release)(void* items, std::size_t from, std::size_t to) noexcept) noexcept;

}  // namespace corvane::model
