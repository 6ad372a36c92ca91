// A C++ host that compiles scripts whose declarations (types, functions, vars) refer to one another
// as deep and as long as the script goes, against the two limits a host gives a run. Its threads'
// stacks: each script on a thread of its own with the least stack a run accepts, the stack of a
// small host thread and of a large one; every run answers, with the script's result where the
// compile fits in the thread's stack and with a located error where it does not, never with a crash.
// The time limit: a check that walks longer than the run's "timeOut" ends with the time-out (how soon
// after the limit is measured by bench/BoundedReadBench.cpp, not judged here). Memory: a compile
// that runs out of the process's address space is a located compile error, and an inputs object
// that does not fit says so (each in a child process of its own, which the argument "memory" or
// "inputs" runs; not under a sanitizer, whose shadow memory needs more).
#include <pthread.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <utility>

#include "ConcurrentRuns.h"
#include "corvane.h"
#include "HostCheck.h"
#include "ThreadStackOverhead.h"

namespace {

int failures = 0;

std::string lines(int n, const std::function<std::string(int)>& line) {
  std::string text;
  for (int i = 0; i < n; ++i) text += line(i);
  return text;
}

std::string s(int i) { return std::to_string(i); }

const char* kHeader = "%cv 2.0\noutput application/json indent=false\n";

// Each alias an object whose member is the next alias or Null, without a cycle.
std::string objectChain(int n) {
  return kHeader + lines(n - 1, [](int i) { return "type R" + s(i) + " = {k: Number, n: R" + s(i + 1) + " | Null}\n"; }) +
         "type R" + s(n - 1) + " = {k: Number}\nvar x: R0 = {k: 1, n: null}\n---\nx is R0";
}

// The same closed into a ring.
std::string ring(int n) {
  return kHeader + lines(n, [n](int i) { return "type R" + s(i) + " = {k: Number, n: R" + s((i + 1) % n) + " | Null}\n"; }) +
         "var x: R0 = {k: 1, n: null}\n---\nx is R0";
}

// Two chains of one shape, the one's last alias returned as the other's.
std::string sameShape(int n) {
  return kHeader + std::string("type D0 = String\ntype E0 = String\n") +
         lines(n - 1, [](int i) {
           return "type D" + s(i + 1) + " = {l: D" + s(i) + "}\ntype E" + s(i + 1) + " = {l: E" + s(i) + "}\n";
         }) +
         "fun f(p: D" + s(n - 1) + "): E" + s(n - 1) + " = p\n---\n\"ok\"";
}

// A parameter typed by the last of a chain of objects.
std::string memberChain(int n) {
  return kHeader + std::string("type A0 = String\n") +
         lines(n, [](int i) { return "type A" + s(i + 1) + " = {n: A" + s(i) + " | Null}\n"; }) + "fun f(x: A" + s(n) +
         ") = x\n---\nf({n: null})";
}

// A chain of aliases, the last one declaring a variable: its check reads each alias along the chain.
std::string aliasChain(int n) {
  return kHeader + std::string("type A0 = String\n") +
         lines(n - 1, [](int i) { return "type A" + s(i + 1) + " = A" + s(i) + "\n"; }) + "var x: A" + s(n - 1) +
         " = \"s\"\n---\nx";
}

// A cycle of selections out of objects, which the script does not use.
std::string selections(int n) {
  return kHeader +
         lines(n, [n](int i) { return "type A" + s(i) + " = B" + s(i) + ".x\ntype B" + s(i) + " = {x: A" + s((i + 1) % n) + "}\n"; }) +
         "---\n\"ok\"";
}

// Functions each calling the one declared before it with its parameter, none of them called; in the
// form given (`fun f<i>FORM = f<i-1>(x)`).
std::string functionChain(int n, const std::string& form) {
  return kHeader + std::string("fun f0") + form + " = x\n" +
         lines(n - 1, [&](int i) { return "fun f" + s(i + 1) + form + " = f" + s(i) + "(x)\n"; }) + "---\n1";
}

// Vars each given the one before, the first the input.
std::string inputVarChain(int n) {
  return "%cv 2.0\ninput payload application/json\noutput application/json indent=false\nvar v0 = payload\n" +
         lines(n - 1, [](int i) { return "var v" + s(i + 1) + " = v" + s(i) + "\n"; }) + "---\nv" + s(n - 1);
}

// Generic directives each bounded by the one before, which the script does not use: each bound's
// default arguments are the bounds before it, nested as deep as the chain is long.
std::string boundChain(int n) {
  return kHeader + std::string("type T0<A <: Number> = {a: A}\n") +
         lines(n - 1, [](int i) { return "type T" + s(i + 1) + "<A <: T" + s(i) + "> = {a: A}\n"; }) + "---\n1";
}

// Generic directives whose two parameters are each bounded by the directive before, and a value of
// the last: the defaults of a reference double with each directive.
std::string doublingBounds(int n) {
  return kHeader + std::string("type T0 = String\n") +
         lines(n, [](int i) { return "type T" + s(i + 1) + "<A <: T" + s(i) + ", B <: T" + s(i) + "> = A\n"; }) +
         "var v: T" + s(n) + " = \"x\"\n---\nv";
}

// The answer of a run on a new thread with that much stack left to it, attached for the run.
std::string answerOnThread(graal_isolate_t* isolate, std::int64_t engine, std::size_t stackBytes,
                           const std::string& script, const std::string& inputs = "{}") {
#if defined(__SANITIZE_THREAD__)
  stackBytes += corvane::testing::threadStackOverhead();
#endif
  struct Run {
    graal_isolate_t* isolate;
    std::int64_t engine;
    const std::string* script;
    const std::string* inputs;
    std::string answer = "(no answer)";
  } run{isolate, engine, &script, &inputs};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  auto body = [](void* argument) -> void* {
    auto* run = static_cast<Run*>(argument);
    graal_isolatethread_t* own = nullptr;
    if (graal_attach_thread(run->isolate, &own) != 0) return nullptr;
    char* answer = run_script_engine(own, run->engine, run->script->c_str(), run->inputs->c_str());
    run->answer = answer ? answer : "(null)";
    free_cstring(own, answer);
    graal_detach_thread(own);
    return nullptr;
  };
  pthread_t thread;
  const bool started = pthread_create(&thread, &attributes, body, &run) == 0;
  pthread_attr_destroy(&attributes);
  if (!started) return "(no thread)";
  pthread_join(thread, nullptr);
  return run.answer;
}

// {"success":true,"result":<Base64 of the text>,...}
std::string base64(const std::string& text) {
  static const char* digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  for (std::size_t i = 0; i < text.size(); i += 3) {
    const unsigned n = static_cast<unsigned char>(text[i]) << 16 |
                       (i + 1 < text.size() ? static_cast<unsigned char>(text[i + 1]) << 8 : 0u) |
                       (i + 2 < text.size() ? static_cast<unsigned char>(text[i + 2]) : 0u);
    out += digits[n >> 18 & 63];
    out += digits[n >> 12 & 63];
    out += i + 1 < text.size() ? digits[n >> 6 & 63] : '=';
    out += i + 2 < text.size() ? digits[n & 63] : '=';
  }
  return out;
}

const char* noModules(graal_isolatethread_t*, void*, const char*) { return nullptr; }

// The answer of a run under a time limit, and the milliseconds it took. The run has a thread of
// 256 MiB, so that the time limit ends a long chain before the stack does, whatever a frame takes
// (a sanitizer's are several times larger).
std::pair<std::string, long long> timedAnswer(graal_isolate_t* isolate, std::int64_t engine, const std::string& script,
                                              int limitMs) {
  const auto start = std::chrono::steady_clock::now();
  std::string answer = answerOnThread(isolate, engine, std::size_t{256} << 20, script,
                                      "{\"timeOut\": " + std::to_string(limitMs) + "}");
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
  return {std::move(answer), took.count()};
}

// Chains of aliases twice as long each time, until their check outlasts the limit: that one and the
// next end with the time-out (the clock only guards against a hang, with room for a loaded machine
// under a sanitizer). A check that stays within the limit up to the longest chain shows nothing.
void checkTimeLimit(graal_isolate_t* isolate, std::int64_t engine) {
  constexpr int kLimitMs = 200;
  constexpr long long kGuardMs = 60000;
  int outlasting = 0;
  for (int n = 250; n <= 64000 && outlasting < 2; n *= 2) {
    const auto [answer, took] = timedAnswer(isolate, engine, aliasChain(n), kLimitMs);
    if (corvane::testing::succeeded(answer) && outlasting == 0) continue;
    ++outlasting;
    const bool timedOut = answer.rfind("{\"success\":false,\"error\":\"Parsing took: ", 0) == 0;
    CHECK(timedOut);
    CHECK(took < kGuardMs);
    if (!timedOut || took >= kGuardMs)
      std::fprintf(stderr, "a chain of %d aliases answered after %lld ms: %.300s\n", n, took, answer.c_str());
  }
  if (outlasting == 0) std::fprintf(stderr, "no chain of aliases outlasted %d ms\n", kLimitMs);
}

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kSanitized = true;
#else
constexpr bool kSanitized = false;
#endif

// The address space the process maps now (VmSize), in bytes; 0 when unknown.
std::size_t mappedBytes() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmSize:", 0) == 0) return std::strtoull(line.c_str() + 7, nullptr, 10) << 10;
  }
  return 0;
}

