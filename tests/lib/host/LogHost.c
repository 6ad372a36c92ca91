/* A host written in C over corvane.h that shows its users what their scripts log: runs on many
 * threads at once each receive only their own lines, before their call returns; a script the
 * engine kept compiled hands its compile warnings to every run; an engine without a log callback
 * writes a compilation's warnings to standard error once however often it runs the script; the
 * answers are those of an engine without a callback; options that do not read make no engine and
 * say why, however deep they nest, on a small thread; the lines a run's settings give, and those of
 * a module it imports, reach the callback; the compiler's switches leave a script's answer as it is. */
#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

#include "corvane.h"
#include "HostCheck.h"

static int failures = 0;

static graal_isolate_t* isolate = NULL;

enum { RUNNERS = 8, ROUNDS = 12, MAX_LINES = 2048 };

/* Every line the callback was handed, with the thread handle it came with and whether a run call
 * of that thread was under way. */
struct line {
  graal_isolatethread_t* thread;
  int32_t level;
  int during_call;
  char text[192];
};

static pthread_mutex_t lines_lock = PTHREAD_MUTEX_INITIALIZER;
static struct line lines[MAX_LINES];
static int line_count = 0;
static int overflowed = 0;

/* The threads whose run call is under way, by handle. */
static graal_isolatethread_t* calling[RUNNERS + 1];

static int in_call(graal_isolatethread_t* thread) {
  for (int i = 0; i <= RUNNERS; ++i) {
    if (thread != NULL && calling[i] == thread) return 1;
  }
  return 0;
}

static void receive(graal_isolatethread_t* thread, void* user_data, int32_t level, const char* text) {
  (void)user_data;
  pthread_mutex_lock(&lines_lock);
  if (line_count == MAX_LINES) {
    overflowed = 1;
  } else {
    struct line* line = &lines[line_count++];
    line->thread = thread;
    line->level = level;
    line->during_call = in_call(thread);
    snprintf(line->text, sizeof line->text, "%s", text);
  }
  pthread_mutex_unlock(&lines_lock);
}

static void forget_lines(void) {
  pthread_mutex_lock(&lines_lock);
  line_count = 0;
  pthread_mutex_unlock(&lines_lock);
}

/* A script of its own for each runner: an unused import and a deprecated using() (whose excerpt
 * shows the runner's number), and a log call that names the runner. */
static void script_of(int runner, char* script, size_t size) {
  snprintf(script, size,
           "%%cv 2.0\nimport * from cv::core::Strings\noutput application/json indent=false\n---\n"
           "{runner: log(\"runner-%d\", %d), value: using (x = %d) x + 1}",
           runner, runner, runner);
}

struct runner {
  int index;
  int64_t engine;
  int64_t plain_engine;
  graal_isolatethread_t* thread;
  int bad_answers;
};

static pthread_barrier_t start_together;

static void* run_and_log(void* argument) {
  struct runner* runner = argument;
  if (graal_attach_thread(isolate, &runner->thread) != 0) {
    runner->bad_answers = ROUNDS;
    pthread_barrier_wait(&start_together);
    return NULL;
  }
  char script[256];
  script_of(runner->index, script, sizeof script);
  /* The same script on an engine without a callback answers the same bytes. */
  char* plain = run_script_engine(runner->thread, runner->plain_engine, script, NULL);
  pthread_barrier_wait(&start_together);
  for (int round = 0; round < ROUNDS; ++round) {
    pthread_mutex_lock(&lines_lock);
    calling[runner->index] = runner->thread;
    pthread_mutex_unlock(&lines_lock);
    char* answer = run_script_engine(runner->thread, runner->engine, script, NULL);
    pthread_mutex_lock(&lines_lock);
    calling[runner->index] = NULL;
    pthread_mutex_unlock(&lines_lock);
    if (answer == NULL || plain == NULL || strcmp(answer, plain) != 0 || strncmp(answer, "{\"success\":true", 15) != 0) {
      ++runner->bad_answers;
    }
    free_cstring(runner->thread, answer);
  }
  free_cstring(runner->thread, plain);
  return NULL;
}

