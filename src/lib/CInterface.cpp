// The exported C functions: each enters with the caller's thread handle and forwards.
#include "corvane.h"

#include <cstdlib>
#include <optional>
#include <string>

#include "lib/EngineRegistry.h"
#include "lib/Isolate.h"
#include "lib/NativeLib.h"

using corvane::lib::EngineRegistry;
using corvane::lib::Isolates;
using corvane::lib::NativeLib;
using corvane::lib::ThreadEntry;

namespace {

// Makes null stand for an empty text, so the host of a callback run tests the pointer before it
// reads an answer.
char* answer(const std::string& text) { return text.empty() ? nullptr : NativeLib::toUnmanagedCString(text); }

}  // namespace

extern "C" {

// The creation parameters are ignored, so whatever the host sets in them changes nothing; the
// result code is the one Isolates::create gives.
CORVANE_API int graal_create_isolate(graal_create_isolate_params_t* /*params*/, graal_isolate_t** isolate,
                                     graal_isolatethread_t** thread) {
  return Isolates::create(isolate, thread);
}
CORVANE_API int graal_attach_thread(graal_isolate_t* isolate, graal_isolatethread_t** thread) {
  return Isolates::attach(isolate, thread);
}
CORVANE_API graal_isolatethread_t* graal_get_current_thread(graal_isolate_t* isolate) {
  return Isolates::currentThread(isolate);
}
CORVANE_API graal_isolate_t* graal_get_isolate(graal_isolatethread_t* thread) { return Isolates::isolateOf(thread); }
CORVANE_API int graal_detach_thread(graal_isolatethread_t* thread) { return Isolates::detach(thread); }
CORVANE_API int graal_tear_down_isolate(graal_isolatethread_t* thread) { return Isolates::tearDown(thread); }
// Takes the same path as graal_tear_down_isolate, so a change to Isolates::tearDown shows in both
// functions.
CORVANE_API int graal_detach_all_threads_and_tear_down_isolate(graal_isolatethread_t* thread) {
  return Isolates::tearDown(thread);
}

CORVANE_API int64_t create_engine(graal_isolatethread_t* thread) {
  // The entry is a named local so that it lasts until the function returns. Code that asks for
  // ThreadEntry::current(), as the module resolver and the engine's log do, then runs within it; a
  // temporary would be gone before the next line.
  ThreadEntry entry(thread);
  return NativeLib::createEngine(EngineRegistry::process());
}

// The resolver holds user_data as a bare pointer and passes it along with each module request, so
// what it points to must stay valid for as long as the engine can ask for modules.
CORVANE_API int64_t create_engine_with_resolver(graal_isolatethread_t* thread, ResolveModuleCallback resolve_module,
                                                void* user_data) {
  ThreadEntry entry(thread);
  return NativeLib::createEngineWithResolver(EngineRegistry::process(), resolve_module, user_data);
}

// Each callback has its own user data, placed right after it. Both are void pointers, so swapping
// them in the forwarding call would still compile and hand each callback the other's state.
CORVANE_API int64_t create_engine_with_options(graal_isolatethread_t* thread, const char* options_json,
                                               ResolveModuleCallback resolve_module, void* resolver_user_data,
                                               LogCallback log_callback, void* log_user_data) {
  ThreadEntry entry(thread);
  return NativeLib::createEngineWithOptions(EngineRegistry::process(), options_json, resolve_module, resolver_user_data,
                                            log_callback, log_user_data);
}

CORVANE_API void destroy_engine(graal_isolatethread_t* thread, int64_t engine) {
  ThreadEntry entry(thread);
  NativeLib::destroyEngine(EngineRegistry::process(), engine);
}

// Passes on NativeLib's pointer as it is, without answer(), so the rule that null means an empty
// text is not applied here.
CORVANE_API char* run_script_engine(graal_isolatethread_t* thread, int64_t engine, const char* script,
                                    const char* inputs_json) {
  ThreadEntry entry(thread);
  return NativeLib::runScriptEngineText(EngineRegistry::process(), engine, script, inputs_json);
}

CORVANE_API char* run_script_callback_engine(graal_isolatethread_t* thread, int64_t engine, const char* script,
                                             const char* inputs_json, WriteCallback write_callback, void* user_data) {
  ThreadEntry entry(thread);
  // The string NativeLib returns is a temporary that lives to the end of this whole expression,
  // long enough for answer() to make the C string from it.
  return answer(
      NativeLib::runScriptCallbackEngine(EngineRegistry::process(), engine, script, inputs_json, write_callback, user_data));
}

// One user_data serves both the reading and the writing callback, so the host has to reach the
// state of both through the same pointer.
CORVANE_API char* run_script_input_output_callback_engine(graal_isolatethread_t* thread, int64_t engine,
                                                          const char* script, const char* inputs_json,
                                                          const char* input_name, const char* input_mime_type,
                                                          const char* input_charset, ReadCallback read_callback,
                                                          WriteCallback write_callback, void* user_data) {
  ThreadEntry entry(thread);
  return answer(NativeLib::runScriptInputOutputCallbackEngine(EngineRegistry::process(), engine, script, inputs_json,
                                                              input_name, input_mime_type, input_charset,
                                                              read_callback, write_callback, user_data));
}

CORVANE_API char* media_type_of_extension(graal_isolatethread_t* thread, int64_t engine, const char* extension) {
  ThreadEntry entry(thread);
  const std::optional<std::string> mediaType =
      NativeLib::mediaTypeOfExtension(EngineRegistry::process(), engine, extension);
  // Keeps "no type" apart from an empty one: only a missing value gives null, which is why
  // answer() is not used.
  return mediaType ? NativeLib::toUnmanagedCString(*mediaType) : nullptr;
}

// std::free accepts null and pointers from the malloc family, so the strings given out for release
// here must be allocated that way, not with new.
CORVANE_API void free_cstring(graal_isolatethread_t* /*thread*/, char* text) { std::free(text); }

}
