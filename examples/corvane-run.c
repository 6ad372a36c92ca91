/* A host of the engine: runs a script file with named input files and writes the output.
 *
 *   corvane-run [--answer] SCRIPT [NAME=FILE ...]
 *
 * Each input's media type comes from its file's extension (.json, .xml, .csv, .txt, .cv, ...). A
 * single input is read through the read callback as the script runs; several are handed over in the
 * inputs object. The output goes to standard output as the script writes it; a failure goes to
 * standard error with exit status 1; bad arguments exit with 2. With --answer, every input goes into
 * the inputs object and the run answers its whole output at once (run_script_engine), which the
 * host decodes to standard output. */
#include <corvane.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

typedef struct {
  char* data;
  size_t size;
  size_t capacity;
} Buffer;

/* Room for `count` more bytes and the closing NUL. */
static void reserve(Buffer* buffer, size_t count) {
  if (buffer->size + count + 1 <= buffer->capacity) return;
  size_t capacity = buffer->capacity == 0 ? 256 : buffer->capacity;
  while (buffer->size + count + 1 > capacity) capacity *= 2;
  char* grown = realloc(buffer->data, capacity);
  if (grown == NULL) {
    fprintf(stderr, "corvane-run: out of memory\n");
    exit(1);
  }
  buffer->data = grown;
  buffer->capacity = capacity;
}

static void append(Buffer* buffer, const char* bytes, size_t count) {
  reserve(buffer, count);
  memcpy(buffer->data + buffer->size, bytes, count);
  buffer->size += count;
  buffer->data[buffer->size] = '\0';
}

static void appendText(Buffer* buffer, const char* text) { append(buffer, text, strlen(text)); }

static int readFile(const char* path, Buffer* content) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  char chunk[8192];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) append(content, chunk, count);
  int failed = ferror(file);
  fclose(file);
  if (content->data == NULL) append(content, "", 0);
  return !failed;
}

static const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

/* The Base64 text of the bytes, padded at its end. */
static void appendBase64(Buffer* out, const unsigned char* bytes, size_t size) {
  reserve(out, (size + 2) / 3 * 4);
  char* to = out->data + out->size;
  size_t i = 0;
  for (; i + 3 <= size; i += 3) {
    unsigned long n = (unsigned long)bytes[i] << 16 | (unsigned long)bytes[i + 1] << 8 | bytes[i + 2];
    to[0] = base64Alphabet[(n >> 18) & 63];
    to[1] = base64Alphabet[(n >> 12) & 63];
    to[2] = base64Alphabet[(n >> 6) & 63];
    to[3] = base64Alphabet[n & 63];
    to += 4;
  }
  if (i < size) {
    unsigned long n = (unsigned long)bytes[i] << 16;
    if (i + 1 < size) n |= (unsigned long)bytes[i + 1] << 8;
    to[0] = base64Alphabet[(n >> 18) & 63];
    to[1] = base64Alphabet[(n >> 12) & 63];
    to[2] = i + 1 < size ? base64Alphabet[(n >> 6) & 63] : '=';
    to[3] = '=';
    to += 4;
  }
  out->size = (size_t)(to - out->data);
  out->data[out->size] = '\0';
}

/* The file's bytes as Base64, encoded as they are read: the raw bytes are never held whole. */
static int appendFileBase64(Buffer* out, const char* path) {
  FILE* file = fopen(path, "rb");
  if (file == NULL) return 0;
  if (fseek(file, 0, SEEK_END) == 0) {
    long size = ftell(file);
    if (size > 0) reserve(out, ((size_t)size + 2) / 3 * 4);
    rewind(file);
  }
  unsigned char chunk[3 * 16384];
  size_t held = 0;
  size_t count;
  while ((count = fread(chunk + held, 1, sizeof chunk - held, file)) > 0) {
    held += count;
    size_t whole = held - held % 3;
    appendBase64(out, chunk, whole);
    memmove(chunk, chunk + whole, held - whole);
    held -= whole;
  }
  appendBase64(out, chunk, held);
  int failed = ferror(file);
  fclose(file);
  return !failed;
}

static void appendJsonString(Buffer* out, const char* text, size_t length) {
  appendText(out, "\"");
  for (size_t i = 0; i < length; ++i) {
    unsigned char c = (unsigned char)text[i];
    if (c == '"' || c == '\\') {
      char escaped[2] = {'\\', (char)c};
      append(out, escaped, 2);
    } else if (c < 0x20) {
      char escaped[8];
      snprintf(escaped, sizeof escaped, "\\u%04x", c);
      appendText(out, escaped);
    } else {
      append(out, (const char*)&c, 1);
    }
  }
  appendText(out, "\"");
}

