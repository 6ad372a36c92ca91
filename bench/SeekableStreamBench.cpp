// Throughput and memory of the default seekable stream over a large source that cannot seek: the
// first window stays in memory, the rest goes through a buffer file. And the cost of spin-off
// readers opened and closed again and again within one execution.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <fstream>

#include "core/io/FileHelper.h"
#include "core/io/MemoryService.h"
#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/ResourceManager.h"

namespace {

using namespace corvane;

constexpr std::int64_t kInputSize = 200LL * 1000 * 1000;

// 200 MB made on the fly. A blocking source reports nothing available (each window load takes
// one read); a buffered one reports what remains.
class GeneratedSource final : public core::InputStream {
 public:
  GeneratedSource(std::int64_t size, bool buffered) : remaining_(size), buffered_(buffered) {}
  int read() override {
    std::uint8_t b;
    return read(std::span<std::uint8_t>(&b, 1)) < 0 ? -1 : b;
  }
  std::int64_t read(std::span<std::uint8_t> into) override {
    if (into.empty()) return 0;
    if (remaining_ <= 0) return -1;
    const auto n = static_cast<std::size_t>(std::min<std::int64_t>(remaining_, static_cast<std::int64_t>(into.size())));
    for (std::size_t i = 0; i < n; i += 8) {
      state_ ^= state_ << 13;
      state_ ^= state_ >> 7;
      state_ ^= state_ << 17;
      std::memcpy(into.data() + i, &state_, std::min<std::size_t>(8, n - i));
    }
    remaining_ -= static_cast<std::int64_t>(n);
    return static_cast<std::int64_t>(n);
  }
  std::int64_t available() override { return buffered_ ? remaining_ : 0; }

 private:
  std::int64_t remaining_;
  bool buffered_;
  std::uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

long peakRssKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

// The peak before the first stream of the process: what streaming adds is measured from here.
const long baselineRssKiB = peakRssKiB();

void BM_DefaultSeekableStream(benchmark::State& state) {
  const bool buffered = state.range(0) != 0;
  auto manager = model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance());
  std::vector<std::uint8_t> chunk(64 * 1024);
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    auto context = model::EvaluationContext::create(manager);
    auto stream = core::SeekableStream::apply(makeRef<GeneratedSource>(kInputSize, buffered), *context);
    std::int64_t total = 0;
    for (std::int64_t n; (n = stream->read(chunk)) > 0;) {
      checksum += chunk[0];
      total += n;
    }
    if (total != kInputSize) state.SkipWithError("short read");
    context->close();
  }
  benchmark::DoNotOptimize(checksum);
  core::FileHelper::shutdownDeleter();
  state.SetBytesProcessed(state.iterations() * kInputSize);
  const auto& pool = dynamic_cast<core::PooledDirectMemoryService&>(*manager->memoryService()).pool();
  state.counters["peak_rss_increase_MiB"] = static_cast<double>(peakRssKiB() - baselineRssKiB) / 1024.0;
  state.counters["pool_windows"] = pool.created();
  state.counters["pool_MiB"] = static_cast<double>(pool.created()) * pool.bufferSize() / (1024.0 * 1024.0);
  state.counters["input_MiB"] = static_cast<double>(kInputSize) / (1024.0 * 1024.0);
}

// The resident memory now, from /proc.
double residentMiB() {
  std::ifstream statm("/proc/self/statm");
  long pages = 0, resident = 0;
  statm >> pages >> resident;
  return static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

// Spin-off readers over one pipe-backed stream of a 4 MB source, each read once and closed, as a
// binary read again and again in one execution makes them; what the execution keeps meanwhile.
void BM_SpinOffCloseCycles(benchmark::State& state) {
  auto manager = model::ServiceManager::apply(model::EmptyCorvServicesProvider::instance());
  auto context = model::EvaluationContext::create(manager);
  auto stream = core::SeekableStream::apply(makeRef<GeneratedSource>(4 << 20, false), *context);
  stream->read();
  const double before = residentMiB();
  std::uint64_t checksum = 0;
  for (auto _ : state) {
    for (std::int64_t i = 0; i < state.range(0); ++i) {
      auto spin = stream->spinOff(*context);
      checksum += static_cast<std::uint64_t>(spin->read());
      spin->close();
    }
  }
  benchmark::DoNotOptimize(checksum);
  state.counters["kept_resources"] = static_cast<double>(manager->resourceManager()->size());
  state.counters["rss_increase_MiB"] = residentMiB() - before;
  state.SetItemsProcessed(state.iterations() * state.range(0));
  context->close();
  core::FileHelper::shutdownDeleter();
}

BENCHMARK(BM_SpinOffCloseCycles)->ArgName("cycles")->Arg(1000000)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DefaultSeekableStream)->ArgName("buffered_source")->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
