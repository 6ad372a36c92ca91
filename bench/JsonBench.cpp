// JSON reading and writing on records.json of the shared workload generator (gen.py): the
// in-memory read into values, the indexed token pass, the write of a value tree, and a large
// file streamed (and indexed) and written back, with the peak resident set; beside them jq on
// the same reads and Python's json module for the write, in the same run.
//
// Data (generated outside the repository):
//   CORVANE_JSON_BENCH     records.json of about 100 MB (default /tmp/corvane-json-bench/records.json)
//   CORVANE_JSON_BENCH_1G  records.json of about 1 GB  (default /tmp/corvane-json-bench-1g/records.json)
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "AllocationCounting.h"
#include "FormatBench.h"
#include "core/SystemProperties.h"
#include "core/io/ByteArraySeekableStream.h"
#include "PeerCommand.h"
#include "ResidentMemory.h"
#include "model/EvaluationContext.h"
#include "model/values/Value.h"
#include "module/DataFormats.h"
#include "module/core/json/reader/indexed/IndexedJsonParser.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/reader/SourceReader.h"
#include "module/writer/Writer.h"
#include "support/TestRuntimeTypes.h"

namespace {

using namespace corvane;

std::string dataPath(const char* variable, const char* fallback) {
  const char* value = std::getenv(variable);
  return value ? value : fallback;
}
const std::string& records() {
  static const std::string path = dataPath("CORVANE_JSON_BENCH", "/tmp/corvane-json-bench/records.json");
  return path;
}
const std::string& records1G() {
  static const std::string path = dataPath("CORVANE_JSON_BENCH_1G", "/tmp/corvane-json-bench-1g/records.json");
  return path;
}

const std::shared_ptr<const std::vector<std::uint8_t>>& recordBytes() {
  static const auto bytes = bench::fileBytes(records());
  return bytes;
}

using bench::currentRssKiB;
using bench::haveData;
using bench::NullOutputStream;

// The highest resident set seen while it lives, sampled every 2 ms.
class RssSampler {
 public:
  RssSampler() : peak_(currentRssKiB()), thread_([this] {
    while (!stop_.load()) {
      const long now = currentRssKiB();
      if (now > peak_.load()) peak_.store(now);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }) {}
  ~RssSampler() {
    stop_.store(true);
    thread_.join();
  }
  long peakKiB() const { return peak_.load(); }

 private:
  std::atomic<long> peak_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

model::ValueRef readJson(Ref<module::SourceProvider> source, bool streaming, model::EvaluationContext& ctx) {
  Ref<module::Reader> reader = module::builtInFormat<module::kJsonDataFormat>().reader(std::move(source), ctx);
  if (streaming) reader->setOption(parser::UnknownLocation::ref(), "streaming", true, ctx);
  return reader->read("payload", ctx);
}

std::int64_t writeJson(const model::ValueRef& value, model::EvaluationContext& ctx, bool indent = false) {
  auto out = makeRef<NullOutputStream>();
  Ref<module::Writer> writer = module::builtInFormat<module::kJsonDataFormat>().writer(Ref<core::OutputStream>(out), std::nullopt, ctx);
  writer->setOption(parser::UnknownLocation::ref(), "indent", indent, ctx);
  module::WriterHelper::writeValue(*writer, [&] { return value; }, module::FixedLocationCapable(parser::UnknownLocation::ref()), {},
                                   ctx);
  return out->bytes;
}

// The 100 MB document held in memory (bytes), read into values. Values are released outside the
// timing, reported as "release ms".
void BM_InMemoryRead(benchmark::State& state) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  const auto& bytes = recordBytes();
  double releaseMs = 0;
  double firstMs = -1;
  bench::measure(state, [&] {
    const auto begin = std::chrono::steady_clock::now();
    auto ctx = model::EvaluationContext::create();
    model::ValueRef value = readJson(
        module::SourceProvider::apply(Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(bytes))), false, *ctx);
    benchmark::DoNotOptimize(value.get());
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    if (firstMs < 0) firstMs = std::chrono::duration<double, std::milli>(start - begin).count();
    value = nullptr;
    ctx->close();
    releaseMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  });
  state.counters["release ms"] = releaseMs / static_cast<double>(state.iterations());
  // The process's first read takes all its memory fresh from the system; the later ones reuse it.
  state.counters["first read ms"] = firstMs;
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}

// The indexed read's one pass over the 100 MB file: tokens and location caches, no values. With
// range 1 the index stays in memory ("indexsize" of 2 GB); with range 0 it moves to its files
// past the default 1.5 MB, as a large input's index does.
void BM_IndexedTokenPass(benchmark::State& state) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  core::SystemProperties::set("com.ostrandel.cv.indexsize", state.range(0) ? "2000000000" : "1572864");
  const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(records()));
  std::int64_t tokens = 0;
  bench::measure(state, [&] {
    auto ctx = model::EvaluationContext::create();
    auto source = module::SourceProvider::apply(std::filesystem::path(records()));
    auto input = module::SourceReader::apply(*source, nullptr, *ctx);
    auto [array, caches] = module::IndexedJsonParser("payload", input, *ctx).tokens();
    tokens = array->length();
    ctx->close();
  });
  state.counters["tokens"] = static_cast<double>(tokens);
  state.SetBytesProcessed(state.iterations() * size);
}

