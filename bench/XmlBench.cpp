// XML reading and writing on records.xml of the shared workload generator (gen.py DIR 77, about
// 100 MB): the in-memory read into values and the write of that value tree, beside xmllint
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

#include "PeerCommand.h"
#include "ResidentMemory.h"
#include "core/io/ByteArraySeekableStream.h"
#include "corvane.h"
#include "model/EvaluationContext.h"
#include "model/values/Value.h"
#include "module/core/xml/XmlDataFormat.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"
#include "module/writer/Writer.h"
#include "support/TestRuntimeTypes.h"

namespace {

using namespace corvane;

std::string dataPath(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}
const std::string& records() {
  static const std::string path = dataPath("CORVANE_XML_BENCH", "/tmp/corvane-xml-bench/records.xml");
  return path;
}
const std::string& recordsT3() {
  static const std::string path = dataPath("CORVANE_XML_BENCH_T3", "/tmp/corvane-xml-bench-t3/records.xml");
  return path;
}
std::string sharedBench() {
  return dataPath("CORVANE_BENCH_SCRIPTS", std::string(CORVANE_SOURCE_DIR) + "/../shared/bench");
}

bool haveData(benchmark::State& state, const std::string& path) {
  if (std::filesystem::exists(path)) return true;
  state.SkipWithError(("no data at " + path + ": run gen.py into its directory").c_str());
  return false;
}

const std::shared_ptr<const std::vector<std::uint8_t>>& recordBytes() {
  static const auto bytes = [] {
    std::ifstream in(records(), std::ios::binary);
    return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                             std::istreambuf_iterator<char>());
  }();
  return bytes;
}

// Counts what it is given and keeps nothing.
class NullOutputStream final : public core::OutputStream {
 public:
  void write(int) override { ++bytes; }
  void write(std::span<const std::uint8_t> b) override { bytes += static_cast<std::int64_t>(b.size()); }
  std::int64_t bytes = 0;
};

