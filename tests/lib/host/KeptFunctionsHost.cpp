// A C++ host whose runs, on several attached threads at once, call functions and read values that
// a module computes on first use and keeps for every later run of the engine: lambdas whose
// variables live in the frames of that computation (a map's callback, a do block, a module
// function's call), a lazy value inside one of those frames, and a text split lazily. Whichever run
// computes them first, and whatever runs ended since, every run answers what one run alone answers.
#include <cstring>
#include <string>
#include <vector>

#include "ConcurrentRuns.h"
#include "corvane.h"
#include "HostCheck.h"

namespace {

int failures = 0;

constexpr int kThreads = 16;
constexpr int kRunsPerThread = 24;

// Declared types: the scripts' compilations, which run at once, need infer nothing of the module.
constexpr const char* kModule =
    "%cv 2.0\n"
    "type Adder = (Number) -> Number\n"
    "fun plus(i: Number): Adder = (x) -> x + i\n"
    "@Lazy\n"
    "var adders: Array<Adder> = [1, 2, 3] map (i) -> ((x) -> x + i)\n"
    "@Lazy\n"
    "var made: Array<Adder> = [4, 5] map (i) -> plus(i)\n"
    "@Lazy\n"
    "var ops: {add: Adder, scale: Adder} = do { var k = 5 --- { add: (x) -> x + k, scale: (x) -> x * k } }\n"
    "@Lazy\n"
    "var words: Array<String> = \"a,b,c\" splitBy \",\"\n"
    "@Lazy\n"
    "var later: Adder = do { var k = 3 @Lazy var twice = k * 2 --- (x) -> x + twice }\n"
    "fun apply(n: Number): Array<Number> = adders map (f) -> f(n)\n";

// Each run reads the kept values with numbers of its own, and some of them first in an order of
// the run's own, so that the runs race to compute them.
std::string script(int run) {
  const std::string n = std::to_string(run);
  return "%cv 2.0\n"
         "import * from mylib::Kept\n"
         "output application/json indent=false\n"
         "---\n"
         "{\n"
         "  first: if ((" + n + " mod 2) == 0) later(" + n + ") else ops.add(" + n + "),\n"
         "  adders: apply(" + n + "),\n"
         "  made: made map (f) -> f(" + n + "),\n"
         "  ops: [ops.add(" + n + "), ops.scale(" + n + ")],\n"
         "  words: words joinBy \"-\",\n"
         "  later: later(" + n + ")\n"
         "}\n";
}

const char* resolve(graal_isolatethread_t*, void*, const char* path) {
  return std::strcmp(path, "/mylib/Kept.cvl") == 0 ? kModule : nullptr;
}

}  // namespace

int main() {
  using namespace corvane::testing;
  HostEngine host(resolve);
  if (!host.thread) return 1;
  CHECK(host.engine != 0);
  const std::vector<std::string> answers = answerAtOnce(host.isolate, host.engine, kThreads, kRunsPerThread, script);
  // Each run alone, on an engine of its own whose module computes everything anew, answers the same.
  CHECK(compareWithRunsAlone(host.thread, resolve, answers, 7, script).sound());
  return failures == 0 ? 0 : 1;
}