static const char* mediaTypeOf(const char* path) {
  static const char* const table[][2] = {
      {"json", "application/json"}, {"xml", "application/xml"},      {"csv", "application/csv"},
      {"txt", "text/plain"},        {"cv", "application/cv"},        {"properties", "text/x-java-properties"},
      {"urlencoded", "application/x-www-form-urlencoded"},          {"bin", "application/octet-stream"}};
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  if (dot != NULL && (slash == NULL || dot > slash)) {
    for (size_t i = 0; i < sizeof table / sizeof table[0]; ++i) {
      if (strcmp(dot + 1, table[i][0]) == 0) return table[i][1];
    }
  }
  return "application/octet-stream";
}

/* The stdio buffer of the streamed input and of standard output: the engine asks for and hands over
 * 8192 bytes at a time, and through the default buffer each of those was a call of the system or two;
 * through this one eight of them are one (the C library takes the size only with a buffer given). */
enum { kStreamBuffer = 1 << 16 };
static char inputBuffer[kStreamBuffer];
static char outputBuffer[kStreamBuffer];

static int32_t readFromFile(void* user_data, uint8_t* buffer, int32_t capacity) {
  FILE* file = (FILE*)user_data;
  size_t count = fread(buffer, 1, (size_t)capacity, file);
  if (count == 0 && ferror(file)) return -1;
  return (int32_t)count;
}

static int32_t writeToStdout(void* user_data, const uint8_t* bytes, int32_t length) {
  (void)user_data;
  return fwrite(bytes, 1, (size_t)length, stdout) == (size_t)length ? 0 : 1;
}

/* The text of the result's "error" member with its escapes read, or the whole result when absent. */
static void printError(const char* result) {
  const char* error = strstr(result, "\"error\":\"");
  if (error == NULL) {
    fprintf(stderr, "%s\n", result);
    return;
  }
  for (const char* c = error + 9; *c != '\0' && *c != '"'; ++c) {
    if (*c != '\\') {
      fputc(*c, stderr);
      continue;
    }
    ++c;
    switch (*c) {
      case 'n': fputc('\n', stderr); break;
      case 't': fputc('\t', stderr); break;
      case 'r': break;
      case 'u':
        if (strlen(c) >= 5) {
          fputc((int)strtol((char[]){c[1], c[2], c[3], c[4], 0}, NULL, 16), stderr);
          c += 4;
        }
        break;
      case '\0': --c; break;
      default: fputc(*c, stderr);
    }
  }
  fputc('\n', stderr);
}

/* Writes the bytes of the answer's "result" Base64 text to standard output; 0 when there is none. */
static int writeResult(const char* answer) {
  const char* at = strstr(answer, "\"result\":\"");
  if (at == NULL) return 0;
  signed char values[256];
  memset(values, -1, sizeof values);
  for (int i = 0; i < 64; ++i) values[(unsigned char)base64Alphabet[i]] = (signed char)i;
  unsigned char chunk[3 * 4096];
  size_t held = 0;
  unsigned long bits = 0;
  int count = 0;
  for (const char* c = at + 10; *c != '\0' && *c != '"'; ++c) {
    /* Four letters at once (the end, the quote and padding are no letters, so none is among them). */
    const unsigned char* q = (const unsigned char*)c;
    if (count % 4 == 0 && held + 3 <= sizeof chunk && values[q[0]] >= 0 && values[q[1]] >= 0 && values[q[2]] >= 0 &&
        values[q[3]] >= 0) {
      unsigned long quad = (unsigned long)values[q[0]] << 18 | (unsigned long)values[q[1]] << 12 |
                           (unsigned long)values[q[2]] << 6 | (unsigned long)values[q[3]];
      chunk[held++] = (unsigned char)(quad >> 16);
      chunk[held++] = (unsigned char)(quad >> 8);
      chunk[held++] = (unsigned char)quad;
      c += 3;
      if (held == sizeof chunk) {
        fwrite(chunk, 1, held, stdout);
        held = 0;
      }
      continue;
    }
    if (values[(unsigned char)*c] < 0) continue; /* padding */
    bits = bits << 6 | (unsigned long)values[(unsigned char)*c];
    if (++count % 4 == 0) {
      chunk[held++] = (unsigned char)(bits >> 16);
      chunk[held++] = (unsigned char)(bits >> 8);
      chunk[held++] = (unsigned char)bits;
      bits = 0;
    }
    if (held == sizeof chunk) {
      fwrite(chunk, 1, held, stdout);
      held = 0;
    }
  }
  if (count % 4 == 2) chunk[held++] = (unsigned char)(bits >> 4);
  if (count % 4 == 3) {
    chunk[held++] = (unsigned char)(bits >> 10);
    chunk[held++] = (unsigned char)(bits >> 2);
  }
  fwrite(chunk, 1, held, stdout);
  return 1;
}

