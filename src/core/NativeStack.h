#pragma once

// The machine stack of the calling thread, as the engine's guards of deep recursion see it. The
// recursions that script text or data can drive deep (frame pushes, the steps of chained lazy
// cursors, walks over nested values, the parser's rules) compare the stack pointer with a floor
// that leaves a reserve for the work between two guards, unwinding and the host; crossing it is
// a located error, never an overflow.

#include <cstddef>

namespace corvane::core {

// The calling thread's stack: its lowest address and its size; null and 0 when the system does
// not tell. Learnt once per thread.
struct ThreadStack {
  const char* low = nullptr;
  std::size_t size = 0;
};
const ThreadStack& threadStack() noexcept;

// The calling thread's stack learnt anew, as pthread_getattr_np tells it (what `threadStack`
// keeps). On the process's first thread it is reckoned from the start-up data the kernel leaves,
// without glibc's read of /proc/self/maps, where that gives glibc's answer.
ThreadStack learnThreadStack() noexcept;

// The stack a guard keeps free below it on a thread with that much stack: an eighth of it, at
// least 256 KiB, at most half of it.
std::size_t nativeStackReserve(std::size_t stackSize) noexcept;

// The lowest address a guarded recursion may reach on the calling thread (the stack's end plus
// the reserve); null when the stack is unknown. The reserve is reckoned from the stack left when
// the thread first asks, not from its nominal size: the system carves the thread's static TLS
// out of that size (a few KiB usually, most of a 1 MiB stack under ThreadSanitizer).
const char* nativeStackFloor() noexcept;

// The stack left to the caller on its thread, in bytes; 0 when unknown.
std::size_t nativeStackLeft() noexcept;

// Whether the caller stands above its thread's floor.
[[gnu::always_inline]] inline bool nativeStackHasRoom() noexcept {
  const char* floor = nativeStackFloor();
  return !floor || static_cast<const char*>(__builtin_frame_address(0)) >= floor;
}

}  // namespace corvane::core
