// A C++ host whose scripts, each of its own text and compiled on several attached threads at once,
// call a module's untyped functions: the module is type-checked once for the engine, and each call
// types the function's body anew for its arguments, reading the module's declarations (a variable,
// another untyped function, itself, a default value, a name narrowed by a module-level condition, a
// parameter of a body the module typed for itself). Every run answers what one run alone, on an
// engine of its own, answers.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ConcurrentRuns.h"
#include "corvane.h"
#include "HostCheck.h"

namespace {

int failures = 0;

constexpr int kThreads = 16;
constexpr int kRunsPerThread = 64;

// No parameter is typed: every call's body is typed for its arguments' types.
constexpr const char* kModule =
    "%cv 2.0\n"
    "var sep = \"-\"\n"
    "var limit = 3\n"
    "fun twice(x) = x ++ x\n"
    "fun joined(a, b) = a ++ sep ++ b\n"
    "fun both(x) = [twice(x), joined(x, x)]\n"
    "fun capped(n) = if (n > limit) limit else n\n"
    "var label: Any = \"v\"\n"
    "var glue = if (label is String) (y) -> label ++ sep ++ y else (y) -> y\n"
    "fun padded(x, width = limit) = x ++ sep ++ (width as String)\n"
    "fun countdown(n) = if (n <= 0) [] else [n] ++ countdown(n - 1)\n"
    "fun kind(v) = v match {\n"
    "  case s is String -> \"text \" ++ s\n"
    "  case n is Number -> \"number \" ++ ((n + limit) as String)\n"
    "  else -> \"other\"\n"
    "}\n"
    "fun prefix(p) = (y) -> p ++ sep ++ y\n"
    "var dash = prefix(\"d\")\n"
    "fun applied(f, x) = do { var once = f(x) --- f(once) }\n";

// Calls of every kind with texts and numbers of the run's own, in an order of the run's own, so that
// the compilations type the module's bodies at once with new types.
std::string script(int run) {
  const std::string n = std::to_string(run);
  const std::string text = "\"t" + n + "\"";
  std::vector<std::string> calls = {
      "a: twice(" + text + ")",
      "b: twice([" + n + "])",
      "c: joined(" + text + ", \"x\")",
      "d: both(" + text + ")",
      "e: capped(" + n + " mod 5)",
      "f: glue(" + text + ")",
      "g: twice([" + n + ", true])",
      "h: padded(" + text + ")",
      "i: countdown(" + n + " mod 4)",
      "j: [kind(" + text + "), kind(" + n + "), kind(true)]",
      "k: prefix(" + text + ")(\"z\")",
      "l: dash(" + text + ")",
      "m: applied((s) -> s ++ sep, " + text + ")",
  };
  std::string body;
  for (std::size_t i = 0; i < calls.size(); ++i) {
    body += (i ? ",\n  " : "  ") + calls[(i + static_cast<std::size_t>(run)) % calls.size()];
  }
  return "%cv 2.0\n"
         "import * from mylib::Untyped\n"
         "output application/json indent=false\n"
         "---\n"
         "{\n" + body + "\n}\n";
}

const char* resolve(graal_isolatethread_t*, void*, const char* path) {
  return std::strcmp(path, "/mylib/Untyped.cvl") == 0 ? kModule : nullptr;
}

}  // namespace

int main() {
  using namespace corvane::testing;
  HostEngine host(resolve);
  if (!host.thread) return 1;
  CHECK(host.engine != 0);
  // The module is type-checked before the threads start: they share its finished graph (and this
  // thread, which made it, compiles beside them).
  const std::string first = answerOf(host.thread, host.engine, script(kThreads * kRunsPerThread));
  CHECK(succeeded(first));
  if (!succeeded(first)) std::fprintf(stderr, "first run answered: %.500s\n", first.c_str());

  const std::vector<std::string> answers =
      answerAtOnce(host.isolate, host.engine, kThreads, kRunsPerThread, script, host.thread);
  CHECK(compareWithRunsAlone(host.thread, resolve, answers, 5, script).sound());
  return failures == 0 ? 0 : 1;
}
