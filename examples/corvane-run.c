/* corvane-run: a host of the engine that runs a script file over named input files, as a command.
 * Its --help text (usage() below) is the user's reference; how it drives the C interface:
 *
 * - A single input streams through the read callback as the script runs
 *   (run_script_input_output_callback_engine), with or without a media type; several go into the
 *   inputs object as Base64, encoded as each file is read (run_script_callback_engine). Each is opened
 *   before the run, where a folder and a closed standard input are refused (status 3). With --answer
 *   every input goes into the inputs object and the run answers its whole output at once
 *   (run_script_engine), which the host decodes.
 * - An input's media type is the one -t names, else the one the engine's formats give its file's
 *   extension (media_type_of_extension); the script's `input` directive, where it has one, wins over
 *   both, and a -t type it overrides is told on standard error. An input with neither is handed
 *   over without one: the directive then names it, or the engine answers that the input has none,
 *   and the command tells how to give it one. A -t type's charset parameter is the input's charset;
 *   one the engine refuses is a usage error.
 * - The output goes to standard output or the -o file as the script writes it, byte for byte; on a
 *   terminal alone a missing final newline is added, so that the prompt starts a line of its own.
 *   The -o file is written as a temporary file beside it, renamed over it once the run has succeeded
 *   (with the mode the file had), so a failed run leaves an earlier output as it was; in a folder
 *   that cannot take a new file the output is held in the temporary folder and copied over the file
 *   on success, the room it takes claimed first, so that a file system without room for it leaves
 *   the old file whole, and the signals that end a command wait for the copy's end. A device, a pipe
 *   and the file of standard output or error are written in place (the last two through that
 *   descriptor, at its offset). An output that is one of the files the command reads (by device and
 *   inode) is refused.
 * - The engine is made with "failureKinds", so that a failed answer tells a script that did not
 *   compile ("kind":"compile") from one that failed as it ran; with --debug also with the
 *   debugger on, every run then waiting for a debugging client.
 * - Exit status: 0 done, 1 the script failed as it ran (or its run was refused), 2 a usage error,
 *   3 a file that cannot be read or written, 4 the engine did not start or memory ran out, 5 the
 *   script did not compile. */
#ifdef __linux__
#define _GNU_SOURCE /* fallocate, SEEK_HOLE */
#endif
#include <corvane.h>

#include <arpa/inet.h>
#include <errno.h>
#include <fcntl.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <signal.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#ifdef __linux__
#include <pthread.h>
#include <sys/mman.h>
#endif

#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define WIDE_BASE64 1
#include <cpuid.h>
#include <immintrin.h>
#endif

#ifndef CORVANE_VERSION
#define CORVANE_VERSION "unknown"
#endif

enum {
  kExitDone = 0,
  kExitScriptFailed = 1,
  kExitUsage = 2,
  kExitFile = 3,
  kExitEngine = 4,
  kExitCompile = 5,
};

static void usage(FILE* to) {
  fputs(
      "Usage: corvane-run [OPTION]... SCRIPT [NAME=FILE]...\n"
      "Runs the Corvane script in the file SCRIPT over the named inputs and writes its output.\n"
      "\n"
      "  SCRIPT                    the script's file; - reads it from standard input\n"
      "  NAME=FILE                 the input NAME is the content of FILE; - is standard input\n"
      "\n"
      "  -t, --input-type NAME=TYPE\n"
      "                            the media type of the input NAME (application/json, application/xml,\n"
      "                            application/csv, text/plain, application/cv, ...) where the script\n"
      "                            has no `input NAME TYPE` directive; without -t the type follows FILE's\n"
      "                            extension (.cvl .json .xml .csv .bin .txt .urlencoded .multipart\n"
      "                            .properties); a charset parameter is the charset the input is read\n"
      "                            in (-t 'NAME=application/csv; charset=ISO-8859-1'; default UTF-8), and\n"
      "                            one the engine does not know is a usage error\n"
      "  -o, --output FILE         writes the output to FILE instead of standard output: FILE is\n"
      "                            replaced only when the run succeeds; it may not be an input\n"
      "      --answer              receives the whole output at once when the run ends\n"
      "                            (run_script_engine) instead of as the script writes it\n"
      "      --debug PORT          runs the script under the debugger, whose server listens on\n"
      "                            the TCP port PORT (0: one the system picks; the log line\n"
      "                            \"[cv-debugger] Starting debugger at: `PORT`\" on standard\n"
      "                            error names it); the run waits until a debugging client has\n"
      "                            connected and initialised its session\n"
      "      --debug-address ADDR  the numeric IPv4 address the debugger listens on (default\n"
      "                            127.0.0.1: this machine only; the protocol has no login)\n"
      "  -h, --help                prints this help and exits\n"
      "      --version             prints the version and exits\n"
      "  --                        ends the options: SCRIPT and the inputs follow\n"
      "\n"
      "A single input is read as the script runs; several are read before it.\n"
      "The output is written as the script writes it; on a terminal a final newline is added.\n"
      "Where FILE's folder takes no new file, FILE is overwritten in place once the run succeeds, and a\n"
      "SIGKILL, a power cut or (on a file system that copies on write) a full disk during that copy can\n"
      "leave it part old, part new: an output in a folder you may write to is renamed over FILE instead.\n"
      "\n"
      "Exit status:\n"
      "  0  the script ran and its output was written\n"
      "  1  the script failed as it ran, or could not be run (its message is on standard error)\n"
      "  2  usage error: an unknown option, a missing argument, an input that is not NAME=FILE,\n"
      "     a charset the engine does not know\n"
      "  3  a file could not be read or written (the script, an input, the output)\n"
      "  4  the engine could not be started, or memory ran out\n"
      "  5  the script did not compile (its errors are on standard error)\n"
      "\n"
      "Example:\n"
      "  echo '{\"name\": \"world\"}' | corvane-run -t payload=application/json hello.cvl payload=-\n",
      to);
}

/* A usage error: the message, then where help is. */
static int usageError(const char* format, const char* detail) {
  fputs("corvane-run: ", stderr);
  fprintf(stderr, format, detail);
  fputs("\nTry 'corvane-run --help' for more information.\n", stderr);
  return kExitUsage;
}

/* A file that cannot be read or written, with the system's reason. */
static int fileError(const char* action, const char* path, int error) {
  fprintf(stderr, "corvane-run: cannot %s %s: %s\n", action, path, strerror(error));
  return kExitFile;
}

/* The temporary file the output is written to until the run has succeeded, or null: removed on every
 * way out but that success, a signal's included. */
static char* volatile pendingOutput;

static void removePendingOutput(void) {
  char* path = pendingOutput;
  pendingOutput = NULL;
  if (path != NULL) unlink(path);
}

/* The signals that end a command, which the -o file's replacement catches where they are not ignored. */
static const int endingSignals[] = {SIGHUP, SIGINT, SIGTERM};
enum { kEndingSignals = sizeof endingSignals / sizeof endingSignals[0] };

/* Catches those of the ending signals that have their default action with the handler; answers which
 * (a bit by index in endingSignals). */
static unsigned catchEndingSignals(void (*handler)(int)) {
  unsigned caught = 0;
  for (size_t i = 0; i < kEndingSignals; ++i) {
    struct sigaction current;
    if (sigaction(endingSignals[i], NULL, &current) != 0 || current.sa_handler != SIG_DFL) continue;
    struct sigaction catching;
    memset(&catching, 0, sizeof catching);
    catching.sa_handler = handler;
    catching.sa_flags = SA_RESTART;
    if (sigaction(endingSignals[i], &catching, NULL) == 0) caught |= 1u << i;
  }
  return caught;
}

