// The collection built-ins over the records of the shared workload generator (gen.py DIR 20,
// about 200 000 records): map, filter, groupBy and orderBy called directly with native callbacks
// that select one field, over the records read once into memory by the JSON reader; then the
// jobs T1 (filter, map), T4 (groupBy, counts) and T5 (orderBy, map) with the read included; the
// same jobs as the shared workloads' scripts (script callbacks, the JSON text in memory, the
// result written as JSON); and jq on the same jobs in the same run (jq also writes its output; the
// engine's native jobs read their results to the end but write nothing).
//
// Data (generated outside the repository):
//   CORVANE_COLLECTION_BENCH  records.json (default /tmp/coll39-bench/records.json)
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include "AllocationCounting.h"
#include "PeerCommand.h"
#include "core/io/ByteArraySeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/KeyValue.h"
#include "model/values/Value.h"
#include "module/DataFormats.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "runtime/core/functions/collections/FilterFunctionValue.h"
#include "runtime/core/functions/collections/GroupByFunctionValue.h"
#include "runtime/core/functions/collections/MapFunctionValue.h"
#include "runtime/core/functions/collections/OrderByFunctionValue.h"
#include "runtime/core/functions/collections/SizeOfFunctionValue.h"
#include "support/NativeCallbacks.h"
#include "support/ScriptPipeline.h"
#include "support/TestRuntimeTypes.h"

namespace {

using namespace corvane;
using model::ValueRef;

const std::string& recordsPath() {
  static const std::string path = [] {
    const char* value = std::getenv("CORVANE_COLLECTION_BENCH");
    return std::string(value ? value : "/tmp/coll39-bench/records.json");
  }();
  return path;
}

bool haveData(benchmark::State& state) {
  if (std::filesystem::exists(recordsPath())) return true;
  state.SkipWithError(("no data at " + recordsPath() + ": run gen.py DIR 20 into its directory").c_str());
  return false;
}

const std::shared_ptr<const std::vector<std::uint8_t>>& recordBytes() {
  static const auto bytes = [] {
    std::ifstream in(recordsPath(), std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
  }();
  return bytes;
}

ValueRef readRecords(model::EvaluationContext& ctx) {
  auto source = module::SourceProvider::apply(
      Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(recordBytes())));
  return module::builtInFormat<module::kJsonDataFormat>().reader(std::move(source), ctx)->read("payload", ctx);
}

// One context for the benchmarks over records read once.
struct Fixture {
  Ref<model::EvaluationContext> ctx = model::EvaluationContext::create();
  ValueRef records = readRecords(*ctx);
};

Fixture& fixture() {
  static Fixture* shared = [] {
    testing::installTestRuntimeTypes();
    return new Fixture();
  }();
  return *shared;
}

// A callback answering one field of its first argument, as `$.field` would, declared pure as that
// selection is.
Ref<const testing::NativeCallback> field(const char* name) {
  fixture();
  const ValueRef key = model::MaterializedKeyValue::of(name);
  return testing::NativeCallback::makePure({"item", "index"}, [key](const model::Arguments& a, model::EvaluationContext& c) {
    return a[0]->evaluate(c).as<model::ObjectSeqRef>()->selectValue(*key, c);
  });
}

// Reads a result to its end, as a writer would.
std::int64_t drain(const ValueRef& value, model::EvaluationContext& ctx) {
  const model::Content content = value->evaluate(ctx);
  std::int64_t n = 0;
  if (content.is<model::ArraySeqRef>()) {
    const model::ValueIteratorRef items = content.as<model::ArraySeqRef>()->toIterator();
    for (; items->hasNext(); ++n) benchmark::DoNotOptimize(items->next()->evaluate(ctx));
  } else {
    const model::PairIteratorRef pairs = content.as<model::ObjectSeqRef>()->toIterator(ctx);
    for (; pairs->hasNext(); ++n) benchmark::DoNotOptimize(drain(pairs->next().value(), ctx));
  }
  return n;
}

template <class Job>
void overRecords(benchmark::State& state, Job job) {
  if (!haveData(state)) return;
  Fixture& f = fixture();
  std::int64_t items = 0;
  bench::measure(state, [&] { items = drain(job(f.records, *f.ctx), *f.ctx); });
  state.counters["results"] = static_cast<double>(items);
  state.SetItemsProcessed(state.iterations() * f.records->evaluate(*f.ctx).as<model::ArraySeqRef>()->size());
}

void BM_Map(benchmark::State& state) {
  const auto name = field("name");
  overRecords(state, [&](const ValueRef& records, model::EvaluationContext& ctx) {
    return runtime::ArrayMapFunctionValue::instance()->call(records, name, ctx);
  });
}

void BM_Filter(benchmark::State& state) {
  const auto active = field("active");
  overRecords(state, [&](const ValueRef& records, model::EvaluationContext& ctx) {
    return runtime::ArrayFilterFunctionValue::instance()->call(records, active, ctx);
  });
}

void BM_GroupBy(benchmark::State& state) {
  const auto dept = field("dept");
  overRecords(state, [&](const ValueRef& records, model::EvaluationContext& ctx) {
    return runtime::ArrayGroupByFunctionValue::instance()->call(records, dept, ctx);
  });
}

void BM_OrderBy(benchmark::State& state) {
  const auto age = field("age");
  overRecords(state, [&](const ValueRef& records, model::EvaluationContext& ctx) {
    return runtime::ArrayOrderByFunctionValue::instance()->call(records, age, ctx);
  });
}

// A job from the bytes: read, the built-ins, the result read to its end.
template <class Job>
void fromBytes(benchmark::State& state, Job job) {
  if (!haveData(state)) return;
  fixture();
  bench::measure(state, [&] {
    auto ctx = model::EvaluationContext::create();
    benchmark::DoNotOptimize(drain(job(readRecords(*ctx), *ctx), *ctx));
    ctx->close();
  });
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(recordBytes()->size()));
}

