/* A host on a machine where the libraries the engine opens on first use cannot be loaded (the test
 * puts unloadable files of their names first on the library path): a script that digests, one that
 * reads multipart, one that reads an XML document type and one that names a zone each fail with an
 * answer that is the library's failure alone, naming the library and the package that installs it,
 * and a script that needs none of them still runs, plain XML from the read callback and a multipart
 * output among them. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "corvane.h"
#include "HostCheck.h"

static int failures = 0;

static void expect_failure_naming(graal_isolatethread_t* thread, int64_t engine, const char* script,
                                  const char* inputs, const char* soname, const char* package) {
  /* Where no package manager named the package, the answer names the library alone. */
  char wanted_package[128] = "";
  if (*package != '\0') snprintf(wanted_package, sizeof wanted_package, "(install the package %s)", package);
  char* answer = run_script_engine(thread, engine, script, inputs);
  int named = answer != NULL && strncmp(answer, "{\"success\":false,\"error\":\"The ", 27) == 0 &&
              strstr(answer, " could not be loaded: ") != NULL && strstr(answer, soname) != NULL &&
              strstr(answer, wanted_package) != NULL && strstr(answer, "Trace:") == NULL;
  CHECK(named);
  if (!named) fprintf(stderr, "  %s: got %s\n", soname, answer != NULL ? answer : "(null)");
  free_cstring(thread, answer);
}

/* The read callback's input and what the write callback receives. */
struct exchange {
  const char* input;
  size_t at;
  char output[256];
  size_t written;
};

static int32_t read_input(void* user_data, uint8_t* buffer, int32_t capacity) {
  struct exchange* run = user_data;
  size_t left = strlen(run->input) - run->at;
  size_t n = left < (size_t)capacity ? left : (size_t)capacity;
  memcpy(buffer, run->input + run->at, n);
  run->at += n;
  return (int32_t)n;
}

static int32_t write_output(void* user_data, const uint8_t* bytes, int32_t length) {
  struct exchange* run = user_data;
  if (run->written + (size_t)length >= sizeof run->output) return -1;
  memcpy(run->output + run->written, bytes, (size_t)length);
  run->written += (size_t)length;
  run->output[run->written] = '\0';
  return 0;
}

/* A plain document from the read callback, selected twice (so read whole, not streamed), also by
 * the in-memory reader: each answers from the engine's own scanner. */
static void plain_xml_from_the_read_callback_needs_no_library(graal_isolatethread_t* thread, int64_t engine) {
  static const char* const directives[] = {"", "input payload application/xml indexedReader=false\n"};
  for (size_t i = 0; i < sizeof directives / sizeof directives[0]; ++i) {
    char script[256];
    snprintf(script, sizeof script, "%%cv 2.0\n%soutput application/json indent=false\n---\n[payload.a.@x, payload.a]",
             directives[i]);
    struct exchange run = {"<a x=\"1\">t</a>", 0, "", 0};
    char* answer = run_script_input_output_callback_engine(thread, engine, script, NULL, "payload", "application/xml",
                                                           NULL, read_input, write_output, &run);
    int answered = answer != NULL && strncmp(answer, "{\"success\":true,", 16) == 0 &&
                   strcmp(run.output, "[\"1\",\"t\"]") == 0;
    CHECK(answered);
    if (!answered) fprintf(stderr, "  %s: got %s, output %s\n", script, answer != NULL ? answer : "(null)", run.output);
    free_cstring(thread, answer);
  }
}

int main(void) {
  graal_isolate_t* isolate = NULL;
  graal_isolatethread_t* thread = NULL;
  if (graal_create_isolate(NULL, &isolate, &thread) != 0) return 1;
  int64_t engine = create_engine(thread);
  CHECK(engine != 0);

  expect_failure_naming(thread, engine,
                        "%cv 2.0\nimport * from cv::Crypto\noutput application/json\n---\n"
                        "hashWith(\"abc\" as Binary, \"SHA-256\")",
                        NULL, CORVANE_LIBCRYPTO_SONAME, CORVANE_LIBCRYPTO_PACKAGE);
  /* --XB, a part named a holding A, --XB-- */
  expect_failure_naming(thread, engine, "%cv 2.0\ninput payload multipart\noutput application/json\n---\npayload",
                        "{\"payload\": {\"content\": "
                        "\"LS1YQg0KQ29udGVudC1EaXNwb3NpdGlvbjogZm9ybS1kYXRhOyBuYW1lPSJhIg0KDQpBDQotLVhCLS0NCg==\"}}",
                        CORVANE_GMIME_SONAME, CORVANE_GMIME_PACKAGE);
  /* Writing multipart is the engine's own. */
  char* multipart = run_script_engine(thread, engine,
                                      "%cv 2.0\noutput multipart/form-data boundary=\"XB\"\n---\n{parts: {a: {headers: "
                                      "{\"Content-Disposition\": {name: \"a\", subtype: \"form-data\"}}, content: \"A\"}}}",
                                      NULL);
  int written = multipart != NULL && strncmp(multipart, "{\"success\":true,", 16) == 0;
  CHECK(written);
  if (!written) fprintf(stderr, "  multipart written: got %s\n", multipart != NULL ? multipart : "(null)");
  free_cstring(thread, multipart);
  /* <!DOCTYPE a><a>1</a>: a document type is read by libxml2 (plain documents by the engine's own scanner). */
  expect_failure_naming(thread, engine, "%cv 2.0\ninput payload application/xml\noutput application/json\n---\npayload",
                        "{\"payload\": {\"content\": \"PCFET0NUWVBFIGE+PGE+MTwvYT4=\"}}", CORVANE_LIBXML2_SONAME,
                        CORVANE_LIBXML2_PACKAGE);
  expect_failure_naming(thread, engine,
                        "%cv 2.0\noutput application/json\n---\n|2020-01-01T00:00:00Z| >> (\"Asia/Tokyo\" as TimeZone)",
                        NULL, CORVANE_DATE_TZ_SONAME, CORVANE_DATE_TZ_PACKAGE);
  /* An offset needs no zone database. */
  char* offset = run_script_engine(thread, engine,
                                   "%cv 2.0\noutput application/json\n---\n|2020-01-01T00:00:00Z| >> |+02:00|", NULL);
  CHECK(offset != NULL && strstr(offset, "\"success\":true") != NULL);
  free_cstring(thread, offset);

  plain_xml_from_the_read_callback_needs_no_library(thread, engine);

  char* plain = run_script_engine(thread, engine, "%cv 2.0\noutput application/json\n---\n1 + 1", NULL);
  CHECK(plain != NULL && strncmp(plain, "{\"success\":true,", 16) == 0);
  free_cstring(thread, plain);

  destroy_engine(thread, engine);
  graal_tear_down_isolate(thread);
  if (failures) fprintf(stderr, "%d check(s) failed\n", failures);
  return failures ? 1 : 0;
}
