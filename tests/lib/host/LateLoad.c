/* A host that opens the engine's library only when it needs it (as an interpreter's foreign
 * function module does), before any C++ library is in the process: the library must load that late
 * and run a script that uses what it carries inside (ICU's case mapping, GMP's big numbers) and what
 * it opens on first use (the zone database). */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "corvane.h"

#define RESOLVE(handle, name) ((__typeof__(&name))dlsym(handle, #name))

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s LIBRARY\n", argv[0]);
    return 2;
  }
  void* library = dlopen(argv[1], RTLD_NOW | RTLD_LOCAL);
  if (library == NULL) {
    fprintf(stderr, "dlopen: %s\n", dlerror());
    return 1;
  }
  __typeof__(&graal_create_isolate) create_isolate = RESOLVE(library, graal_create_isolate);
  __typeof__(&graal_tear_down_isolate) tear_down = RESOLVE(library, graal_tear_down_isolate);
  __typeof__(&create_engine) create = RESOLVE(library, create_engine);
  __typeof__(&destroy_engine) destroy = RESOLVE(library, destroy_engine);
  __typeof__(&run_script_engine) run = RESOLVE(library, run_script_engine);
  __typeof__(&free_cstring) release = RESOLVE(library, free_cstring);
  if (!create_isolate || !tear_down || !create || !destroy || !run || !release) {
    fprintf(stderr, "missing functions\n");
    return 1;
  }
  graal_isolate_t* isolate = NULL;
  graal_isolatethread_t* thread = NULL;
  if (create_isolate(NULL, &isolate, &thread) != 0) return 1;
  const int64_t engine = create(thread);
  /* ["ÄB", 2^100, a product beyond 64 bits, 2020-06-01T14:00:00+02:00], as Base64 of the JSON. */
  char* answer = run(thread, engine,
                     "%cv 2.0\noutput application/json indent=false\n---\n"
                     "[upper(\"\xc3\xa4" "b\"), pow(2, 100), 12345678901234567890123 * 98765432109876543210,"
                     " |2020-06-01T12:00:00Z| >> \"Europe/Berlin\"]",
                     NULL);
  const char* expected =
      "{\"success\":true,\"result\":\"WyLDhEIiLDEyNjc2NTA2MDAyMjgyMjk0MDE0OTY3MDMyMDUzNzYsMTIxOTMyNjMxMTM3MDIxNzk1"
      "MjI0OTYxMTk0OTI2MDc3ODM0MTcxNDgzMCwiMjAyMC0wNi0wMVQxNDowMDowMCswMjowMCJd\"";
  const int ok = answer != NULL && strncmp(answer, expected, strlen(expected)) == 0;
  if (!ok) fprintf(stderr, "got: %s\n", answer ? answer : "(null)");
  release(thread, answer);
  destroy(thread, engine);
  tear_down(thread);
  return ok ? 0 : 1;
}
