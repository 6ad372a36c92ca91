/* A host written in C over corvane.h, run against the real engine: the answers a host sees for
 * refused calls and failed scripts, streamed input through the callbacks (one of no media type too),
 * the media types of file extensions, the module resolver's
 * requests, many threads running scripts on one engine while one of them destroys it, and the
 * destruction of an engine whose run loops until its time limit, the watchdog's report of a run
 * that blocks past its time, walks over a file read as a binary that the time limit ends, the
 * failure kinds an engine made to name them adds to its answers, and a process killed while its
 * input spills to a temporary file, which leaves none behind. */
#include <dirent.h>
#include <fcntl.h>
#include <pthread.h>
#include <signal.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include "corvane.h"
#include "HostCheck.h"

static int failures = 0;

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
                "{\"success\":false,\"error\":\"Unknown charset 'no-such-set' for input 'payload'\"}");
  char* blank = run_script_engine(thread, engine, "payload", "{\"payload\": {\"content\": \"eA= =\"}}");
  CHECK(starts_with(blank, "{\"success\":false,\"error\":\""));
  free_cstring(thread, blank);
}

/* Reader properties of every JSON kind reach the real reader's option ("streaming", a boolean that
 * reads any other value as its text, true only for "true"); an option it does not declare fails the
 * run with the valid names. */
static void reader_properties_reach_the_reader(graal_isolatethread_t* thread, int64_t engine) {
  static const struct {
    const char* properties;
    const char* wanted; /* a part of the answer */
  } cases[] = {
      {"null", "{\"success\":true,\"result\":\"ewogICJhIjogMQp9\""},
      {"{\"streaming\": true}", "{\"success\":true,\"result\":\"ewogICJhIjogMQp9\""},
      {"{\"streaming\": \"false\"}", "{\"success\":true,\"result\":\"ewogICJhIjogMQp9\""},
      {"{\"streaming\": 3}", "{\"success\":true,\"result\":\"ewogICJhIjogMQp9\""},
      {"{\"streaming\": 1.5}", "{\"success\":true,\"result\":\"ewogICJhIjogMQp9\""},
      {"{\"noSuchOption\": 1}",
       "{\"success\":false,\"error\":\"Option `noSuchOption` is not valid. Valid options are: `streaming`"},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char inputs[256];
    snprintf(inputs, sizeof inputs,
             "{\"payload\": {\"content\": \"eyJhIjogMX0=\", \"mimeType\": \"application/json\", \"properties\": %s}}",
             cases[i].properties);
    char* answer = run_script_engine(thread, engine, "output application/json\n---\npayload", inputs);
    CHECK(answer != NULL && strstr(answer, cases[i].wanted) != NULL);
    if (answer == NULL || strstr(answer, cases[i].wanted) == NULL) fprintf(stderr, "  %s got: %s\n", cases[i].properties, answer);
    free_cstring(thread, answer);
  }
}

static void compile_errors_are_error_results(graal_isolatethread_t* thread, int64_t engine) {
  char* answer = run_script_engine(thread, engine, "output application/json\n---\n{a: }", NULL);
  CHECK(starts_with(answer, "{\"success\":false,\"error\":\""));
  CHECK(answer != NULL && strstr(answer, "3|") != NULL); /* the error shows its line */
  free_cstring(thread, answer);
}


/* ---- Runs that produce output. */

struct written {
  int32_t answer; /* what the callback returns */
  int chunks;
  int32_t sizes[1024];
  size_t total;
  char* bytes;
  size_t capacity;
};

static int32_t record_chunk(void* user_data, const uint8_t* bytes, int32_t length) {
  struct written* out = user_data;
  if (out->chunks < 1024) out->sizes[out->chunks] = length;
  ++out->chunks;
  if (out->total + (size_t)length > out->capacity) {
    out->capacity = (out->total + (size_t)length) * 2;
    out->bytes = realloc(out->bytes, out->capacity);
  }
  memcpy(out->bytes + out->total, bytes, (size_t)length);
  out->total += (size_t)length;
  return out->answer;
}

/* A host input: a JSON string of `size` bytes ('"', letters, '"') read in steps, then `last`. */
struct host_input {
  size_t size;
  size_t at;
  int32_t step;
  int32_t last;
  struct written out;
};

static uint8_t input_byte(size_t size, size_t at) {
  return (at == 0 || at + 1 == size) ? '"' : (uint8_t)('a' + at % 26);
}

static int32_t read_host_input(void* user_data, uint8_t* buffer, int32_t capacity) {
  struct host_input* in = user_data;
  if (in->at >= in->size) return in->last;
  size_t count = in->size - in->at;
  if (count > (size_t)in->step) count = (size_t)in->step;
  if (count > (size_t)capacity) count = (size_t)capacity;
  for (size_t i = 0; i < count; ++i) buffer[i] = input_byte(in->size, in->at + i);
  in->at += count;
  return (int32_t)count;
}

static int32_t write_host_output(void* user_data, const uint8_t* bytes, int32_t length) {
  return record_chunk(&((struct host_input*)user_data)->out, bytes, length);
}

