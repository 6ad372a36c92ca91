#pragma once

// What the exported C functions do, apart from entering the runtime: the argument checks in their
// order, the leases, and the two callback paths.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

#include "corvane.h"
#include "lib/EngineRegistry.h"

namespace corvane::lib {

class ScriptRuntime;

class NativeLib final {
 public:
  static std::int64_t createEngine(EngineRegistry& registry);
  static std::int64_t createEngineWithResolver(EngineRegistry& registry, ResolveModuleCallback callback, void* userData);
  // 0 when the options do not read (the reason logged to the callback, else to standard error) or
  // the engine cannot be made. Either callback may be null.
  static std::int64_t createEngineWithOptions(EngineRegistry& registry, const char* options, ResolveModuleCallback resolve,
                                              void* resolverUserData, LogCallback log, void* logUserData);
  static void destroyEngine(EngineRegistry& registry, std::int64_t engine);

  // The result texts; never throw.
  static std::string runScriptEngine(EngineRegistry& registry, std::int64_t engine, const char* script,
                                     const char* inputs);
  // The same answer made for the host with malloc (null when not even an error text could be made).
  static char* runScriptEngineText(EngineRegistry& registry, std::int64_t engine, const char* script,
                                   const char* inputs);
  static std::string runScriptCallbackEngine(EngineRegistry& registry, std::int64_t engine, const char* script,
                                             const char* inputs, WriteCallback writeCallback, void* userData);
  static std::string runScriptInputOutputCallbackEngine(EngineRegistry& registry, std::int64_t engine,
                                                        const char* script, const char* inputs, const char* inputName,
                                                        const char* inputMimeType, const char* inputCharset,
                                                        ReadCallback readCallback, WriteCallback writeCallback,
                                                        void* userData);

  // The default media type of the first of the engine's data formats that lists the file extension
  // (".json", any case; a text without its dot finds none), else none: the extension is null, no
  // format lists it, or the handle is of no engine. Never throws.
  static std::optional<std::string> mediaTypeOfExtension(EngineRegistry& registry, std::int64_t engine,
                                                         const char* extension) noexcept;

  // A malloc'ed NUL-terminated copy of the text, or null when it cannot be allocated.
  static char* toUnmanagedCString(const std::string& text) noexcept;

  static constexpr std::int32_t kChunkSize = 8192;
  // The stack a run needs free on the calling thread (include/corvane.h states it).
  static constexpr std::size_t kStackNeeded = 384 * 1024;
  // The message refusing a call with less stack left than kStackNeeded, else none.
  static std::optional<std::string> stackRefusal(std::size_t stackLeft);

 private:
  static std::string streamToWriteCallback(const ScriptRuntime& runtime, const std::string& script,
                                           std::optional<std::string_view> inputs, WriteCallback writeCallback,
                                           void* userData);
  static std::string transformViaCallbacks(const ScriptRuntime& runtime, const std::string& script,
                                           std::optional<std::string_view> inputs, const std::string& inputName,
                                           const std::optional<std::string>& inputMimeType,
                                           const std::optional<std::string>& inputCharset, ReadCallback readCallback,
                                           WriteCallback writeCallback, void* userData);
};

}  // namespace corvane::lib
