#pragma once

// The engine through the C interface, as a host links it, for the benchmarks that run scripts:
// one engine for the process, the check of an answer, and inputs generated while the read
// callback asks for them, with the peak resident set of such a run.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "ResidentMemory.h"
#include "corvane.h"

namespace corvane::bench {

// The value of an environment variable, or the fallback when it is unset or empty.
inline std::string envOr(const char* variable, const std::string& fallback) {
  const char* value = std::getenv(variable);
  return value != nullptr && *value != '\0' ? std::string(value) : fallback;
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

inline Host& host() {
  static Host* made = new Host();  // lives to the end of the process
  return *made;
}

// Whether an answer says the run succeeded; if not, the benchmark is skipped with it. The answer
// is freed either way.
inline bool succeeded(benchmark::State& state, char* answer) {
  const bool ok = answer != nullptr && std::strstr(answer, "\"success\":true") != nullptr;
  if (!ok) state.SkipWithError(answer != nullptr ? answer : "no answer");
  free_cstring(host().thread, answer);
  return ok;
}

// A script over a file streamed through both callbacks, what it writes counted and dropped;
// false (the benchmark skipped) if the run failed.
inline bool runOverFile(benchmark::State& state, const std::string& script, const char* mimeType,
                        const std::string& path) {
  struct Streams {
    std::FILE* in;
    std::int64_t written;
  };
  Host& h = host();
  Streams streams{std::fopen(path.c_str(), "rb"), 0};
  char* answer = run_script_input_output_callback_engine(
      h.thread, h.engine, script.c_str(), nullptr, "payload", mimeType, nullptr,
      [](void* user, std::uint8_t* buffer, std::int32_t capacity) -> std::int32_t {
        std::FILE* in = static_cast<Streams*>(user)->in;
        const std::size_t count = std::fread(buffer, 1, static_cast<std::size_t>(capacity), in);
        if (count == 0) return std::ferror(in) ? -1 : 0;
        return static_cast<std::int32_t>(count);
      },
      [](void* user, const std::uint8_t*, std::int32_t length) {
        static_cast<Streams*>(user)->written += length;
        return 0;
      },
      &streams);
  if (streams.in != nullptr) std::fclose(streams.in);
  return succeeded(state, answer);
}

// A script over a file through both callbacks beside a peer's shell command on the same file, the
// two alternating so that both meet the same load: the medians of the rounds as "engine ms", the
// peer's "<peer> ms" and "times faster".
inline void engineAgainstPeer(benchmark::State& state, const std::string& script, const char* mimeType,
                              const std::string& path, const std::string& command, const std::string& peer) {
  std::vector<double> engine, other;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!runOverFile(state, script, mimeType, path)) return;
    const auto middle = std::chrono::steady_clock::now();
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError((peer + " failed").c_str());
      return;
    }
    const auto end = std::chrono::steady_clock::now();
    engine.push_back(std::chrono::duration<double, std::milli>(middle - start).count());
    other.push_back(std::chrono::duration<double, std::milli>(end - middle).count());
  }
  auto median = [](std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
  };
  state.counters["engine ms"] = median(engine);
  state.counters[peer + " ms"] = median(other);
  state.counters["times faster"] = median(other) / median(engine);
}

// A document made piece by piece as it is read: its opening, then records until the total size or
// the number of records is reached, then its closing. Each record is made from its index and a
// pseudo-random number.
class GeneratedInput {
 public:
  using Record = std::function<void(std::string& into, std::int64_t index, std::uint64_t random)>;
  GeneratedInput(std::int64_t size, std::string opening, Record record, std::string closing,
                 std::int64_t records = INT64_MAX)
      : size_(size), records_(records), opening_(std::move(opening)), closing_(std::move(closing)),
        record_(std::move(record)) {}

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
    if (!opened_) {
      pending_ = opening_;
      opened_ = true;
    } else if (produced_ >= size_ || index_ >= records_) {
      pending_ = closing_;
      done_ = true;
    } else {
      state_ = state_ * 6364136223846793005ULL + 1442695040888963407ULL;
      pending_.clear();
      record_(pending_, index_++, state_);
    }
    produced_ += static_cast<std::int64_t>(pending_.size());
  }

  std::int64_t size_;
  std::int64_t records_;
  std::string opening_;
  std::string closing_;
  Record record_;
  std::int64_t produced_ = 0;
  std::int64_t index_ = 0;
  std::uint64_t state_ = 42;
  std::string pending_;
  std::size_t at_ = 0;
  bool opened_ = false;
  bool done_ = false;
};

// A script over a generated input streamed through both callbacks, what it writes counted and
// dropped. peak_rss_MiB is the process's peak resident set during the run, rss_before_MiB the
// resident set when it started.
inline void runStreamedGenerated(benchmark::State& state, const std::string& script, const char* mimeType,
                                 const std::function<GeneratedInput()>& input) {
  struct Streams {
    GeneratedInput in;
    std::int64_t written = 0;
  };
  Host& h = host();
  long before = 0;
  long peak = 0;
  std::int64_t written = 0;
  for (auto _ : state) {
    Streams streams{input()};
    before = currentRssKiB();
    if (!resetPeakRss()) {
      state.SkipWithError("the peak resident set cannot be reset");
      return;
    }
    char* answer = run_script_input_output_callback_engine(
        h.thread, h.engine, script.c_str(), nullptr, "payload", mimeType, nullptr,
        [](void* user, std::uint8_t* buffer, std::int32_t capacity) {
          return static_cast<Streams*>(user)->in.read(buffer, capacity);
        },
        [](void* user, const std::uint8_t*, std::int32_t length) {
          static_cast<Streams*>(user)->written += length;
          return 0;
        },
        &streams);
    peak = peakRssKiB();
    written = streams.written;
    if (!succeeded(state, answer)) return;
    state.SetBytesProcessed(streams.in.produced());
  }
  state.counters["rss_before_MiB"] = static_cast<double>(before) / 1024.0;
  state.counters["peak_rss_MiB"] = static_cast<double>(peak) / 1024.0;
  state.counters["written_MiB"] = static_cast<double>(written) / (1024.0 * 1024.0);
}

}  // namespace corvane::bench