static const char* kOk = "{\"success\":true,\"mimeType\":\"application/json\",\"charset\":\"UTF-8\",\"binary\":false}";

static char* pipe_run(graal_isolatethread_t* thread, int64_t engine, const char* script, struct host_input* in) {
  return run_script_input_output_callback_engine(thread, engine, script, NULL, "in", "application/json", NULL,
                                                 read_host_input, write_host_output, in);
}

static void output_reaches_the_write_callback_in_chunks(graal_isolatethread_t* thread, int64_t engine) {
  const char* echo = "output application/json\n---\nin";
  struct host_input in = {.size = 20000, .step = 8192};
  expect_answer(thread, pipe_run(thread, engine, echo, &in), kOk);
  CHECK(in.out.chunks == 3 && in.out.sizes[0] == 8192 && in.out.sizes[1] == 8192 && in.out.sizes[2] == 3616);
  int same = in.out.total == in.size;
  for (size_t i = 0; same && i < in.size; ++i) same = (uint8_t)in.out.bytes[i] == input_byte(in.size, i);
  CHECK(same);
  free(in.out.bytes);

  struct host_input refused = {.size = 20000, .step = 8192, .out = {.answer = 7}};
  expect_answer(thread, pipe_run(thread, engine, echo, &refused),
                "{\"success\":false,\"error\":\"Write callback returned error: 7\"}");
  CHECK(refused.out.chunks == 1);
  free(refused.out.bytes);
}

static void input_comes_from_the_read_callback(graal_isolatethread_t* thread, int64_t engine) {
  const char* echo = "output application/json\n---\nin";
  /* Past the output's memory stage: handed over from its file, whose pages go as they are read. */
  struct host_input big = {.size = 5u * 1024u * 1024u + 4321u, .step = 3000};
  expect_answer(thread, pipe_run(thread, engine, echo, &big), kOk);
  int same = big.out.total == big.size;
  for (size_t i = 0; same && i < big.size; ++i) same = (uint8_t)big.out.bytes[i] == input_byte(big.size, i);
  CHECK(same);
  free(big.out.bytes);

  struct host_input failing = {.size = 100, .step = 8192, .last = -1};
  expect_answer(thread, pipe_run(thread, engine, echo, &failing),
                "{\"success\":false,\"error\":\"Input read callback signalled an error (returned -1)\"}");
  free(failing.out.bytes);

  struct host_input too_long = {.size = 0, .step = 8192, .last = 8193};
  expect_answer(thread, pipe_run(thread, engine, echo, &too_long),
                "{\"success\":false,\"error\":\"Input read callback returned out-of-range length 8193 (max 8192)\"}");
  free(too_long.out.bytes);
  struct host_input negative = {.size = 0, .step = 8192, .last = -2};
  expect_answer(thread, pipe_run(thread, engine, echo, &negative),
                "{\"success\":false,\"error\":\"Input read callback returned out-of-range length -2 (max 8192)\"}");
  free(negative.out.bytes);

  /* The script never reads its input: the feeder is stopped. */
  struct host_input unread = {.size = 1024u * 1024u, .step = 8192};
  expect_answer(thread, pipe_run(thread, engine, "output application/json\n---\n\"done\"", &unread), kOk);
  CHECK(unread.out.total == 6 && memcmp(unread.out.bytes, "\"done\"", 6) == 0);
  free(unread.out.bytes);
}

/* A piped input without a media type takes the one the script's `input` directive names; without
 * a directive the run answers that the input has none. */
static void a_piped_input_of_no_type_takes_the_directives(graal_isolatethread_t* thread, int64_t engine) {
  struct host_input declared = {.size = 10, .step = 8192};
  expect_answer(thread,
                run_script_input_output_callback_engine(thread, engine,
                                                        "input in application/json\noutput application/json\n---\nin",
                                                        NULL, "in", NULL, NULL, read_host_input, write_host_output,
                                                        &declared),
                kOk);
  CHECK(declared.out.total == 10 && memcmp(declared.out.bytes, "\"bcdefghi\"", 10) == 0);
  free(declared.out.bytes);
  struct host_input undeclared = {.size = 10, .step = 8192};
  char* answer = run_script_input_output_callback_engine(thread, engine, "output application/json\n---\nin", NULL,
                                                         "in", NULL, NULL, read_host_input, write_host_output,
                                                         &undeclared);
  CHECK(starts_with(answer, "{\"success\":false,\"error\":\"Unable to detect reader type for `in`, as no MimeType"));
  free_cstring(thread, answer);
  free(undeclared.out.bytes);
}

/* A file extension answers the media type of the engine's format for it, in any case and with its
 * dot; none for an unknown extension, a null one, or a handle of no engine. */
