#pragma once

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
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

}  // namespace corvane::bench
