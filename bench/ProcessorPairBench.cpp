// One cache line passed back and forth between two threads pinned to two processors: the time a
// line written on one processor takes to be written on the other (half the median round trip, in
// processor time-stamp ticks). What a read-ahead's reading thread pays for each line of memory the
// consuming thread wrote last. On a virtual machine the figure moves with where the host places the
// two virtual processors at the moment (sharing a last-level cache or not), so it is taken against
// processor 0 for each other processor, the range showing the near and the far ones.
#include <benchmark/benchmark.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <thread>
#include <vector>

#if defined(__x86_64__)
#include <x86intrin.h>
#endif

namespace {

bool pinTo(int processor) {
  cpu_set_t set;
  CPU_ZERO(&set);
  CPU_SET(processor, &set);
  return pthread_setaffinity_np(pthread_self(), sizeof set, &set) == 0;
}

std::uint64_t ticks() noexcept {
#if defined(__x86_64__)
  return __rdtsc();
#else
  return static_cast<std::uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
#endif
}

void BM_LineBetweenProcessors(benchmark::State& state) {
  const int other = static_cast<int>(state.range(0));
  if (other >= static_cast<int>(std::thread::hardware_concurrency())) {
    state.SkipWithError("no such processor");
    return;
  }
  constexpr int kTrips = 4000;
  alignas(64) std::atomic<int> line{0};
  std::vector<std::uint64_t> trips(kTrips);
  double oneWay = 0;
  for (auto _ : state) {
    line.store(0);
    std::thread echo([&line, other] {
      pinTo(other);
      for (int i = 0; i < kTrips; ++i) {
        while (line.load(std::memory_order_acquire) != 2 * i + 1) {
        }
        line.store(2 * i + 2, std::memory_order_release);
      }
    });
    pinTo(0);
    for (int i = 0; i < kTrips; ++i) {
      const std::uint64_t from = ticks();
      line.store(2 * i + 1, std::memory_order_release);
      while (line.load(std::memory_order_acquire) != 2 * i + 2) {
      }
      trips[i] = ticks() - from;
    }
    echo.join();
    std::nth_element(trips.begin(), trips.begin() + kTrips / 2, trips.end());
    oneWay = double(trips[kTrips / 2]) / 2;
  }
  state.counters["one_way_ticks"] = oneWay;
}
BENCHMARK(BM_LineBetweenProcessors)->DenseRange(1, 15)->Iterations(3)->UseRealTime();

}  // namespace
