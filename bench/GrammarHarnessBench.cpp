// The grammar harness on the test expression grammar over about 1 MB of text: the normal run,
// the traced run, the normal run without memoisation, a parse that fails at the very end (normal
// run plus traced re-run), and building the offset table.

#include <benchmark/benchmark.h>

#include <random>
#include <string>

#include "grammar/Harness.h"
#include "support/ExprGrammar.h"

namespace {

using namespace corvane;
using namespace corvane::grammar;
using testgrammar::ExprContext;

// Appends one random expression to out, calling itself for nested operands. The generator is
// passed by reference, so the draws form one sequence and the order of the calls decides the text.
void term(std::string& out, std::mt19937& random, int depth) {
  auto pick = [&](int n) { return std::uniform_int_distribution<int>(0, n - 1)(random); };
  // open, a term, [separator, a term,] close
  auto group = [&](const char* open, const char* separator, const char* close) {
    // Pieces go straight into out in source order, so each opening bracket gets its closing one
    // after the nested terms are complete.
    out += open;
    term(out, random, depth + 1);
    if (separator) {
      out += separator;
      term(out, random, depth + 1);
    }
    out += close;
  };
  // Past depth 2 only the two leaf cases can be drawn, which ends the recursion: a term started at
  // depth 0 nests to depth 3 at most.
  switch (depth > 2 ? pick(2) : pick(6)) {
    case 0: out += std::to_string(pick(100000)); break;
    case 1: out.append("value_").append(std::to_string(pick(50))); break;
    case 2: group("f(", ", ", ")"); break;
    case 3: group("items[", nullptr, "]"); break;
    case 4: group("(", " * ", " - 7)"); break;
    default: group("(let v = ", nullptr, " in v / 2)"); break;
  }
}

// Built on the first call and shared from then on. The fixed seed makes repeated runs of one build
// parse the same text.
const std::string& input() {
  static const std::string text = [] {
    std::mt19937 random(7);
    std::string out;
    term(out, random, 0);
    // The size is tested before each addition, so the text ends slightly above 1 MiB, after a
    // whole term.
    for (int i = 0; out.size() < (1u << 20); ++i) {
      out += i % 3 ? " + " : " -\n  ";
      if (i % 17 == 0) out += "/* a comment */ ";
      // The newline ends the comment; without it the next term would be swallowed. At i = 0 both
      // comments are added, after " -\n  ".
      if (i % 29 == 0) out += "// a line comment\n";
      term(out, random, 0);
    }
    return out;
  }();
  return text;
}

// Source and offset table are built before the loop, so the timing covers the context and the
// parse.
void runOver(benchmark::State& state, const std::string& text, bool traced, bool memoise = true) {
  SourceText source = SourceText::fromUtf8(text);
  Utf16OffsetTable positions(source.text());
  ParseOptions options;
  options.memoise = memoise;
  std::uint64_t rules = 0;
  for (auto _ : state) {
    ExprContext context(source, positions, options);
    RunOutcome outcome = runOnce<testgrammar::document>(context, traced);
    if (outcome.status != RunStatus::Matched) state.SkipWithError("the input did not parse");
    benchmark::DoNotOptimize(context.values().top());
    // Overwritten rather than summed, so rules_per_byte describes one parse, not all iterations.
    rules = context.ruleInvocations();
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
  state.counters["rules_per_byte"] = static_cast<double>(rules) / static_cast<double>(text.size());
}

void BM_Untraced(benchmark::State& state) { runOver(state, input(), false); }
void BM_Traced(benchmark::State& state) { runOver(state, input(), true); }
// The same normal run with the packrat cache off (the grammar tries each operand three times).
void BM_UntracedWithoutMemo(benchmark::State& state) { runOver(state, input(), false, false); }

void BM_FailingAtTheEnd(benchmark::State& state) {
  // The generated brackets balance, so this extra one has no partner and the error lies after all
  // the valid text.
  const std::string text = input() + " )";
  SourceText source = SourceText::fromUtf8(text);
  Utf16OffsetTable positions(source.text());
  for (auto _ : state) {
    ExprContext context(source, positions);
    auto failure = parse<testgrammar::document>(context);
    // The result is empty when the parse succeeds, which here is the unwanted outcome.
    if (!failure) state.SkipWithError("the input parsed");
    benchmark::DoNotOptimize(failure);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * text.size()));
}

void BM_OffsetTable(benchmark::State& state) {
  for (auto _ : state) {
    Utf16OffsetTable positions(input());
    // Reading the length keeps the construction from being optimised away.
    benchmark::DoNotOptimize(positions.utf16Length());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * input().size()));
}

}  // namespace

BENCHMARK(BM_Untraced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Traced)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UntracedWithoutMemo)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FailingAtTheEnd)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OffsetTable)->Unit(benchmark::kMillisecond);
