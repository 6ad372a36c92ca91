// A C++ host without a log callback, so the engine's lines go to standard error, whose threads start
// runs at the same moment on one engine, a few times over, each time with new scripts: the
// compilation's warning is written once for one script however many runs start it together (they
// share one compilation), as for runs one after another; one for each script when each thread runs a
// script of its own. The warning is the script's, or that of a module of the host's that the script
// imports (compiled once for the engine, its warnings part of every compilation that imports it).
// A sanitizer's report met while standard error is held goes to the held file: give it a log_path.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "ConcurrentRuns.h"
#include "corvane.h"
#include "HostCheck.h"

namespace {

int failures = 0;

constexpr int kThreads = 8;
constexpr int kTries = 5;
constexpr const char* kWarning = "Auto-Coercing type from: `Range` to: `Array<T>`";

// mylib::WarnedN: a module with the warning, new for each N.
const char* resolve(graal_isolatethread_t*, void*, const char* path) {
  thread_local std::string text;
  unsigned n = 0;
  if (std::sscanf(path, "/mylib/Warned%u.cvl", &n) != 1) return nullptr;
  text = "%cv 2.0\nfun total(n) = ((1 to n) reduce (i, a = 0) -> a + i) + " + std::to_string(n) + "\n";
  return text.c_str();
}

// What the process writes to standard error while it is held, in a file of its own.
class HeldStandardError {
 public:
  HeldStandardError() : file_(std::tmpfile()), saved_(dup(STDERR_FILENO)) {
    std::fflush(stderr);
    if (file_ != nullptr && saved_ >= 0) dup2(fileno(file_), STDERR_FILENO);
  }
  ~HeldStandardError() { release(); }
  HeldStandardError(const HeldStandardError&) = delete;
  HeldStandardError& operator=(const HeldStandardError&) = delete;

  // Gives standard error back; answers what was written meanwhile.
  std::string release() {
    std::string text;
    if (saved_ < 0) return text;
    std::fflush(stderr);
    dup2(saved_, STDERR_FILENO);
    close(saved_);
    saved_ = -1;
    if (file_ == nullptr) return text;
    std::rewind(file_);
    char chunk[4096];
    for (std::size_t n; (n = std::fread(chunk, 1, sizeof chunk, file_)) > 0;) text.append(chunk, n);
    std::fclose(file_);
    file_ = nullptr;
    return text;
  }

 private:
  std::FILE* file_;
  int saved_;
};

int occurrences(const std::string& text, const char* what) {
  int found = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++found;
  return found;
}

struct Way {
  const char* what;
  bool importing;  // the warning is the module's
  bool together;   // the threads' runs start together, else one after another
  bool oneScript;  // every thread runs the one script, else each a script of its own
};

}  // namespace

int main() {
  using corvane::testing::HostEngine;
  HostEngine host(resolve);
  if (!host.thread) return 1;
  CHECK(host.engine != 0);
  const Way ways[] = {
      {"one script, together", false, true, true},
      {"one script, one after another", false, false, true},
      {"a script each, together", false, true, false},
      {"one script importing a module, together", true, true, true},
      {"a script each importing one module, together", true, true, false},
  };
  unsigned made = 0;  // scripts and modules are new in each try
  for (const Way& way : ways) {
    for (int tries = 0; tries < kTries; ++tries) {
      const unsigned module = ++made;
      std::vector<std::string> scripts;
      std::vector<std::string> results;
      for (int t = 0; t < kThreads; ++t) {
        const unsigned n = way.oneScript && t > 0 ? made : ++made;
        const std::string header = way.importing ? "import * from mylib::Warned" + std::to_string(module) + "\n" : "";
        const std::string body = way.importing ? "total(3) + " + std::to_string(n)
                                               : "((1 to 3) reduce (i, a = 0) -> a + i) + " + std::to_string(n);
        scripts.push_back("%cv 2.0\n" + header + "output application/json\n---\n" + body);
        results.push_back(std::to_string(6 + n + (way.importing ? module : 0)));
      }
      HeldStandardError held;
      std::vector<std::string> answers;
      if (way.together) {
        answers = corvane::testing::answerAtOnce(host.isolate, host.engine, kThreads, 1,
                                                 [&](int run) { return scripts[static_cast<std::size_t>(run)]; });
      } else {
        for (const std::string& script : scripts) answers.push_back(corvane::testing::answerOf(host.thread, host.engine, script));
      }
      const std::string written = held.release();
      const int expected = way.oneScript ? 1 : kThreads;
      const int found = occurrences(written, kWarning);
      CHECK(found == expected);
      if (found != expected) std::fprintf(stderr, "%s, try %d: the warning %d times, not %d\n", way.what, tries, found, expected);
      for (std::size_t t = 0; t < answers.size(); ++t) {
        const bool answered = corvane::testing::succeeded(answers[t]) && corvane::testing::resultText(answers[t]) == results[t];
        CHECK(answered);
        if (!answered) std::fprintf(stderr, "%s, try %d: %.300s\n", way.what, tries, answers[t].c_str());
      }
    }
  }
  return failures == 0 ? 0 : 1;
}
