#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace corvane::bench {

// A peer tool's command timed by the wall clock (manual time), its input's size as bytes
// processed; skipped when the input is missing or the command fails.
inline void runPeerCommand(benchmark::State& state, const std::string& command, const std::string& input) {
  if (!std::filesystem::exists(input)) {
    state.SkipWithError(("no data at " + input).c_str());
    return;
  }
  const auto size = static_cast<std::int64_t>(std::filesystem::file_size(input));
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError(("failed: " + command).c_str());
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.SetBytesProcessed(state.iterations() * size);
}

// A Python program that times a part of its own work (as a serialization apart from the parse
// before it): it is written to /tmp/<name>.py and run with the input's path and a result file,
// into which it writes the seconds of the timed part and the bytes that part made.
inline void runPythonTimed(benchmark::State& state, const std::string& name, const std::string& program,
                           const std::string& input) {
  if (!std::filesystem::exists(input)) {
    state.SkipWithError(("no data at " + input).c_str());
    return;
  }
  const std::string script = "/tmp/" + name + ".py";
  const std::string result = "/tmp/" + name + ".out";
  std::ofstream(script) << program;
  std::int64_t total = 0;
  for (auto _ : state) {
    if (std::system(("python3 " + script + " '" + input + "' " + result).c_str()) != 0) {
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

}  // namespace corvane::bench
