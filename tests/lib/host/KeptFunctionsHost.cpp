// A C++ host whose runs, on several attached threads at once, call functions and read values that
// a module computes on first use and keeps for every later run of the engine: lambdas whose
// variables live in the frames of that computation (a map's callback, a do block, a module
// function's call), a lazy value inside one of those frames, and a text split lazily. Whichever run
// computes them first, and whatever runs ended since, every run answers what one run alone answers.
// The part of a kept value that a run reads lazily counts against that run's time limit, not the
// limit of the run that made it, and reads the same after a run that its limit ended midway. Runs
// on many threads that each compute another lazy variable of one module first, at once, answer
// what one run alone answers.
#include <cstdio>
#include <cstring>
#include <latch>
#include <string>
#include <thread>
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

// A kept value whose elements take 100 ms each to read.
constexpr const char* kSlowModule =
    "%cv 2.0\n"
    "import * from cv::Runtime\n"
    "@Lazy\n"
    "var slow: Array<Number> = [1, 2, 3, 4, 5, 6] filter (i) -> wait(true, 100)\n";

// As many lazy variables as threads, each calling a module function and a built-in.
constexpr int kManyVariables = kThreads;
const std::string& manyModule() {
  static const std::string text = [] {
    std::string module = "%cv 2.0\nfun plus(a: Number, b: Number): Number = a + b\n";
    for (int v = 0; v < kManyVariables; ++v) {
      const std::string n = std::to_string(v);
      module += "@Lazy\nvar v" + n + ": Array<Number> = [plus(" + n + ", 1), sizeOf([" + n + ", 1])]\n";
    }
    return module;
  }();
  return text;
}

const char* resolve(graal_isolatethread_t*, void*, const char* path) {
  if (std::strcmp(path, "/mylib/Many.cvl") == 0) return manyModule().c_str();
  if (std::strcmp(path, "/mylib/Slow.cvl") == 0) return kSlowModule;
  return std::strcmp(path, "/mylib/Kept.cvl") == 0 ? kModule : nullptr;
}

// A run without a time limit makes the kept value and reads its first element; one with a limit of
// 250 ms reading the rest fails by that limit; a later run without one reads it whole.
void keptPartsCountAgainstTheReadingRunsLimit(graal_isolatethread_t* thread) {
  const std::int64_t engine = create_engine_with_resolver(thread, resolve, nullptr);
  CHECK(engine != 0);
  const auto run = [&](const char* body, const char* inputs) {
    const std::string script =
        std::string("%cv 2.0\nimport * from mylib::Slow\noutput application/json indent=false\n---\n") + body;
    char* answer = run_script_engine(thread, engine, script.c_str(), inputs);
    std::string text = answer ? answer : "(null)";
    free_cstring(thread, answer);
    return text;
  };
  const std::string first = run("slow[0]", "{}");
  CHECK(first.find("\"success\":true") != std::string::npos);
  const std::string limited = run("slow", "{\"timeOut\": 250}");
  CHECK(limited.find("Execution took") != std::string::npos &&
        limited.find("the max time: 250ms") != std::string::npos);
  const std::string whole = run("slow", "{}");
  // [1,2,3,4,5,6]
  CHECK(whole.find("\"result\":\"WzEsMiwzLDQsNSw2XQ==\"") != std::string::npos);
  if (failures != 0) {
    std::fprintf(stderr, "first: %.300s\nlimited: %.300s\nwhole: %.300s\n", first.c_str(), limited.c_str(),
                 whole.c_str());
  }
  destroy_engine(thread, engine);
}

// Each thread's run computes a lazy variable of its own first, all threads starting together; its
// next one is the following thread's.
void differentLazyVariablesFirstAtOnce(graal_isolate_t* isolate) {
  graal_isolatethread_t* thread = nullptr;
  if (graal_attach_thread(isolate, &thread) != 0) return;
  const std::int64_t engine = create_engine_with_resolver(thread, resolve, nullptr);
  CHECK(engine != 0);
  const auto script = [](int t) {
    const std::string first = "v" + std::to_string(t);
    const std::string second = "v" + std::to_string((t + 1) % kManyVariables);
    return "%cv 2.0\nimport * from mylib::Many\noutput application/json indent=false\n---\n[" + first + ", " + second +
           "]";
  };
  std::vector<std::string> answers(kThreads);
  std::latch start(kThreads);
  std::vector<std::thread> workers;
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      graal_isolatethread_t* own = nullptr;
      if (graal_attach_thread(isolate, &own) != 0) return;
      start.arrive_and_wait();
      char* answer = run_script_engine(own, engine, script(t).c_str(), "{}");
      answers[static_cast<std::size_t>(t)] = answer ? answer : "(null)";
      free_cstring(own, answer);
      graal_detach_thread(own);
    });
  }
  for (std::thread& worker : workers) worker.join();
  for (int t = 0; t < kThreads; ++t) {
    const std::int64_t alone = create_engine_with_resolver(thread, resolve, nullptr);
    char* expected = run_script_engine(thread, alone, script(t).c_str(), "{}");
    CHECK(expected != nullptr && std::strncmp(expected, "{\"success\":true", 15) == 0);
    CHECK(expected != nullptr && answers[static_cast<std::size_t>(t)] == expected);
    if (expected && answers[static_cast<std::size_t>(t)] != expected) {
      std::fprintf(stderr, "thread %d answered: %.300s\nalone: %.300s\n", t, answers[static_cast<std::size_t>(t)].c_str(),
                   expected);
    }
    free_cstring(thread, expected);
    destroy_engine(thread, alone);
  }
  destroy_engine(thread, engine);
  graal_detach_thread(thread);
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
  keptPartsCountAgainstTheReadingRunsLimit(host.thread);
  differentLazyVariablesFirstAtOnce(host.isolate);
  return failures == 0 ? 0 : 1;
}
