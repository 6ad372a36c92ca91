// The C++ hosts' runs on several attached threads at once: each run answers a script of its own, and
// chosen runs are answered again alone, each on an engine of its own, to compare with.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <latch>
#include <string>
#include <thread>
#include <vector>

#include "corvane.h"

namespace corvane::testing {

using RunScript = std::function<std::string(int run)>;

// An isolate, its first thread and an engine over a module resolver, torn down at the end.
struct HostEngine {
  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  std::int64_t engine = 0;
  explicit HostEngine(ResolveModuleCallback resolve) {
    if (graal_create_isolate(nullptr, &isolate, &thread) == 0) engine = create_engine_with_resolver(thread, resolve, nullptr);
  }
  ~HostEngine() {
    if (engine) destroy_engine(thread, engine);
    if (thread) graal_tear_down_isolate(thread);
  }
  HostEngine(const HostEngine&) = delete;
  HostEngine& operator=(const HostEngine&) = delete;
};

inline bool succeeded(const std::string& answer) { return answer.rfind("{\"success\":true", 0) == 0; }

// The module mylib::Kept of the hosts whose module keeps what it reads: its text, set before an
// engine compiles it, and the resolver that answers it.
inline std::string keptModule;
inline const char* resolveKept(graal_isolatethread_t*, void*, const char* path) {
  return std::strcmp(path, "/mylib/Kept.cvl") == 0 ? keptModule.c_str() : nullptr;
}
// Sets the kept module to the declarations, each %FILE% standing for the path.
inline void keepModule(const std::string& declarations, const std::string& path) {
  keptModule = "%cv 2.0\n" + declarations;
  for (std::size_t at; (at = keptModule.find("%FILE%")) != std::string::npos;) keptModule.replace(at, 6, path);
}

// The text of an answer's result, decoded from its Base64; empty without one.
inline std::string resultText(const std::string& answer) {
  static const char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  const std::string field = "\"result\":\"";
  const std::size_t at = answer.find(field);
  if (at == std::string::npos) return {};
  std::string text;
  unsigned bits = 0;
  int held = 0;
  for (std::size_t i = at + field.size(); i < answer.size() && answer[i] != '"' && answer[i] != '='; ++i) {
    bits = bits << 6 | static_cast<unsigned>(std::strchr(kDigits, answer[i]) - kDigits);
    if ((held += 6) >= 8) text += static_cast<char>(bits >> (held -= 8) & 0xFF);
  }
  return text;
}

inline std::string answerOf(graal_isolatethread_t* thread, std::int64_t engine, const std::string& script) {
  char* answer = run_script_engine(thread, engine, script.c_str(), "{}");
  std::string text = answer ? answer : "(null)";
  free_cstring(thread, answer);
  return text;
}

// Runs 0 to threads * runsPerThread - 1, each thread's share in a row, the answers by run; the
// threads start their first runs together, once all are attached. With `caller` (the calling thread,
// attached already) that thread takes the first share beside the others.
inline std::vector<std::string> answerAtOnce(graal_isolate_t* isolate, std::int64_t engine, int threads,
                                             int runsPerThread, const RunScript& script,
                                             graal_isolatethread_t* caller = nullptr) {
  std::vector<std::string> answers(static_cast<std::size_t>(threads * runsPerThread));
  std::latch start(threads);
  auto share = [&](graal_isolatethread_t* own, int t) {
    start.arrive_and_wait();
    for (int r = 0; own != nullptr && r < runsPerThread; ++r) {
      const int run = t * runsPerThread + r;
      answers[static_cast<std::size_t>(run)] = answerOf(own, engine, script(run));
    }
  };
  std::vector<std::thread> workers;
  for (int t = caller ? 1 : 0; t < threads; ++t) {
    workers.emplace_back([&, t] {
      graal_isolatethread_t* own = nullptr;
      if (graal_attach_thread(isolate, &own) != 0) own = nullptr;
      share(own, t);
      if (own != nullptr) graal_detach_thread(own);
    });
  }
  if (caller) share(caller, 0);
  for (std::thread& worker : workers) worker.join();
  return answers;
}

// Every `step`-th run answered again alone, on a new engine over `resolve` whose modules compute
// everything anew; the first few differences and failures are printed.
struct Comparison {
  int wrong = 0;        // runs that answered otherwise than alone
  int aloneFailed = 0;  // runs that failed alone
  int failed = 0;       // runs that failed at once with the others
  bool sound() const noexcept { return wrong == 0 && aloneFailed == 0 && failed == 0; }
};
inline Comparison compareWithRunsAlone(graal_isolatethread_t* thread, ResolveModuleCallback resolve,
                                       const std::vector<std::string>& answers, int step, const RunScript& script) {
  Comparison found;
  for (std::size_t run = 0; run < answers.size(); run += static_cast<std::size_t>(step)) {
    const std::int64_t alone = create_engine_with_resolver(thread, resolve, nullptr);
    const std::string expected = answerOf(thread, alone, script(static_cast<int>(run)));
    destroy_engine(thread, alone);
    if (!succeeded(expected) && found.aloneFailed++ == 0) {
      std::fprintf(stderr, "run %zu alone answered: %.500s\n", run, expected.c_str());
    }
    if (answers[run] != expected && found.wrong++ < 3) {
      std::fprintf(stderr, "run %zu answered: %.300s\nalone: %.300s\n", run, answers[run].c_str(), expected.c_str());
    }
  }
  for (const std::string& answer : answers) found.failed += succeeded(answer) ? 0 : 1;
  if (found.failed) std::fprintf(stderr, "%d of %zu concurrent runs failed\n", found.failed, answers.size());
  return found;
}

}  // namespace corvane::testing
