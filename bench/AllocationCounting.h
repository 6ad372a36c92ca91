#pragma once

// Counts the heap allocations of a benchmark program: every operator new of the program goes
// through countedMalloc. Include this header in exactly one source file of a program (each file
// in bench/ is its own program).

#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <new>

namespace corvane::bench {

inline std::atomic<std::uint64_t> gAllocations{0};

inline void* countedMalloc(std::size_t size) {
  gAllocations.fetch_add(1, std::memory_order_relaxed);
  void* p = std::malloc(size == 0 ? 1 : size);
  if (!p) std::abort();
  return p;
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
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
