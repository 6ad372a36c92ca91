#pragma once

// A program the benchmark runs as a whole process: its time, its peak memory and how it ended.

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace corvane::bench {

struct ChildOutcome {
  double seconds = 0;
  long peakKiB = 0;
  std::string error;  // empty when the program ended as expected
};

// Writes the whole text to the descriptor; false when the reader went away.
inline bool writeAll(int descriptor, const char* bytes, std::size_t count) {
  while (count > 0) {
    const ssize_t written = write(descriptor, bytes, count);
    if (written <= 0) return false;
    bytes += written;
    count -= static_cast<std::size_t>(written);
  }
  return true;
}

// Waits for the child started at `start`; an exit status other than `expectedStatus`, a signal, or
// an input not taken whole (`fedWhole` false) is its error.
inline ChildOutcome awaitChild(pid_t child, std::chrono::steady_clock::time_point start, int expectedStatus = 0,
                               bool fedWhole = true) {
  int status = 0;
  rusage usage{};
  if (wait4(child, &status, 0, &usage) != child) return {0, 0, "wait failed"};
  ChildOutcome outcome;
  outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  outcome.peakKiB = usage.ru_maxrss;
  if (WIFSIGNALED(status)) {
    outcome.error = "ended by signal " + std::to_string(WTERMSIG(status));
  } else if (WEXITSTATUS(status) != expectedStatus) {
    outcome.error = "exit status " + std::to_string(WEXITSTATUS(status));
    if (expectedStatus != 0) outcome.error += ", expected " + std::to_string(expectedStatus);
  } else if (!fedWhole) {
    outcome.error = "the input was not read whole";
  }
  return outcome;
}

// Writes a child's standard input to the descriptor; false when the child went away.
using Feed = std::function<bool(int descriptor)>;

// Runs the program with the arguments, its output to /dev/null; with a feed, its standard input a
// pipe the feed writes. Its outcome as awaitChild gives it.
inline ChildOutcome runFed(const std::string& program, const std::vector<std::string>& arguments, const Feed& feed,
                           int expectedStatus = 0) {
  int fed[2] = {-1, -1};
  if (feed && pipe(fed) != 0) return {0, 0, "pipe failed"};
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = fork();
  if (child < 0) return {0, 0, "fork failed"};
  if (child == 0) {
    if (feed) {
      dup2(fed[0], STDIN_FILENO);
      close(fed[0]);
      close(fed[1]);
    }
    const int null = open("/dev/null", O_WRONLY);
    if (null >= 0) dup2(null, STDOUT_FILENO);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  bool fedWhole = true;
  if (feed) {
    close(fed[0]);
    fedWhole = feed(fed[1]);
    close(fed[1]);
  }
  return awaitChild(child, start, expectedStatus, fedWhole);
}

// runFed with the text as standard input when given one.
inline ChildOutcome runFed(const std::string& program, const std::vector<std::string>& arguments, const std::string* piped) {
  if (!piped) return runFed(program, arguments, Feed());
  return runFed(program, arguments, [piped](int descriptor) { return writeAll(descriptor, piped->data(), piped->size()); });
}

// The benchmark's iterations, each a whole process run: its wall time the iteration's time and the
// counter ms, the last one's peak resident set the counter peak_MiB; a run's error ends them.
template <class Run>
void timeRuns(benchmark::State& state, Run&& run) {
  long peakKiB = 0;
  for (auto _ : state) {
    const ChildOutcome outcome = run();
    if (!outcome.error.empty()) {
      state.SkipWithError(outcome.error.c_str());
      break;
    }
    state.SetIterationTime(outcome.seconds);
    state.counters["ms"] = outcome.seconds * 1000;
    peakKiB = outcome.peakKiB;
  }
  state.counters["peak_MiB"] = static_cast<double>(peakKiB) / 1024.0;
}

#ifdef CORVANE_BINARY_DIR
// The corvane-run beside this program's build; CORVANE_RUN names another (another tree's, for figures
// before and after a change).
inline std::string corvaneRun() {
  const char* set = std::getenv("CORVANE_RUN");
  return set != nullptr && *set != '\0' ? std::string(set) : std::string(CORVANE_BINARY_DIR "/examples/corvane-run");
}
#endif

}  // namespace corvane::bench
