// CSV reading and writing on records.csv of the shared workload generator (gen.py DIR 256, about
// 100 MB): the read into values by the streaming parser (bytes in memory) and by the indexed one (a
// file), every field of every record made, and the streaming read's records with no field made; the write of those records back as CSV; T2 through the C
// interface beside Miller on records.csv of gen.py DIR 20, and the engine's CSV-to-JSON beside
// `mlr --icsv --ojson cat` on the same file, as interleaved rounds; and 1 GB of records through
// the host's read callback, with the peak resident set.
//
// Data (generated outside the repository):
//   CORVANE_CSV_BENCH     records.csv of about 100 MB (default /tmp/corvane-csv-bench/records.csv)
//   CORVANE_CSV_BENCH_T2  records.csv of about 20 MB (default /tmp/corvane-csv-bench-t2/records.csv)
//   CORVANE_BENCH_SCRIPTS folder of T2.cvl's parent (default ../shared/bench beside the source tree)
//   CORVANE_STREAMED_MIB  size of the generated input of the streamed case (default 1024)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "FormatBench.h"
#include "core/io/ByteArraySeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/Value.h"
#include "module/DataFormats.h"
#include "module/core/csv/reader/parser/StreamingCSVParser.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/Writer.h"
#include "support/TestRuntimeTypes.h"

namespace {

using namespace corvane;

using bench::envOr;
using bench::fileText;
using bench::haveData;
using bench::NullOutputStream;
const std::string& records() {
  static const std::string path = envOr("CORVANE_CSV_BENCH", "/tmp/corvane-csv-bench/records.csv");
  return path;
}
const std::string& recordsT2() {
  static const std::string path = envOr("CORVANE_CSV_BENCH_T2", "/tmp/corvane-csv-bench-t2/records.csv");
  return path;
}
std::string sharedBench() { return envOr("CORVANE_BENCH_SCRIPTS", std::string(CORVANE_SOURCE_DIR) + "/../shared/bench"); }

const std::shared_ptr<const std::vector<std::uint8_t>>& recordBytes() {
  static const auto bytes = bench::fileBytes(records());
  return bytes;
}

// The records of the input, bytes in memory (the streaming parser) or the file (the indexed one).
model::ValueRef readCsv(model::EvaluationContext& ctx, bool indexed) {
  Ref<module::SourceProvider> source =
      indexed ? module::SourceProvider::apply(std::filesystem::path(records()), platform::Charset::utf8())
              : module::SourceProvider::apply(Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(recordBytes())));
  return module::builtInFormat<module::kCSVDataFormat>().reader(source, ctx)->read("payload", ctx);
}

// Every field of every record made, as a consumer reading the whole input would.
std::int64_t consume(const model::ValueRef& value, model::EvaluationContext& ctx) {
  std::int64_t fields = 0;
  auto array = value->evaluate(ctx).as<model::ArraySeqRef>();
  for (auto it = array->toIterator(); it->hasNext();) {
    auto record = it->next()->evaluate(ctx).as<model::ObjectSeqRef>();
    for (std::int64_t i = 0, n = record->size(ctx); i < n; ++i) {
      benchmark::DoNotOptimize(record->apply(i, ctx)->value().get());
      ++fields;
    }
  }
  return fields;
}

// The records alone, no field's value made: what the read costs beneath its field values.
std::int64_t consumeRecords(const model::ValueRef& value, model::EvaluationContext& ctx) {
  std::int64_t fields = 0;
  auto array = value->evaluate(ctx).as<model::ArraySeqRef>();
  for (auto it = array->toIterator(); it->hasNext();) {
    fields += it->next()->evaluate(ctx).as<model::ObjectSeqRef>()->size(ctx);
  }
  return fields;
}

void readIntoValues(benchmark::State& state, bool indexed, bool values = true) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  recordBytes();
  for (auto _ : state) {
    auto ctx = model::EvaluationContext::create();
    const model::ValueRef read = readCsv(*ctx, indexed);
    benchmark::DoNotOptimize(values ? consume(read, *ctx) : consumeRecords(read, *ctx));
    ctx->close();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordBytes()->size()));
}

void BM_StreamingRead(benchmark::State& state) { readIntoValues(state, false); }
void BM_IndexedRead(benchmark::State& state) { readIntoValues(state, true); }
void BM_StreamingReadRecordsOnly(benchmark::State& state) { readIntoValues(state, false, false); }

