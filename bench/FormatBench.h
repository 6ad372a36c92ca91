#pragma once

// What the data-format benchmarks share: the check that their generated data is there, a file's
// text, and an output stream that only counts what it is given.

#include <benchmark/benchmark.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <span>
#include <sstream>
#include <string>
#include <vector>

#include "core/io/InputStream.h"

namespace corvane::bench {

// Whether the data is there; if not, the benchmark is skipped saying so.
inline bool haveData(benchmark::State& state, const std::string& path) {
  if (std::filesystem::exists(path)) return true;
  state.SkipWithError(("no data at " + path + ": run gen.py into its directory").c_str());
  return false;
}

inline std::string fileText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file's bytes, read once.
inline std::shared_ptr<const std::vector<std::uint8_t>> fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::make_shared<const std::vector<std::uint8_t>>(std::istreambuf_iterator<char>(in),
                                                           std::istreambuf_iterator<char>());
}

// Counts what it is given and keeps nothing.
class NullOutputStream final : public core::OutputStream {
 public:
  void write(int) override { ++bytes; }
  void write(std::span<const std::uint8_t> b) override { bytes += static_cast<std::int64_t>(b.size()); }
  void close() override {}
  std::int64_t bytes = 0;
};

}  // namespace corvane::bench
