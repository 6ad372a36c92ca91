// Scripts through the C interface, as a host runs them: a small script with its compile (every run
// compiles its script), the jobs T1, T4 and T5 of the shared workloads (records.json of gen.py
// DIR 20) streamed through the read and write callbacks beside jq's on the same file, T1 over
// 1 GB of records generated while the read callback asks for them, with the peak resident set,
// and the peak of a mapping with repeated selection chains against the number of records.
//   CORVANE_ENGINE_BENCH  records.json (default /tmp/corvane-engine-bench/records.json)
//   CORVANE_BENCH_SCRIPTS folder of T1.cvl, T4.cvl, T5.cvl (default ../shared/bench/scripts beside the source tree)
//   CORVANE_T1_SCRIPT     T1.cvl (default: the one in CORVANE_BENCH_SCRIPTS)
//   CORVANE_STREAMED_MIB  size of the generated input of the streamed case (default 1024)

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "PeerCommand.h"
#include "ResidentMemory.h"
#include "corvane.h"

namespace {

std::string benchPath(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
}

const std::string& recordsPath() {
  static const std::string path = benchPath("CORVANE_ENGINE_BENCH", "/tmp/corvane-engine-bench/records.json");
  return path;
}

std::string jobScript(const std::string& job) {
  const std::string folder = benchPath("CORVANE_BENCH_SCRIPTS", std::string(CORVANE_SOURCE_DIR) + "/../shared/bench/scripts");
  const std::string path = job == "T1" ? benchPath("CORVANE_T1_SCRIPT", folder + "/T1.cvl") : folder + "/" + job + ".cvl";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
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

void BM_SmallScriptCompiledAndRun(benchmark::State& state) {
  Host& h = host();
  const char* script = "output application/json\n---\n{ total: payload.a + 1, name: \"n\" }";
  const char* inputs = R"({"payload": {"content": "eyJhIjogMX0=", "mimeType": "application/json"}})";  // {"a": 1}
  char* first = run_script_engine(h.thread, h.engine, script, inputs);  // the first run compiles the imports
  const bool ok = first != nullptr && std::strstr(first, "\"success\":true") != nullptr;
  if (!ok) state.SkipWithError(first != nullptr ? first : "no answer");
  free_cstring(h.thread, first);
  if (!ok) return;
  for (auto _ : state) {
    char* answer = run_script_engine(h.thread, h.engine, script, inputs);
    benchmark::DoNotOptimize(answer);
    free_cstring(h.thread, answer);
  }
}
BENCHMARK(BM_SmallScriptCompiledAndRun)->Unit(benchmark::kMicrosecond);

std::int32_t readFile(void* user, std::uint8_t* buffer, std::int32_t capacity) {
  const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(capacity), static_cast<std::FILE*>(user));
  if (count == 0) return std::ferror(static_cast<std::FILE*>(user)) ? -1 : 0;
  return static_cast<std::int32_t>(count);
}

std::int32_t discard(void* user, const std::uint8_t*, std::int32_t length) {
  *static_cast<std::int64_t*>(user) += length;
  return 0;
}

// The user data of both callbacks is one struct: the input file and the count of written bytes.
struct T1Streams {
  std::FILE* in;
  std::int64_t written;
};
std::int32_t readStreams(void* user, std::uint8_t* buffer, std::int32_t capacity) {
  return readFile(static_cast<T1Streams*>(user)->in, buffer, capacity);
}
std::int32_t writeStreams(void* user, const std::uint8_t* bytes, std::int32_t length) {
  return discard(&static_cast<T1Streams*>(user)->written, bytes, length);
}

std::string t1Script() { return jobScript("T1"); }

// One job's script over records.json, streamed through both callbacks.
void engineStreamed(benchmark::State& state, const std::string& job) {
  if (!std::filesystem::exists(recordsPath())) {
    state.SkipWithError(("no data at " + recordsPath()).c_str());
    return;
  }
  Host& h = host();
  const std::string script = jobScript(job);
  for (auto _ : state) {
    T1Streams streams{std::fopen(recordsPath().c_str(), "rb"), 0};
    char* answer = run_script_input_output_callback_engine(h.thread, h.engine, script.c_str(), nullptr, "payload",
                                                           "application/json", nullptr, readStreams, writeStreams,
                                                           &streams);
    std::fclose(streams.in);
    const bool ok = answer != nullptr && std::strstr(answer, "\"success\":true") != nullptr;
    if (!ok) state.SkipWithError(answer != nullptr ? answer : "no answer");
    free_cstring(h.thread, answer);
    if (!ok) return;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(recordsPath())));
}
void BM_T1_EngineStreamed(benchmark::State& state) { engineStreamed(state, "T1"); }
void BM_T4_EngineStreamed(benchmark::State& state) { engineStreamed(state, "T4"); }
void BM_T5_EngineStreamed(benchmark::State& state) { engineStreamed(state, "T5"); }
BENCHMARK(BM_T1_EngineStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_T4_EngineStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_T5_EngineStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);

