#pragma once

// One engine behind a C handle: turns the inputs object into bindings, compiles and runs the script
// and answers with the result texts. Every run compiles its script again; imported modules are
// cached by the engine.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "core/Ref.h"
#include "core/io/InputStream.h"
#include "runtime/CorvaneScriptingEngine.h"
#include "runtime/ScriptingBindings.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::lib {

// The outcome of a streaming run: the written bytes to read, or the failure's message.
struct StreamSession {
  Ref<core::InputStream> stream;
  std::string mimeType;
  std::string charset;
  std::optional<std::string> error;
  bool binary = false;

  // Closes the output stream; a failure to close is ignored.
  void closeStream() noexcept;
};

class ScriptRuntime final {
 public:
  explicit ScriptRuntime(std::shared_ptr<const runtime::CorvaneScriptingEngine> engine) : engine_(std::move(engine)) {}
  // The engine over the built-in resources and, when given, the host's resolver, asked after them.
  static std::shared_ptr<const ScriptRuntime> create(sdk::ResolverRef hostResolver);

  // The run result text or the error result text; failures of the run are answered, never thrown.
  std::string run(const std::string& script, const std::optional<std::string>& inputs) const;
  // The run up to its written output. streamHandle is the piped input this call made, the only one
  // an inputs object may name.
  StreamSession runStreaming(const std::string& script, const std::optional<std::string>& inputs,
                             std::optional<std::int64_t> streamHandle = std::nullopt) const;

  // The member of an inputs object that holds the run's time limit when its value is a number: whole
  // milliseconds, 1 or more (0: the compilation only; negative: none, as without it). With any other
  // value it is an input entry like the others.
  static constexpr const char* kTimeLimitMember = "timeOut";

  // What an inputs object asks of a run: its input bindings and its time limit (-1: none).
  struct RunInputs {
    runtime::ScriptingBindings bindings;
    std::int64_t maxTime = -1;
  };
  // The bindings of an inputs object (absent or blank: none). Fails with the first offending
  // entry's message.
  static runtime::ScriptingBindings parseJsonInputsToBindings(const std::optional<std::string>& inputs,
                                                              std::optional<std::int64_t> streamHandle = std::nullopt);
  // The bindings and the time limit.
  static RunInputs parseJsonInputs(const std::optional<std::string>& inputs,
                                   std::optional<std::int64_t> streamHandle = std::nullopt);

 private:
  runtime::CorvaneResult execute(const std::string& script, const std::optional<std::string>& inputs,
                                 std::optional<std::int64_t> streamHandle) const;

  std::shared_ptr<const runtime::CorvaneScriptingEngine> engine_;
};

}  // namespace corvane::lib
