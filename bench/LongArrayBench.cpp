// Reading an index array of 5 million values that spilled to its index file, with the default
// memory settings: random positions, and a walk from the end back to the start.
#include <benchmark/benchmark.h>

#include "core/io/FileHelper.h"
#include "model/EvaluationContext.h"
#include "module/reader/LongArray.h"

namespace {

using namespace corvane;

constexpr std::int64_t kValues = 5000000;

struct SpilledArray {
  SpilledArray() : context(model::EvaluationContext::create()), array(makeRef<module::DefaultLongArray>(10, *context)) {
    for (std::int64_t i = 0; i < kValues; ++i) array->append(i * 3);
  }
  ~SpilledArray() {
    array->close();
    context->close();
    core::FileHelper::shutdownDeleter();
  }
  Ref<model::EvaluationContext> context;
  Ref<module::DefaultLongArray> array;
};

SpilledArray& spilled() {
  static SpilledArray instance;
  return instance;
}

void BM_SpilledRandomRead(benchmark::State& state) {
  module::ILongArray& array = *spilled().array;
  std::uint64_t seed = 88172645463325252ULL;
  std::int64_t sum = 0;
  for (auto _ : state) {
    seed ^= seed << 13;
    seed ^= seed >> 7;
    seed ^= seed << 17;
    sum += array.apply(static_cast<std::int64_t>(seed % kValues));
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations());
}

// Steps back over the given number of values, each walk starting where the last one ended (from
// the end again once the start is reached); the figure is per value read.
void BM_SpilledBackwardWalk(benchmark::State& state) {
  module::ILongArray& array = *spilled().array;
  const std::int64_t span = state.range(0);
  std::int64_t sum = 0;
  std::int64_t from = kValues - 1;
  for (auto _ : state) {
    if (from < span - 1) from = kValues - 1;
    for (std::int64_t n = 0; n < span; ++n) sum += array.apply(from--);
  }
  benchmark::DoNotOptimize(sum);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_SpilledRandomRead)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SpilledBackwardWalk)->ArgName("values")->Arg(2000)->Arg(kValues)->Unit(benchmark::kMillisecond);

}  // namespace