// The text of record `index`, from a random number.
using RecordMaker = std::string (*)(std::int64_t index, std::uint64_t random);

// A record of gen.py's shape.
std::string t1Record(std::int64_t index, std::uint64_t r) {
  static const char* const depts[] = {"eng", "ops", "sales", "hr", "legal"};
  char record[256];
  const int length = std::snprintf(record, sizeof record,
                                   "{\"id\":%lld,\"name\":\"user%06lld\",\"age\":%d,\"dept\":\"%s\",\"salary\":%d.%02d,"
                                   "\"active\":%s,\"tags\":[\"a\"]}",
                                   static_cast<long long>(index), static_cast<long long>(index),
                                   static_cast<int>(18 + (r >> 8) % 63), depts[(r >> 16) % 5],
                                   static_cast<int>(1000 + (r >> 24) % 8000), static_cast<int>((r >> 40) % 100),
                                   (r >> 48) % 10 < 7 ? "true" : "false");
  return std::string(record, static_cast<std::size_t>(length));
}

// A record whose fields a mapping reaches through one nested object.
std::string nestedRecord(std::int64_t index, std::uint64_t r) {
  char record[128];
  const int length = std::snprintf(record, sizeof record, "{\"u\":{\"n\":%lld,\"e\":\"user%06lld@example.com\"},\"k\":%d}",
                                   static_cast<long long>(index), static_cast<long long>(index),
                                   static_cast<int>(r >> 40));
  return std::string(record, static_cast<std::size_t>(length));
}

// An array of records made as the read callback asks for them, up to a total size or a number of
// records, whichever comes first.
class GeneratedRecords {
 public:
  GeneratedRecords(RecordMaker make, std::int64_t size, std::int64_t records = INT64_MAX)
      : make_(make), size_(size), records_(records) {}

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
    at_ = 0;
    if (produced_ >= size_ || index_ >= records_) {
      pending_ = index_ == 0 ? "[]" : "]";
      done_ = true;
    } else {
      const std::uint64_t r = state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
      pending_ = (index_ == 0 ? "[" : ",") + make_(index_, r);
      ++index_;
    }
    produced_ += static_cast<std::int64_t>(pending_.size());
  }

  RecordMaker make_;
  std::int64_t size_;
  std::int64_t records_;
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

