/* A host written in C over corvane.h, run against the real engine: the answers a host sees for
 * refused calls and failed scripts, the module resolver's requests, and many threads running
 * scripts on one engine while one of them destroys it. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvane.h"

static int failures = 0;

#define CHECK(condition)                                                  \
  do {                                                                    \
    if (!(condition)) {                                                   \
      fprintf(stderr, "%s:%d: CHECK failed: %s\n", __FILE__, __LINE__, #condition); \
      ++failures;                                                         \
    }                                                                     \
  } while (0)

static graal_isolate_t* isolate = NULL;

static int starts_with(const char* text, const char* prefix) {
  return text != NULL && strncmp(text, prefix, strlen(prefix)) == 0;
}

/* Checks the answer against the expected text and releases it. */
static void expect_answer(graal_isolatethread_t* thread, char* answer, const char* expected) {
  CHECK(answer != NULL && strcmp(answer, expected) == 0);
  if (answer != NULL && strcmp(answer, expected) != 0) fprintf(stderr, "  got: %s\n  want: %s\n", answer, expected);
  free_cstring(thread, answer);
}

static int32_t write_nothing(void* user_data, const uint8_t* bytes, int32_t length) {
  (void)user_data;
  (void)bytes;
  (void)length;
  return 0;
}

static int32_t read_nothing(void* user_data, uint8_t* buffer, int32_t capacity) {
  (void)user_data;
  (void)buffer;
  (void)capacity;
  return 0;
}

static void fixed_texts_in_check_order(graal_isolatethread_t* thread, int64_t engine) {
  expect_answer(thread, run_script_engine(thread, engine + 1000, NULL, NULL),
                "{\"success\":false,\"error\":\"Unknown engine handle\"}");
  expect_answer(thread, run_script_engine(thread, engine, NULL, NULL),
                "{\"success\":false,\"error\":\"Script cannot be null\"}");
  expect_answer(thread, run_script_callback_engine(thread, engine, "1", NULL, NULL, NULL),
                "{\"success\":false,\"error\":\"Write callback cannot be null\"}");
  expect_answer(thread,
                run_script_input_output_callback_engine(thread, engine, "1", NULL, NULL, "text/plain", NULL,
                                                        read_nothing, write_nothing, NULL),
                "{\"success\":false,\"error\":\"Input name cannot be null\"}");
}

static void inputs_object_failures(graal_isolatethread_t* thread, int64_t engine) {
  /* The inputs object is read before the script is compiled. */
  expect_answer(thread, run_script_engine(thread, engine, "payload", "{\"payload\": {\"content\": \"\", \"charset\": \"no-such-set\"}}"),
                "{\"success\":false,\"error\":\"no-such-set\"}");
  char* blank = run_script_engine(thread, engine, "payload", "{\"payload\": {\"content\": \"eA= =\"}}");
  CHECK(starts_with(blank, "{\"success\":false,\"error\":\""));
  free_cstring(thread, blank);
}

static void compile_errors_are_error_results(graal_isolatethread_t* thread, int64_t engine) {
  char* answer = run_script_engine(thread, engine, "output application/json\n---\n{a: }", NULL);
  CHECK(starts_with(answer, "{\"success\":false,\"error\":\""));
  CHECK(answer != NULL && strstr(answer, "3|") != NULL); /* the error shows its line */
  free_cstring(thread, answer);
}

#define MAX_REQUESTS 16
struct resolver_log {
  int count;
  char paths[MAX_REQUESTS][128];
};

static const char* resolve_module(graal_isolatethread_t* thread, void* user_data, const char* module_path) {
  (void)thread;
  struct resolver_log* log = user_data;
  if (log->count < MAX_REQUESTS) snprintf(log->paths[log->count], sizeof log->paths[0], "%s", module_path);
  ++log->count;
  if (strcmp(module_path, "/mylib/Utils.cvl") == 0) return "fun twice(x) = x ++ x";
  return NULL;
}

static void resolver_is_asked_after_the_built_in_modules(graal_isolatethread_t* thread) {
  struct resolver_log log = {0};
  int64_t engine = create_engine_with_resolver(thread, resolve_module, &log);
  CHECK(engine > 0);
  free_cstring(thread, run_script_engine(thread, engine,
                                         "import * from cv::core::Strings\noutput application/json\n---\ncapitalize(\"a\")",
                                         NULL));
  CHECK(log.count == 0);
  free_cstring(thread, run_script_engine(thread, engine,
                                         "import * from mylib::Utils\noutput application/json\n---\ntwice(\"a\")", NULL));
  int asked = 0;
  for (int i = 0; i < log.count && i < MAX_REQUESTS; ++i) asked |= strcmp(log.paths[i], "/mylib/Utils.cvl") == 0;
  CHECK(asked);
  destroy_engine(thread, engine);
}

#define RUNNERS 16
static pthread_barrier_t all_running;

struct runner {
  int64_t engine;
  int bad_answers;
  int unknown_seen;
};

static void* run_until_destroyed(void* argument) {
  struct runner* runner = argument;
  graal_isolatethread_t* thread = NULL;
  if (graal_attach_thread(isolate, &thread) != 0) {
    runner->bad_answers = 1;
    pthread_barrier_wait(&all_running);
    return NULL;
  }
  for (int round = 0; round < 2000 && !runner->unknown_seen; ++round) {
    if (round == 1) pthread_barrier_wait(&all_running); /* every thread has run once before the destroy */
    char* answer = run_script_engine(thread, runner->engine, "output application/json\n---\npayload", NULL);
    if (answer == NULL || !starts_with(answer, "{\"success\":")) ++runner->bad_answers;
    if (answer != NULL && strcmp(answer, "{\"success\":false,\"error\":\"Unknown engine handle\"}") == 0) {
      runner->unknown_seen = 1;
    }
    free_cstring(thread, answer);
  }
  graal_detach_thread(thread);
  return NULL;
}

static void destroy_while_threads_run(graal_isolatethread_t* thread) {
  int64_t engine = create_engine(thread);
  CHECK(engine > 0);
  CHECK(pthread_barrier_init(&all_running, NULL, RUNNERS + 1) == 0);
  pthread_t threads[RUNNERS];
  struct runner runners[RUNNERS];
  for (int i = 0; i < RUNNERS; ++i) {
    runners[i] = (struct runner){engine, 0, 0};
    CHECK(pthread_create(&threads[i], NULL, run_until_destroyed, &runners[i]) == 0);
  }
  pthread_barrier_wait(&all_running);
  destroy_engine(thread, engine);
  for (int i = 0; i < RUNNERS; ++i) {
    pthread_join(threads[i], NULL);
    CHECK(runners[i].bad_answers == 0);
    CHECK(runners[i].unknown_seen);
  }
  pthread_barrier_destroy(&all_running);
  expect_answer(thread, run_script_engine(thread, engine, "1", NULL),
                "{\"success\":false,\"error\":\"Unknown engine handle\"}");
}

int main(void) {
  graal_isolatethread_t* thread = NULL;
  if (graal_create_isolate(NULL, &isolate, &thread) != 0) {
    fprintf(stderr, "no isolate\n");
    return 1;
  }
  int64_t engine = create_engine(thread);
  CHECK(engine > 0);
  fixed_texts_in_check_order(thread, engine);
  inputs_object_failures(thread, engine);
  compile_errors_are_error_results(thread, engine);
  destroy_engine(thread, engine);
  resolver_is_asked_after_the_built_in_modules(thread);
  destroy_while_threads_run(thread);
  graal_tear_down_isolate(thread);
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
