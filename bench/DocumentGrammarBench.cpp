// The document grammar over a generated script of about 1 MB: a header of directives, then a body
// that maps over the input and builds objects with selectors, calls, conditionals, matches,
// strings with interpolation and lambdas. Reports the bytes parsed per second.

#include <benchmark/benchmark.h>

#include <string>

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

// Argument 1: with comments recorded and attached.
void BM_ParseGeneratedScript(benchmark::State& state) {
  const std::string text = generatedScript(std::size_t{1} << 20);
  const bool attachDocumentation = state.range(0) != 0;
  for (auto _ : state) {
    core::Arena arena;
    grammar::Grammar grammar(grammar::Grammar::inputFor(text), parser::ResourceIdentifier("bench::Script"), arena,
                             attachDocumentation);
    grammar::DocumentParse result = grammar::parseDocument(grammar, grammar::DocumentKind::Script);
    if (!result.root) state.SkipWithError("the generated script does not parse");
    benchmark::DoNotOptimize(result.root);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseGeneratedScript)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
