#pragma once

// Counts the heap allocations of a benchmark program, and the bytes they hold: every operator new
// of the program goes through countedMalloc. Include this header in exactly one source file of a
// program (each file in bench/ is its own program).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <malloc.h>
#include <new>

namespace corvane::bench {

inline std::atomic<std::uint64_t> gAllocations{0};
// While gTrackBytes is on (peakBytesOf): the bytes operator new holds, and the most it held.
inline std::atomic<bool> gTrackBytes{false};
inline std::atomic<std::int64_t> gLiveBytes{0};
inline std::atomic<std::int64_t> gPeakBytes{0};

inline void* countedMalloc(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) std::abort();
  if (gTrackBytes.load(std::memory_order_relaxed)) {
    const auto size = static_cast<std::int64_t>(malloc_usable_size(p));
    const auto live = gLiveBytes.fetch_add(size, std::memory_order_relaxed) + size;
    auto peak = gPeakBytes.load(std::memory_order_relaxed);
    while (live > peak && !gPeakBytes.compare_exchange_weak(peak, live, std::memory_order_relaxed)) {
    }
  }
  return p;
}

inline void countedFree(void* p) {
  if (p && gTrackBytes.load(std::memory_order_relaxed)) {
    gLiveBytes.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
  }
  std::free(p);
}

// The most heap that `body` held at once (what it allocates and frees itself).
template <class Body>
std::int64_t peakBytesOf(Body body) {
  gLiveBytes.store(0, std::memory_order_relaxed);
  gPeakBytes.store(0, std::memory_order_relaxed);
  gTrackBytes.store(true, std::memory_order_relaxed);
  body();
  gTrackBytes.store(false, std::memory_order_relaxed);
  return gPeakBytes.load(std::memory_order_relaxed);
}

// Runs `body` per iteration and reports the allocations it made per iteration ("allocs/iter").
template <class Body>
void measure(benchmark::State& state, Body body) {
  const std::uint64_t before = gAllocations.load(std::memory_order_relaxed);
  for (auto _ : state) body();
  const std::uint64_t after = gAllocations.load(std::memory_order_relaxed);
  state.counters["allocs/iter"] =
      benchmark::Counter(static_cast<double>(after - before) / static_cast<double>(state.iterations()));
}

}  // namespace corvane::bench

void* operator new(std::size_t size) { return corvane::bench::countedMalloc(size); }
void* operator new[](std::size_t size) { return corvane::bench::countedMalloc(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return corvane::bench::countedMalloc(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept { return corvane::bench::countedMalloc(size); }
void operator delete(void* p) noexcept { corvane::bench::countedFree(p); }
void operator delete[](void* p) noexcept { corvane::bench::countedFree(p); }
void operator delete(void* p, std::size_t) noexcept { corvane::bench::countedFree(p); }
void operator delete[](void* p, std::size_t) noexcept { corvane::bench::countedFree(p); }
