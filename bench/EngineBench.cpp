// Scripts through the C interface, as a host runs them: a small script and a 2 KB one with their
// compile (every run compiles its script), the jobs T1, T4 and T5 of the shared workloads
// (records.json of gen.py DIR 20) streamed through the read and write callbacks beside jq's on the
// same file, and T1 over 1 GB of records generated while the read callback asks for them, with the
// peak resident set.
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

#include "EngineHost.h"
#include "PeerCommand.h"

namespace {

using corvane::bench::envOr;
using corvane::bench::Host;
using corvane::bench::host;

const std::string& recordsPath() {
  static const std::string path = envOr("CORVANE_ENGINE_BENCH", "/tmp/corvane-engine-bench/records.json");
  return path;
}

std::string jobScript(const std::string& job) {
  const std::string folder = envOr("CORVANE_BENCH_SCRIPTS", std::string(CORVANE_SOURCE_DIR) + "/../shared/bench/scripts");
  const std::string path = job == "T1" ? envOr("CORVANE_T1_SCRIPT", folder + "/T1.cvl") : folder + "/" + job + ".cvl";
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

void BM_SmallScriptCompiledAndRun(benchmark::State& state) {
  Host& h = host();
  const char* script = "output application/json\n---\n{ total: payload.a + 1, name: \"n\" }";
  const char* inputs = R"({"payload": {"content": "eyJhIjogMX0=", "mimeType": "application/json"}})";  // {"a": 1}
  // The first run compiles the imports.
  if (!corvane::bench::succeeded(state, run_script_engine(h.thread, h.engine, script, inputs))) return;
  for (auto _ : state) {
    char* answer = run_script_engine(h.thread, h.engine, script, inputs);
    benchmark::DoNotOptimize(answer);
    free_cstring(h.thread, answer);
  }
}
BENCHMARK(BM_SmallScriptCompiledAndRun)->Unit(benchmark::kMicrosecond);

// The 2 KB script of bench-peers' compile job (declarations of two-parameter functions, eight of
// them called), run again and again by one warm engine: compiled once and kept, every later run
// answered from the engine's compiled scripts.
std::string twoKilobyteScript() {
  std::string script = "%cv 2.0\noutput application/json\n";
  int count = 0;
  while (script.size() < 1900) {
    const std::string k = std::to_string(count++);
    script += "fun f" + k + "(x, y) = if (x > y) x * " + k + " + y else { a: x, b: [y, " + k + "] }\n";
  }
  script += "---\n[";
  for (int i = 0; i < std::min(count, 8); ++i) {
    script += (i ? ", f" : "f") + std::to_string(i) + "(" + std::to_string(i) + ", 1)";
  }
  return script + "]\n";
}
void BM_TwoKilobyteScriptCompiledAndRun(benchmark::State& state) {
  Host& h = host();
  const std::string script = twoKilobyteScript();
  if (!corvane::bench::succeeded(state, run_script_engine(h.thread, h.engine, script.c_str(), "{}"))) return;
  for (auto _ : state) {
    char* answer = run_script_engine(h.thread, h.engine, script.c_str(), "{}");
    benchmark::DoNotOptimize(answer);
    free_cstring(h.thread, answer);
  }
  state.counters["script_bytes"] = static_cast<double>(script.size());
}
BENCHMARK(BM_TwoKilobyteScriptCompiledAndRun)->Unit(benchmark::kMicrosecond);

// The same script made new for every run by a comment of its own after the first line, so every
// run compiles it.
void BM_TwoKilobyteScriptCompiledAnewAndRun(benchmark::State& state) {
  Host& h = host();
  const std::string script = twoKilobyteScript();
  if (!corvane::bench::succeeded(state, run_script_engine(h.thread, h.engine, script.c_str(), "{}"))) return;
  std::int64_t round = 0;
  for (auto _ : state) {
    std::string anew = script;
    anew.insert(anew.find('\n') + 1, "// " + std::to_string(round++) + "\n");
    char* answer = run_script_engine(h.thread, h.engine, anew.c_str(), "{}");
    benchmark::DoNotOptimize(answer);
    free_cstring(h.thread, answer);
  }
}
BENCHMARK(BM_TwoKilobyteScriptCompiledAnewAndRun)->Unit(benchmark::kMicrosecond);

// One job's script over records.json, streamed through both callbacks.
void engineStreamed(benchmark::State& state, const std::string& job) {
  if (!std::filesystem::exists(recordsPath())) {
    state.SkipWithError(("no data at " + recordsPath()).c_str());
    return;
  }
  const std::string script = jobScript(job);
  for (auto _ : state) {
    if (!corvane::bench::runOverFile(state, script, "application/json", recordsPath())) return;
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(recordsPath())));
}
void BM_T1_EngineStreamed(benchmark::State& state) { engineStreamed(state, "T1"); }
void BM_T4_EngineStreamed(benchmark::State& state) { engineStreamed(state, "T4"); }
void BM_T5_EngineStreamed(benchmark::State& state) { engineStreamed(state, "T5"); }
BENCHMARK(BM_T1_EngineStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_T4_EngineStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_T5_EngineStreamed)->Unit(benchmark::kMillisecond)->Iterations(3);

// T1 over 1 GB (CORVANE_STREAMED_MIB) of records of gen.py's shape, made as the read callback asks
// for them: the engine holds what the script still needs, not the input.
void BM_T1_Streamed1GB(benchmark::State& state) {
  const std::int64_t size = std::stoll(envOr("CORVANE_STREAMED_MIB", "1024")) << 20;
  corvane::bench::runStreamedGenerated(state, jobScript("T1"), "application/json", [size] {
    return corvane::bench::GeneratedInput(
        size, "[",
        [](std::string& into, std::int64_t index, std::uint64_t r) {
          static const char* const depts[] = {"eng", "ops", "sales", "hr", "legal"};
          char record[256];
          const int length = std::snprintf(
              record, sizeof record,
              "%s{\"id\":%lld,\"name\":\"user%06lld\",\"age\":%d,\"dept\":\"%s\",\"salary\":%d.%02d,"
              "\"active\":%s,\"tags\":[\"a\"]}",
              index == 0 ? "" : ",", static_cast<long long>(index), static_cast<long long>(index),
              static_cast<int>(18 + (r >> 8) % 63), depts[(r >> 16) % 5], static_cast<int>(1000 + (r >> 24) % 8000),
              static_cast<int>((r >> 40) % 100), (r >> 48) % 10 < 7 ? "true" : "false");
          into.assign(record, static_cast<std::size_t>(length));
        },
        "]");
  });
}
BENCHMARK(BM_T1_Streamed1GB)->Unit(benchmark::kSecond)->Iterations(1);

// A record whose fields a mapping reaches through one nested object.
void nestedRecord(std::string& into, std::int64_t index, std::uint64_t r) {
  char record[128];
  const int length = std::snprintf(record, sizeof record, "%s{\"u\":{\"n\":%lld,\"e\":\"user%06lld@example.com\"},\"k\":%d}",
                                   index == 0 ? "" : ",", static_cast<long long>(index), static_cast<long long>(index),
                                   static_cast<int>(r >> 40));
  into.assign(record, static_cast<std::size_t>(length));
}
corvane::bench::GeneratedInput nestedRecords(std::int64_t records) {
  return corvane::bench::GeneratedInput(INT64_MAX, "[", nestedRecord, "]", records);
}

// A mapping whose callback repeats a selection chain (reduced to a lazy variable declared in each
// call) over as many records as the argument, beside the same mapping with one chain: the peak
// stays flat as the records grow.
const char* const kRepeatedChains = "output application/json\n---\npayload map {n: $.u.n, e: $.u.e}";
const char* const kOneChain = "output application/json\n---\npayload map {n: $.u.n}";
void BM_RepeatedChainsStreamed(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  corvane::bench::runStreamedGenerated(state, kRepeatedChains, "application/json", [records] { return nestedRecords(records); });
}
void BM_OneChainStreamed(benchmark::State& state) {
  const std::int64_t records = state.range(0);
  corvane::bench::runStreamedGenerated(state, kOneChain, "application/json", [records] { return nestedRecords(records); });
}
BENCHMARK(BM_RepeatedChainsStreamed)->ArgName("records")->Arg(150000)->Arg(1500000)->Unit(benchmark::kSecond)->Iterations(1);
BENCHMARK(BM_OneChainStreamed)->ArgName("records")->Arg(150000)->Arg(1500000)->Unit(benchmark::kSecond)->Iterations(1);

// jq's peak resident set for the repeated chains over the same records, written to a file first
// (jq reads its input whole).
void BM_RepeatedChains_Jq(benchmark::State& state) {
  const std::string path = (std::filesystem::temp_directory_path() / "corvane-bench-nested-records.json").string();
  {
    corvane::bench::GeneratedInput records = nestedRecords(state.range(0));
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