/* Each runner's lines: ROUNDS times the two compile warnings and the log line, all handed over
 * with its own thread handle during its calls, none naming another runner. */
static void concurrent_runs_each_receive_their_own_lines(graal_isolatethread_t* thread) {
  int64_t engine = create_engine_with_options(thread, NULL, NULL, NULL, receive, NULL);
  int64_t plain_engine = create_engine(thread);
  CHECK(engine > 0 && plain_engine > 0);
  forget_lines();
  CHECK(pthread_barrier_init(&start_together, NULL, RUNNERS) == 0);
  pthread_t threads[RUNNERS];
  struct runner runners[RUNNERS];
  for (int i = 0; i < RUNNERS; ++i) {
    runners[i] = (struct runner){i + 1, engine, plain_engine, NULL, 0};
    CHECK(pthread_create(&threads[i], NULL, run_and_log, &runners[i]) == 0);
  }
  for (int i = 0; i < RUNNERS; ++i) pthread_join(threads[i], NULL);
  pthread_barrier_destroy(&start_together);

  CHECK(!overflowed);
  for (int i = 0; i < RUNNERS; ++i) {
    CHECK(runners[i].bad_answers == 0);
    char own_log[64], own_excerpt[64];
    snprintf(own_log, sizeof own_log, "runner-%d - %d", i + 1, i + 1);
    snprintf(own_excerpt, sizeof own_excerpt, "using (x = %d)", i + 1);
    int unused_imports = 0, deprecations = 0, logged = 0, others = 0;
    for (int n = 0; n < line_count; ++n) {
      const struct line* line = &lines[n];
      if (line->thread != runners[i].thread) continue;
      CHECK(line->during_call);
      if (line->level == CORVANE_LOG_WARN && strstr(line->text, "Import directive `cv::core::Strings` is not being used.")) {
        ++unused_imports;
      } else if (line->level == CORVANE_LOG_WARN && strstr(line->text, "using() is deprecated") &&
                 strstr(line->text, own_excerpt)) {
        ++deprecations;
      } else if (line->level == CORVANE_LOG_INFO && strcmp(line->text, own_log) == 0) {
        ++logged;
      } else {
        ++others;
        fprintf(stderr, "  runner %d was handed: %s\n", i + 1, line->text);
      }
    }
    CHECK(unused_imports == ROUNDS);
    CHECK(deprecations == ROUNDS);
    CHECK(logged == ROUNDS);
    CHECK(others == 0);
  }
  for (int n = 0; n < line_count; ++n) CHECK(lines[n].thread != NULL);
  destroy_engine(thread, engine);
  destroy_engine(thread, plain_engine);
}

/* The text written to standard error while the function runs. */
static char* standard_error_of(void (*body)(graal_isolatethread_t*, int64_t), graal_isolatethread_t* thread,
                               int64_t engine) {
  char path[] = "/tmp/corvane-log-host-XXXXXX";
  int file = mkstemp(path);
  if (file < 0) return NULL;
  unlink(path);
  fflush(stderr);
  int saved = dup(2);
  dup2(file, 2);
  body(thread, engine);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  off_t size = lseek(file, 0, SEEK_END);
  char* text = calloc((size_t)size + 1, 1);
  if (text != NULL) pread(file, text, (size_t)size, 0);
  close(file);
  return text;
}

static int occurrences(const char* text, const char* part) {
  int count = 0;
  for (const char* at = text; at != NULL && (at = strstr(at, part)) != NULL; at += strlen(part)) ++count;
  return count;
}

static void run_a_warned_script_three_times(graal_isolatethread_t* thread, int64_t engine) {
  for (int round = 0; round < 3; ++round) {
    char* answer = run_script_engine(thread, engine, "%cv 2.0\nimport * from cv::core::Strings\n---\nlog(\"round\", 1)", NULL);
    CHECK(answer != NULL && strncmp(answer, "{\"success\":true", 15) == 0);
    free_cstring(thread, answer);
  }
}