int main(int argc, char** argv) {
  setvbuf(stdout, outputBuffer, _IOFBF, sizeof outputBuffer);
  int answered = argc > 1 && strcmp(argv[1], "--answer") == 0;
  if (answered) {
    ++argv;
    --argc;
  }
  if (argc < 2) {
    fprintf(stderr, "usage: corvane-run [--answer] SCRIPT [NAME=FILE ...]\n");
    return 2;
  }
  Buffer script = {0};
  if (!readFile(argv[1], &script)) {
    fprintf(stderr, "corvane-run: cannot read %s\n", argv[1]);
    return 2;
  }
  for (int i = 2; i < argc; ++i) {
    const char* equals = strchr(argv[i], '=');
    if (equals == NULL || equals == argv[i]) {
      fprintf(stderr, "corvane-run: an input is NAME=FILE, not %s\n", argv[i]);
      return 2;
    }
  }
  /* One input streams from its file; several go into the inputs object as Base64. */
  FILE* streamed = NULL;
  const char* streamedPath = NULL;
  Buffer streamedName = {0};
  Buffer inputs = {0};
  appendText(&inputs, "{");
  if (argc == 3 && !answered) {
    const char* equals = strchr(argv[2], '=');
    streamedPath = equals + 1;
    streamed = fopen(streamedPath, "rb");
    if (streamed == NULL) {
      fprintf(stderr, "corvane-run: cannot read %s\n", streamedPath);
      return 2;
    }
    setvbuf(streamed, inputBuffer, _IOFBF, sizeof inputBuffer);
    append(&streamedName, argv[2], (size_t)(equals - argv[2]));
  }
  for (int i = 2; i < argc && streamed == NULL; ++i) {
    const char* equals = strchr(argv[i], '=');
    if (i > 2) appendText(&inputs, ",");
    appendJsonString(&inputs, argv[i], (size_t)(equals - argv[i]));
    appendText(&inputs, ":{\"content\":\"");
    if (!appendFileBase64(&inputs, equals + 1)) {
      fprintf(stderr, "corvane-run: cannot read %s\n", equals + 1);
      return 2;
    }
    appendText(&inputs, "\",\"mimeType\":");
    const char* mediaType = mediaTypeOf(equals + 1);
    appendJsonString(&inputs, mediaType, strlen(mediaType));
    appendText(&inputs, "}");
  }
  appendText(&inputs, "}");

  graal_isolate_t* isolate = NULL;
  graal_isolatethread_t* thread = NULL;
  if (graal_create_isolate(NULL, &isolate, &thread) != 0) {
    fprintf(stderr, "corvane-run: the engine's isolate could not be created\n");
    return 1;
  }
  int status = 1;
  int64_t engine = create_engine(thread);
  if (engine == 0) {
    fprintf(stderr, "corvane-run: the engine could not be created\n");
  } else {
    char* result =
        answered ? run_script_engine(thread, engine, script.data, inputs.data)
        : streamed != NULL
            ? run_script_input_output_callback_engine(thread, engine, script.data, inputs.data, streamedName.data,
                                                      mediaTypeOf(streamedPath), NULL, readFromFile, writeToStdout, streamed)
            : run_script_callback_engine(thread, engine, script.data, inputs.data, writeToStdout, NULL);
    fflush(stdout);
    if (result != NULL && strncmp(result, "{\"success\":true", 15) == 0) {
      status = 0;
      if (answered) writeResult(result);
    } else {
      printError(result != NULL ? result : "no result");
    }
    free_cstring(thread, result);
    // The process ends here: the engine is left to the exit (the library keeps it reachable)
    // rather than freed piece by piece; a host that goes on running calls destroy_engine.
  }
  graal_tear_down_isolate(thread);
  if (streamed != NULL) fclose(streamed);
  free(streamedName.data);
  free(script.data);
  free(inputs.data);
  return status;
}
