// corvane-run reading a JSON array of records from a pipe (standard input, `payload=-`), as a whole
// process, at 100 and 500 MB: its type named by -t, or only by the script's `input` directive (with
// and without `streaming=true`). A single input streams through the read callback either way, so the
// peak stays flat with the input's size.
//   ms (manual time)  the process's wall time, from its start to its exit
//   peak_MiB          the process's peak resident set (the largest of the iterations)
// corvane-run is the one beside this program's build (CORVANE_RUN overrides it).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

using Outcome = corvane::bench::ChildOutcome;
using corvane::bench::corvaneRun;
using corvane::bench::runFed;
using corvane::bench::writeAll;

// Runs corvane-run with the arguments, its standard input a pipe fed with about `megabytes` MB of
// records, its output to /dev/null.
Outcome runOverPipe(const std::vector<std::string>& arguments, std::int64_t megabytes) {
  return runFed(corvaneRun(), arguments, [megabytes](int fed) {
    std::string block;
    while (block.size() < (1 << 20)) block += R"({"id": 1, "name": "a record", "tags": ["a", "b", "c"], "ok": true},)";
    const std::int64_t blocks = megabytes * 1000 * 1000 / static_cast<std::int64_t>(block.size());
    bool fedWhole = writeAll(fed, "[", 1);
    for (std::int64_t i = 0; fedWhole && i < blocks; ++i) fedWhole = writeAll(fed, block.data(), block.size());
    return fedWhole && writeAll(fed, R"({"id": 0}])", 10);
  });
}

void runCounted(benchmark::State& state, const std::string& directive, bool typeNamed) {
  signal(SIGPIPE, SIG_IGN);
  const std::string path = "/tmp/corvane_command_input_" + std::to_string(getpid()) + ".cvl";
  std::ofstream(path, std::ios::binary) << "%cv 2.0\n" << directive << "output application/json\n---\n{n: sizeOf(payload)}\n";
  std::vector<std::string> arguments;
  if (typeNamed) arguments = {"-t", "payload=application/json"};
  arguments.push_back(path);
  arguments.push_back("payload=-");
  long peakKiB = 0;
  for (auto _ : state) {
    const Outcome outcome = runOverPipe(arguments, state.range(0));
    if (!outcome.error.empty()) {
      state.SkipWithError(outcome.error.c_str());
      break;
    }
    state.SetIterationTime(outcome.seconds);
    peakKiB = std::max(peakKiB, outcome.peakKiB);
  }
  std::remove(path.c_str());
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
  state.SetBytesProcessed(state.iterations() * state.range(0) * 1000 * 1000);
}

void TypeNamedByOption(benchmark::State& state) { runCounted(state, "", true); }
void TypeNamedByDirective(benchmark::State& state) { runCounted(state, "input payload application/json\n", false); }
void TypeNamedByStreamingDirective(benchmark::State& state) {
  runCounted(state, "input payload application/json streaming=true\n", false);
}

void sizes(benchmark::internal::Benchmark* benchmark) {
  benchmark->Arg(100)->Arg(500)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(2);
}

BENCHMARK(TypeNamedByOption)->Apply(sizes);
BENCHMARK(TypeNamedByDirective)->Apply(sizes);
BENCHMARK(TypeNamedByStreamingDirective)->Apply(sizes);

}  // namespace
