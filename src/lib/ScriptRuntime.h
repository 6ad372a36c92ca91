#pragma once

// One engine behind a C handle: turns the inputs object into bindings, compiles and runs the script
// and answers with the result texts. The engine keeps what it compiled: a script run again with the
// same input names and time limit is not compiled again, and imported modules are compiled once.

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Ref.h"
#include "core/io/InputStream.h"
#include "lib/HostLog.h"
#include "lib/ResultTexts.h"
#include "runtime/CorvaneScriptingEngine.h"
#include "runtime/ScriptingBindings.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::core {
class Base64Text;
}

namespace corvane::lib {

// The outcome of a streaming run: the written bytes to read, or the failure's message and kind.
struct StreamSession {
  Ref<core::InputStream> stream;
  std::string mimeType;
  std::string charset;
  std::optional<std::string> error;
  bool binary = false;
  FailureKind errorKind = FailureKind::Run;

  // Closes the output stream; a failure to close is ignored.
  void closeStream() noexcept;
};

// The input a call pipes from the host's read callback: it replaces an inputs entry of its name,
// and its session's handle is the one a "streamHandle" member may name.
struct PipedInput {
  std::string name;
  std::int64_t handle = 0;
};

// A text made with malloc for the host, which releases it with free (free_cstring).
struct FreeText {
  void operator()(char* text) const noexcept { std::free(text); }
};
using AnswerText = std::unique_ptr<char, FreeText>;

class ScriptRuntime final {
 public:
  // With a receiver, every run's lines go to it, tied to the run's call (HostLog.h); with
  // failureKinds, every failed answer names its kind.
  explicit ScriptRuntime(std::shared_ptr<const runtime::CorvaneScriptingEngine> engine,
                         std::optional<HostLogReceiver> receiver = std::nullopt, bool failureKinds = false)
      : engine_(std::move(engine)), receiver_(receiver), failureKinds_(failureKinds) {}
  // The engine over the built-in resources and, when given, the host's resolver, asked after them,
  // with the settings given; its own lines go to the receiver when there is one.
  static std::shared_ptr<const ScriptRuntime> create(sdk::ResolverRef hostResolver, runtime::EngineSettings settings = {},
                                                     std::optional<HostLogReceiver> receiver = std::nullopt,
                                                     bool failureKinds = false);

  // The error result of a failure of the kind, which it names when the engine names kinds.
  std::string failed(std::string_view message, FailureKind kind) const {
    return errorResult(message, failureKinds_ ? std::optional<FailureKind>(kind) : std::nullopt);
  }
  bool namesFailureKinds() const noexcept { return failureKinds_; }

  // The run result text or the error result text; failures of the run are answered, never thrown
  // (null only when not even the error text could be made). The result's Base64 text is encoded
  // straight into the answer as the writer writes its bytes.
  AnswerText answer(const std::string& script, std::optional<std::string_view> inputs) const;
  // The same as a string.
  std::string run(const std::string& script, std::optional<std::string_view> inputs) const;
  // The engine is being destroyed: its runs stop waiting for anything but their own work.
  void shutdown() const noexcept { engine_->shutdown(); }
  // The member of an inputs object that holds the run's time limit when its value is a number: whole
  // milliseconds, 1 or more (0: the compilation only; negative: none, as without it). With any other
  // value it is an input entry like the others.
  static constexpr const char* kTimeLimitMember = "timeOut";

  // The caller's Base64 texts that bindings decode in place, given back when this goes: reads of
  // them fail from then on. Move-only.
  class InPlaceTexts {
   public:
    InPlaceTexts() = default;
    InPlaceTexts(InPlaceTexts&& other) noexcept : texts_(std::exchange(other.texts_, {})) {}
    InPlaceTexts& operator=(InPlaceTexts&& other) noexcept {
      if (this != &other) {
        release();
        texts_ = std::exchange(other.texts_, {});
      }
      return *this;
    }
    ~InPlaceTexts() { release(); }
    void add(std::shared_ptr<core::Base64Text> text) { texts_.push_back(std::move(text)); }

   private:
    void release() noexcept;
    std::vector<std::shared_ptr<core::Base64Text>> texts_;
  };

  // What an inputs object asks of a run: its input bindings and its time limit (-1: none). Contents
  // read in place stay readable while it lives: it must outlive the run's last read of its output.
  struct RunInputs {
    runtime::ScriptingBindings bindings;
    std::int64_t maxTime = -1;
    InPlaceTexts texts;
    // The run's log, opened by the run when the host gave a log callback and closed when these go,
    // after the output's last read.
    mutable RunLogHold log;
  };
  // How a Base64 "content" becomes the input's bytes: decoded into bytes of its own, or read in place
  // from the caller's text (which must outlive the RunInputs).
  enum class Contents { Decoded, InPlace };

  // The run up to its written output, with what the inputs object asks or the given inputs.
  StreamSession runStreaming(const std::string& script, std::optional<std::string_view> inputs) const;
  StreamSession runStreaming(const std::string& script, const RunInputs& run) const;

  // The bindings and the time limit of an inputs object (absent or blank: none), with the call's
  // piped input when it has one. Fails with the first offending entry's message. The object is read
  // in place: its entries may hold members nested to any depth.
  static RunInputs parseJsonInputs(std::optional<std::string_view> inputs,
                                   const std::optional<PipedInput>& piped = std::nullopt,
                                   Contents contents = Contents::Decoded);
  // The bindings alone.
  static runtime::ScriptingBindings parseJsonInputsToBindings(std::optional<std::string_view> inputs,
                                                              const std::optional<PipedInput>& piped = std::nullopt);

 private:
  // With a target, the output is written into it, and the result has a stream only when the
  // writer handed one over instead. `stage` is Compile while the script compiles, Run from then on.
  runtime::CorvaneResult execute(const std::string& script, const RunInputs& run, FailureKind& stage,
                                 const Ref<core::OutputStream>& target = {}) const;

  std::shared_ptr<const runtime::CorvaneScriptingEngine> engine_;
  std::optional<HostLogReceiver> receiver_;
  bool failureKinds_ = false;
};

}  // namespace corvane::lib
