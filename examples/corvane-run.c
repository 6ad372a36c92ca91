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

#ifdef __linux__
#include <errno.h>
#include <stdint.h>
#include <sys/mman.h>
#include <unistd.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WIDE_BASE64 1
#include <immintrin.h>
#endif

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

#ifdef WIDE_BASE64
static int hasAvx2(void) {
  static int known = -1;
  if (known < 0) {
    __builtin_cpu_init();
    known = __builtin_cpu_supports("avx2") ? 1 : 0;
  }
  return known;
}

/* 24 bytes to 32 letters a step while 28 bytes can be read: each lane spreads 12 bytes so that a
 * 32-bit word holds a unit's bytes b, a, c, b, masks and multiplies move its four six-bit values
 * into its four bytes, and a lookup by range adds each value's offset to its letter. Answers how
 * many bytes it encoded. */
__attribute__((target("avx2"))) static size_t encodeWide(const unsigned char* bytes, size_t size, char* to) {
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10, 1, 0, 2, 1, 4, 3, 5, 4, 7,
                                          6, 8, 7, 10, 9, 11, 10);
  const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0, 65, 71, -4,
                                           -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  size_t done = 0;
  for (; size - done >= 28; done += 24, to += 32) {
    __m128i low = _mm_loadu_si128((const __m128i*)(bytes + done));
    __m128i high = _mm_loadu_si128((const __m128i*)(bytes + done + 12));
    __m256i in = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
    __m256i sixes =
        _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(in, _mm256_set1_epi32(0x0fc0fc00)), _mm256_set1_epi32(0x04000040)),
                        _mm256_mullo_epi16(_mm256_and_si256(in, _mm256_set1_epi32(0x003f03f0)), _mm256_set1_epi32(0x01000010)));
    __m256i range = _mm256_sub_epi8(_mm256_subs_epu8(sixes, _mm256_set1_epi8(51)), _mm256_cmpgt_epi8(sixes, _mm256_set1_epi8(25)));
    _mm256_storeu_si256((__m256i*)to, _mm256_add_epi8(sixes, _mm256_shuffle_epi8(offsets, range)));
  }
  return done;
}

/* Eight units of letters (no padding) a step, while 11 are left: a step stores 32 bytes, 24 its
 * own. A letter's value is the letter plus an offset by its high nibble ('/' three less than '+');
 * multiply-adds join four values into each 32-bit word, whose three bytes are packed. Answers the
 * units decoded. */
__attribute__((target("avx2"))) static size_t decodeWide(const char* letters, size_t units, unsigned char* to) {
  const __m256i offsets = _mm256_setr_epi8(0, 0, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 19, 4, -65, -65,
                                           -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1, 2, 1, 0, 6, 5, 4, 10, 9,
                                         8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i pack = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  size_t done = 0;
  for (; units - done >= 11; done += 8, letters += 32, to += 24) {
    __m256i c = _mm256_loadu_si256((const __m256i*)letters);
    __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), _mm256_set1_epi8(0x0f));
    __m256i offset = _mm256_add_epi8(_mm256_shuffle_epi8(offsets, high),
                                     _mm256_and_si256(_mm256_cmpeq_epi8(c, _mm256_set1_epi8('/')), _mm256_set1_epi8(-3)));
    __m256i words = _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_add_epi8(c, offset), _mm256_set1_epi32(0x01400140)),
                                      _mm256_set1_epi32(0x00011000));
    _mm256_storeu_si256((__m256i*)to, _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, order), pack));
  }
  return done;
}
#endif

/* The Base64 text of the bytes, padded at its end. */
static void appendBase64(Buffer* out, const unsigned char* bytes, size_t size) {
  reserve(out, (size + 2) / 3 * 4);
  char* to = out->data + out->size;
  size_t i = 0;
#ifdef WIDE_BASE64
  if (hasAvx2()) {
    i = encodeWide(bytes, size, to);
    to += i / 3 * 4;
  }
#endif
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
    if (size > 0) {
      size_t count = ((size_t)size + 2) / 3 * 4;
      reserve(out, count);
#ifdef MADV_POPULATE_WRITE
      /* The room's pages taken in one call rather than a fault a page (where the system lacks the
       * call, it fails and they are taken as they are written). */
      uintptr_t from = ((uintptr_t)(out->data + out->size) + 4095) & ~(uintptr_t)4095;
      uintptr_t to = (uintptr_t)(out->data + out->size + count) & ~(uintptr_t)4095;
      if (to > from) {
#ifdef MADV_HUGEPAGE
        /* Taken as large pages where the system allows it: a twentieth of the time of small ones. */
        madvise((void*)from, to - from, MADV_HUGEPAGE);
#endif
        madvise((void*)from, to - from, MADV_POPULATE_WRITE);
      }
#endif
    }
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

/* Decoded bytes of the answer to standard output: straight to the descriptor where the system has
 * one (standard output is flushed first), rather than copied through the stream's buffer. */
static void writeDecoded(const unsigned char* bytes, size_t count) {
#ifdef __linux__
  while (count > 0) {
    ssize_t written = write(STDOUT_FILENO, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) return;
    bytes += written;
    count -= (size_t)written;
  }
#else
  fwrite(bytes, 1, count, stdout);
#endif
}

/* Writes the bytes of the answer's "result" Base64 text to standard output; 0 when there is none.
 * The engine's text is padded: whole units of letters up to a last one that may end in padding. */
static int writeResult(const char* answer) {
  const char* at = strstr(answer, "\"result\":\"");
  if (at == NULL) return 0;
  const char* text = at + 10;
  const char* end = strchr(text, '"');
  size_t length = end != NULL ? (size_t)(end - text) : strlen(text);
  signed char values[256];
  memset(values, -1, sizeof values);
  for (int i = 0; i < 64; ++i) values[(unsigned char)base64Alphabet[i]] = (signed char)i;
  size_t units = length / 4;
  if (units > 0 && text[units * 4 - 1] == '=') --units; /* the padded one goes below */
  static unsigned char chunk[3 * 16384];
  for (size_t done = 0; done < units;) {
    size_t count = units - done < 16384 ? units - done : 16384;
    const char* from = text + done * 4;
    size_t wide = 0;
#ifdef WIDE_BASE64
    if (hasAvx2()) wide = decodeWide(from, count, chunk);
#endif
    for (size_t k = wide; k < count; ++k) {
      const unsigned char* q = (const unsigned char*)from + k * 4;
      unsigned long quad = (unsigned long)(values[q[0]] & 63) << 18 | (unsigned long)(values[q[1]] & 63) << 12 |
                           (unsigned long)(values[q[2]] & 63) << 6 | (unsigned long)(values[q[3]] & 63);
      chunk[k * 3] = (unsigned char)(quad >> 16);
      chunk[k * 3 + 1] = (unsigned char)(quad >> 8);
      chunk[k * 3 + 2] = (unsigned char)quad;
    }
    writeDecoded(chunk, count * 3);
    done += count;
  }
  /* The rest: a padded unit, or letters short of a unit. */
  unsigned long bits = 0;
  int count = 0;
  size_t held = 0;
  for (size_t i = units * 4; i < length; ++i) {
    if (values[(unsigned char)text[i]] < 0) continue; /* padding */
    bits = bits << 6 | (unsigned long)values[(unsigned char)text[i]];
    ++count;
  }
  if (count == 2) chunk[held++] = (unsigned char)(bits >> 4);
  if (count == 3) {
    chunk[held++] = (unsigned char)(bits >> 10);
    chunk[held++] = (unsigned char)(bits >> 2);
  }
  writeDecoded(chunk, held);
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
