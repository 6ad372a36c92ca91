#pragma once

// Hints for loops that visit many values one after another, each likely out of the cache (the
// values of a document read into memory, in the order a sort or a grouping left them): the value
// is asked for some steps ahead, then, once its lines are in, what its members hold.

#include <cstddef>

namespace corvane::model {

class Value;

// The value's first lines: an object of a document read into memory with its sequence and
// members right after it. The first is fetched for writing (its count is stepped).
inline void prefetchValue(const Value* value) noexcept {
  const char* at = reinterpret_cast<const char*>(value);
  __builtin_prefetch(at, 1);
  for (std::size_t line = 64; line < 256; line += 64) __builtin_prefetch(at + line);
}

// For a plain object whose members stand in place, the values of its members (their handles read
// from the lines prefetchValue asked for); for a value of a kind not listed, what it asks for
// itself (Value::prefetchContent); nothing for any other value.
void prefetchMemberValues(const Value* value) noexcept;

// Half as far ahead again: for a value of a kind not listed, what the lines prefetchMemberValues
// asked for lead to (Value::prefetchContentData); nothing for any other value.
void prefetchMemberData(const Value* value) noexcept;

}  // namespace corvane::model
