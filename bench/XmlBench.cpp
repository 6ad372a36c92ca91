// XML reading and writing on records.xml of the shared workload generator (gen.py DIR 77, about
// 100 MB): the in-memory read into values, the indexed reader's token pass and the write of that value tree, beside xmllint
// parsing the same file and Python's ElementTree writing it, in the same run; T3 through the C
// interface beside xsltproc running t3.xsl on records.xml of gen.py DIR 20, as interleaved rounds;
// and 1 GB of records under collectionPath through the host's read callback, with the peak
// resident set.
//
// Data (generated outside the repository):
//   CORVANE_XML_BENCH     records.xml of about 100 MB (default /tmp/corvane-xml-bench/records.xml)
//   CORVANE_XML_BENCH_T3  records.xml of about 26 MB (default /tmp/corvane-xml-bench-t3/records.xml)
//   CORVANE_BENCH_SCRIPTS folder of T3.cvl and t3.xsl's parent (default ../shared/bench beside the source tree)
//   CORVANE_STREAMED_MIB  size of the generated input of the streamed case (default 1024)
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "EngineHost.h"
#include "FormatBench.h"
#include "PeerCommand.h"
#include "core/io/ByteArraySeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/values/Value.h"
#include "module/DataFormats.h"
#include "module/core/xml/reader/indexed/IndexedXmlReader.h"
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
  static const std::string path = envOr("CORVANE_XML_BENCH", "/tmp/corvane-xml-bench/records.xml");
  return path;
}
const std::string& recordsT3() {
  static const std::string path = envOr("CORVANE_XML_BENCH_T3", "/tmp/corvane-xml-bench-t3/records.xml");
  return path;
}
std::string sharedBench() {
  return envOr("CORVANE_BENCH_SCRIPTS", std::string(CORVANE_SOURCE_DIR) + "/../shared/bench");
}

const std::shared_ptr<const std::vector<std::uint8_t>>& recordBytes() {
  static const auto bytes = bench::fileBytes(records());
  return bytes;
}

model::ValueRef readXml(model::EvaluationContext& ctx) {
  Ref<module::Reader> reader = module::builtInFormat<module::kXmlDataFormat>().reader(
      module::SourceProvider::apply(Ref<core::InputStream>(makeRef<core::ByteArraySeekableStream>(recordBytes()))), ctx);
  return reader->read("payload", ctx);
}

// The 100 MB document held in memory (bytes), read into values; the release is timed apart.
void BM_InMemoryRead(benchmark::State& state) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  double releaseMs = 0;
  for (auto _ : state) {
    auto ctx = model::EvaluationContext::create();
    model::ValueRef value = readXml(*ctx);
    benchmark::DoNotOptimize(value.get());
    state.PauseTiming();
    const auto start = std::chrono::steady_clock::now();
    value = nullptr;
    ctx->close();
    releaseMs += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    state.ResumeTiming();
  }
  state.counters["release ms"] = releaseMs / static_cast<double>(state.iterations());
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordBytes()->size()));
}

// The indexed reader's token pass alone over the 100 MB document held in memory (the token array
// as the reader makes it, spilling to its file past "indexsize").
void BM_IndexedTokenPass(benchmark::State& state) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  const std::string_view bytes(reinterpret_cast<const char*>(recordBytes()->data()), recordBytes()->size());
  std::int64_t tokens = 0;
  for (auto _ : state) {
    auto ctx = model::EvaluationContext::create();
    Ref<module::TokenArray> array = module::TokenArray::apply(*ctx);
    module::XmlIndexPass::Result result;
    if (!module::XmlIndexPass::run(bytes, module::XmlIndexPass::Options{}, *array, result)) {
      state.SkipWithError("the scanner left the document to the parser");
      return;
    }
    tokens = array->length();
    state.PauseTiming();
    ctx->close();
    state.ResumeTiming();
  }
  state.counters["tokens"] = static_cast<double>(tokens);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * recordBytes()->size()));
}

