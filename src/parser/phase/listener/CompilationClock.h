#pragma once

#include <chrono>
#include <cstdint>
#include <functional>

namespace corvane::parser {

// Milliseconds of a monotonic clock (clock steps never make a compilation look shorter or longer);
// tests pass a clock of their own.
using CompilationClock = std::function<std::int64_t()>;

inline std::int64_t monotonicMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

}  // namespace corvane::parser
