/* The C interface of the Corvane engine.
 *
 * A host attaches its thread first (graal_create_isolate or graal_attach_thread) and passes that
 * thread's handle to every call. Engines live behind 64-bit handles (1 and above; 0 is a failed
 * creation). The run functions answer a JSON text that the host releases with free_cstring; every
 * text in an answer is valid UTF-8 (an ill-formed sequence becomes U+FFFD).
 *
 * Stack: a script runs on the calling thread, which needs at least 384 KiB of its stack free when
 * it calls a run function; a thread made with a stack of 512 KiB or more has that when it calls
 * in directly. With less free, the call answers the error result "The calling thread has N KiB
 * of stack left; running a script needs at least 384 KiB". A larger stack lets scripts, their
 * recursion and their data nest deeper; whatever nests deeper than the thread's stack allows
 * fails with a located error ("Stack Overflow. Max stack is N" or a reader's depth error), never
 * with a crash. */
#ifndef CORVANE_H
#define CORVANE_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(CORVANE_BUILDING_LIBRARY)
#define CORVANE_API __attribute__((visibility("default")))
#else
#define CORVANE_API
#endif

typedef struct graal_isolate graal_isolate_t;
typedef struct graal_isolatethread graal_isolatethread_t;
/* No parameters are read: pass a null pointer. */
typedef struct graal_create_isolate_params graal_create_isolate_params_t;

/* Thread attachment. Every function answers 0 on success and a non-zero value for a null or
 * unknown handle (nothing is dereferenced that the library did not hand out). */
CORVANE_API int graal_create_isolate(graal_create_isolate_params_t* params, graal_isolate_t** isolate,
                                     graal_isolatethread_t** thread);
CORVANE_API int graal_attach_thread(graal_isolate_t* isolate, graal_isolatethread_t** thread);
/* The calling thread's handle in the isolate, or null when it is not attached to it. */
CORVANE_API graal_isolatethread_t* graal_get_current_thread(graal_isolate_t* isolate);
/* The isolate of a thread handle, or null. */
CORVANE_API graal_isolate_t* graal_get_isolate(graal_isolatethread_t* thread);
CORVANE_API int graal_detach_thread(graal_isolatethread_t* thread);
CORVANE_API int graal_tear_down_isolate(graal_isolatethread_t* thread);
CORVANE_API int graal_detach_all_threads_and_tear_down_isolate(graal_isolatethread_t* thread);

/* Answers the source text of a module ("/mylib/Utils.cvl" for mylib::Utils), or null when the
 * host does not know it. The text must stay valid until the callback returns. */
typedef const char* (*ResolveModuleCallback)(graal_isolatethread_t* thread, void* user_data, const char* module_path);
/* Receives 1 to 8192 bytes of output, valid only during the call; 0 goes on, anything else stops. */
typedef int32_t (*WriteCallback)(void* user_data, const uint8_t* bytes, int32_t length);
/* Fills up to capacity (8192) bytes; answers the count, 0 at the end of the input, -1 on error. It
 * runs on a thread of the engine ("cv-input-feeder"). */
typedef int32_t (*ReadCallback)(void* user_data, uint8_t* buffer, int32_t capacity);

/* The level of a log line. */
enum { CORVANE_LOG_DEBUG = 0, CORVANE_LOG_INFO = 1, CORVANE_LOG_WARN = 2, CORVANE_LOG_ERROR = 3 };
/* Receives one log line of an engine: the warnings of a run's compilation (lint, type and
 * deprecation warnings, rendered with their places), the lines of its log calls and of the engine
 * while it runs (all levels, debug included), and the engine's own lines (the debugger's). thread is
 * the handle the run function was called with, and identifies the run the line belongs to; it is
 * null for a line of no run (the debugger's, from its own thread). A run's lines come one at a time,
 * in the order logged, on the thread that called the run function or on a thread of the engine
 * working for that run while the call waits, and all before that call returns; lines of concurrent
 * runs may come at the same time. text is valid UTF-8 without NUL (an ill-formed sequence or a NUL
 * becomes U+FFFD), valid only during the call. The callback must not call the engine it logs for. */
typedef void (*LogCallback)(graal_isolatethread_t* thread, void* user_data, int32_t level, const char* text);

/* Without a log callback, every line goes to standard error ("[WARNING] <logger>: <text>"); the
 * debug lines are not written, and a compilation's warnings once, however often the engine runs the
 * script it kept compiled. */
CORVANE_API int64_t create_engine(graal_isolatethread_t* thread);
CORVANE_API int64_t create_engine_with_resolver(graal_isolatethread_t* thread, ResolveModuleCallback resolve_module,
                                                void* user_data);
