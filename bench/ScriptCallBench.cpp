// Call sites of compiled scripts: one script per kind of call site, each body 100 calls deep
// (f(f(...f(1)...)) and the like), compiled once and run per iteration through the script
// pipeline of the tests (JSON out). Reported per call: the run's time divided by 100, so the
// fixed cost of a run (context, writer: the "empty" script) is included once per 100 calls.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <variant>

#include "AllocationCounting.h"
#include "support/ScriptPipeline.h"

namespace {

using namespace corvane;

constexpr int kDepth = 100;

std::string nested(const std::string& open, const std::string& seed, const std::string& close) {
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += open;
  text += seed;
  for (int i = 0; i < kDepth; ++i) text += close;
  return text;
}

void runScript(benchmark::State& state, const std::string& declarations, const std::string& body) {
  testing::ScriptPipeline pipeline;
  auto compiled = pipeline.compile("%cv 2.0\noutput application/json\n" + declarations + "---\n" + body);
  if (auto* error = std::get_if<std::string>(&compiled)) {
    state.SkipWithError(error->c_str());
    return;
  }
  const auto& executable = *std::get<0>(compiled);
  const auto first = pipeline.run(executable);
  if (!first.ok) {
    state.SkipWithError(first.text.c_str());
    return;
  }
  corvane::bench::measure(state, [&] { benchmark::DoNotOptimize(pipeline.run(executable)); });
  // Seconds per call (shown as ns).
  state.counters["per call"] = benchmark::Counter(static_cast<double>(state.iterations()) * kDepth,
                                                  benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_RunWithoutCalls(benchmark::State& state) { runScript(state, "", "1"); }
BENCHMARK(BM_RunWithoutCalls);

void BM_UnaryScriptFunction(benchmark::State& state) {
  runScript(state, "fun f(x) = x\n", nested("f(", "1", ")"));
}
BENCHMARK(BM_UnaryScriptFunction);

void BM_BinaryScriptFunctionChain(benchmark::State& state) {
  runScript(state, "fun g(x, y) = x\n", nested("g(", "1", ", 2)"));
}
BENCHMARK(BM_BinaryScriptFunctionChain);

void BM_BinaryScriptFunctionNotChained(benchmark::State& state) {
  runScript(state, "fun g(x, y) = y\n", nested("g(2, ", "1", ")"));
}
BENCHMARK(BM_BinaryScriptFunctionNotChained);

void BM_OverloadedScriptFunction(benchmark::State& state) {
  runScript(state, "fun h(x: String) = x\nfun h(x: Number) = x\n", nested("h(", "1", ")"));
}
BENCHMARK(BM_OverloadedScriptFunction);

void BM_UnaryBuiltIn(benchmark::State& state) {
  runScript(state, "", nested("sizeOf([", "1", "])"));
}
BENCHMARK(BM_UnaryBuiltIn);

void BM_FunctionValueInVariable(benchmark::State& state) {
  runScript(state, "var f = (x) -> x\nvar k = f\n", nested("k(", "1", ")"));
}
BENCHMARK(BM_FunctionValueInVariable);

}  // namespace