// The value tree of the 100 MB document written back as XML (indented, the default).
void BM_WriteValues(benchmark::State& state) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  auto ctx = model::EvaluationContext::create();
  const model::ValueRef value = readXml(*ctx);
  std::int64_t written = 0;
  for (auto _ : state) {
    auto out = makeRef<NullOutputStream>();
    Ref<module::Writer> writer = module::builtInFormat<module::kXmlDataFormat>().writer(Ref<core::OutputStream>(out), std::nullopt, *ctx);
    module::WriterHelper::writeValue(*writer, [&] { return value; },
                                     module::FixedLocationCapable(parser::UnknownLocation::ref()), {}, *ctx);
    written += out->bytes;
  }
  state.SetBytesProcessed(written);
  ctx->close();
}

// xmllint parsing the same file into its tree.
void BM_PeerXmllintRead(benchmark::State& state) {
  bench::runPeerCommand(state, "xmllint --noout '" + records() + "'", records());
}

// Python's ElementTree: the parse is timed apart, the serialization is what is reported.
void BM_PeerPythonWrite(benchmark::State& state) {
  bench::runPythonTimed(state, "corvane-xml-bench-write",
                        "import sys, time, xml.etree.ElementTree as ET\n"
                        "root = ET.parse(sys.argv[1]).getroot()\n"
                        "t = time.perf_counter(); s = ET.tostring(root, encoding='utf-8'); d = time.perf_counter() - t\n"
                        "open(sys.argv[2], 'w').write('%f %d' % (d, len(s)))\n",
                        records());
}

// T3 through the C interface, its input through the read callback and its output through the
// write callback; beside it xsltproc running t3.xsl on the same file, the two alternating, so
// that both meet the same load. Medians of the rounds.
void BM_T3_EngineAgainstXsltproc(benchmark::State& state) {
  if (!haveData(state, recordsT3())) return;
  bench::engineAgainstPeer(state, fileText(sharedBench() + "/scripts/T3.cvl"), "application/xml", recordsT3(),
                           "xsltproc '" + sharedBench() + "/t3.xsl' '" + recordsT3() + "' > /dev/null", "xsltproc");
}

// T3 over 1 GB (CORVANE_STREAMED_MIB) of records of gen.py's XML shape, made as the read callback
// asks for them, the records' collection read once (collectionPath): the engine holds what the
// script still needs, not the input.
void BM_T3_Streamed1GB(benchmark::State& state) {
  const std::string script =
      "%cv 2.0\ninput payload application/xml streaming=true, collectionPath=\"records\"\noutput application/json\n---\n"
      "payload.records.*record filter ($.active == \"true\") map { name: $.name, dept: $.dept }";
  const std::int64_t size = std::stoll(envOr("CORVANE_STREAMED_MIB", "1024")) << 20;
  bench::runStreamedGenerated(state, script, "application/xml", [size] {
    return bench::GeneratedInput(
        size, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n",
        [](std::string& into, std::int64_t index, std::uint64_t r) {
          static const char* const depts[] = {"eng", "ops", "sales", "hr", "legal"};
          char record[256];
          const auto id = static_cast<long long>(index);
          const int length = std::snprintf(
              record, sizeof record,
              "<record id=\"%lld\"><name>user%06lld</name><age>%d</age><dept>%s</dept><salary>%d.%02d</salary>"
              "<active>%s</active></record>\n",
              id, id, static_cast<int>(18 + (r >> 8) % 63), depts[(r >> 16) % 5],
              static_cast<int>(1000 + (r >> 24) % 8000), static_cast<int>((r >> 40) % 100),
              (r >> 48) % 10 < 7 ? "true" : "false");
          into.assign(record, static_cast<std::size_t>(length));
        },
        "</records>\n");
  });
}

BENCHMARK(BM_InMemoryRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_IndexedTokenPass)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);
BENCHMARK(BM_PeerXmllintRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_WriteValues)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerPythonWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_T3_EngineAgainstXsltproc)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_T3_Streamed1GB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