/* An engine made with settings, read once, now. resolve_module may be null (no host modules);
 * log_callback may be null (standard error, as above); with one, every run's lines go to it, its
 * compile warnings on every run, a kept compiled script's too. options_json is null or a JSON object
 * of these members, each optional:
 *   "debugEnabled": true makes every run a debugged run: it waits, without a time limit, until a
 *     debugger client has connected and initialised the debugging session, then runs under it (a
 *     client may pause it at breakpoints, step, evaluate in its frames and resume); the answer is
 *     the same as without the debugger. The server opens with the first run (default false).
 *   "debugPort": the TCP port of the debugger's server, 0 to 65535 (default 6565; 0: the system
 *     picks one). The first run logs "[cv-debugger] Starting debugger at: `<port>`" at info level
 *     once the server listens, so a host that asked for 0 learns the port from that line.
 *   "debugAddress": the numeric IPv4 address the server listens on (default "127.0.0.1": only this
 *     machine can connect; name another only on a network you trust, the protocol has no login).
 *   "commonSubexpressionReductionEnabled": false leaves repeated selector chains as written (default
 *     true).
 *   "parsingMetricsEnabled": true makes every compilation collect parsing metrics (default false).
 *   "failureKinds": true makes every failed answer of the engine's runs name where the call failed,
 *     in a member "kind" after "error" (default false: the answers are as without the option):
 *     "call"    the call was refused before the script was compiled: a null argument, an inputs
 *               object that does not read (not well formed, an entry of the wrong kind, an unknown
 *               charset, Base64 that does not decode, a foreign "streamHandle", a fractional
 *               "timeOut"), a calling thread short of stack;
 *     "compile" the script did not compile: its parse or check errors (a module that does not
 *               resolve too), the compilation's time limit ("Parsing took: ...");
 *     "run"     anything after: an error as the script runs, reading an input (its reader, the
 *               read callback's error), writing the output (the write callback's refusal), the
 *               run's time limit ("Execution took: ..."), the engine's own failures.
 *     "Unknown engine handle" is of no engine, so it names no kind.
 * Answers 0 when the text is not such an object (an empty or blank text, another member, a member
 * of the wrong kind, a port out of range, an address that is not numeric IPv4); the reason goes to
 * log_callback, with this call's thread handle, at error level, or else to standard error. */
CORVANE_API int64_t create_engine_with_options(graal_isolatethread_t* thread, const char* options_json,
                                               ResolveModuleCallback resolve_module, void* resolver_user_data,
                                               LogCallback log_callback, void* log_user_data);
/* Refuses new runs at once, then returns when the engine's running calls have returned. Runs of an
 * engine made with "debugEnabled" that wait for a debugger client, or are paused, go on without the
 * debugger, so they return too. */
CORVANE_API void destroy_engine(graal_isolatethread_t* thread, int64_t engine);

/* inputs_json: {"name": {"content": Base64, "mimeType": ..., "charset": ..., "properties": {...}}}
 * or null. Answers {"success":true,"result":Base64,"mimeType":...,"charset":...,"binary":...} or
 * {"success":false,"error":...} (with "kind" after "error" for an engine made with "failureKinds").
 *
 * A member "timeOut" whose value is a number is no input but the run's time limit, in whole
 * milliseconds: 1 or more bounds the compilation and the run, which then fails with "Execution took:
 * Nms, which exceeds the max time: Mms" (a compilation with "Parsing took: ..."), however it loops,
 * waits or backtracks; 0 gives the compilation alone a limit of 0 ms (it fails once a millisecond
 * has passed); a negative limit, like none, lets the run go on for as long as it takes. Every run
 * function honours it; destroy_engine waits for the runs in flight, so it returns once they have
 * answered. */
CORVANE_API char* run_script_engine(graal_isolatethread_t* thread, int64_t engine, const char* script,
                                    const char* inputs_json);
/* As run_script_engine, the output going to write_callback; the answer has no "result". */
CORVANE_API char* run_script_callback_engine(graal_isolatethread_t* thread, int64_t engine, const char* script,
                                             const char* inputs_json, WriteCallback write_callback, void* user_data);
/* As run_script_callback_engine, the input input_name read through read_callback while the script
 * runs (input_mime_type null: none, so that the script's `input` directive names it, as for an inputs
 * entry without "mimeType"; input_charset null: UTF-8). Its reads count against the run's "timeOut", however the script
 * drains it. An input that the script reads whole and that does not fit in memory continues in a
 * temporary file (unnamed, so nothing is left when the process ends) of at most the bytes the setting
 * "com.ostrandel.cv.workingdirectory.max_input_buffer_size" allows (default 8 GiB; negative: no bound);
 * past them the run fails with "The input `NAME` is larger than the N bytes its temporary file may
 * take (com.ostrandel.cv.workingdirectory.max_input_buffer_size)". */
CORVANE_API char* run_script_input_output_callback_engine(graal_isolatethread_t* thread, int64_t engine,
                                                          const char* script, const char* inputs_json,
                                                          const char* input_name, const char* input_mime_type,
                                                          const char* input_charset, ReadCallback read_callback,
                                                          WriteCallback write_callback, void* user_data);
/* The media type of the engine's data format for files of the extension, given with its dot, in any
 * case (".json": "application/json"; "json" finds none), as the engine's first format that lists it
 * answers; released with free_cstring. Null when no format lists it, the extension is null or the
 * engine handle is unknown. */
CORVANE_API char* media_type_of_extension(graal_isolatethread_t* thread, int64_t engine, const char* extension);
/* Releases a text returned by the engine; a null text is ignored. */
CORVANE_API void free_cstring(graal_isolatethread_t* thread, char* text);

#ifdef __cplusplus
}
#endif

#endif /* CORVANE_H */
