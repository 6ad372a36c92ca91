// corvane-run as a whole process over what values read from short texts keep, and over a form body
// read whole: the peak memory side by side.
//   short-texts/<format>  10,000 values read from texts of about 12 bytes (JSON, CSV, the language's
//                         own notation, XML), kept until a grouping has seen them all
//   json-lines            CORVANE_JSON_LINES_MIB MiB (default 100) of JSON lines of user, level, ms
//                         and msg, a text input split into lines, each line read, the records grouped by
//                         user and counted (a jq user's first job), from a file
//   form                  CORVANE_FORM_MIB MiB (default 100) of the pairs "a=123456&" read whole,
//                         [sizeOf(payload), sizeOf(payload)], from a file and from a pipe
// Counters:
//   ms (manual time)  the process's wall time, from its start to its exit
//   peak_MiB          the process's peak resident set
// corvane-run is the one beside this program's build (CORVANE_RUN overrides it, e.g. another tree's,
// for figures before and after a change).
// Figures (Release, 15 cores at a load average of 3 to 11, before and after in turn, two rounds,
// peaks alike in both): json-lines 1674 MiB and 8.4 to 8.6 s before lines shared the text and a
// short text's strings stood in it, 936 MiB and 4.9 to 5.0 s after; short texts (JSON, CSV, own
// notation, XML) 39, 51, 35 and 25 MiB before, 26, 35, 34 and 25 MiB after (JSON 0.11 s to 0.05 s);
// form 400 MiB both. Paired whole runs of json-lines' job (median of five): 4.9 s against 8.7 s,
// and 4.9 s against jq 1.6's group_by of the same lines, 13.2 s and 774 MiB (its reduce: 62 s,
// 3 MiB, one run).
#include <benchmark/benchmark.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "ChildProcess.h"

namespace {

std::int64_t mibFrom(const char* variable, std::int64_t fallback) {
  const char* set = std::getenv(variable);
  return set != nullptr && *set != '\0' ? std::stoll(set) : fallback;
}

struct Shape {
  const char* name;
  const char* script;     // after the header
  const char* mimeType;   // of the input; null: none
  std::string (*input)(std::size_t bytes);
  const char* sizeVariable;
};

std::string jsonLines(std::size_t bytes) {
  static const char* const kLevels[] = {"info", "warn", "error", "debug"};
  static const char* const kWords[] = {"alpha", "beta", "gamma", "delta", "epsilon", "zeta",
                                       "eta", "theta", "iota", "kappa", "lambda", "mu"};
  std::uint64_t state = 7;
  const auto next = [&state](std::uint64_t bound) {
    state = state * 6364136223846793005u + 1442695040888963407u;
    return (state >> 33) % bound;
  };
  std::string text;
  text.reserve(bytes + 256);
  char user[8];
  while (text.size() < bytes) {
    std::snprintf(user, sizeof user, "u%03u", static_cast<unsigned>(next(500)));
    text += "{\"user\": \"";
    text += user;
    text += "\", \"level\": \"";
    text += kLevels[next(4)];
    text += "\", \"ms\": " + std::to_string(next(100000)) + ", \"msg\": \"";
    for (std::uint64_t w = 0, words = 6 + next(5); w < words; ++w) {
      if (w > 0) text += ' ';
      text += kWords[next(12)];
    }
    text += "\"}\n";
  }
  return text;
}

std::string formPairs(std::size_t bytes) {
  std::string text;
  text.reserve(bytes + 16);
  while (text.size() < bytes) text += "a=123456&";
  return text;
}

const Shape kShapes[] = {
    {"short-texts/json", "((1 to 10000) as Array map read(\"{\\\"u\\\": \\\"a$($ mod 5)\\\"}\", \"application/json\")) groupBy $.u pluck sizeOf($)",
     nullptr, nullptr, nullptr},
    {"short-texts/csv", "((1 to 10000) as Array map read(\"u\\na$($ mod 5)\", \"application/csv\")[0]) groupBy $.u pluck sizeOf($)",
     nullptr, nullptr, nullptr},
    {"short-texts/cv", "((1 to 10000) as Array map read(\"{u: \\\"a$($ mod 5)\\\"}\", \"application/cv\")) groupBy $.u pluck sizeOf($)",
     nullptr, nullptr, nullptr},
    {"short-texts/xml",
     "((1 to 10000) as Array map read(\"<r><u>a$($ mod 5)</u></r>\", \"application/xml\").r) groupBy $.u pluck sizeOf($)",
     nullptr, nullptr, nullptr},
    {"json-lines",
     "lines(payload) filter ($ != \"\") map read($, \"application/json\") filter ($.user?) groupBy $.user pluck ((recs, user) -> "
     "{user: user, n: sizeOf(recs), errors: sizeOf(recs filter ($.level == \"error\"))}) orderBy $.user",
     "text/plain", jsonLines, "CORVANE_JSON_LINES_MIB"},
    {"form", "[sizeOf(payload), sizeOf(payload)]", "application/x-www-form-urlencoded", formPairs, "CORVANE_FORM_MIB"},
};

using corvane::bench::corvaneRun;
using corvane::bench::runFed;
using corvane::bench::timeRuns;

// range(0): the shape; range(1): 1 to pipe its input to standard input.
void ReadValueMemory(benchmark::State& state) {
  signal(SIGPIPE, SIG_IGN);
  const Shape& shape = kShapes[state.range(0)];
  const bool piped = state.range(1) != 0;
  const std::string base = "/tmp/corvane_read_value_memory_" + std::to_string(getpid());
  const std::string script = base + ".cvl";
  const std::string file = base + ".input";
  std::ofstream(script, std::ios::binary) << "%cv 2.0\n"
                                          << (shape.input == jsonLines ? "import * from cv::core::Strings\n" : "")
                                          << "output application/json\n---\n"
                                          << shape.script << "\n";
  std::string input;
  std::vector<std::string> arguments;
  if (shape.input) {
    input = shape.input(static_cast<std::size_t>(mibFrom(shape.sizeVariable, 100)) << 20);
    if (!piped) std::ofstream(file, std::ios::binary) << input;
    arguments = {"-t", std::string("payload=") + shape.mimeType, script, piped ? std::string("payload=-") : "payload=" + file};
  } else {
    arguments = {script};
  }
  timeRuns(state, [&] { return runFed(corvaneRun(), arguments, piped ? &input : nullptr); });
  std::remove(script.c_str());
  std::remove(file.c_str());
  state.SetLabel(std::string(shape.name) + (shape.input ? (piped ? " stdin" : " file") : ""));
}

void shapes(benchmark::internal::Benchmark* b) {
  for (std::int64_t i = 0; i < static_cast<std::int64_t>(std::size(kShapes)); ++i) {
    b->Args({i, 0});
    if (kShapes[i].input == formPairs) b->Args({i, 1});
  }
  b->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);
}

BENCHMARK(ReadValueMemory)->Apply(shapes);

}  // namespace
