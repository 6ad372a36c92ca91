// The document grammar over generated scripts: a header of directives, then a body that maps over
// the input and builds objects with selectors, calls, conditionals, matches, strings with
// interpolation and lambdas. Reports the bytes parsed per second, the rule invocations per byte and
// the most heap held during one parse per MB of text (tree, arena and parser state together).

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "AllocationCounting.h"
#include "core/Arena.h"
#include "grammar/Documents.h"
#include "parser/location/ResourceIdentifier.h"

namespace {

using namespace corvane;

std::string generatedScript(std::size_t size) {
  std::string text =
      "%cv 2.5\n"
      "// Generated script.\n"
      "input payload application/json\n"
      "output application/csv with csv header=true, separator=\";\"\n"
      "import * from cv::core::Strings\n"
      "var rate: Number = 0.21\n";
  int n = 0;
  while (text.size() < size / 4) {
    const std::string i = std::to_string(n++);
    text += "/** Helper " + i + ". */\n@Audited(level = \"low\")\nfun helper" + i + "(x: Number, y = " + i +
            ") = if (x > y) x * rate else (y - x) / 2\n";
  }
  text += "---\npayload.items map (item, index) -> {\n";
  while (text.size() < size) {
    const std::string i = std::to_string(n++);
    text += "  field" + i + ": item.values[" + i + "] default helper" + i + "(index, " + i + "),\n  label" + i +
            ": \"Item $(item.name) number " + i + "\",\n  kind" + i +
            ": item.kind match { case k is String -> upper(k) else -> \"none\" },\n";
  }
  text += "  last: true\n}\n";
  return text;
}

// The same script with the body of its last case removed: a cut fails near the end, so the parse
// is a normal run and a traced re-run.
std::string failingScript(std::size_t size) {
  std::string text = generatedScript(size);
  const std::size_t body = text.rfind("upper(k)");
  return text.erase(body, 8);
}

struct Outcome {
  bool parsed = false;
  std::uint64_t rules = 0;
};

Outcome parseOnce(const std::string& text, bool attachDocumentation,
                  grammar::DocumentKind kind = grammar::DocumentKind::Script) {
  core::Arena arena;
  grammar::Grammar grammar(grammar::Grammar::inputFor(text), parser::ResourceIdentifier("bench::Script"), arena,
                           attachDocumentation);
  grammar::DocumentParse result = grammar::parseDocument(grammar, kind);
  benchmark::DoNotOptimize(result.root);
  return {result.root != nullptr, grammar.ruleInvocations()};
}

void run(benchmark::State& state, const std::string& text, bool attachDocumentation, bool shouldParse) {
  Outcome outcome;
  for (auto _ : state) {
    outcome = parseOnce(text, attachDocumentation);
    if (outcome.parsed != shouldParse) state.SkipWithError("the script did not parse as it should");
  }
  // One more parse, untimed, with the heap measured.
  const std::int64_t peak = bench::peakBytesOf([&] { parseOnce(text, attachDocumentation); });
  const double megabytes = static_cast<double>(text.size()) / (1 << 20);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
  state.counters["rules_per_byte"] = static_cast<double>(outcome.rules) / static_cast<double>(text.size());
  state.counters["peak_MB_per_MB"] = static_cast<double>(peak) / (1 << 20) / megabytes;
}

// Argument: with comments recorded and attached (1) or not (0).
void BM_ParseGeneratedScript(benchmark::State& state) {
  static const std::string text = generatedScript(std::size_t{1} << 20);
  run(state, text, state.range(0) != 0, true);
}
BENCHMARK(BM_ParseGeneratedScript)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// A typical small script, about 2 KB, with comments attached (what a host compiles per run).
void BM_ParseSmallScript(benchmark::State& state) {
  static const std::string text = generatedScript(2 << 10);
  run(state, text, true, true);
}
BENCHMARK(BM_ParseSmallScript)->Unit(benchmark::kMicrosecond);

// Argument: the script's size in MB; comments off.
void BM_ParseLargeScript(benchmark::State& state) {
  const std::string text = generatedScript(static_cast<std::size_t>(state.range(0)) << 20);
  run(state, text, false, true);
}
BENCHMARK(BM_ParseLargeScript)->Arg(8)->Iterations(2)->Unit(benchmark::kMillisecond);

// Argument: the script's size in MB; comments off. Compare with BM_ParseLargeScript and
// BM_ParseGeneratedScript/0 (a failing parse should cost at most about twice a successful one).
void BM_ParseFailingScript(benchmark::State& state) {
  const std::string text = failingScript(static_cast<std::size_t>(state.range(0)) << 20);
  run(state, text, false, false);
}
BENCHMARK(BM_ParseFailingScript)->Arg(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseFailingScript)->Arg(8)->Iterations(1)->Unit(benchmark::kMillisecond);

// The standard library's modules (resources/cv, found through CORVANE_SOURCE_DIR or the working
// directory), each parsed as a module with comments attached, as an engine does on first import.
void BM_ParseStandardLibrary(benchmark::State& state) {
  const char* root = std::getenv("CORVANE_SOURCE_DIR");
  const std::filesystem::path dir = std::filesystem::path(root != nullptr ? root : ".") / "resources" / "cv";
  std::vector<std::string> modules;
  std::int64_t bytes = 0;
  if (std::filesystem::is_directory(dir)) {
    for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
      if (entry.path().extension() != ".cvl") continue;
      std::ifstream in(entry.path(), std::ios::binary);
      std::ostringstream text;
      text << in.rdbuf();
      modules.push_back(text.str());
      bytes += static_cast<std::int64_t>(modules.back().size());
    }
  }
  if (modules.empty()) {
    state.SkipWithError("resources/cv not found (set CORVANE_SOURCE_DIR)");
    return;
  }
  for (auto _ : state) {
    for (const std::string& text : modules) {
      if (!parseOnce(text, true, grammar::DocumentKind::Module).parsed) state.SkipWithError("a module did not parse");
    }
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * bytes);
  state.counters["modules"] = static_cast<double>(modules.size());
}
BENCHMARK(BM_ParseStandardLibrary)->Unit(benchmark::kMillisecond);

}  // namespace
