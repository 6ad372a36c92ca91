#pragma once

#include <cstddef>

namespace corvane::testing {

// The heap allocations and the thrown exceptions of the calling thread while a scope is open.
// The program's allocation functions and the runtime's throw entry are replaced (CountingHooks.cpp,
// linked only into the test programs that count): they only count, then do what they always do.
class CountingScope {
 public:
  CountingScope();
  ~CountingScope();
  CountingScope(const CountingScope&) = delete;
  CountingScope& operator=(const CountingScope&) = delete;

  std::size_t allocations() const;
  std::size_t throws() const;
};

}  // namespace corvane::testing