static void extensions_answer_their_formats_media_types(graal_isolatethread_t* thread, int64_t engine) {
  static const struct {
    const char* extension;
    const char* media_type; /* null: none */
  } cases[] = {{".csv", "application/csv"}, {".XML", "application/xml"}, {".cvl", "application/cv"},
               {".txt", "text/plain"},      {".yaml", NULL},              {"json", NULL}};
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char* answer = media_type_of_extension(thread, engine, cases[i].extension);
    CHECK(cases[i].media_type == NULL ? answer == NULL : answer != NULL && strcmp(answer, cases[i].media_type) == 0);
    free_cstring(thread, answer);
  }
  CHECK(media_type_of_extension(thread, engine, NULL) == NULL);
  CHECK(media_type_of_extension(thread, engine + 1000, ".json") == NULL);
}

/* A JSON array of records {"id":N,"a":true|false} made as the read callback asks for it: `count`
 * records (endless when negative), the one at `failing_at` malformed, at most `step` bytes a call,
 * sleeping `pause_us` after each call. */
struct record_input {
  int64_t count;
  int64_t failing_at;
  int32_t step;
  int32_t pause_us;
  int64_t next;
  char pending[64];
  size_t at, size;
  int done;
  struct written out;
};

static int32_t read_records(void* user_data, uint8_t* buffer, int32_t capacity) {
  struct record_input* in = user_data;
  if (in->pause_us > 0) usleep((useconds_t)in->pause_us);
  int32_t limit = capacity < in->step ? capacity : in->step;
  int32_t filled = 0;
  while (filled < limit) {
    if (in->at == in->size) {
      if (in->done) break;
      const int64_t i = in->next++;
      const char* lead = i == 0 ? "[" : ",";
      if (in->count >= 0 && i == in->count) {
        in->size = (size_t)snprintf(in->pending, sizeof in->pending, "%s", i == 0 ? "[]" : "]");
        in->done = 1;
      } else if (i == in->failing_at) {
        in->size = (size_t)snprintf(in->pending, sizeof in->pending, "%s{\"id\":%lld \"a\":true}", lead, (long long)i);
      } else {
        in->size = (size_t)snprintf(in->pending, sizeof in->pending, "%s{\"id\":%lld,\"a\":%s}", lead, (long long)i,
                                    i % 3 ? "true" : "false");
      }
      in->at = 0;
    }
    size_t n = in->size - in->at;
    if (n > (size_t)(limit - filled)) n = (size_t)(limit - filled);
    memcpy(buffer + filled, in->pending + in->at, n);
    in->at += n;
    filled += (int32_t)n;
  }
  return filled;
}

static int32_t write_records_output(void* user_data, const uint8_t* bytes, int32_t length) {
  return record_chunk(&((struct record_input*)user_data)->out, bytes, length);
}

static char* records_run(graal_isolatethread_t* thread, int64_t engine, const char* script, struct record_input* in) {
  return run_script_input_output_callback_engine(thread, engine, script, NULL, "payload", "application/json", NULL,
                                                 read_records, write_records_output, in);
}

/* The ids of the active records among the first `count`, as the compact script writes them. */
static int active_ids_written(const struct written* out, int64_t count) {
  size_t at = 0;
  char id[32];
  if (out->total < 2 || out->bytes[at++] != '[') return 0;
  int first = 1;
  for (int64_t i = 0; i < count; ++i) {
    if (i % 3 == 0) continue;
    const int n = snprintf(id, sizeof id, "%s%lld", first ? "" : ",", (long long)i);
    first = 0;
    if (at + (size_t)n > out->total || memcmp(out->bytes + at, id, (size_t)n) != 0) return 0;
    at += (size_t)n;
  }
  return at + 1 == out->total && out->bytes[at] == ']';
}

/* A large streamed array: every element in order, a malformed one failing the run with the
 * reader's message (as a read asked for whole: the option is off), a host that feeds slowly in small
 * pieces, and a script asking for a streamed read that stops after the first element of an endless
 * input. */
static void streamed_records_through_the_callbacks(graal_isolatethread_t* thread, int64_t engine) {
  const char* ids = "output application/json indent=false\n---\npayload filter $.a map $.id";
  struct record_input large = {.count = 250000, .failing_at = -1, .step = 8192};
  expect_answer(thread, records_run(thread, engine, ids, &large), kOk);
  CHECK(large.next > 250000 && active_ids_written(&large.out, 250000));
  free(large.out.bytes);

  struct record_input malformed = {.count = 250000, .failing_at = 200000, .step = 8192};
  expect_answer(thread, records_run(thread, engine, ids, &malformed),
                "{\"success\":false,\"error\":\"Unexpected character '\\\"' at payload@[1:4555572] (line:column), "
                "expected '}', while reading `payload` as Json at 4555571.\"}");
  free(malformed.out.bytes);

  struct record_input slow = {.count = 6000, .failing_at = -1, .step = 100, .pause_us = 20};
  expect_answer(thread, records_run(thread, engine, ids, &slow), kOk);
  CHECK(active_ids_written(&slow.out, 6000));
  free(slow.out.bytes);

  /* Asked for whole, the input fails on a malformed record past those the script takes. */
  struct record_input late = {.count = 1000, .failing_at = 900, .step = 8192};
  expect_answer(thread, records_run(thread, engine, "output application/json indent=false\n---\npayload[0]", &late),
                "{\"success\":false,\"error\":\"Unexpected character '\\\"' at payload@[1:18202] (line:column), "
                "expected '}', while reading `payload` as Json at 18201.\"}");
  free(late.out.bytes);

  struct record_input endless = {.count = -1, .failing_at = -1, .step = 8192};
  expect_answer(thread, records_run(thread, engine,
                            "input payload application/json streaming=true\noutput application/json indent=false\n---\n"
                            "payload[0]",
                            &endless),
                kOk);
  CHECK(endless.out.total == 20 && memcmp(endless.out.bytes, "{\"id\": 0,\"a\": false}", 20) == 0);
  free(endless.out.bytes);

  /* A callback that reads its streamed argument twice, out of order, gets it read into memory. */
  struct record_input twice = {.count = 5, .failing_at = -1, .step = 8192};
  expect_answer(thread,
                records_run(thread, engine,
                            "output application/json indent=false\n---\n[payload] map (x) -> {b: x[1].id, a: x[0].id}",
                            &twice),
                kOk);
  static const char kTwice[] = "[{\"b\": 1,\"a\": 0}]";
  CHECK(twice.out.total == sizeof kTwice - 1 && memcmp(twice.out.bytes, kTwice, sizeof kTwice - 1) == 0);
  free(twice.out.bytes);
}

