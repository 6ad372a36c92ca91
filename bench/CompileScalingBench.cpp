// The compilation of long scripts of one shape at two sizes, so that the figures show whether the
// cost grows with the script's size alone: an object literal of N members, a chain of N selectors,
// an array literal of N numbers, a chain of N `++` terms, a key written twice, the first time
// with N attributes, N variables each used twice, and a function of N untyped parameters called
// once. Each iteration compiles the script
// anew (a comment of its own after the first line, so no kept compiled script answers) through
// the engine the C interface uses, its standard modules compiled before the timing starts: parse,
// phases, type graph and translation.
//   ms/100KB   the compile's wall time per 100 KB of script
//   cpu_ms/100KB  the process's processor time over the compile, per 100 KB (the firmer figure on a
//              loaded machine: the compile runs on one thread)
//   MiB/100KB  the most heap the compile held at once, per 100 KB of script
//   script_KB  the script's size
// Target: at most 20 ms and 10 MiB per 100 KB, the same at both sizes.
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "AllocationCounting.h"
#include "model/service/LoggingService.h"
#include "runtime/CorvaneScriptingEngine.h"

namespace {

using namespace corvane;

const runtime::CorvaneScriptingEngine& engine() {
  static const std::shared_ptr<const runtime::CorvaneScriptingEngine> made = [] {
    auto created = runtime::makeScriptingEngine(nullptr);
    created->compile("%cv 2.0\noutput application/json\n---\n{ a: [1] ++ [2], b: sizeOf(\"x\") }", {});
    return created;
  }();
  return *made;
}

double processSeconds() {
  timespec now{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) / 1e9;
}

std::string header() { return "%cv 2.0\noutput application/json\n"; }

// { a0: 0, a1: 1, ... }
std::string objectLiteral(std::int64_t n) {
  std::string body = "{ ";
  for (std::int64_t i = 0; i < n; ++i) body += (i ? ", a" : "a") + std::to_string(i) + ": " + std::to_string(i);
  return header() + "---\nsizeOf(" + body + " })\n";
}

// fun f(x) = x.ab.ab.ab...
std::string selectorChain(std::int64_t n) {
  std::string chain = "x";
  for (std::int64_t i = 0; i < n; ++i) chain += ".ab";
  return header() + "fun f(x) = " + chain + "\n---\nsizeOf([f])\n";
}

// [0, 1, 2, ...]
std::string arrayLiteral(std::int64_t n) {
  std::string body = "[";
  for (std::int64_t i = 0; i < n; ++i) body += (i ? ", " : "") + std::to_string(i);
  return header() + "---\nsizeOf(" + body + "])\n";
}

// "a" ++ "a" ++ ...
std::string concatChain(std::int64_t n) {
  std::string body = "\"a\"";
  for (std::int64_t i = 1; i < n; ++i) body += " ++ \"a\"";
  return header() + "---\nsizeOf(" + body + ")\n";
}

// { a @(x0: 0, x1: 1, ...): 0, a: 1 }: the two `a` properties' types merge their attributes
std::string repeatedKeyAttributes(std::int64_t n) {
  std::string attributes;
  for (std::int64_t i = 0; i < n; ++i) attributes += (i ? ", x" : "x") + std::to_string(i) + ": " + std::to_string(i);
  return header() + "---\nsizeOf({ a @(" + attributes + "): 0, a: 1 })\n";
}

// var v0 = 0 ... var vN = N, then [v0 + v0, v1 + v1, ...]: each variable's uses checked on their paths
std::string declarationsUsedTwice(std::int64_t n) {
  std::string declarations;
  std::string body = "[";
  for (std::int64_t i = 0; i < n; ++i) {
    const std::string name = "v" + std::to_string(i);
    declarations += "var " + name + " = " + std::to_string(i) + "\n";
    body += (i ? ", " : "") + name + " + " + name;
  }
  return header() + declarations + "---\nsizeOf(" + body + "])\n";
}

// fun f(p0, p1, ...) = [p0, p1, ...], called once with N numbers: each untyped parameter bound to its
// own argument
std::string untypedParameters(std::int64_t n) {
  std::string parameters;
  std::string arguments;
  for (std::int64_t i = 0; i < n; ++i) {
    parameters += (i ? ", p" : "p") + std::to_string(i);
    arguments += (i ? ", " : "") + std::to_string(i);
  }
  return header() + "fun f(" + parameters + ") = [" + parameters + "]\n---\nsizeOf(f(" + arguments + "))\n";
}

// The script made new for each compile by a comment of its own after the first line.
std::string anew(const std::string& script, std::int64_t round) {
  std::string text = script;
  text.insert(text.find('\n') + 1, "// " + std::to_string(round) + "\n");
  return text;
}

void compileScaling(benchmark::State& state, std::string (*shape)(std::int64_t)) {
  const runtime::CorvaneScriptingEngine& compiler = engine();
  const std::string script = shape(state.range(0));
  const auto kilobytes = static_cast<double>(script.size()) / 1000.0;
  // Counted across runs of the benchmark too, so a repetition compiles new texts as well.
  static std::int64_t round = 0;
  std::string failure;
  auto compileOnce = [&] {
    const std::string text = anew(script, round++);
    try {
      std::shared_ptr<const runtime::CorvaneScript> compiled = compiler.compile(text, {});
    } catch (const std::exception& e) {
      failure = e.what();
    }
  };
  double seconds = 0;
  double processor = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const double startProcessor = processSeconds();
    compileOnce();
    processor += processSeconds() - startProcessor;
    const double spent = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!failure.empty()) {
      state.SkipWithError(failure.substr(0, 300).c_str());
      return;
    }
    state.SetIterationTime(spent);
    seconds += spent;
  }
  // The heap held at once, in one more compile counted apart (counting slows the allocations).
  const std::int64_t peak = corvane::bench::peakBytesOf(compileOnce);
  const double per100 = 100.0 / kilobytes;
  state.counters["script_KB"] = kilobytes;
  state.counters["ms/100KB"] = seconds * 1000.0 / static_cast<double>(state.iterations()) * per100;
  state.counters["cpu_ms/100KB"] = processor * 1000.0 / static_cast<double>(state.iterations()) * per100;
  state.counters["MiB/100KB"] = static_cast<double>(peak) / (1024.0 * 1024.0) * per100;
}

void BM_CompileObjectLiteral(benchmark::State& state) { compileScaling(state, objectLiteral); }
void BM_CompileSelectorChain(benchmark::State& state) { compileScaling(state, selectorChain); }
void BM_CompileArrayLiteral(benchmark::State& state) { compileScaling(state, arrayLiteral); }
void BM_CompileConcatChain(benchmark::State& state) { compileScaling(state, concatChain); }
void BM_CompileRepeatedKeyAttributes(benchmark::State& state) { compileScaling(state, repeatedKeyAttributes); }
void BM_CompileDeclarationsUsedTwice(benchmark::State& state) { compileScaling(state, declarationsUsedTwice); }
void BM_CompileUntypedParameters(benchmark::State& state) { compileScaling(state, untypedParameters); }

BENCHMARK(BM_CompileObjectLiteral)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileSelectorChain)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileArrayLiteral)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileConcatChain)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileRepeatedKeyAttributes)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileDeclarationsUsedTwice)->Arg(10000)->Arg(100000)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CompileUntypedParameters)->Arg(1000)->Arg(10000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