void BM_JobT1FilterMap(benchmark::State& state) {
  const auto active = field("active");
  const auto name = field("name");
  fromBytes(state, [&](const ValueRef& records, model::EvaluationContext& ctx) {
    const ValueRef kept = runtime::ArrayFilterFunctionValue::instance()->call(records, active, ctx);
    return runtime::ArrayMapFunctionValue::instance()->call(kept, name, ctx);
  });
}

void BM_JobT4GroupBySizes(benchmark::State& state) {
  const auto dept = field("dept");
  fixture();
  const auto size = testing::NativeCallback::make({"value"}, [](const model::Arguments& a, model::EvaluationContext& c) {
    return runtime::ArraySizeOfFunctionValue::instance()->call(a[0], c);
  });
  fromBytes(state, [&](const ValueRef& records, model::EvaluationContext& ctx) {
    const ValueRef groups = runtime::ArrayGroupByFunctionValue::instance()->call(records, dept, ctx);
    return runtime::PluckObjectFunctionValue::instance()->call(groups, size, ctx);
  });
}

void BM_JobT5OrderByMap(benchmark::State& state) {
  const auto age = field("age");
  const auto name = field("name");
  fromBytes(state, [&](const ValueRef& records, model::EvaluationContext& ctx) {
    const ValueRef sorted = runtime::ArrayOrderByFunctionValue::instance()->call(records, age, ctx);
    return runtime::ArrayMapFunctionValue::instance()->call(sorted, name, ctx);
  });
}

// A job's script compiled once, run per iteration over the records' JSON bytes held in memory (as
// a host hands them; jq reads the same bytes from its file).
void scriptJob(benchmark::State& state, const std::string& body) {
  if (!haveData(state)) return;
  fixture();
  testing::ScriptPipeline pipeline;
  pipeline.inputsAsBytes(true);
  auto compiled = pipeline.compile("%cv 2.0\noutput application/json\n---\n" + body, {"payload"});
  if (auto* error = std::get_if<std::string>(&compiled)) {
    state.SkipWithError(error->c_str());
    return;
  }
  const testing::JsonInputs inputs{{"payload", std::string(recordBytes()->begin(), recordBytes()->end())}};
  std::size_t written = 0;
  for (auto _ : state) {
    const testing::ScriptPipeline::Outcome outcome = pipeline.run(*std::get<0>(compiled), inputs);
    if (!outcome.ok) {
      state.SkipWithError(outcome.text.c_str());
      return;
    }
    written = outcome.text.size();
  }
  state.counters["written_MB"] = static_cast<double>(written) / 1e6;
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(recordBytes()->size()));
}

void BM_ScriptT1(benchmark::State& state) {
  scriptJob(state, "payload filter $.active map { name: $.name, dept: $.dept, pay: $.salary * 12 }");
}
void BM_ScriptT4(benchmark::State& state) {
  scriptJob(state, "payload groupBy $.dept pluck ((v, k) -> { dept: k, n: sizeOf(v), avg: avg(v.salary) })");
}
void BM_ScriptT5(benchmark::State& state) { scriptJob(state, "payload orderBy -$.age map $.name"); }

void runPeer(benchmark::State& state, const std::string& program) {
  if (!haveData(state)) return;
  bench::runPeerCommand(state, "jq -c '" + program + "' '" + recordsPath() + "' > /dev/null", recordsPath());
}

void BM_PeerJqT1(benchmark::State& state) { runPeer(state, "[.[] | select(.active) | {name, dept, pay: (.salary * 12)}]"); }
void BM_PeerJqT4(benchmark::State& state) {
  runPeer(state, "group_by(.dept) | map({dept: .[0].dept, n: length, avg: (map(.salary) | add / length)})");
}
void BM_PeerJqT5(benchmark::State& state) { runPeer(state, "sort_by(-.age) | map(.name)"); }

}  // namespace

BENCHMARK(BM_Map)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Filter)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GroupBy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OrderBy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobT1FilterMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobT4GroupBySizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_JobT5OrderByMap)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ScriptT1)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptT4)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_ScriptT5)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerJqT1)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerJqT4)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerJqT5)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(3);