static void run_results_carry_the_output_in_base64(graal_isolatethread_t* thread, int64_t engine) {
  /* {"a": 1} in, written indented: {\n  "a": 1\n} */
  expect_answer(thread,
                run_script_engine(thread, engine, "output application/json\n---\npayload",
                                  "{\"payload\": {\"content\": \"eyJhIjogMX0=\", \"mimeType\": \"application/json\"}}"),
                "{\"success\":true,\"result\":\"ewogICJhIjogMQp9\",\"mimeType\":\"application/json\",\"charset\":\"UTF-8\","
                "\"binary\":false}");
  expect_answer(thread, run_script_engine(thread, engine, "output application/json\n---\npayload",
                                          "{\"payload\": {\"content\": \"eyJhIjogMX0=\"}}"),
                "{\"success\":false,\"error\":\"Unable to detect reader type for `payload`, as no MimeType was set. "
                "Please declare the input directive i.e. input `payload` application/xml\"}");
  expect_answer(thread, run_script_engine(thread, engine, "output application/json\n---\npayload",
                                          "{\"payload\": {\"content\": \"\", \"mimeType\": \"application/x-none\"}}"),
                "{\"success\":false,\"error\":\"Data Format not supported application/x-none for input payload.\"}");
  /* Without an output directive the result is written in the language's own notation: [1, 2] */
  expect_answer(thread, run_script_engine(thread, engine, "[1, 2]", NULL),
                "{\"success\":true,\"result\":\"WwogIDEsIAogIDIKXQ==\",\"mimeType\":\"application/cv\","
                "\"charset\":\"UTF-8\",\"binary\":false}");
}

/* readUrl of a file needs the Resource privilege, which the interface refuses unless the
 * default-privileges setting grants it. */
static void privileged_built_ins(graal_isolatethread_t* thread, int64_t engine, int granted) {
  char path[] = "/tmp/corvane-host-XXXXXX";
  int fd = mkstemp(path);
  CHECK(fd >= 0);
  if (fd < 0) return;
  CHECK(write(fd, "{\"k\": 1}", 8) == 8);
  close(fd);
  char script[256];
  snprintf(script, sizeof script, "output application/json\n---\nreadUrl(\"file://%s\", \"application/json\")", path);
  char* answer = run_script_engine(thread, engine, script, NULL);
  const char* wanted = granted ? "{\"success\":true,\"result\":\"ewogICJrIjogMQp9\"" /* {\n  "k": 1\n} */
                               : "The given required privilege: `Resource` was not being granted";
  CHECK(answer != NULL && strstr(answer, wanted) != NULL);
  if (answer != NULL && strstr(answer, wanted) == NULL) fprintf(stderr, "  got: %s\n", answer);
  free_cstring(thread, answer);
  unlink(path);
}

struct blocked_run {
  int64_t engine;
  const char* script;
  char* answer;
};

static void* run_blocked(void* argument) {
  struct blocked_run* run = argument;
  graal_isolatethread_t* thread = NULL;
  if (graal_attach_thread(isolate, &thread) != 0) return NULL;
  run->answer = run_script_engine(thread, run->engine, run->script, "{\"timeOut\": 100}");
  graal_detach_thread(thread);
  return NULL;
}

/* The text of a file, malloc'ed (empty when it cannot be read). */
static char* file_text(const char* path) {
  FILE* file = fopen(path, "rb");
  char* text = calloc(1, 1);
  if (file == NULL) return text;
  size_t size = 0, read = 0;
  char chunk[4096];
  while ((read = fread(chunk, 1, sizeof chunk, file)) > 0) {
    char* grown = realloc(text, size + read + 1);
    if (grown == NULL) break;
    text = grown;
    memcpy(text + size, chunk, read);
    size += read;
    text[size] = '\0';
  }
  fclose(file);
  return text;
}