/* Without a callback: the compile warning once, the log line every run. */
static void without_a_callback_the_warnings_of_one_compilation_reach_standard_error_once(graal_isolatethread_t* thread) {
  int64_t engines[2] = {create_engine(thread), create_engine_with_options(thread, "{}", NULL, NULL, NULL, NULL)};
  for (int i = 0; i < 2; ++i) {
    CHECK(engines[i] > 0);
    char* written = standard_error_of(run_a_warned_script_three_times, thread, engines[i]);
    CHECK(written != NULL);
    CHECK(occurrences(written, "Import directive `cv::core::Strings` is not being used.") == 1);
    CHECK(occurrences(written, "round - 1") == 3);
    free(written);
    destroy_engine(thread, engines[i]);
  }
}

static void create_from_an_array(graal_isolatethread_t* thread, int64_t unused) {
  (void)unused;
  CHECK(create_engine_with_options(thread, "[1]", NULL, NULL, NULL, NULL) == 0);
  CHECK(create_engine_with_options(thread, "", NULL, NULL, NULL, NULL) == 0);
  CHECK(create_engine_with_options(thread, " ", NULL, NULL, NULL, NULL) == 0);
}

static void options_that_do_not_read_make_no_engine(graal_isolatethread_t* thread) {
  forget_lines();
  CHECK(create_engine_with_options(thread, "{\"debugPort\": 70000}", NULL, NULL, receive, NULL) == 0);
  CHECK(create_engine_with_options(thread, "{\"debugger\": true}", NULL, NULL, receive, NULL) == 0);
  CHECK(line_count == 2);
  if (line_count == 2) {
    CHECK(lines[0].thread == thread && lines[0].level == CORVANE_LOG_ERROR);
    CHECK(strcmp(lines[0].text,
                 "Cannot create the engine: Engine option 'debugPort' must be a whole number from 0 to 65535, not 70000") == 0);
    CHECK(strcmp(lines[1].text, "Cannot create the engine: Unknown engine option 'debugger'") == 0);
  }
  char* written = standard_error_of(create_from_an_array, thread, 0);
  CHECK(written != NULL && strstr(written, "Cannot create the engine: The engine options must be a JSON object, not array"));
  free(written);
}

/* An option nested 100,000 deep ([[[...1]]] or {"a": {"a": ...1}}): its refusal names its kind
 * (writing it out would recurse that deep), on a thread of 256 KiB. */
enum { DEEP = 100000 };

static char* deep_option(const char* name, const char* open, const char* close) {
  const size_t head = strlen(name) + 8, step = strlen(open), size = head + DEEP * (step + strlen(close)) + 5;
  char* text = malloc(size);
  if (text == NULL) return NULL;
  char* at = text + snprintf(text, size, "{\"%s\": ", name);
  for (int i = 0; i < DEEP; ++i) at += sprintf(at, "%s", open);
  *at++ = '1';
  for (int i = 0; i < DEEP; ++i) at += sprintf(at, "%s", close);
  strcpy(at, "}");
  return text;
}

struct deep_creation {
  graal_isolatethread_t* thread;
  const char* options;
  int64_t engine;
};

static void* create_on_this_thread(void* argument) {
  struct deep_creation* creation = argument;
  if (graal_attach_thread(isolate, &creation->thread) != 0) return NULL;
  creation->engine = create_engine_with_options(creation->thread, creation->options, NULL, NULL, receive, NULL);
  graal_detach_thread(creation->thread);
  return NULL;
}

static void deeply_nested_options_are_refused_by_their_kind(void) {
  const struct {
    const char* name;
    const char* open;
    const char* close;
    const char* line;
  } cases[] = {
      {"debugEnabled", "[", "]", "Cannot create the engine: Engine option 'debugEnabled' must be true or false, not an array"},
      {"debugPort", "{\"a\": ", "}", "Cannot create the engine: Engine option 'debugPort' must be a whole number from 0 to 65535, not an object"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char* options = deep_option(cases[i].name, cases[i].open, cases[i].close);
    CHECK(options != NULL);
    if (options == NULL) continue;
    forget_lines();
    struct deep_creation creation = {NULL, options, -1};
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, 256 * 1024);
    pthread_t creator;
    CHECK(pthread_create(&creator, &attributes, create_on_this_thread, &creation) == 0);
    pthread_join(creator, NULL);
    pthread_attr_destroy(&attributes);
    CHECK(creation.engine == 0);
    CHECK(line_count == 1);
    if (line_count == 1) {
      CHECK(lines[0].thread == creation.thread && lines[0].level == CORVANE_LOG_ERROR);
      CHECK(strcmp(lines[0].text, cases[i].line) == 0);
      if (strcmp(lines[0].text, cases[i].line) != 0) fprintf(stderr, "  handed: %s\n", lines[0].text);
    }
    free(options);
  }
}