// The value tree of the 100 MB document written as JSON, compact or indented.
void writeRecordTree(benchmark::State& state, bool indent) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  auto ctx = model::EvaluationContext::create();
  const model::ValueRef value = readJson(
      module::SourceProvider::apply(Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(recordBytes()))), false, *ctx);
  std::int64_t written = 0;
  bench::measure(state, [&] { written = writeJson(value, *ctx, indent); });
  state.SetBytesProcessed(state.iterations() * written);
  ctx->close();
}
void BM_WriteValues(benchmark::State& state) { writeRecordTree(state, false); }
// With the default indentation.
void BM_WriteValuesIndented(benchmark::State& state) { writeRecordTree(state, true); }

// The 1 GB file read and written back: streamed (range 1) or indexed (range 0).
void BM_LargeFileReadAndWrite(benchmark::State& state) {
  if (!haveData(state, records1G())) return;
  testing::installTestRuntimeTypes();
  const bool streaming = state.range(0) != 0;
  const std::int64_t size = static_cast<std::int64_t>(std::filesystem::file_size(records1G()));
  const long before = currentRssKiB();
  std::int64_t written = 0;
  long peak = 0;
  for (auto _ : state) {
    RssSampler sampler;
    {
      auto ctx = model::EvaluationContext::create();
      const model::ValueRef value = readJson(module::SourceProvider::apply(std::filesystem::path(records1G())), streaming, *ctx);
      written = writeJson(value, *ctx);
      ctx->close();
    }
    peak = std::max(peak, sampler.peakKiB());
  }
  state.counters["peak RSS MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["RSS before MiB"] = static_cast<double>(before) / 1024.0;
  state.counters["written MB"] = static_cast<double>(written) / 1e6;
  state.SetBytesProcessed(state.iterations() * size);
}

// A peer command timed by the wall clock.
void runPeer(benchmark::State& state, const std::string& command, const std::string& path) {
  if (!haveData(state, path)) return;
  bench::runPeerCommand(state, command, path);
}

void BM_PeerJqRead(benchmark::State& state) { runPeer(state, "jq -c . '" + records() + "' > /dev/null", records()); }
void BM_PeerJqRead1G(benchmark::State& state) { runPeer(state, "jq -c . '" + records1G() + "' > /dev/null", records1G()); }
// Python's json module: the load is timed apart, the dump is what is reported.
void BM_PeerPythonWrite(benchmark::State& state) {
  bench::runPythonTimed(state, "corvane-json-bench-write",
                        "import json, sys, time\n"
                        "v = json.load(open(sys.argv[1]))\n"
                        "t = time.perf_counter(); s = json.dumps(v, separators=(',', ': ')); d = time.perf_counter() - t\n"
                        "open(sys.argv[2], 'w').write('%f %d' % (d, len(s.encode())))\n",
                        records());
}

BENCHMARK(BM_InMemoryRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_IndexedTokenPass)->ArgName("inMemoryIndex")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteValues)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteValuesIndented)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerJqRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_PeerPythonWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_LargeFileReadAndWrite)->ArgName("streaming")->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);
BENCHMARK(BM_PeerJqRead1G)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);

}  // namespace