/* A run blocked where nothing can interrupt it (opening a named pipe that no one writes to waits
 * in the kernel until a writer comes) outlives the interrupt its time limit brings: the watchdog
 * reports it in the log (stderr here), quoting the code as it runs. The host then opens the pipe
 * for writing, and the run answers. */
static void watchdog_reports_a_run_blocked_past_its_time(graal_isolatethread_t* thread, int64_t engine) {
  char folder[] = "/tmp/corvane-host-XXXXXX";
  CHECK(mkdtemp(folder) != NULL);
  char fifo[64], log[64], script[256], call[160];
  snprintf(fifo, sizeof fifo, "%s/stalled", folder);
  snprintf(log, sizeof log, "%s/log", folder);
  CHECK(mkfifo(fifo, 0600) == 0);
  snprintf(call, sizeof call, "readUrl(\"file://%s\", \"text/plain\")", fifo);
  snprintf(script, sizeof script, "output text/plain\n---\n%s", call);

  fflush(stderr);
  const int saved = dup(2);
  const int logged = open(log, O_WRONLY | O_CREAT | O_TRUNC, 0600);
  CHECK(saved >= 0 && logged >= 0 && dup2(logged, 2) == 2);
  struct blocked_run run = {engine, script, NULL};
  pthread_t runner;
  CHECK(pthread_create(&runner, NULL, run_blocked, &run) == 0);
  /* Budget 100 ms, interrupt 1 s after it, report 2.5 s after that: waited for up to a minute. */
  char* text = NULL;
  for (int waited = 0; waited < 1200; ++waited) {
    struct timespec pause = {0, 50 * 1000 * 1000};
    nanosleep(&pause, NULL);
    free(text);
    text = file_text(log);
    if (strstr(text, "CV code is:") != NULL) break;
  }
  /* Nonblocking: fails at once if the run is not waiting in the pipe's open. */
  const int writer = open(fifo, O_WRONLY | O_NONBLOCK);
  CHECK(writer >= 0);
  if (writer >= 0) close(writer);
  pthread_join(runner, NULL);
  fflush(stderr);
  dup2(saved, 2);
  close(saved);
  close(logged);

  CHECK(strstr(text, "Interrupting thread: '") != NULL);
  CHECK(strstr(text, "' because it surpassed its allowed time: `100` ms.\nCV code is:\n") != NULL);
  const char* code = strstr(text, "CV code is:\n");
  CHECK(code != NULL && strstr(code, call) != NULL);
  if (code == NULL || strstr(code, call) == NULL) fprintf(stderr, "  log: %s\n  wanted the code: %s\n", text, call);
  CHECK(run.answer != NULL && starts_with(run.answer, "{\"success\":"));
  free(text);
  free_cstring(thread, run.answer);
  unlink(fifo);
  unlink(log);
  rmdir(folder);
}

static double seconds_since(const struct timespec* start) {
  struct timespec now;
  clock_gettime(CLOCK_MONOTONIC, &now);
  return (double)(now.tv_sec - start->tv_sec) + (double)(now.tv_nsec - start->tv_nsec) / 1e9;
}

/* Walks over every byte of a file read as a binary (its lines counted, or the last of them taken;
 * its text, hexadecimal digits or digest made; two readings compared; written as JSON, XML or the
 * language's own notation) end with the run's time limit, long before the whole walk is done: the
 * time-out names a time well under what the walk takes without a limit (that time only measured: a
 * guard with room for a sanitizer's build). The digest is MD2, the slowest, of the file's first
 * 200,000 lines. */