/* The lines a run's settings give: a warning that only the first character of an option is used
 * (an input's property from the host, an output directive's option) and the notice that a
 * compatibility flag's behaviour changed (main sets stableOrderBy to its old value): the run's, handed
 * to the callback during its call, none on standard error. */
static int64_t settings_engine = 0;

static void run_with_settings_lines(graal_isolatethread_t* thread, int64_t unused) {
  (void)unused;
  pthread_mutex_lock(&lines_lock);
  calling[0] = thread;
  pthread_mutex_unlock(&lines_lock);
  /* "a;;b\n1;;2\n" */
  char* answer = run_script_engine(
      thread, settings_engine,
      "%cv 2.0\noutput application/csv separator=\"||\"\n---\n[{n: sizeOf(payload), s: ([3, \"2\", 1] orderBy $) joinBy \"-\"}]",
      "{\"payload\": {\"content\": \"YTs7YgoxOzsyCg==\", \"mimeType\": \"application/csv\", \"properties\": {\"separator\": \";;\"}}}");
  pthread_mutex_lock(&lines_lock);
  calling[0] = NULL;
  pthread_mutex_unlock(&lines_lock);
  CHECK(answer != NULL && strncmp(answer, "{\"success\":true", 15) == 0);
  free_cstring(thread, answer);
}

static void settings_lines_reach_the_callback(graal_isolatethread_t* thread) {
  settings_engine = create_engine_with_options(thread, NULL, NULL, NULL, receive, NULL);
  CHECK(settings_engine > 0);
  forget_lines();
  char* written = standard_error_of(run_with_settings_lines, thread, 0);
  CHECK(written != NULL && written[0] == '\0');
  if (written != NULL && written[0] != '\0') fprintf(stderr, "  on standard error: %s\n", written);
  free(written);
  const char* expected[] = {
      "Option `separator=;;` expects a value of length `1` but got `;;`. Only the first character is going to be used "
      "and the rest is going to be ignored.",
      "Option `separator=||` expects a value of length `1` but got `||`. Only the first character is going to be used "
      "and the rest is going to be ignored.",
      "The behavior for property stableOrderBy has been changed. Note that you can change the behaviour until 2.16 version",
  };
  for (size_t i = 0; i < sizeof expected / sizeof expected[0]; ++i) {
    int found = 0;
    for (int n = 0; n < line_count; ++n) {
      if (strcmp(lines[n].text, expected[i]) == 0 && lines[n].thread == thread && lines[n].during_call) ++found;
    }
    CHECK(found == 1);
    if (found != 1) fprintf(stderr, "  handed %d times: %s\n", found, expected[i]);
  }
  destroy_engine(thread, settings_engine);
}

/* A module whose header, lazy variable and a lazily read part of a kept value log: each line is the
 * run's that first needs it, handed to the callback during that call, also once the run that made
 * the value has ended. */
static const char* logging_module(graal_isolatethread_t* thread, void* user_data, const char* path) {
  (void)thread;
  (void)user_data;
  return strcmp(path, "/mylib/Logging.cvl") == 0
             ? "%cv 2.0\nvar header = log(\"the header\", 1)\n@Lazy\nvar later = log(\"the lazy variable\", 2)\n"
               "@Lazy\nvar kept = [1, 2, 3] filter (i) -> log(\"kept\", i) > 0\n"
               "fun both(second) = if (second) [header, later] else [header]\n"
             : NULL;
}