// The script over generated records streamed through both callbacks, with the process's peak
// resident set during the run (peak_rss_MiB) and the resident set when it started
// (rss_before_MiB): the engine holds what the script still needs, not the input.
void streamGenerated(benchmark::State& state, const std::string& script, RecordMaker make, std::int64_t size,
                     std::int64_t records = INT64_MAX) {
  Host& h = host();
  long before = 0;
  long peak = 0;
  std::int64_t written = 0;
  for (auto _ : state) {
    GeneratedStreams streams{GeneratedRecords(make, size, records)};
    before = corvane::bench::currentRssKiB();
    if (!corvane::bench::resetPeakRss()) {
      state.SkipWithError("the peak resident set cannot be reset");
      return;
    }
    char* answer = run_script_input_output_callback_engine(
        h.thread, h.engine, script.c_str(), nullptr, "payload", "application/json", nullptr,
        [](void* user, std::uint8_t* buffer, std::int32_t capacity) {
          return static_cast<GeneratedStreams*>(user)->in.read(buffer, capacity);
        },
        [](void* user, const std::uint8_t*, std::int32_t length) {
          static_cast<GeneratedStreams*>(user)->written += length;
          return 0;
        },
        &streams);
    peak = corvane::bench::peakRssKiB();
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

// T1 over 1 GB (CORVANE_STREAMED_MIB).
void BM_T1_Streamed1GB(benchmark::State& state) {
  streamGenerated(state, t1Script(), t1Record, std::stoll(benchPath("CORVANE_STREAMED_MIB", "1024")) << 20);
}
BENCHMARK(BM_T1_Streamed1GB)->Unit(benchmark::kSecond)->Iterations(1);

// A mapping whose callback repeats a selection chain (reduced to a lazy variable declared in each
// call) over as many records as the argument, beside the same mapping with one chain: the peak
// stays flat as the records grow.
const char* const kRepeatedChains = "output application/json\n---\npayload map {n: $.u.n, e: $.u.e}";
const char* const kOneChain = "output application/json\n---\npayload map {n: $.u.n}";
void BM_RepeatedChainsStreamed(benchmark::State& state) {
  streamGenerated(state, kRepeatedChains, nestedRecord, INT64_MAX, state.range(0));
}
void BM_OneChainStreamed(benchmark::State& state) {
  streamGenerated(state, kOneChain, nestedRecord, INT64_MAX, state.range(0));
}
BENCHMARK(BM_RepeatedChainsStreamed)->ArgName("records")->Arg(150000)->Arg(1500000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_OneChainStreamed)->ArgName("records")->Arg(150000)->Arg(1500000)->Unit(benchmark::kSecond)->Iterations(1);

// jq's peak resident set for the repeated chains over the same records, written to a file first
// (jq reads its input whole).
void BM_RepeatedChains_Jq(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "corvane-bench-nested-records.json").string();
  {
    GeneratedRecords records(nestedRecord, INT64_MAX, state.range(0));
    std::ofstream out(path, std::ios::binary);
    std::uint8_t chunk[8192];
    for (std::int32_t count; (count = records.read(chunk, sizeof chunk)) > 0;) out.write(reinterpret_cast<char*>(chunk), count);
  }
  long peak = 0;
  for (auto _ : state) {
    peak = corvane::bench::peakRssOfCommandKiB("jq -c '[.[] | {n: .u.n, e: .u.e}]' " + path + " > /dev/null");
    if (peak < 0) state.SkipWithError("jq failed");
  }
  std::filesystem::remove(path);
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
}
BENCHMARK(BM_RepeatedChains_Jq)->ArgName("records")->Arg(150000)->Arg(1500000)->Unit(benchmark::kSecond)->Iterations(1);

void jq(benchmark::State& state, const std::string& program) {
  corvane::bench::runPeerCommand(state, "jq -c '" + program + "' " + recordsPath() + " > /dev/null", recordsPath());
}
void BM_T1_Jq(benchmark::State& state) { jq(state, "[.[] | select(.active) | {name, dept, pay: (.salary * 12)}]"); }
void BM_T4_Jq(benchmark::State& state) {
  jq(state, "group_by(.dept) | map({dept: .[0].dept, n: length, avg: (map(.salary) | add / length)})");
}
void BM_T5_Jq(benchmark::State& state) { jq(state, "sort_by(-.age) | map(.name)"); }
BENCHMARK(BM_T1_Jq)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_T4_Jq)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_T5_Jq)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);

}  // namespace