static void time_limit_ends_walks_over_a_file_binary(graal_isolatethread_t* thread, int64_t engine) {
  char folder[] = "/tmp/corvane-host-XXXXXX";
  CHECK(mkdtemp(folder) != NULL);
  char lines[64], part[64];
  snprintf(lines, sizeof lines, "%s/lines.txt", folder);
  snprintf(part, sizeof part, "%s/part.txt", folder);
  FILE* file = fopen(lines, "w");
  FILE* first = fopen(part, "w");
  CHECK(file != NULL && first != NULL);
  if (file == NULL || first == NULL) {
    if (file != NULL) fclose(file);
    if (first != NULL) fclose(first);
    return;
  }
  for (int i = 0; i < 3000000; ++i) {
    fprintf(file, "line number %d of the file\n", i);
    if (i < 200000) fprintf(first, "line number %d of the file\n", i);
  }
  fclose(file);
  fclose(first);
  static const struct {
    const char* walk;
    const char* whole; /* the whole walk without a limit: itself, or one that keeps less */
  } walks[] = {
      {"readLinesWith(b, \"UTF-8\")[-1]", "sizeOf(readLinesWith(b, \"UTF-8\"))"},
      {"sizeOf(readLinesWith(b, \"UTF-8\"))", NULL},
      {"sizeOf(b as String {encoding: \"UTF-8\"})", NULL},
      {"sizeOf(b as String {encoding: \"windows-1252\"})", NULL},
      {"sizeOf(toHex(b))", NULL},
      {"b == c", NULL},
      {"sizeOf(hashWith(p, \"MD2\"))", NULL},
      {"sizeOf(write({a: b}, \"application/json\"))", NULL},
      {"sizeOf(write({a: b}, \"application/xml\"))", NULL},
      {"sizeOf(write({a: b}, \"application/cv\"))", NULL},
  };
  for (size_t i = 0; i < sizeof walks / sizeof walks[0]; ++i) {
    char script[768], whole[768];
    const char* head = "import * from cv::core::Binaries\nimport * from cv::Crypto\noutput application/json\n"
                       "var b = readUrl(\"file://%s\", \"application/octet-stream\") as Binary\n"
                       "var c = readUrl(\"file://%s\", \"application/octet-stream\") as Binary\n"
                       "var p = readUrl(\"file://%s\", \"application/octet-stream\") as Binary\n---\n%s";
    snprintf(script, sizeof script, head, lines, lines, part, walks[i].walk);
    snprintf(whole, sizeof whole, head, lines, lines, part, walks[i].whole != NULL ? walks[i].whole : walks[i].walk);
    struct timespec start;
    clock_gettime(CLOCK_MONOTONIC, &start);
    char* unlimited = run_script_engine(thread, engine, whole, NULL);
    const double took = seconds_since(&start);
    char* limited = run_script_engine(thread, engine, script, "{\"timeOut\": 20}");
    const char* timed = limited != NULL ? strstr(limited, "Execution took: ") : NULL;
    const long reported = timed != NULL ? atol(timed + strlen("Execution took: ")) : -1;
    CHECK(starts_with(unlimited, "{\"success\":true"));
    CHECK(starts_with(limited, "{\"success\":false,\"error\":\"Execution took: ") &&
          strstr(limited, "which exceeds the max time: 20ms") != NULL);
    /* A walk the limit does not ask lasts as long as the whole one. */
    CHECK(reported >= 0 && reported < took * 1000 / 3);
    if (!starts_with(unlimited, "{\"success\":true") || reported < 0 || reported >= took * 1000 / 3) {
      fprintf(stderr, "  %s: the whole walk %.0f ms (%.120s), limited: %.200s\n", walks[i].walk, took * 1000,
              unlimited != NULL ? unlimited : "null", limited != NULL ? limited : "null");
    }
    free_cstring(thread, unlimited);
    free_cstring(thread, limited);
  }
  unlink(lines);
  unlink(part);
  rmdir(folder);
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
  /* A built-in module is never asked of the host; the host's component descriptors are, once. */
  int descriptors = 0;
  for (int i = 0; i < log.count && i < MAX_REQUESTS; ++i) {
    if (strcmp(log.paths[i], "/META-INF/cv-components.cvl") == 0) ++descriptors;
  }
  CHECK(log.count == descriptors && descriptors <= 1);
  free_cstring(thread, run_script_engine(thread, engine,
                                         "import * from mylib::Utils\noutput application/json\n---\ntwice(\"a\")", NULL));
  int asked = 0;
  descriptors = 0;
  for (int i = 0; i < log.count && i < MAX_REQUESTS; ++i) {
    asked |= strcmp(log.paths[i], "/mylib/Utils.cvl") == 0;
    if (strcmp(log.paths[i], "/META-INF/cv-components.cvl") == 0) ++descriptors;
  }
  CHECK(asked);
  CHECK(descriptors == 1);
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

struct endless_run {
  int64_t engine;
  char* answer;
};

static void* run_without_end(void* argument) {
  struct endless_run* run = argument;
  graal_isolatethread_t* thread = NULL;
  if (graal_attach_thread(isolate, &thread) != 0) return NULL;
  run->answer = run_script_engine(thread, run->engine,
                                  "output application/json\nfun f(n) = f(n + 1)\n---\nf(0)", "{\"timeOut\": 3000}");
  graal_detach_thread(thread);
  return NULL;
}

/* A run with a time limit ends at it however it loops, so destroy_engine, which waits for it,
 * returns. */
static void destroy_returns_once_a_run_without_end_is_over_its_time(graal_isolatethread_t* thread) {
  struct endless_run run = {create_engine(thread), NULL};
  CHECK(run.engine > 0);
  pthread_t runner;
  CHECK(pthread_create(&runner, NULL, run_without_end, &run) == 0);
  struct timespec pause = {0, 100 * 1000 * 1000}, started, ended;
  nanosleep(&pause, NULL);
  clock_gettime(CLOCK_MONOTONIC, &started);
  destroy_engine(thread, run.engine);
  clock_gettime(CLOCK_MONOTONIC, &ended);
  pthread_join(runner, NULL);
  CHECK(ended.tv_sec - started.tv_sec < 60);
  CHECK(run.answer != NULL && strstr(run.answer, "Execution took: ") != NULL &&
        strstr(run.answer, "which exceeds the max time: 3000ms") != NULL);
  free_cstring(thread, run.answer);
}

/* Whether the answer is `plain` with ,"kind":"<kind>" before its closing brace; a timed message
 * (its milliseconds vary) need only end so. */
static int names_kind(const char* answer, const char* plain, const char* kind, int timed) {
  if (answer == NULL || plain == NULL) return 0;
  char suffix[32];
  snprintf(suffix, sizeof suffix, "\",\"kind\":\"%s\"}", kind);
  const size_t length = strlen(plain), size = strlen(answer), tail = strlen(suffix);
  if (timed) return size > tail && strcmp(answer + size - tail, suffix) == 0;
  return length > 1 && strncmp(answer, plain, length - 2) == 0 && strcmp(answer + length - 2, suffix) == 0;
}

/* An engine made with "failureKinds" answers a failure as an engine without it does, with the
 * failure's kind after the error: the call refused, the script not compiling (its errors, the
 * compilation's time limit), or its run failing (an error, the run's time limit, the input's read
 * callback). */
static void failure_kinds_tell_where_a_call_failed(graal_isolatethread_t* thread) {
  const int64_t plain = create_engine(thread);
  const int64_t naming = create_engine_with_options(thread, "{\"failureKinds\": true}", NULL, NULL, NULL, NULL);
  CHECK(plain > 0 && naming > 0);
  /* A script long enough that its compilation takes more than the millisecond of a limit of 0. */
  static char long_script[200000];
  size_t used = (size_t)snprintf(long_script, sizeof long_script, "output application/json\n---\n[");
  for (int i = 0; i < 4000; ++i) {
    used += (size_t)snprintf(long_script + used, sizeof long_script - used, "%d + %d, ", i, i);
  }
  snprintf(long_script + used, sizeof long_script - used, "0]");
  static const struct {
    const char* script;
    const char* inputs;
    const char* kind;
    const char* error; /* a part of the message */
    int timed;
  } cases[] = {
      {NULL, NULL, "call", "Script cannot be null", 0},
      {"payload", "{\"payload\": 1}", "call", "Input 'payload' must be an object, not a number", 0},
      {"output application/json\n---\n{a: }", NULL, "compile", "3| {a: }", 0},
      {"output application/json\n---\nnoSuchFunction(1)", NULL, "compile", "Unable to resolve reference", 0},
      {long_script, "{\"timeOut\": 0}", "compile", "Parsing took: ", 1},
      {"output application/json\n---\n1 / 0", NULL, "run", "Division by zero", 0},
      {"output application/json\nfun f(n) = f(n + 1)\n---\nf(0)", "{\"timeOut\": 200}", "run", "Execution took: ", 1},
      {"output application/json\n---\npayload", "{\"payload\": {\"content\": \"e30=\"}}", "run",
       "Unable to detect reader type for `payload`", 0},
  };
  for (size_t i = 0; i < sizeof cases / sizeof cases[0]; ++i) {
    char* expected = run_script_engine(thread, plain, cases[i].script, cases[i].inputs);
    char* answer = run_script_engine(thread, naming, cases[i].script, cases[i].inputs);
    CHECK(starts_with(expected, "{\"success\":false,\"error\":\"") && strstr(expected, "\"kind\"") == NULL);
    CHECK(expected != NULL && strstr(expected, cases[i].error) != NULL);
    CHECK(answer != NULL && strstr(answer, cases[i].error) != NULL);
    CHECK(names_kind(answer, expected, cases[i].kind, cases[i].timed));
    if (!names_kind(answer, expected, cases[i].kind, cases[i].timed)) {
      fprintf(stderr, "  case %zu got: %s\n  without: %s\n", i, answer, expected);
    }
    free_cstring(thread, expected);
    free_cstring(thread, answer);
  }

  /* The callback calls, and the read callback's error. */
  const char* broken = "output application/json\n---\n{a: }";
  char* expected = run_script_callback_engine(thread, plain, broken, NULL, write_nothing, NULL);
  char* answer = run_script_callback_engine(thread, naming, broken, NULL, write_nothing, NULL);
  CHECK(names_kind(answer, expected, "compile", 0));
  free_cstring(thread, expected);
  free_cstring(thread, answer);
  struct host_input failing = {.size = 100, .step = 8192, .last = -1};
  answer = pipe_run(thread, naming, "output application/json\n---\nin", &failing);
  expect_answer(thread, answer,
                "{\"success\":false,\"error\":\"Input read callback signalled an error (returned -1)\",\"kind\":\"run\"}");
  free(failing.out.bytes);
  struct host_input empty = {.size = 0, .step = 8192};
  answer = pipe_run(thread, naming, broken, &empty);
  CHECK(answer != NULL && strstr(answer, "3| {a: }") != NULL && strstr(answer, "\",\"kind\":\"compile\"}") != NULL);
  free_cstring(thread, answer);
  free(empty.out.bytes);
  destroy_engine(thread, plain);
  destroy_engine(thread, naming);
}

/* The spilling child: its read callback hands over 4 MiB of text (past the 1.5 MiB a run holds in
 * memory, so the rest goes to a temporary file), says so on the descriptor `ready`, then waits to be
 * killed. */
struct spilling_input {
  size_t given;
  int ready;
};

static int32_t read_then_wait(void* user_data, uint8_t* buffer, int32_t capacity) {
  struct spilling_input* in = user_data;
  if (in->given >= (size_t)4 << 20) {
    char byte = 'r';
    if (write(in->ready, &byte, 1) != 1) _exit(3);
    for (;;) pause();
  }
  memset(buffer, 'a', (size_t)capacity);
  in->given += (size_t)capacity;
  return capacity;
}

static int spill_until_killed(int ready) {
  graal_isolatethread_t* thread = NULL;
  if (graal_create_isolate(NULL, &isolate, &thread) != 0) return 2;
  struct spilling_input in = {0, ready};
  const char* script = "output application/json\n---\nsizeOf(payload)";
  char* answer = run_script_input_output_callback_engine(thread, create_engine(thread), script, NULL, "payload",
                                                         "text/plain", NULL, read_then_wait, write_nothing, &in);
  free_cstring(thread, answer);
  return 4;  /* the callback never returns once the spill is there */
}

/* The entries of a folder other than . and .. */
static int entries_of(const char* folder) {
  DIR* listing = opendir(folder);
  if (listing == NULL) return -1;
  int count = 0;
  for (struct dirent* entry; (entry = readdir(listing)) != NULL;) {
    if (strcmp(entry->d_name, ".") != 0 && strcmp(entry->d_name, "..") != 0) ++count;
  }
  closedir(listing);
  return count;
}

/* A child process whose temporary folder is a fresh one spills its input there and is killed with
 * SIGKILL mid-run: the folder holds no file while the spill is live, and none after the kill. (The
 * child is this program anew: the engine is not used across a fork; its folder is set here, as no
 * run of this process is left to read it.) */
static void a_killed_run_leaves_no_temporary_file(void) {
  char folder[] = "/tmp/corvane-spill-XXXXXX";
  CHECK(mkdtemp(folder) != NULL);
  int ready[2];
  CHECK(pipe(ready) == 0);
  char descriptor[16];
  snprintf(descriptor, sizeof descriptor, "%d", ready[1]);
  const char* before = getenv("TMPDIR");
  char* kept = before != NULL ? strdup(before) : NULL;
  setenv("TMPDIR", folder, 1);
  pid_t child = fork();
  if (child == 0) {
    close(ready[0]);
    execl("/proc/self/exe", "corvane_c_host_tests", "spill", descriptor, (char*)NULL);
    _exit(5);
  }
  if (kept != NULL) setenv("TMPDIR", kept, 1);
  else unsetenv("TMPDIR");
  free(kept);
  close(ready[1]);
  char byte = 0;
  CHECK(read(ready[0], &byte, 1) == 1 && byte == 'r');
  CHECK(entries_of(folder) == 0);
  kill(child, SIGKILL);
  int status = 0;
  CHECK(waitpid(child, &status, 0) == child && WIFSIGNALED(status));
  CHECK(entries_of(folder) == 0);
  close(ready[0]);
  char command[64];
  snprintf(command, sizeof command, "rm -rf %s", folder);
  CHECK(system(command) == 0);
}

/* With the argument "granted" the process runs with the default-privileges setting naming
 * Resource (the test sets it); only the cases that read files run then. With "spill DESCRIPTOR" it is the
 * spilling child of a_killed_run_leaves_no_temporary_file. */
int main(int argc, char** argv) {
  if (argc > 2 && strcmp(argv[1], "spill") == 0) return spill_until_killed(atoi(argv[2]));
  const int granted = argc > 1 && strcmp(argv[1], "granted") == 0;
  graal_isolatethread_t* thread = NULL;
  if (graal_create_isolate(NULL, &isolate, &thread) != 0) {
    fprintf(stderr, "no isolate\n");
    return 1;
  }
  int64_t engine = create_engine(thread);
  CHECK(engine > 0);
  privileged_built_ins(thread, engine, granted);
  if (granted) {
    watchdog_reports_a_run_blocked_past_its_time(thread, engine);
    time_limit_ends_walks_over_a_file_binary(thread, engine);
    graal_tear_down_isolate(thread);
    return failures == 0 ? 0 : 1;
  }
  fixed_texts_in_check_order(thread, engine);
  run_results_carry_the_output_in_base64(thread, engine);
  output_reaches_the_write_callback_in_chunks(thread, engine);
  input_comes_from_the_read_callback(thread, engine);
  a_piped_input_of_no_type_takes_the_directives(thread, engine);
  extensions_answer_their_formats_media_types(thread, engine);
  streamed_records_through_the_callbacks(thread, engine);
  inputs_object_failures(thread, engine);
  reader_properties_reach_the_reader(thread, engine);
  compile_errors_are_error_results(thread, engine);
  destroy_engine(thread, engine);
  resolver_is_asked_after_the_built_in_modules(thread);
  destroy_while_threads_run(thread);
  destroy_returns_once_a_run_without_end_is_over_its_time(thread);
  failure_kinds_tell_where_a_call_failed(thread);
  a_killed_run_leaves_no_temporary_file();
  graal_tear_down_isolate(thread);
  if (failures != 0) fprintf(stderr, "%d checks failed\n", failures);
  return failures == 0 ? 0 : 1;
}