model::ValueRef readXml(model::EvaluationContext& ctx) {
  Ref<module::Reader> reader = module::XmlDataFormat::instance().reader(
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

// The value tree of the 100 MB document written back as XML (indented, the default).
void BM_WriteValues(benchmark::State& state) {
  if (!haveData(state, records())) return;
  testing::installTestRuntimeTypes();
  auto ctx = model::EvaluationContext::create();
  const model::ValueRef value = readXml(*ctx);
  std::int64_t written = 0;
  for (auto _ : state) {
    auto out = makeRef<NullOutputStream>();
    Ref<module::Writer> writer = module::XmlDataFormat::instance().writer(Ref<core::OutputStream>(out), std::nullopt, *ctx);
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
  if (!haveData(state, records())) return;
  const std::string script = "/tmp/corvane-xml-bench-write.py";
  std::ofstream(script) << "import sys, time, xml.etree.ElementTree as ET\n"
                           "root = ET.parse(sys.argv[1]).getroot()\n"
                           "t = time.perf_counter(); s = ET.tostring(root, encoding='utf-8'); d = time.perf_counter() - t\n"
                           "open(sys.argv[2], 'w').write('%f %d' % (d, len(s)))\n";
  const std::string result = "/tmp/corvane-xml-bench-write.out";
  std::int64_t total = 0;
  for (auto _ : state) {
    if (std::system(("python3 " + script + " '" + records() + "' " + result).c_str()) != 0) {
      state.SkipWithError("python3 failed");
      return;
    }
    double seconds = 0;
    long long bytes = 0;
    std::ifstream(result) >> seconds >> bytes;
    state.SetIterationTime(seconds);
    total += bytes;
  }
  state.SetBytesProcessed(total);
}

struct Host {
  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  std::int64_t engine = 0;
  Host() {
    graal_create_isolate(nullptr, &isolate, &thread);
    engine = create_engine(thread);
  }
  ~Host() {
    destroy_engine(thread, engine);
    graal_tear_down_isolate(thread);
  }
};

Host& host() {
  static Host* made = new Host();  // lives to the end of the process
  return *made;
}

std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// What the callbacks share: the input file and the count of bytes written.
struct Streams {
  std::FILE* in;
  std::int64_t written;
};
std::int32_t readStreams(void* user, std::uint8_t* buffer, std::int32_t capacity) {
  std::FILE* in = static_cast<Streams*>(user)->in;
  const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(capacity), in);
  if (count == 0) return std::ferror(in) ? -1 : 0;
  return static_cast<std::int32_t>(count);
}
std::int32_t writeStreams(void* user, const std::uint8_t*, std::int32_t length) {
  static_cast<Streams*>(user)->written += length;
  return 0;
}

// T3 through the C interface, its input through the read callback and its output through the
// write callback; beside it xsltproc running t3.xsl on the same file, the two alternating, so
// that both meet the same load. Medians of the rounds.
void BM_T3_EngineAgainstXsltproc(benchmark::State& state) {
  if (!haveData(state, recordsT3())) return;
  Host& h = host();
  const std::string script = fileText(sharedBench() + "/scripts/T3.cvl");
  const std::string xsltproc = "xsltproc '" + sharedBench() + "/t3.xsl' '" + recordsT3() + "' > /dev/null";
  std::vector<double> engine, peer;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    Streams streams{std::fopen(recordsT3().c_str(), "rb"), 0};
    char* answer = run_script_input_output_callback_engine(h.thread, h.engine, script.c_str(), nullptr, "payload",
                                                           "application/xml", nullptr, readStreams, writeStreams,
                                                           &streams);
    std::fclose(streams.in);
    const auto middle = std::chrono::steady_clock::now();
    const bool ok = answer != nullptr && std::strstr(answer, "\"success\":true") != nullptr;
    if (!ok) state.SkipWithError(answer != nullptr ? answer : "no answer");
    free_cstring(h.thread, answer);
    if (!ok) return;
    if (std::system(xsltproc.c_str()) != 0) {
      state.SkipWithError("xsltproc failed");
      return;
    }
    const auto end = std::chrono::steady_clock::now();
    engine.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    peer.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["engine ms"] = median(engine);
  state.counters["xsltproc ms"] = median(peer);
  state.counters["times faster"] = median(peer) / median(engine);
}

// Records of gen.py's XML shape, made as the read callback asks for them, up to a total size.
class GeneratedRecords {
 public:
  explicit GeneratedRecords(std::int64_t size) : size_(size) {}

  std::int32_t read(std::uint8_t* buffer, std::int32_t capacity) {
    std::int32_t filled = 0;
    while (filled < capacity) {
      if (at_ == pending_.size()) {
        if (done_) break;
        next();
      }
      const std::size_t count = std::min(pending_.size() - at_, static_cast<std::size_t>(capacity - filled));
      std::memcpy(buffer + filled, pending_.data() + at_, count);
      at_ += count;
      filled += static_cast<std::int32_t>(count);
    }
    return filled;
  }
  std::int64_t produced() const noexcept { return produced_; }

 private:
  void next() {
    static const char* const depts[] = {"eng", "ops", "sales", "hr", "legal"};
    at_ = 0;
    if (index_ == 0) {
      pending_ = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<records>\n";
      ++index_;
    } else if (produced_ >= size_) {
      pending_ = "</records>\n";
      done_ = true;
    } else {
      char record[256];
      const std::uint64_t r = state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
      const long long id = index_ - 1;
      const int length = std::snprintf(
          record, sizeof record,
          "<record id=\"%lld\"><name>user%06lld</name><age>%d</age><dept>%s</dept><salary>%d.%02d</salary>"
          "<active>%s</active></record>\n",
          id, id, static_cast<int>(18 + (r >> 8) % 63), depts[(r >> 16) % 5], static_cast<int>(1000 + (r >> 24) % 8000),
          static_cast<int>((r >> 40) % 100), (r >> 48) % 10 < 7 ? "true" : "false");
      pending_.assign(record, static_cast<std::size_t>(length));
      ++index_;
    }
    produced_ += static_cast<std::int64_t>(pending_.size());
  }

  std::int64_t size_;
  std::int64_t produced_ = 0;
  std::int64_t index_ = 0;
  std::uint64_t state_ = 42;
  std::string pending_;
  std::size_t at_ = 0;
  bool done_ = false;
};

struct GeneratedStreams {
  GeneratedRecords in;
  std::int64_t written = 0;
};

// T3 over 1 GB (CORVANE_STREAMED_MIB) of records streamed through both callbacks, the records'
// collection read once (collectionPath): the engine holds what the script still needs, not the
// input.
void BM_T3_Streamed1GB(benchmark::State& state) {
  Host& h = host();
  const std::string script =
      "%cv 2.0\ninput payload application/xml streaming=true, collectionPath=\"records\"\noutput application/json\n---\n"
      "payload.records.*record filter ($.active == \"true\") map { name: $.name, dept: $.dept }";
  const std::int64_t size = std::stoll(dataPath("CORVANE_STREAMED_MIB", "1024")) << 20;
  long before = 0;
  long peak = 0;
  std::int64_t written = 0;
  for (auto _ : state) {
    GeneratedStreams streams{GeneratedRecords(size)};
    before = bench::currentRssKiB();
    if (!bench::resetPeakRss()) {
      state.SkipWithError("the peak resident set cannot be reset");
      return;
    }
    char* answer = run_script_input_output_callback_engine(
        h.thread, h.engine, script.c_str(), nullptr, "payload", "application/xml", nullptr,
        [](void* user, std::uint8_t* buffer, std::int32_t capacity) {
          return static_cast<GeneratedStreams*>(user)->in.read(buffer, capacity);
        },
        [](void* user, const std::uint8_t*, std::int32_t length) {
          static_cast<GeneratedStreams*>(user)->written += length;
          return 0;
        },
        &streams);
    peak = bench::peakRssKiB();
    written = streams.written;
    const bool ok = answer != nullptr && std::strstr(answer, "\"success\":true") != nullptr;
    if (!ok) state.SkipWithError(answer != nullptr ? answer : "no answer");
    free_cstring(h.thread, answer);
    if (!ok) return;
    state.SetBytesProcessed(streams.in.produced());
  }
  state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["written_MiB"] = static_cast<double>(written) / (1024.0 * 1024.0);
}

BENCHMARK(BM_InMemoryRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerXmllintRead)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_WriteValues)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PeerPythonWrite)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_T3_EngineAgainstXsltproc)->Unit(benchmark::kMillisecond)->Iterations(7);
BENCHMARK(BM_T3_Streamed1GB)->Unit(benchmark::kSecond)->Iterations(1);

}  // namespace