static void a_modules_lines_reach_the_run_that_needs_them(graal_isolatethread_t* thread) {
  int64_t engine = create_engine_with_options(thread, NULL, logging_module, NULL, receive, NULL);
  CHECK(engine > 0);
  forget_lines();
  static const struct {
    const char* body;
    const char* expected[3];
  } rounds[] = {
      {"both(false) ++ [kept[0]]", {"the header - 1", "kept - 1", NULL}},
      {"both(true) ++ kept", {"the lazy variable - 2", "kept - 2", "kept - 3"}},
  };
  for (size_t round = 0; round < sizeof rounds / sizeof rounds[0]; ++round) {
    char script[160];
    snprintf(script, sizeof script, "%%cv 2.0\nimport * from mylib::Logging\noutput application/json\n---\n%s",
             rounds[round].body);
    pthread_mutex_lock(&lines_lock);
    calling[0] = thread;
    pthread_mutex_unlock(&lines_lock);
    char* answer = run_script_engine(thread, engine, script, NULL);
    pthread_mutex_lock(&lines_lock);
    calling[0] = NULL;
    pthread_mutex_unlock(&lines_lock);
    CHECK(answer != NULL && strncmp(answer, "{\"success\":true", 15) == 0);
    free_cstring(thread, answer);
    int count = 0;
    for (; count < 3 && rounds[round].expected[count] != NULL; ++count) {
      const char* wanted = rounds[round].expected[count];
      const int handed = count < line_count && lines[count].thread == thread && lines[count].during_call &&
                         strcmp(lines[count].text, wanted) == 0;
      CHECK(handed);
      if (!handed) {
        fprintf(stderr, "  round %d: line %d is not \"%s\" (%s)\n", (int)round, count, wanted,
                count < line_count ? lines[count].text : "none");
      }
    }
    CHECK(line_count == count);
    forget_lines();
  }
  destroy_engine(thread, engine);
}

/* Switches that change how a script compiles, not what it answers. */
static void compiler_switches_leave_the_answer_as_it_is(graal_isolatethread_t* thread) {
  const char* script = "%cv 2.0\noutput application/json indent=false\n---\n[payload.a.b, payload.a.c, payload.a.b, payload.x.y]";
  const char* inputs = "{\"payload\": {\"content\": \"eyJhIjogeyJiIjogMSwgImMiOiAyfX0=\", \"mimeType\": \"application/json\"}}";
  int64_t plain = create_engine(thread);
  int64_t switched = create_engine_with_options(
      thread, "{\"commonSubexpressionReductionEnabled\": false, \"parsingMetricsEnabled\": true}", NULL, NULL, NULL, NULL);
  CHECK(plain > 0 && switched > 0);
  char* expected = run_script_engine(thread, plain, script, inputs);
  char* answer = run_script_engine(thread, switched, script, inputs);
  CHECK(expected != NULL && answer != NULL && strcmp(answer, expected) == 0);
  /* [1,2,1,null] */
  CHECK(expected != NULL && strstr(expected, "\"result\":\"WzEsMiwxLG51bGxd\"") != NULL);
  if (expected != NULL && answer != NULL && strcmp(answer, expected) != 0) fprintf(stderr, "  %s\n  %s\n", expected, answer);
  free_cstring(thread, expected);
  free_cstring(thread, answer);
  destroy_engine(thread, plain);
  destroy_engine(thread, switched);
}

int main(void) {
  /* A compatibility flag at its old value, whose read a run's log is told of; read only by a sort of
   * mixed values, which no other script here does. */
  setenv("com.ostrandel.cv.stableOrderBy", "false", 1);
  graal_isolatethread_t* thread = NULL;
  if (graal_create_isolate(NULL, &isolate, &thread) != 0) {
    fprintf(stderr, "no isolate\n");
    return 1;
  }
  concurrent_runs_each_receive_their_own_lines(thread);
  without_a_callback_the_warnings_of_one_compilation_reach_standard_error_once(thread);
  options_that_do_not_read_make_no_engine(thread);
  deeply_nested_options_are_refused_by_their_kind();
  settings_lines_reach_the_callback(thread);
  a_modules_lines_reach_the_run_that_needs_them(thread);
  compiler_switches_leave_the_answer_as_it_is(thread);
  graal_tear_down_isolate(thread);
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
