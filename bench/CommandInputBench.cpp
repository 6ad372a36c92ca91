// corvane-run reading a JSON array of records from a pipe (standard input, `payload=-`), as a whole
// process, at 100 and 500 MB: its type named by -t, or only by the script's `input` directive (with
// and without `streaming=true`). A single input streams through the read callback either way, so the
// peak stays flat with the input's size.
//   ms (manual time)  the process's wall time, from its start to its exit
//   peak_MiB          the process's peak resident set (the largest of the iterations)
// corvane-run is the one beside this program's build (CORVANE_RUN overrides it).
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

std::string corvaneRun() {
  const char* set = std::getenv("CORVANE_RUN");
  return set != nullptr && *set != '\0' ? std::string(set) : std::string(CORVANE_BINARY_DIR "/examples/corvane-run");
}

using Outcome = corvane::bench::ChildOutcome;
using corvane::bench::awaitChild;
using corvane::bench::writeAll;

// Runs corvane-run with the arguments, its standard input a pipe fed with about `megabytes` MB of
// records, its output to /dev/null.
Outcome runOverPipe(const std::vector<std::string>& arguments, std::int64_t megabytes) {
  int fed[2];
  if (pipe(fed) != 0) return {0, 0, "pipe failed"};
  const std::string program = corvaneRun();
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return {0, 0, "fork failed"};
  if (child == 0) {
    dup2(fed[0], STDIN_FILENO);
    close(fed[0]);
    close(fed[1]);
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  close(fed[0]);
  std::string block;
  while (block.size() < (1 << 20)) block += R"({"id": 1, "name": "a record", "tags": ["a", "b", "c"], "ok": true},)";
  const std::int64_t blocks = megabytes * 1000 * 1000 / static_cast<std::int64_t>(block.size());
  bool fedWhole = writeAll(fed[1], "[", 1);
  for (std::int64_t i = 0; fedWhole && i < blocks; ++i) fedWhole = writeAll(fed[1], block.data(), block.size());
  fedWhole = fedWhole && writeAll(fed[1], R"({"id": 0}])", 10);
  close(fed[1]);
  return awaitChild(child, start, 0, fedWhole);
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
