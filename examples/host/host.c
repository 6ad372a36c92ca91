/* A host of the installed engine: runs a script over one JSON input and writes the output.
 *
 *   cc host.c $(pkg-config --cflags --libs corvane) -o host
 *
 * or, with CMake, find_package(corvane) and the target corvane::corvane (CMakeLists.txt beside). */
#include <corvane.h>

#include <stdio.h>
#include <string.h>

static int32_t writeOutput(void* user_data, const uint8_t* bytes, int32_t length) {
  (void)user_data;
  return fwrite(bytes, 1, (size_t)length, stdout) == (size_t)length ? 0 : 1;
}

int main(void) {
  const char* script =
      "%cv 2.0\n"
      "output application/json\n"
      "---\n"
      "{ total: sum(payload.prices), count: sizeOf(payload.prices) }\n";
  /* The input payload, {"prices": [1.5, 2.25, 3]}, in Base64. */
  const char* inputs =
      "{\"payload\": {\"content\": \"eyJwcmljZXMiOiBbMS41LCAyLjI1LCAzXX0=\", \"mimeType\": \"application/json\"}}";

  graal_isolate_t* isolate = NULL;
  graal_isolatethread_t* thread = NULL;
  if (graal_create_isolate(NULL, &isolate, &thread) != 0) return 1;
  int64_t engine = create_engine(thread);
  char* answer = run_script_callback_engine(thread, engine, script, inputs, writeOutput, NULL);
  int succeeded = answer != NULL && strncmp(answer, "{\"success\":true", 15) == 0;
  if (succeeded) {
    putchar('\n');
  } else {
    fprintf(stderr, "%s\n", answer != NULL ? answer : "no answer");
  }
  free_cstring(thread, answer);
  destroy_engine(thread, engine);
  graal_tear_down_isolate(thread);
  return succeeded ? 0 : 1;
}