static void restoreSignal(int signal) {
  struct sigaction standard;
  memset(&standard, 0, sizeof standard);
  standard.sa_handler = SIG_DFL;
  sigaction(signal, &standard, NULL);
}

static void removePendingOutputAndRaise(int signal) {
  removePendingOutput();
  restoreSignal(signal);
  raise(signal);
}

/* The ending signal met while the held output is copied over the -o file (0: none), acted on after it. */
static volatile sig_atomic_t deferredSignal;

static void deferSignal(int signal) { deferredSignal = signal; }

/* Gives the caught ending signals their default action back, then ends the command by a signal deferred
 * meanwhile, as it ends by one met before. */
static void actOnDeferredSignal(unsigned caught) {
  for (size_t i = 0; i < kEndingSignals; ++i) {
    if (caught & 1u << i) restoreSignal(endingSignals[i]);
  }
  if (deferredSignal != 0) raise(deferredSignal);
}

static void outOfMemory(void) {
  removePendingOutput();
  fprintf(stderr, "corvane-run: out of memory\n");
  exit(kExitEngine);
}

typedef struct {
  char* data;
  size_t size;
  size_t capacity;
} Buffer;

/* Room for `count` more bytes and the closing NUL. */
static void reserve(Buffer* buffer, size_t count) {
  if (count >= SIZE_MAX - buffer->size) outOfMemory();
  size_t needed = buffer->size + count + 1;
  if (needed <= buffer->capacity) return;
  size_t capacity = buffer->capacity == 0 ? 256 : buffer->capacity;
  while (capacity < needed) capacity = capacity <= SIZE_MAX / 2 ? capacity * 2 : needed;
  char* grown = realloc(buffer->data, capacity);
  if (grown == NULL) outOfMemory();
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

/* A file named on the command line: "-" is standard input. */
static int isStandardInput(const char* path) { return strcmp(path, "-") == 0; }

static const char* displayName(const char* path) { return isStandardInput(path) ? "standard input" : path; }

static void closeInput(FILE* file) {
  if (file != stdin) fclose(file);
}

/* Whether standard input was open when the command started: a file opened since may have taken its
 * descriptor. */
static int standardInputOpen = 1;

/* Opens a file to read; null with errno set when it cannot be. A folder opens, but its reads fail:
 * it is refused here (EISDIR), as a closed standard input is (EBADF), so that an input that cannot be
 * read is told before the run, however the run would read it (a streamed input's read on the engine's
 * thread raced a failure of the run's own). */
static FILE* openInput(const char* path) {
  if (isStandardInput(path) && !standardInputOpen) {
    errno = EBADF;
    return NULL;
  }
  FILE* file = isStandardInput(path) ? stdin : fopen(path, "rb");
  if (file == NULL) return NULL;
  struct stat status;
  int error = fstat(fileno(file), &status) != 0 ? errno : S_ISDIR(status.st_mode) ? EISDIR : 0;
  if (error == 0) return file;
  closeInput(file);
  errno = error;
  return NULL;
}

/* The whole file; 0 with errno set when it cannot be read. */
static int readFile(const char* path, Buffer* content) {
  FILE* file = openInput(path);
  if (file == NULL) return 0;
  char chunk[8192];
  size_t count;
  while ((count = fread(chunk, 1, sizeof chunk, file)) > 0) append(content, chunk, count);
  int error = ferror(file) ? errno : 0;
  closeInput(file);
  if (content->data == NULL) append(content, "", 0);
  errno = error;
  return error == 0;
}

static const char base64Alphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

#ifdef WIDE_BASE64
/* Asked of the processor on first use: __builtin_cpu_supports links the compiler runtime's feature
 * table, whose initializer asks its questions at every start (each a trap to the hypervisor on a
 * virtual machine). AVX2 counts where the system saves the vector registers' upper halves. */
static int processorHasAvx2(void) {
  unsigned a, b, c, d;
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return 0;
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0x6) != 0x6) return 0;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