// The records read into memory, then written back as CSV.
void BM_Write(benchmark::State& state) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  auto ctx = model::EvaluationContext::create();
  const model::ValueRef value = readCsv(*ctx, false)->materialize(*ctx);
  std::int64_t written = 0;
  for (auto _ : state) {
    auto out = makeRef<NullOutputStream>();
    Ref<module::Writer> writer = module::builtInFormat<module::kCSVDataFormat>().writer(Ref<core::OutputStream>(out), std::nullopt, *ctx);
    writer->writeValue(value, *ctx);
    writer->endDocument(module::FixedLocationCapable(parser::UnknownLocation::ref()));
    writer->close();
    written += out->bytes;
  }
  state.SetBytesProcessed(written);
  ctx->close();
}

// A script over the T2 file through the C interface beside a Miller command on the same file.
void engineAgainstMiller(benchmark::State& state, const std::string& script, const std::string& miller) {
  if (!haveData(state, recordsT2())) return;
  bench::engineAgainstPeer(state, script, "application/csv", recordsT2(), miller + " '" + recordsT2() + "' > /dev/null",
                           "mlr");
}

void BM_T2_EngineAgainstMiller(benchmark::State& state) {
  engineAgainstMiller(state, fileText(sharedBench() + "/scripts/T2.cvl"),
                      "mlr --icsv --ocsv filter '$active == \"true\"' then cut -f name,dept,salary");
}

void BM_CsvToJson_EngineAgainstMiller(benchmark::State& state) {
  engineAgainstMiller(state, "%cv 2.0\noutput application/json\n---\npayload", "mlr --icsv --ojson cat");
}

// T2 over its file through both callbacks with the records read ahead from the first and kept to
// the end (no trial, whose verdict moves with the load): the consuming thread's share beside the
// reading thread's, for callgrind per thread.
void BM_T2_ReadAheadKept(benchmark::State& state) {
  if (!haveData(state, recordsT2())) return;
  using module::StreamingCSVParser;
  const std::string script = fileText(sharedBench() + "/scripts/T2.cvl");
  StreamingCSVParser::setReadAheadFrom(0);
  StreamingCSVParser::setReadAheadTrial(0, StreamingCSVParser::TrialVerdict::Keep, 0);
  for (auto _ : state) {
    if (!bench::runOverFile(state, script, "application/csv", recordsT2())) break;
  }
  StreamingCSVParser::setReadAheadFrom(StreamingCSVParser::kReadAheadFrom);
  StreamingCSVParser::setReadAheadTrial(StreamingCSVParser::kReadAheadTrial);
}

// T2 over 1 GB (CORVANE_STREAMED_MIB) of records of gen.py's CSV shape, made as the read callback
// asks for them, read once (streaming): the engine holds what the script still needs, not the input.
void BM_T2_Streamed1GB(benchmark::State& state) {
  std::string script = fileText(sharedBench() + "/scripts/T2.cvl");
  script.insert(script.find('\n') + 1, "input payload application/csv streaming=true\n");
  const std::int64_t size = std::stoll(envOr("CORVANE_STREAMED_MIB", "1024")) << 20;
  bench::runStreamedGenerated(state, script, "application/csv", [size] {
    return bench::GeneratedInput(
        size, "id,name,age,dept,salary,active\n",
        [](std::string& into, std::int64_t index, std::uint64_t r) {
          static const char* const depts[] = {"eng", "ops", "sales", "hr", "legal"};
          char record[128];
          const auto id = static_cast<long long>(index);
          const int length = std::snprintf(record, sizeof record, "%lld,user%06lld,%d,%s,%d.%02d,%s\n", id, id,
                                            static_cast<int>(18 + (r >> 8) % 63), depts[(r >> 16) % 5],
                                            static_cast<int>(1000 + (r >> 24) % 8000), static_cast<int>((r >> 40) % 100),
                                            (r >> 48) % 10 < 7 ? "true" : "false");
          into.assign(record, static_cast<std::size_t>(length));
        },
        "");
  });
}

BENCHMARK(BM_StreamingRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_IndexedRead)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_StreamingReadRecordsOnly)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();
BENCHMARK(BM_Write)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_T2_EngineAgainstMiller)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_CsvToJson_EngineAgainstMiller)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_T2_ReadAheadKept)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_T2_Streamed1GB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
