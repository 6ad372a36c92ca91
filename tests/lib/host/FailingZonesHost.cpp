// A C++ host, with the process's shared C++ runtime, whose zone database fails (a stand-in library
// on the library path): the database's exceptions are caught inside the engine, which may carry a
// runtime of its own. The runs answer, and the host's runtime counts no exception still in flight
// (a wrong count would keep its stream sentries and scope guards thinking they are unwinding).

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <stdexcept>

#include "corvane.h"

namespace {

int failures = 0;

void check(bool condition, const char* what) {
  if (condition) return;
  std::fprintf(stderr, "CHECK failed: %s\n", what);
  ++failures;
}

}  // namespace

int main() {
  ::unsetenv("TZ");  // the system's zone is then asked of the database
  graal_isolate_t* isolate = nullptr;
  graal_isolatethread_t* thread = nullptr;
  if (graal_create_isolate(nullptr, &isolate, &thread) != 0) return 1;
  const int64_t engine = create_engine(thread);
  struct Run {
    const char* script;
    const char* answerStart;
  };
  // A named zone is unknown without the database; the system's zone falls back to UTC; a fixed
  // offset needs no database. The answers' results are Base64 of "DateTime" and of the shifted time.
  const Run runs[] = {
      {"%cv 2.0\n---\n|2020-06-01T12:00:00Z| >> \"Europe/Berlin\"", "{\"success\":false"},
      {"%cv 2.0\noutput application/json\n---\ntypeOf(now())", "{\"success\":true,\"result\":\"IkRhdGVUaW1lIg==\""},
      {"%cv 2.0\noutput application/json\n---\n|2020-06-01T12:00:00Z| >> \"+02:00\"",
       "{\"success\":true,\"result\":\"IjIwMjAtMDYtMDFUMTQ6MDA6MDArMDI6MDAi\""},
  };
  for (const Run& run : runs) {
    char* answer = run_script_engine(thread, engine, run.script, nullptr);
    const bool expected = answer != nullptr && std::strncmp(answer, run.answerStart, std::strlen(run.answerStart)) == 0;
    if (!expected) std::fprintf(stderr, "%s\nanswered: %s\n", run.script, answer ? answer : "(null)");
    check(expected, "the run's answer");
    check(std::uncaught_exceptions() == 0, "no exception in flight after a run");
    free_cstring(thread, answer);
  }
  // The engine opened the stand-in and asked it for the database and the system's zone.
  void* standIn = ::dlopen(CORVANE_DATE_TZ_SONAME, RTLD_NOW | RTLD_NOLOAD);
  const int* entered = standIn ? static_cast<const int*>(::dlsym(standIn, "corvane_failing_zones_entered")) : nullptr;
  check(entered != nullptr && *entered == 2, "the stand-in entered for the database and the system's zone");
  try {
    throw std::runtime_error("the host's own");
  } catch (const std::exception&) {
    check(std::uncaught_exceptions() == 0, "the host's own exception caught");
  }
  destroy_engine(thread, engine);
  graal_tear_down_isolate(thread);
  return failures == 0 ? 0 : 1;
}