static int hasAvx2(void) {
  static int known = -1;
  if (known < 0) known = processorHasAvx2();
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

/* The bytes left from its position in a regular file; 0 in another kind of file (a pipe, a terminal,
 * a folder) or where the system does not tell. */
static size_t bytesLeft(FILE* file) {
#ifdef __linux__
  struct stat status;
  long at = ftell(file);
  if (at < 0 || fstat(fileno(file), &status) != 0 || !S_ISREG(status.st_mode) || status.st_size <= at) return 0;
  return (size_t)(status.st_size - at);
#else
  (void)file;
  return 0;
#endif
}

/* The file's bytes as Base64, encoded as they are read: the raw bytes are never held whole. 0 with
 * errno set when the file cannot be read. */
static int appendFileBase64(Buffer* out, FILE* file) {
  size_t size = bytesLeft(file);
  if (size > 0) {
    size_t count = (size + 2) / 3 * 4;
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
  if (ferror(file)) return 0;
  return 1;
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

/* The extension of a file's name with its dot (".json"), or null for none. */
static const char* extensionOf(const char* path) {
  const char* dot = strrchr(path, '.');
  const char* slash = strrchr(path, '/');
  return dot != NULL && (slash == NULL || dot > slash) && dot[1] != '\0' ? dot : NULL;
}

/* The header of a script (the text before its separator line "---") with its comments blanked out
 * (line ends kept), a copy; its length in *length. */
static char* headerOf(const char* script, size_t* length) {
  size_t end = 0;
  for (const char* line = script; *line != '\0';) {
    const char* at = line;
    while (*at == ' ' || *at == '\t') ++at;
    if (strncmp(at, "---", 3) == 0) break;
    const char* next = strchr(line, '\n');
    line = next != NULL ? next + 1 : line + strlen(line);
    end = (size_t)(line - script);
  }
  char* header = malloc(end + 1);
  if (header == NULL) outOfMemory();
  memcpy(header, script, end);
  header[end] = '\0';
  for (size_t i = 0; i < end; ++i) {
    if (header[i] == '"') {
      for (++i; i < end && header[i] != '"' && header[i] != '\n'; ++i) {
        if (header[i] == '\\' && i + 1 < end) ++i;
      }
    } else if (header[i] == '/' && header[i + 1] == '/') {
      for (; i < end && header[i] != '\n'; ++i) header[i] = ' ';
    } else if (header[i] == '/' && header[i + 1] == '*') {
      const char* close = strstr(header + i + 2, "*/");
      size_t stop = close != NULL ? (size_t)(close - header) + 2 : end;
      for (; i < stop; ++i) {
        if (header[i] != '\n') header[i] = ' ';
      }
      --i;
    }
  }
  *length = end;
  return header;
}

/* A character of a media type's or a format id's token, or of a name. */
static int isTokenChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || strchr("-+._", c) != NULL;
}

/* Copies the token at `at` into format when it is a media type ("application/json"), or also a
 * format id ("json") when ids count; answers whether it did. */
static int formatToken(const char* at, int ids, char* format, size_t room) {
  const char* end = at;
  while (*end != '\0' && isTokenChar(*end)) ++end;
  if (end == at) return 0;
  if (*end == '/' && isTokenChar(end[1])) {
    for (++end; isTokenChar(*end); ++end) {
    }
  } else {
    const char* after = end;
    while (*after == ' ' || *after == '\t') ++after;
    if (!ids || *after == '=' || *after == ',') return 0;
  }
  snprintf(format, room, "%.*s", (int)(end - at), at);
  return 1;
}

/* The format the script's `input NAME` directive names, as written (a media type, or a format's
 * id), into format; 0 when its header has no such directive or the directive names none. A
 * directive starts a line (after its annotations), its format follows the name on the line where
 * the name or the declared type ends; after a type only a media type is told apart from the
 * type's own words. */
static int directiveFormat(const char* script, const char* name, char* format, size_t room) {
  size_t length = 0;
  char* header = headerOf(script, &length);
  size_t nameLength = strlen(name);
  int found = 0;
  for (char* line = header; !found && *line != '\0';) {
    char* at = line;
    char* next = strchr(line, '\n');
    line = next != NULL ? next + 1 : header + length;
    while (*at == ' ' || *at == '\t') ++at;
    while (*at == '@') {
      for (++at; isTokenChar(*at) || *at == ':'; ++at) {
      }
      if (*at == '(') {
        char* close = strchr(at, ')');
        at = close != NULL ? close + 1 : at;
      }
      while (*at == ' ' || *at == '\t') ++at;
    }
    if (strncmp(at, "input", 5) != 0 || (at[5] != ' ' && at[5] != '\t')) continue;
    for (at += 5; *at == ' ' || *at == '\t'; ++at) {
    }
    if (strncmp(at, name, nameLength) != 0 || isTokenChar(at[nameLength])) continue;
    at += nameLength;
    while (*at == ' ' || *at == '\t') ++at;
    if (*at != ':') {
      found = formatToken(at, 1, format, room);
      break;
    }
    /* The declared type: its words and brackets up to the line where they close; the format is a
     * media type among the words after it. */
    int depth = 0;
    for (++at; *at != '\0' && !found; ++at) {
      if (*at == '\n' && depth <= 0) break;
      if (*at == '"') {
        for (++at; *at != '\0' && *at != '"' && *at != '\n'; ++at) {
          if (*at == '\\' && at[1] != '\0') ++at;
        }
        if (*at == '\0') break;
      } else if (strchr("([{<", *at) != NULL) {
        ++depth;
      } else if (strchr(")]}>", *at) != NULL) {
        --depth;
      } else if (depth <= 0 && isTokenChar(*at) && (at[-1] == ' ' || at[-1] == '\t')) {
        found = formatToken(at, 0, format, room);
        while (isTokenChar(*at) || *at == '/') ++at;
        --at;
      }
    }
    break;
  }
  free(header);
  return found;
}

/* The value of a media type's charset parameter ("application/csv; charset=ISO-8859-1", the name in
 * any case, the value plain or quoted), a copy; null when it has none (the last one given holds). */
static char* charsetParameter(const char* type) {
  char* found = NULL;
  for (const char* at = strchr(type, ';'); at != NULL; at = strchr(at, ';')) {
    ++at;
    while (*at == ' ' || *at == '\t') ++at;
    if (strncasecmp(at, "charset", 7) != 0) continue;
    const char* value = at + 7;
    while (*value == ' ' || *value == '\t') ++value;
    if (*value != '=') continue;
    ++value;
    while (*value == ' ' || *value == '\t') ++value;
    Buffer text = {0};
    if (*value == '"') {
      for (at = value + 1; *at != '\0' && *at != '"'; ++at) {
        if (*at == '\\' && at[1] != '\0') ++at;
        append(&text, at, 1);
      }
    } else {
      for (at = value; *at != '\0' && *at != ';'; ++at) append(&text, at, 1);
      while (text.size > 0 && (text.data[text.size - 1] == ' ' || text.data[text.size - 1] == '\t')) text.size -= 1;
    }
    if (text.data == NULL) append(&text, "", 0);
    text.data[text.size] = '\0';
    free(found);
    found = text.data;
  }
  return found;
}

/* The stdio buffer of the streamed input and of the output: the engine asks for and hands over 8192
 * bytes at a time, and through the default buffer each of those was a call of the system or two;
 * through this one eight of them are one (the C library takes the size only with a buffer given). */
enum { kStreamBuffer = 1 << 16 };
static char inputBuffer[kStreamBuffer];
static char outputBuffer[kStreamBuffer];

/* An input of the command line: NAME=FILE, the media type -t names for it or the engine's formats
 * give its extension, and the charset that type names. */
typedef struct {
  const char* argument; /* NAME=FILE */
  char* name;
  const char* path;
  const char* mediaType; /* null: none known */
  const char* option;    /* the -t value that named the type, or null */
  char* extensionType;   /* the type of the file's extension, owned (mediaType then points to it) */
  char* charset;         /* the charset parameter of the -t type, owned; null: none (UTF-8) */
} Input;

/* Writes the bytes whole; a failed write leaves its errno in *error (EIO for one that wrote nothing). */
static void writeAll(int descriptor, const unsigned char* bytes, size_t count, int* error) {
  while (count > 0 && *error == 0) {
    ssize_t written = write(descriptor, bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      *error = written < 0 ? errno : EIO;
      return;
    }
    bytes += written;
    count -= (size_t)written;
  }
}

#ifdef __linux__
/* The output's writes on a thread of their own, so that the system's taking of the output file's
 * pages runs beside the engine's hand-over rather than after each chunk of it: the write callback
 * copies the chunks into blocks of kOutputBlock bytes and queues a full one; the thread, started
 * with the first full block, writes the queued blocks to the descriptor in order (at most
 * kOutputBlocks are held, a callback that finds none free waits). A failed write stops the
 * writing; its errno is the callback's refusal and the output's failure. */
enum { kOutputBlock = 1 << 17, kOutputBlocks = 4 };
typedef struct {
  int descriptor;
  unsigned char* blocks; /* kOutputBlocks blocks, one allocation */
  size_t filled;         /* bytes in the block being filled, the one at index tail */
  pthread_mutex_t lock;
  pthread_cond_t changed;
  size_t head, tail; /* guarded by lock: the blocks queued are head up to tail, counted on */
  size_t lengths[kOutputBlocks];
  int ending; /* guarded by lock */
  int error;  /* guarded by lock: errno of the failed write */
  int started;
  pthread_t thread;
} OutputQueue;

static void* writeQueued(void* argument) {
  OutputQueue* queue = (OutputQueue*)argument;
  pthread_mutex_lock(&queue->lock);
  for (;;) {
    while (queue->head == queue->tail && !queue->ending) pthread_cond_wait(&queue->changed, &queue->lock);
    if (queue->head == queue->tail) break;
    size_t index = queue->head % kOutputBlocks;
    int error = queue->error;
    pthread_mutex_unlock(&queue->lock);
    writeAll(queue->descriptor, queue->blocks + index * kOutputBlock, queue->lengths[index], &error);
    pthread_mutex_lock(&queue->lock);
    queue->error = error;
    queue->head += 1;
    pthread_cond_broadcast(&queue->changed);
  }
  pthread_mutex_unlock(&queue->lock);
  return NULL;
}

/* Queues the block being filled (written here when the thread cannot be started); waits for a
 * free one. Answers the errno of a failed write, else 0. */
static int queueBlock(OutputQueue* queue) {
  pthread_mutex_lock(&queue->lock);
  queue->lengths[queue->tail % kOutputBlocks] = queue->filled;
  queue->tail += 1;
  queue->filled = 0;
  if (!queue->started) {
    queue->started = pthread_create(&queue->thread, NULL, writeQueued, queue) == 0 ? 1 : -1;
  }
  if (queue->started < 0) {
    size_t index = queue->head % kOutputBlocks;
    writeAll(queue->descriptor, queue->blocks + index * kOutputBlock, queue->lengths[index], &queue->error);
    queue->head += 1;
  }
  pthread_cond_broadcast(&queue->changed);
  while (queue->tail - queue->head == kOutputBlocks && queue->error == 0) pthread_cond_wait(&queue->changed, &queue->lock);
  int error = queue->error;
  pthread_mutex_unlock(&queue->lock);
  return error;
}

/* Writes what is left, ends the thread and frees the blocks; the errno of a failed write, else 0. */
static int finishQueue(OutputQueue* queue) {
  int error = 0;
  if (queue->filled > 0 && !queue->started) {
    /* An output of less than a block: written here, no thread started for it. */
    writeAll(queue->descriptor, queue->blocks + (queue->tail % kOutputBlocks) * kOutputBlock, queue->filled, &error);
    queue->filled = 0;
  } else if (queue->filled > 0) {
    error = queueBlock(queue);
  }
  pthread_mutex_lock(&queue->lock);
  queue->ending = 1;
  pthread_cond_broadcast(&queue->changed);
  pthread_mutex_unlock(&queue->lock);
  if (queue->started > 0) pthread_join(queue->thread, NULL);
  if (error == 0) error = queue->error;
  pthread_mutex_destroy(&queue->lock);
  pthread_cond_destroy(&queue->changed);
  free(queue->blocks);
  free(queue);
  return error;
}

/* A queue for the output's descriptor, or null (a terminal, whose lines stdio keeps, or no room). */
static OutputQueue* openQueue(FILE* output) {
  int descriptor = fileno(output);
  if (descriptor < 0 || isatty(descriptor)) return NULL;
  OutputQueue* queue = (OutputQueue*)calloc(1, sizeof *queue);
  if (queue == NULL) return NULL;
  queue->blocks = (unsigned char*)malloc((size_t)kOutputBlock * kOutputBlocks);
  if (queue->blocks == NULL || pthread_mutex_init(&queue->lock, NULL) != 0) {
    free(queue->blocks);
    free(queue);
    return NULL;
  }
  if (pthread_cond_init(&queue->changed, NULL) != 0) {
    pthread_mutex_destroy(&queue->lock);
    free(queue->blocks);
    free(queue);
    return NULL;
  }
  queue->descriptor = descriptor;
  return queue;
}
#endif

/* The files a run reads and writes as it goes: the streamed input, if any, and the output, with the
 * last byte written and the reasons (errno) a read or a write failed. The read callback runs on a
 * thread of the engine, the write callback on the calling thread. */
typedef struct {
  FILE* input;
  int inputError;
  FILE* output;
#ifdef __linux__
  OutputQueue* queue; /* the output's writes when they go through the queue */
#endif
  int written;
  unsigned char last;
  int outputError;
} Streams;

static int32_t readInput(void* user_data, uint8_t* buffer, int32_t capacity) {
  Streams* streams = (Streams*)user_data;
  size_t count = fread(buffer, 1, (size_t)capacity, streams->input);
  if (count == 0 && ferror(streams->input)) {
    streams->inputError = errno;
    return -1;
  }
  return (int32_t)count;
}

static int32_t writeOutput(void* user_data, const uint8_t* bytes, int32_t length) {
  Streams* streams = (Streams*)user_data;
  if (length <= 0) return 0;
#ifdef __linux__
  if (streams->queue != NULL) {
    OutputQueue* queue = streams->queue;
    size_t left = (size_t)length;
    const uint8_t* from = bytes;
    while (left > 0) {
      size_t count = kOutputBlock - queue->filled < left ? kOutputBlock - queue->filled : left;
      memcpy(queue->blocks + (queue->tail % kOutputBlocks) * kOutputBlock + queue->filled, from, count);
      queue->filled += count;
      from += count;
      left -= count;
      if (queue->filled == kOutputBlock) {
        int error = queueBlock(queue);
        if (error != 0) {
          streams->outputError = error;
          return 1;
        }
      }
    }
    streams->written = 1;
    streams->last = bytes[length - 1];
    return 0;
  }
#endif
  if (fwrite(bytes, 1, (size_t)length, streams->output) != (size_t)length) {
    streams->outputError = errno;
    return 1;
  }
  streams->written = 1;
  streams->last = bytes[length - 1];
  return 0;
}

/* Decoded bytes of the answer to the output: straight to the descriptor where the system has one
 * (the stream is flushed first), rather than copied through the stream's buffer. */
static void writeDecoded(Streams* streams, const unsigned char* bytes, size_t count) {
  if (count == 0 || streams->outputError != 0) return;
#ifdef __linux__
  streams->written = 1;
  streams->last = bytes[count - 1];
  while (count > 0) {
    ssize_t written = write(fileno(streams->output), bytes, count);
    if (written < 0 && errno == EINTR) continue;
    if (written <= 0) {
      streams->outputError = written < 0 ? errno : EIO;
      return;
    }
    bytes += written;
    count -= (size_t)written;
  }
#else
  writeOutput(streams, bytes, (int32_t)count);
#endif
}

/* The exit status of a failed answer: memory running out is the engine's answer "std::bad_alloc",
 * or its text "Memory ran out while ..." with no trace (where memory ran out: an input, a `read`
 * call or the script's place; a script's own failure has a trace), also as the script compiled;
 * any other compilation's failure is the last member's kind. */
static int failureStatus(const char* answer) {
  static const char compiled[] = ",\"kind\":\"compile\"}";
  static const char exhausted[] = "{\"success\":false,\"error\":\"std::bad_alloc\",";
  static const char ranOut[] = "{\"success\":false,\"error\":\"Memory ran out while ";
  size_t length = answer != NULL ? strlen(answer) : 0;
  if (answer != NULL && strncmp(answer, exhausted, sizeof exhausted - 1) == 0) return kExitEngine;
  if (answer != NULL && strncmp(answer, ranOut, sizeof ranOut - 1) == 0 && strstr(answer, "\\nTrace:\\n") == NULL) {
    return kExitEngine;
  }
  size_t tail = sizeof compiled - 1;
  if (length >= tail && strcmp(answer + length - tail, compiled) == 0) return kExitCompile;
  return kExitScriptFailed;
}

/* The text of the answer's "error" member with its escapes read, or the whole answer when absent. */
static void printError(const char* answer) {
  const char* error = strstr(answer, "\"error\":\"");
  if (error == NULL) {
    fprintf(stderr, "%s\n", answer);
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

/* Writes the bytes of the answer's "result" Base64 text to the output; 0 when there is none.
 * The engine's text is padded: whole units of letters up to a last one that may end in padding. */
static int writeResult(Streams* streams, const char* answer) {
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
    writeDecoded(streams, chunk, count * 3);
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
  writeDecoded(streams, chunk, held);
  return 1;
}

/* What the command line asks for. */
typedef struct {
  const char* script; /* its file; "-" is standard input */
  Input* inputs;
  int inputCount;
  const char** types;       /* the -t values, in order */
  int typeCount;
  const char* outputPath;   /* null or "-": standard output */
  int answered;             /* --answer */
  long debugPort;           /* --debug; -1: none */
  const char* debugAddress; /* --debug-address; null: the engine's (loopback) */
} Options;

/* Whether argv[*i] is the option shortName (null: none) or longName, which takes a value: "-o FILE",
 * "-oFILE", "--output FILE" or "--output=FILE". Answers 0 for another argument, 1 with *value set (and
 * *i past it), -1 when the value is missing. */
static int optionWithValue(int argc, char** argv, int* i, const char* shortName, const char* longName,
                           const char** value) {
  const char* arg = argv[*i];
  size_t longLength = strlen(longName);
  if (strncmp(arg, longName, longLength) == 0 && arg[longLength] == '=') {
    *value = arg + longLength + 1;
    return 1;
  }
  int isLong = strcmp(arg, longName) == 0;
  if (!isLong && (shortName == NULL || strncmp(arg, shortName, 2) != 0)) return 0;
  if (!isLong && arg[2] != '\0') {
    *value = arg + 2;
    return 1;
  }
  if (*i + 1 >= argc) return -1;
  *value = argv[++*i];
  return 1;
}

/* Reads the command line into `options`. Answers -1 to go on to the run, else the exit status: help
 * and version are printed, a usage error is reported. */
static int parseArguments(int argc, char** argv, Options* options) {
  options->types = calloc((size_t)argc, sizeof *options->types);
  options->inputs = calloc((size_t)argc, sizeof *options->inputs);
  if (options->types == NULL || options->inputs == NULL) outOfMemory();
  options->debugPort = -1;
  int operandsOnly = 0;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!operandsOnly && arg[0] == '-' && arg[1] != '\0') {
      const char* value = NULL;
      int found;
      if (strcmp(arg, "--") == 0) {
        operandsOnly = 1;
      } else if (strcmp(arg, "-h") == 0 || strcmp(arg, "--help") == 0) {
        usage(stdout);
        return kExitDone;
      } else if (strcmp(arg, "--version") == 0) {
        printf("corvane-run %s\n", CORVANE_VERSION);
        return kExitDone;
      } else if (strcmp(arg, "--answer") == 0) {
        options->answered = 1;
      } else if ((found = optionWithValue(argc, argv, &i, "-o", "--output", &value)) != 0) {
        if (found < 0) return usageError("%s needs a FILE", arg);
        options->outputPath = value;
      } else if ((found = optionWithValue(argc, argv, &i, "-t", "--input-type", &value)) != 0) {
        if (found < 0) return usageError("%s needs NAME=TYPE", arg);
        const char* equals = strchr(value, '=');
        if (equals == NULL || equals == value || equals[1] == '\0') {
          return usageError("a media type is given as NAME=TYPE, not '%s'", value);
        }
        options->types[options->typeCount++] = value;
      } else if ((found = optionWithValue(argc, argv, &i, NULL, "--debug", &value)) != 0) {
        if (found < 0) return usageError("%s needs a PORT", arg);
        char* end = NULL;
        errno = 0;
        long port = value[0] >= '0' && value[0] <= '9' ? strtol(value, &end, 10) : -1;
        if (end == NULL || *end != '\0' || errno != 0 || port < 0 || port > 65535) {
          return usageError("the debugger's port is a number from 0 to 65535, not '%s'", value);
        }
        options->debugPort = port;
      } else if ((found = optionWithValue(argc, argv, &i, NULL, "--debug-address", &value)) != 0) {
        if (found < 0) return usageError("%s needs an ADDR", arg);
        struct in_addr address;
        if (inet_pton(AF_INET, value, &address) != 1) {
          return usageError("the debugger's address is a numeric IPv4 address, not '%s'", value);
        }
        options->debugAddress = value;
      } else {
        return usageError("unknown option '%s'", arg);
      }
      continue;
    }
    if (options->script == NULL) {
      options->script = arg;
      continue;
    }
    const char* equals = strchr(arg, '=');
    if (equals == NULL || equals == arg) return usageError("an input is given as NAME=FILE, not '%s'", arg);
    if (equals[1] == '\0') return usageError("the input '%s' names no file", arg);
    Input* input = &options->inputs[options->inputCount++];
    input->argument = arg;
    input->name = malloc((size_t)(equals - arg) + 1);
    if (input->name == NULL) outOfMemory();
    memcpy(input->name, arg, (size_t)(equals - arg));
    input->name[equals - arg] = '\0';
    input->path = equals + 1;
  }
  if (options->script == NULL) return usageError("%s", "no SCRIPT is given");
  if (options->debugAddress != NULL && options->debugPort < 0) {
    return usageError("%s", "--debug-address needs --debug PORT");
  }
  int standardInputs = isStandardInput(options->script);
  for (int i = 0; i < options->inputCount; ++i) {
    const Input* input = &options->inputs[i];
    standardInputs += isStandardInput(input->path);
    for (int j = 0; j < i; ++j) {
      if (strcmp(options->inputs[j].name, input->name) == 0) return usageError("the input '%s' is given twice", input->name);
    }
  }
  if (standardInputs > 1) return usageError("%s", "standard input (-) can be read only once");
  for (int t = 0; t < options->typeCount; ++t) {
    const char* type = options->types[t];
    size_t nameLength = (size_t)(strchr(type, '=') - type);
    Input* named = NULL;
    for (int i = 0; i < options->inputCount; ++i) {
      Input* input = &options->inputs[i];
      if (strlen(input->name) == nameLength && strncmp(input->name, type, nameLength) == 0) named = input;
    }
    if (named == NULL) return usageError("-t %s names no input of the command line", type);
    named->mediaType = type + nameLength + 1;
    named->option = type;
    free(named->charset);
    named->charset = charsetParameter(named->mediaType);
  }
  return -1;
}

/* Tells, for each input that -t gives a type, where the script's `input` directive names another
 * one: that type is used (the directive's wins over -t and the extension), -t's is not (its charset
 * parameter still is). */
static void noteOverriddenTypes(const Options* options, const char* script) {
  for (int i = 0; i < options->inputCount; ++i) {
    const Input* input = &options->inputs[i];
    if (input->option == NULL) continue;
    char format[256];
    if (!directiveFormat(script, input->name, format, sizeof format)) continue;
    size_t given = strcspn(input->mediaType, "; \t");
    if (strlen(format) == given && strncasecmp(format, input->mediaType, given) == 0) continue;
    fprintf(stderr, "corvane-run: the input '%s' is read as %s, the type its `input` directive names; %s-t %s is not "
            "used%s\n", input->name, format, input->charset != NULL ? "the type of " : "", input->option,
            input->charset != NULL ? ", its charset is" : "");
  }
}

/* Gives each input that -t gives no type the type of its file's extension, as the engine's formats
 * answer it; an input of none is left without (the script's `input` directive may name it). */
static void typeByExtension(graal_isolatethread_t* thread, int64_t engine, Options* options) {
  for (int i = 0; i < options->inputCount; ++i) {
    Input* input = &options->inputs[i];
    const char* extension = isStandardInput(input->path) ? NULL : extensionOf(input->path);
    if (input->mediaType != NULL || extension == NULL) continue;
    char* type = media_type_of_extension(thread, engine, extension);
    if (type == NULL) continue;
    input->extensionType = strdup(type);
    free_cstring(thread, type);
    if (input->extensionType == NULL) outOfMemory();
    input->mediaType = input->extensionType;
  }
}

/* Reports a failed answer; answers the exit status. A charset of a -t type that the engine does not
 * know is a usage error; an input of no type is told the ways to give it one. */
static int reportFailure(const Options* options, const char* answer) {
  static const char unknownCharset[] = "{\"success\":false,\"error\":\"Unknown charset '";
  static const char called[] = ",\"kind\":\"call\"}";
  static const char untyped[] = "{\"success\":false,\"error\":\"Unable to detect reader type for `";
  size_t length = answer != NULL ? strlen(answer) : 0;
  if (length >= sizeof called - 1 && strcmp(answer + length - (sizeof called - 1), called) == 0 &&
      strncmp(answer, unknownCharset, sizeof unknownCharset - 1) == 0) {
    for (int i = 0; i < options->inputCount; ++i) {
      const Input* input = &options->inputs[i];
      if (input->charset == NULL) continue;
      char named[4096];
      snprintf(named, sizeof named, "' for input '%s'\"", input->name);
      if (strstr(answer, named) == NULL) continue;
      char message[8192];
      snprintf(message, sizeof message, "-t %s names a charset the engine does not know: '%s'", input->option,
               input->charset);
      return usageError("%s", message);
    }
  }
  printError(answer != NULL ? answer : "no answer");
  if (answer != NULL && strncmp(answer, untyped, sizeof untyped - 1) == 0) {
    const char* name = answer + sizeof untyped - 1;
    const char* end = strchr(name, '`');
    for (int i = 0; end != NULL && i < options->inputCount; ++i) {
      const Input* input = &options->inputs[i];
      if (strlen(input->name) != (size_t)(end - name) || strncmp(input->name, name, (size_t)(end - name)) != 0) continue;
      const char* extension = isStandardInput(input->path) ? NULL : extensionOf(input->path);
      fprintf(stderr, "corvane-run: the input '%s' has no type%s%s%s: give it with -t %s=TYPE or with a line "
              "`input %s TYPE` in the script's header\n", input->name, extension != NULL ? " (no format reads "
              "files of the extension " : "", extension != NULL ? extension : "", extension != NULL ? ")" : "",
              input->name, input->name);
    }
  }
  return failureStatus(answer);
}

/* What one run hands the engine: the script, the inputs object, and the input that streams through
 * the read callback (null for none). */
typedef struct {
  const char* script;
  const char* inputs;
  const Input* streamed;
  int answered;
} Run;

/* Runs the script through the C interface's call for the run; answers the engine's answer. */
static char* runScript(graal_isolatethread_t* thread, int64_t engine, const Run* run, Streams* streams) {
  if (run->answered) return run_script_engine(thread, engine, run->script, run->inputs);
  if (run->streamed != NULL) {
    return run_script_input_output_callback_engine(thread, engine, run->script, run->inputs, run->streamed->name,
                                                   run->streamed->mediaType, run->streamed->charset, readInput,
                                                   writeOutput, streams);
  }
  return run_script_callback_engine(thread, engine, run->script, run->inputs, writeOutput, streams);
}

/* The inputs object of every input but the streamed one, each file's content encoded as it is read.
 * Answers 0, or the exit status of a file that cannot be read. */
static int inputsObject(const Options* options, const Input* streamed, Buffer* inputs) {
  appendText(inputs, "{");
  int first = 1;
  for (int i = 0; i < options->inputCount; ++i) {
    const Input* input = &options->inputs[i];
    if (input == streamed) continue;
    if (!first) appendText(inputs, ",");
    first = 0;
    appendJsonString(inputs, input->name, strlen(input->name));
    appendText(inputs, ":{\"content\":\"");
    FILE* file = openInput(input->path);
    if (file == NULL) return fileError("read", displayName(input->path), errno);
    int read = appendFileBase64(inputs, file);
    int error = errno;
    closeInput(file);
    if (!read) return fileError("read", displayName(input->path), error);
    appendText(inputs, "\"");
    if (input->mediaType != NULL) {
      appendText(inputs, ",\"mimeType\":");
      appendJsonString(inputs, input->mediaType, strlen(input->mediaType));
    }
    if (input->charset != NULL) {
      appendText(inputs, ",\"charset\":");
      appendJsonString(inputs, input->charset, strlen(input->charset));
    }
    appendText(inputs, "}");
  }
  appendText(inputs, "}");
  return 0;
}

static int toStandardOutput(const char* path) { return path == NULL || strcmp(path, "-") == 0; }

/* Whether the file at path (standard input for "-") is the file of `status`. */
static int isFile(const char* path, const struct stat* status) {
  struct stat other;
  int found = isStandardInput(path) ? fstat(STDIN_FILENO, &other) : stat(path, &other);
  return found == 0 && other.st_dev == status->st_dev && other.st_ino == status->st_ino;
}

/* Refuses an output file that the command also reads, the script or an input, however it is named
 * (a link, another path): replacing it would lose what the run reads. Answers -1 to go on, else the
 * exit status. */
static int refuseOutputThatIsRead(const Options* options) {
  struct stat output;
  if (toStandardOutput(options->outputPath) || stat(options->outputPath, &output) != 0 || !S_ISREG(output.st_mode)) {
    return -1;
  }
  const char* input = NULL;
  int script = isFile(options->script, &output);
  for (int i = 0; !script && input == NULL && i < options->inputCount; ++i) {
    if (isFile(options->inputs[i].path, &output)) input = options->inputs[i].name;
  }
  if (!script && input == NULL) return -1;
  char message[8192];
  snprintf(message, sizeof message, "the output %s is %s%s%s: the run would replace what it reads",
           options->outputPath, script ? "the script's file" : "the input '", script ? "" : input, script ? "" : "'");
  return usageError("%s", message);
}

/* The -o file while the run writes it: a temporary file beside the file it will replace (`target`,
 * the file a link leads to); or, for a file in a folder that takes no new file, an unnamed file of the
 * temporary folder (`held`) to be copied over the file (`copyTo`, open for writing); or neither where
 * the output is written in place. */
typedef struct {
  char* temporary; /* null: not renamed */
  char* target;
  int held;        /* -1: not held */
  int copyTo;      /* -1: none */
  char* unmade;    /* the held file's name when it could not be made, for the error */
} OutputFile;

/* A stream over a duplicate of the descriptor, so that the output goes where the descriptor's writes
 * go: at its offset, appended when it appends. Null with errno set. */
static FILE* openDuplicate(int descriptor) {
  int duplicate = dup(descriptor);
  if (duplicate < 0) return NULL;
  FILE* file = fdopen(duplicate, "wb");
  if (file == NULL) {
    int error = errno;
    close(duplicate);
    errno = error;
  }
  return file;
}

/* Standard output or error (the descriptor) when its file is the file of `status`, else -1: renaming
 * a new file over it would take the output away from what the shell redirected there. */
static int standardDescriptorOf(const struct stat* status) {
  static const int descriptors[] = {STDOUT_FILENO, STDERR_FILENO};
  for (size_t i = 0; i < sizeof descriptors / sizeof descriptors[0]; ++i) {
    struct stat standard;
    if (fstat(descriptors[i], &standard) == 0 && standard.st_dev == status->st_dev && standard.st_ino == status->st_ino) {
      return descriptors[i];
    }
  }
  return -1;
}

/* For a file the user may write in a folder they may not add to: the output is held in an unnamed
 * file of the temporary folder (TMPDIR, else /tmp), to be copied over the file only once the run has
 * succeeded. The file is opened for writing now, untouched, so that one that cannot be written is
 * told before the run. Null with errno set (and `unmade` named when the held file cannot be made). */
static FILE* openHeld(const char* path, OutputFile* out) {
  int copyTo = open(path, O_WRONLY | O_CLOEXEC);
  if (copyTo < 0) return NULL;
  out->copyTo = copyTo;
  const char* folder = getenv("TMPDIR");
  if (folder == NULL || folder[0] == '\0') folder = "/tmp";
  static const char pattern[] = "/corvane-run.XXXXXX";
  size_t length = strlen(folder);
  char* name = malloc(length + sizeof pattern);
  if (name == NULL) outOfMemory();
  memcpy(name, folder, length);
  memcpy(name + length, pattern, sizeof pattern);
  int held = mkstemp(name);
  if (held < 0) {
    int error = errno;
    memcpy(name + length, pattern, sizeof pattern);
    out->unmade = name;
    errno = error;
    return NULL;
  }
  unlink(name); /* unnamed from now on: no way out leaves it behind */
  free(name);
  out->held = held;
  return openDuplicate(held);
}

/* A new file beside the output file, to be renamed over it, opened for writing with the mode of
 * the file it replaces (a new file's: 0666 less the umask). Null with errno set when it cannot be
 * made. Written in place instead (the stream answered, no temporary): the file of standard output
 * or error, through its descriptor; a file that is no regular file (a device, a pipe); a link that
 * leads nowhere yet. A file the user may write in a folder they may not add to is held elsewhere
 * until the run has succeeded. */
static FILE* openReplacing(const char* path, OutputFile* out) {
  struct stat status;
  int existed = stat(path, &status) == 0;
  mode_t mode;
  if (existed) {
    int standard = standardDescriptorOf(&status);
    if (standard >= 0) return openDuplicate(standard);
    if (!S_ISREG(status.st_mode)) return fopen(path, "wb");
    mode = status.st_mode & 07777;
    out->target = realpath(path, NULL);
  } else {
    struct stat link;
    if (errno != ENOENT || lstat(path, &link) == 0) return fopen(path, "wb");
    mode_t mask = umask(0);
    umask(mask);
    mode = 0666 & ~mask;
  }
  if (out->target == NULL) out->target = strdup(path);
  if (out->target == NULL) outOfMemory();
  const char* slash = strrchr(out->target, '/');
  size_t folder = slash == NULL ? 0 : (size_t)(slash - out->target) + 1;
  size_t length = strlen(out->target);
  char* temporary = malloc(length + sizeof ".XXXXXX" + 1);
  if (temporary == NULL) outOfMemory();
  memcpy(temporary, out->target, folder);
  temporary[folder] = '.';
  memcpy(temporary + folder + 1, out->target + folder, length - folder);
  memcpy(temporary + length + 1, ".XXXXXX", sizeof ".XXXXXX");
  int descriptor = mkstemp(temporary);
  if (descriptor < 0) {
    int error = errno;
    free(temporary);
    if (existed && (error == EACCES || error == EPERM || error == EROFS)) return openHeld(path, out);
    errno = error;
    return NULL;
  }
  out->temporary = temporary;
  pendingOutput = temporary;
  catchEndingSignals(removePendingOutputAndRaise);
  FILE* file = fchmod(descriptor, mode) == 0 ? fdopen(descriptor, "wb") : NULL;
  if (file == NULL) {
    int error = errno;
    close(descriptor);
    removePendingOutput();
    errno = error;
  }
  return file;
}

/* The file the output goes to, opened with its buffer; null with errno set when it cannot be. */
static FILE* openOutput(const char* path, OutputFile* out) {
  FILE* file = toStandardOutput(path) ? stdout : openReplacing(path, out);
  if (file != NULL) setvbuf(file, outputBuffer, _IOFBF, sizeof outputBuffer);
  return file;
}

/* Copies the bytes of the held output from `from` up to `to` to the same place of the -o file.
 * Answers 0, or the reason (errno) it could not. */
static int copyHeldRange(OutputFile* out, off_t from, off_t to) {
  if (lseek(out->held, from, SEEK_SET) < 0 || lseek(out->copyTo, from, SEEK_SET) < 0) return errno;
  unsigned char chunk[1 << 16];
  int error = 0;
  while (from < to) {
    size_t wanted = to - from < (off_t)sizeof chunk ? (size_t)(to - from) : sizeof chunk;
    ssize_t count = read(out->held, chunk, wanted);
    if (count < 0 && errno == EINTR) continue;
    if (count < 0) return errno;
    if (count == 0) return EIO; /* the held file is shorter than it was */
    writeAll(out->copyTo, chunk, (size_t)count, &error);
    if (error != 0) return error;
    from += count;
  }
  return 0;
}

/* Writes zeros over the holes of the file's first `end` bytes, which read as they did, so that bytes
 * written there later take no new room. A file system that tells no holes shows none. Answers 0, or
 * the reason (errno) it could not. */
static int fillHoles(int descriptor, off_t end) {
#ifdef SEEK_HOLE
  static const unsigned char zeros[1 << 16];
  for (off_t at = 0; at < end;) {
    off_t hole = lseek(descriptor, at, SEEK_HOLE);
    if (hole < 0) return errno == EINVAL || errno == ENXIO ? 0 : errno; /* EINVAL: no SEEK_HOLE here */
    if (hole >= end) return 0;
    off_t data = lseek(descriptor, hole, SEEK_DATA);
    if (data < 0 && errno != ENXIO) return errno;
    at = data < 0 || data > end ? end : data; /* ENXIO: a hole up to the file's end */
    if (lseek(descriptor, hole, SEEK_SET) < 0) return errno;
    int error = 0;
    for (off_t left = at - hole; left > 0 && error == 0;) {
      size_t count = left < (off_t)sizeof zeros ? (size_t)left : sizeof zeros;
      writeAll(descriptor, zeros, count, &error);
      left -= (off_t)count;
    }
    if (error != 0) return error;
  }
#else
  (void)descriptor;
  (void)end;
#endif
  return 0;
}

/* Claims the room that writing the file's first `size` bytes takes before anything is written: its
 * holes' and that past its end (`old`, which stays its length). Where the file system claims no room
 * ahead, the holes of the part written over the old bytes are filled with zeros (the part past the end
 * is written first). Answers 0, or the reason (errno) the room cannot be had. */
static int claimRoom(int descriptor, off_t size, off_t old) {
  if (size == 0) return 0;
#ifdef __linux__
  int claimed;
  do {
    claimed = fallocate(descriptor, FALLOC_FL_KEEP_SIZE, 0, size);
  } while (claimed != 0 && errno == EINTR);
  if (claimed == 0) return 0;
  if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL) return errno; /* EINVAL: the mode is not taken */
#endif
  return fillHoles(descriptor, size < old ? size : old);
}

/* Copies the held output over the -o file in place and cuts the file where the output ends, so
 * that the file holds its old bytes or the new ones whole: the room the copy takes is claimed first,
 * then the part past the file's old end is written, and where either cannot be had (a full disk, a
 * quota) the file is cut back to its old length (which gives back the room claimed past it), its old
 * bytes untouched. A file system that copies on write can still want room for the bytes written over
 * the old ones. Answers 0, or the reason (errno) it could not be. */
static int copyHeld(OutputFile* out) {
  struct stat file;
  off_t size = lseek(out->held, 0, SEEK_END);
  if (size < 0 || fstat(out->copyTo, &file) != 0) return errno;
  off_t old = file.st_size;
  int error = claimRoom(out->copyTo, size, old);
  if (error == 0 && size > old) error = copyHeldRange(out, old, size);
  if (error != 0) {
    int cut = ftruncate(out->copyTo, old); /* the claim's or the write's reason is the one told */
    (void)cut;
    return error;
  }
  error = copyHeldRange(out, 0, size < old ? size : old);
  if (error != 0) return error;
  if (size < old && ftruncate(out->copyTo, size) != 0) return errno;
  int closed = close(out->copyTo);
  out->copyTo = -1;
  return closed == 0 ? 0 : errno;
}

/* Puts the written output in place of the -o file: its temporary renamed over the file, or the held
 * output copied over it. Answers 0, or the reason (errno) it could not be. */
static int replaceOutput(OutputFile* out) {
  if (out->held >= 0) {
    /* The ending signals wait for the copy, so that the file is never left part old, part new. */
    unsigned caught = catchEndingSignals(deferSignal);
    int error = copyHeld(out);
    actOnDeferredSignal(caught);
    return error;
  }
  if (out->temporary == NULL) return 0;
  if (rename(out->temporary, out->target) != 0) return errno;
  pendingOutput = NULL;
  return 0;
}

/* Ends the output: flushed, with a final newline on a terminal that lacks one. Answers 0, or the
 * reason (errno) the output could not be written. */
static int finishOutput(Streams* streams) {
#ifdef __linux__
  if (streams->queue != NULL) {
    int error = finishQueue(streams->queue);
    streams->queue = NULL;
    if (streams->outputError == 0) streams->outputError = error;
  }
#endif
  if (streams->outputError == 0 && streams->written && streams->last != '\n' && isatty(fileno(streams->output))) {
    fputc('\n', streams->output);
  }
  if (fflush(streams->output) != 0 && streams->outputError == 0) streams->outputError = errno;
  return streams->outputError;
}

/* What a command holds until it ends: released by release() whichever way it ends. */
typedef struct {
  Options options;
  Buffer script;
  Buffer inputs;
  Buffer engineOptions;
  Streams streams;
  OutputFile output;
  graal_isolate_t* isolate;
  graal_isolatethread_t* thread; /* null once the isolate is torn down */
} Command;

/* Carries out the command line; answers the exit status. */
static int command(Command* c, int argc, char** argv) {
  int parsed = parseArguments(argc, argv, &c->options);
  if (parsed >= 0) return parsed;
  const Options* options = &c->options;
  int refused = refuseOutputThatIsRead(options);
  if (refused >= 0) return refused;
  if (!readFile(options->script, &c->script)) return fileError("read", displayName(options->script), errno);
  noteOverriddenTypes(options, c->script.data);

  /* The engine first: its formats give the inputs' extensions their types. */
  if (graal_create_isolate(NULL, &c->isolate, &c->thread) != 0) {
    fprintf(stderr, "corvane-run: the engine's isolate could not be created\n");
    return kExitEngine;
  }
  graal_isolatethread_t* thread = c->thread;
  /* The engine's options: failure kinds always, the debugger when asked for. */
  Buffer* engineOptions = &c->engineOptions;
  appendText(engineOptions, "{\"failureKinds\": true");
  if (options->debugPort >= 0) {
    char port[64];
    snprintf(port, sizeof port, ", \"debugEnabled\": true, \"debugPort\": %ld", options->debugPort);
    appendText(engineOptions, port);
    if (options->debugAddress != NULL) {
      appendText(engineOptions, ", \"debugAddress\": ");
      appendJsonString(engineOptions, options->debugAddress, strlen(options->debugAddress));
    }
  }
  appendText(engineOptions, "}");
  int64_t engine = create_engine_with_options(thread, engineOptions->data, NULL, NULL, NULL, NULL);
  if (engine == 0) {
    fprintf(stderr, "corvane-run: the engine could not be created\n");
    return kExitEngine;
  }
  typeByExtension(thread, engine, &c->options);

  /* A single input streams from its file, with or without a type (the script's `input` directive
   * may give it); several go into the inputs object. */
  Streams* streams = &c->streams;
  Run run = {c->script.data, NULL, NULL, options->answered};
  if (options->inputCount == 1 && !options->answered) {
    run.streamed = &options->inputs[0];
    streams->input = openInput(run.streamed->path);
    if (streams->input == NULL) return fileError("read", displayName(run.streamed->path), errno);
    setvbuf(streams->input, inputBuffer, _IOFBF, sizeof inputBuffer);
  }
  int status = inputsObject(options, run.streamed, &c->inputs);
  if (status != 0) return status;
  run.inputs = c->inputs.data;

  const char* outputName = toStandardOutput(options->outputPath) ? "standard output" : options->outputPath;
  streams->output = openOutput(options->outputPath, &c->output);
  if (streams->output == NULL) return fileError("write", c->output.unmade != NULL ? c->output.unmade : outputName, errno);
#ifdef __linux__
  /* (--answer writes its decoded bytes to the descriptor itself.) */
  if (!run.answered) streams->queue = openQueue(streams->output);
#endif

  char* answer = runScript(thread, engine, &run, streams);
  int succeeded = answer != NULL && strncmp(answer, "{\"success\":true", 15) == 0;
  if (succeeded && run.answered) {
    fflush(streams->output);
    writeResult(streams, answer);
  }
  if (finishOutput(streams) != 0) {
    status = fileError("write", outputName, streams->outputError);
  } else if (streams->inputError != 0) {
    status = fileError("read", displayName(run.streamed->path), streams->inputError);
  } else if (!succeeded) {
    status = reportFailure(options, answer);
  }
  free_cstring(thread, answer);
  // The process ends here: the engine is left to the exit (the library keeps it reachable) rather
  // than freed piece by piece; a host that goes on running calls destroy_engine.
  graal_tear_down_isolate(thread);
  c->thread = NULL;
  if (streams->output != stdout) {
    FILE* output = streams->output;
    streams->output = NULL;
    if (fclose(output) != 0 && status == kExitDone) status = fileError("write", outputName, errno);
  }
  if (status == kExitDone) {
    int error = replaceOutput(&c->output);
    if (error != 0) status = fileError("write", outputName, error);
  }
  return status;
}

static void release(Command* c) {
#ifdef __linux__
  if (c->streams.queue != NULL) finishQueue(c->streams.queue);
#endif
  if (c->streams.input != NULL) closeInput(c->streams.input);
  if (c->streams.output != NULL && c->streams.output != stdout) fclose(c->streams.output);
  removePendingOutput(); /* a run that did not succeed leaves the -o file as it was */
  free(c->output.temporary);
  free(c->output.target);
  free(c->output.unmade);
  if (c->output.held >= 0) close(c->output.held);
  if (c->output.copyTo >= 0) close(c->output.copyTo);
  if (c->thread != NULL) graal_tear_down_isolate(c->thread);
  if (c->options.inputs != NULL) {
    for (int i = 0; i < c->options.inputCount; ++i) {
      free(c->options.inputs[i].name);
      free(c->options.inputs[i].extensionType);
      free(c->options.inputs[i].charset);
    }
  }
  free(c->options.inputs);
  free(c->options.types);
  free(c->script.data);
  free(c->inputs.data);
  free(c->engineOptions.data);
}

int main(int argc, char** argv) {
  standardInputOpen = fcntl(STDIN_FILENO, F_GETFD) != -1;
  Command c = {0};
  c.output.held = -1;
  c.output.copyTo = -1;
  int status = command(&c, argc, argv);
  release(&c);
  return status;
}