// The child: a warm engine (the standard library decoded), then an address space of what the
// process maps and 160 MiB more, in which an object of 200,000 members (3 MB of script, some 150 MiB
// of compile) cannot be compiled, nor (with "inputs") an inputs object of 1,000,000 inputs (25 MB of
// text) be read. Its answer goes to standard output.
int runOutOfMemory(bool manyInputs) {
  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  if (graal_create_isolate(nullptr, &isolate, &thread) != 0) return 1;
  const std::int64_t engine = create_engine_with_options(thread, "{\"failureKinds\": true}", nullptr, nullptr, nullptr, nullptr);
  char* warm = run_script_engine(thread, engine, "%cv 2.0\noutput application/json\n---\n[1, 2] map $ + 1", nullptr);
  free_cstring(thread, warm);
  std::string script = kHeader + std::string("---\n");
  std::string inputs;
  if (manyInputs) {
    script += "1";
    inputs = "{";
    for (int i = 0; i < 1000000; ++i) inputs += (i ? ", \"i" : "\"i") + s(i) + "\": {\"content\": \"\"}";
    inputs += "}";
  } else {
    script += "sizeOf({";
    for (int i = 0; i < 200000; ++i) script += (i ? ", a" : "a") + s(i) + ": " + s(i);
    script += "})";
  }
  const std::size_t bound = mappedBytes() + (std::size_t{160} << 20);
  const rlimit limit{bound, bound};
  if (setrlimit(RLIMIT_AS, &limit) != 0) return 1;
  char* answer = run_script_engine(thread, engine, script.c_str(), manyInputs ? inputs.c_str() : nullptr);
  std::fputs(answer != nullptr ? answer : "null", stdout);
  std::fflush(stdout);
  free_cstring(thread, answer);
  return 0;
}

// The answer of the child run with `mode`.
std::string childAnswer(const char* mode) {
  int out[2];
  CHECK(::pipe(out) == 0);
  const pid_t child = ::fork();
  if (child == 0) {
    ::dup2(out[1], 1);
    ::close(out[0]);
    ::execl("/proc/self/exe", "corvane_type_check_limits_host", mode, static_cast<char*>(nullptr));
    ::_exit(5);
  }
  ::close(out[1]);
  std::string answer;
  char chunk[4096];
  for (ssize_t n; (n = ::read(out[0], chunk, sizeof chunk)) > 0;) answer.append(chunk, static_cast<std::size_t>(n));
  ::close(out[0]);
  int status = -1;
  CHECK(child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status) && WEXITSTATUS(status) == 0);
  return answer;
}

// Runs the children and checks their answers: the located compile error, a compilation's failure;
// the inputs named, a call's failure.
void checkMemoryLimit() {
  if (kSanitized) return;
  const std::string inputs = childAnswer("inputs");
  const bool named = inputs == "{\"success\":false,\"error\":\"Memory ran out while reading the inputs.\",\"kind\":\"call\"}";
  CHECK(named);
  if (!named) std::fprintf(stderr, "the inputs out of memory answered: %.400s\n", inputs.c_str());
  const std::string answer = childAnswer("memory");
  const std::string head = "{\"success\":false,\"error\":\"Memory ran out while compiling the script.\\n\\n4| ";
  const bool located = answer.rfind(head, 0) == 0 && answer.find("\\nLocation:\\nanonymous (line: 4, column:") != std::string::npos;
  CHECK(located);
  CHECK(answer.size() > 20 && answer.compare(answer.size() - 19, 19, "\",\"kind\":\"compile\"}") == 0);
  if (!located) std::fprintf(stderr, "the compile out of memory answered: %.400s\n", answer.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "memory") return runOutOfMemory(false);
  if (argc > 1 && std::string(argv[1]) == "inputs") return runOutOfMemory(true);
  using corvane::testing::HostEngine;
  HostEngine host(noModules);
  if (!host.thread) return 1;
  CHECK(host.engine != 0);
  // The least a run accepts left to it, with room for the thread's frames below the call.
  constexpr std::size_t kLeast = std::size_t{400} << 10;
  constexpr std::size_t kSmall = std::size_t{512} << 10;
#if defined(__SANITIZE_THREAD__)
  // ThreadSanitizer's shadow call stack holds 64Ki calls: fewer than a recursion the guard stops
  // deep in 8 MiB makes.
  constexpr std::size_t kLarge = std::size_t{2} << 20;
#else
  constexpr std::size_t kLarge = std::size_t{8} << 20;
#endif
  const std::string tooDeep = "{\"success\":false,\"error\":\"The types are nested too deeply to be type-checked\\n";
  struct Case {
    std::size_t stack;
    std::string script;
    std::string result;  // the output; empty: the located error
    const char* what;
    std::string inputs = "{}";
  };
  const std::string payload =
      "{\"payload\": {\"content\": \"" + base64("{\"a\": 1}") + "\", \"mimeType\": \"application/json\"}}";
  const Case cases[] = {
      {kSmall, objectChain(5), "true", "object chain of 5"},
      {kSmall, objectChain(1000), "", "object chain of 1,000"},
      {kLarge, objectChain(200), "true", "object chain of 200"},
      {kLarge, objectChain(5000), "", "object chain of 5,000"},
      {kSmall, ring(5), "true", "ring of 5"},
      {kSmall, ring(1000), "", "ring of 1,000"},
      {kLarge, ring(200), "true", "ring of 200"},
      {kLarge, ring(4000), "", "ring of 4,000"},
      {kSmall, sameShape(5), "\"ok\"", "same-shape chains of 5"},
      {kSmall, sameShape(1000), "", "same-shape chains of 1,000"},
      {kLarge, sameShape(200), "\"ok\"", "same-shape chains of 200"},
      {kLarge, sameShape(10000), "", "same-shape chains of 10,000"},
      {kSmall, memberChain(4000), "{\"n\": null}", "member chain of 4,000"},
      {kSmall, selections(10000), "\"ok\"", "selection cycle of 10,000"},
      {kLarge, selections(10000), "\"ok\"", "selection cycle of 10,000"},
      {kLeast, functionChain(10000, "(x)"), "1", "function chain of 10,000"},
      {kSmall, functionChain(10000, "(x)"), "1", "function chain of 10,000"},
      {kLarge, functionChain(30000, "(x)"), "1", "function chain of 30,000"},
      {kSmall, functionChain(10000, "(x: Number): Number"), "1", "typed function chain of 10,000"},
      {kSmall, functionChain(10000, "<T>(x: T): T"), "1", "generic function chain of 10,000"},
      {kSmall, inputVarChain(10000), "{\"a\": 1}", "var chain of 10,000 from the input", payload},
      {kSmall, boundChain(20), "1", "bound chain of 20"},
      {kSmall, boundChain(10000), "", "bound chain of 10,000"},
      {kLarge, boundChain(1000), "", "bound chain of 1,000"},
      {kSmall, doublingBounds(8), "\"x\"", "doubling bounds of 8"},
      {kSmall, doublingBounds(40), "", "doubling bounds of 40"},
  };
  for (const Case& c : cases) {
    const std::string answer = answerOnThread(host.isolate, host.engine, c.stack, c.script, c.inputs);
    const bool right = c.result.empty()
                           ? answer.rfind(tooDeep, 0) == 0 && answer.find("Location:") != std::string::npos
                           : answer.rfind("{\"success\":true,\"result\":\"" + base64(c.result) + "\"", 0) == 0;
    CHECK(right);
    if (!right) std::fprintf(stderr, "%s on %zu KiB answered: %.400s\n", c.what, c.stack >> 10, answer.c_str());
  }
  checkTimeLimit(host.isolate, host.engine);
  checkMemoryLimit();
  return failures == 0 ? 0 : 1;
}
