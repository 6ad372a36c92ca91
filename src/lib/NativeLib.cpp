#include "lib/NativeLib.h"

#include <pthread.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <system_error>
#include <thread>

#include "core/NativeStack.h"
#include "core/exception/IOException.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "core/io/PiecedBytes.h"
#include "core/io/RandomAccessBytesSeekableStream.h"
#include "lib/CallbackCorvResourceResolver.h"
#include "lib/EngineOptions.h"
#include "lib/HostLog.h"
#include "lib/Isolate.h"
#include "lib/InputStreamSession.h"
#include "lib/ResultTexts.h"
#include "lib/ScriptRuntime.h"
#include "model/EvaluationContext.h"
#include "module/DataFormatManager.h"

namespace corvane::lib {
namespace {

// Of no engine, so of no kind.
const std::string kUnknownEngine = R"({"success":false,"error":"Unknown engine handle"})";
constexpr std::string_view kScriptNull = "Script cannot be null";
constexpr std::string_view kInputNameNull = "Input name cannot be null";
constexpr std::string_view kReadCallbackNull = "Read callback cannot be null";
constexpr std::string_view kWriteCallbackNull = "Write callback cannot be null";

std::optional<std::string_view> optionalText(const char* text) {
  return text ? std::optional<std::string_view>(text) : std::nullopt;
}

std::optional<std::string> optionalString(const char* text) {
  return text ? std::optional<std::string>(text) : std::nullopt;
}

// Answers any failure that leaves the body with the error result: a run's failure, named so when
// the engine names kinds (the body sets `namesKinds` once it holds its engine; a failure before
// that is of no engine).
template <class Body>
std::string answering(Body&& body) noexcept {
  bool namesKinds = false;
  try {
    return body(namesKinds);
  } catch (...) {
    try {
      return errorResult(failureMessage(std::current_exception()),
                         namesKinds ? std::optional<FailureKind>(FailureKind::Run) : std::nullopt);
    } catch (...) {
      return {};  // not even the error text could be made: the export answers null
    }
  }
}

// The refusal of a call made with too little stack left, else none.
std::optional<std::string> refusedForStack(const ScriptRuntime& runtime) {
  std::optional<std::string> shortage = NativeLib::stackRefusal(core::nativeStackLeft());
  if (!shortage) return std::nullopt;
  return runtime.failed(*shortage, FailureKind::Call);
}

// A spilled output's file, whose pages go back to the system as they are handed over (holes made
// in it behind the reads), so that its release at the end, which the process's exit waits for, has
// next to nothing left to free. Only a file the stream's close deletes (the output's own buffer),
// never one it merely reads; where a hole cannot be made, its pages go with the file as before.
class SpilledPages {
 public:
  explicit SpilledPages(core::InputStream* stream) {
    auto* spilled = core::dynCast<core::DefaultRandomAccessBytesSeekableStream>(stream);
    if (!spilled || !spilled->deletesOnClose() || spilled->position() != 0) return;
    file_ = spilled->randomAccessBytes().asFileBased();
  }
  // The bytes up to read handed over: their pages freed a megabyte at a time (a few hundred pages,
  // short beside the host's writes of the chunks it holds).
  void handedOver(std::int64_t read) noexcept {
    if (!file_ || read - freed_ < kStep) return;
    const std::int64_t to = read - read % kStep;
    if (!file_->freePages(freed_, to - freed_)) {
      file_ = nullptr;
      return;
    }
    freed_ = to;
  }

 private:
  static constexpr std::int64_t kStep = std::int64_t{1} << 20;
  core::FileBasedRandomAccessBytes* file_ = nullptr;
  std::int64_t freed_ = 0;
};

// Hands the written bytes to the callback in chunks of at most 8192 bytes, which the host sees only
// during each call. Bytes held in memory go from where they lie; other output is read from its
// stream eight chunks at a time (a spilled output's file: one read of the system for eight
// callbacks). Answers the message of the failure when the callback refuses a chunk, nothing at the
// end of the output. The stream is closed on every path.
std::optional<std::string> writeLoop(StreamSession& session, WriteCallback writeCallback, void* userData) {
  struct Closer {
    StreamSession& session;
    ~Closer() { session.closeStream(); }
  } closer{session};
  if (auto* held = core::dynCast<core::ByteArraySeekableStream>(session.stream.get())) {
    const std::vector<std::uint8_t>& bytes = *held->bytes();
    const auto size = static_cast<std::int64_t>(bytes.size());
    for (std::int64_t from = std::max<std::int64_t>(held->position(), 0); from < size; from += NativeLib::kChunkSize) {
      const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(NativeLib::kChunkSize, size - from));
      held->seek(from + length);
      const std::int32_t status = writeCallback(userData, bytes.data() + from, length);
      if (status != 0) return "Write callback returned error: " + std::to_string(status);
    }
    return std::nullopt;
  }
  if (auto* pieced = core::dynCast<core::PiecedSeekableStream>(session.stream.get())) {
    // A chunk that lies in one piece goes from there; one across pieces is put together first.
    std::uint8_t joined[NativeLib::kChunkSize];
    for (;;) {
      std::span<const std::uint8_t> chunk = pieced->readHeld(NativeLib::kChunkSize);
      if (chunk.empty()) return std::nullopt;
      if (chunk.size() < static_cast<std::size_t>(NativeLib::kChunkSize) && pieced->position() < pieced->size()) {
        std::size_t length = chunk.size();
        std::memcpy(joined, chunk.data(), length);
        while (length < sizeof joined) {
          const std::span<const std::uint8_t> more = pieced->readHeld(static_cast<std::int64_t>(sizeof joined - length));
          if (more.empty()) break;
          std::memcpy(joined + length, more.data(), more.size());
          length += more.size();
        }
        chunk = std::span<const std::uint8_t>(joined, length);
      }
      const std::int32_t status = writeCallback(userData, chunk.data(), static_cast<std::int32_t>(chunk.size()));
      if (status != 0) return "Write callback returned error: " + std::to_string(status);
    }
  }
  constexpr std::int64_t kRead = 8 * NativeLib::kChunkSize;
  std::unique_ptr<std::uint8_t, void (*)(void*)> transfer(static_cast<std::uint8_t*>(std::malloc(kRead)), std::free);
  if (!transfer) return "Failed to allocate native output callback buffer";
  SpilledPages spilled(session.stream.get());
  for (std::int64_t read = 0;;) {
    const std::int64_t count = session.stream->read(std::span<std::uint8_t>(transfer.get(), kRead));
    if (count < 1) return std::nullopt;
    for (std::int64_t from = 0; from < count; from += NativeLib::kChunkSize) {
      const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(NativeLib::kChunkSize, count - from));
      const std::int32_t status = writeCallback(userData, transfer.get() + from, length);
      if (status != 0) return "Write callback returned error: " + std::to_string(status);
    }
    read += count;
    spilled.handedOver(read);
  }
}

}  // namespace

std::optional<std::string> NativeLib::stackRefusal(std::size_t stackLeft) {
  if (stackLeft == 0 || stackLeft >= kStackNeeded) return std::nullopt;  // 0: the system does not tell
  return "The calling thread has " + std::to_string(stackLeft / 1024) +
         " KiB of stack left; running a script needs at least " + std::to_string(kStackNeeded / 1024) + " KiB";
}

char* NativeLib::toUnmanagedCString(const std::string& text) noexcept {
  auto* copy = static_cast<char*>(std::malloc(text.size() + 1));
  if (!copy) return nullptr;
  std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  return copy;
}

std::int64_t NativeLib::createEngine(EngineRegistry& registry) {
  try {
    return registry.add(ScriptRuntime::create(nullptr));
  } catch (...) {
    return 0;
  }
}

std::int64_t NativeLib::createEngineWithResolver(EngineRegistry& registry, ResolveModuleCallback callback,
                                                 void* userData) {
  if (!callback) return 0;
  try {
    return registry.add(ScriptRuntime::create(std::make_shared<CallbackCorvResourceResolver>(callback, userData)));
  } catch (...) {
    return 0;
  }
}

std::int64_t NativeLib::createEngineWithOptions(EngineRegistry& registry, const char* options, ResolveModuleCallback resolve,
                                                void* resolverUserData, LogCallback log, void* logUserData) {
  std::optional<HostLogReceiver> receiver;
  if (log) receiver.emplace(log, logUserData);
  try {
    EngineOptions read = readEngineOptions(optionalText(options));
    runtime::EngineSettings& settings = read.settings;
    if (receiver) settings.log = makeRef<HostEngineLog>(*receiver);
    sdk::ResolverRef resolver;
    if (resolve) resolver = std::make_shared<CallbackCorvResourceResolver>(resolve, resolverUserData, settings.log);
    return registry.add(ScriptRuntime::create(std::move(resolver), std::move(settings), receiver, read.failureKinds));
  } catch (...) {
    try {
      const std::string reason = "Cannot create the engine: " + failureMessage(std::current_exception());
      if (receiver) {
        receiver->deliver(ThreadEntry::current(), CORVANE_LOG_ERROR, reason);
      } else {
        model::DefaultLoggingService::instance()->logError(reason);
      }
    } catch (...) {
    }
    return 0;
  }
}

void NativeLib::destroyEngine(EngineRegistry& registry, std::int64_t engine) {
  try {
    registry.destroy(engine);
  } catch (...) {
  }
}

std::string NativeLib::runScriptEngine(EngineRegistry& registry, std::int64_t engine, const char* script,
                                       const char* inputs) {
  const AnswerText text(runScriptEngineText(registry, engine, script, inputs));
  return text ? std::string(text.get()) : std::string();
}

char* NativeLib::runScriptEngineText(EngineRegistry& registry, std::int64_t engine, const char* script,
                                     const char* inputs) {
  AnswerText answered;
  const std::string refused = answering([&](bool& namesKinds) -> std::string {
    std::optional<EngineRegistry::Lease> lease = registry.acquire(engine);
    if (!lease) return kUnknownEngine;
    const ScriptRuntime& runtime = lease->runtime();
    namesKinds = runtime.namesFailureKinds();
    if (!script) return runtime.failed(kScriptNull, FailureKind::Call);
    if (std::optional<std::string> refused = refusedForStack(runtime)) return *refused;
    answered = runtime.answer(script, optionalText(inputs));
    return {};
  });
  if (answered) return answered.release();
  return refused.empty() ? nullptr : toUnmanagedCString(refused);
}

std::string NativeLib::runScriptCallbackEngine(EngineRegistry& registry, std::int64_t engine, const char* script,
                                               const char* inputs, WriteCallback writeCallback, void* userData) {
  return answering([&](bool& namesKinds) {
    std::optional<EngineRegistry::Lease> lease = registry.acquire(engine);
    if (!lease) return kUnknownEngine;
    const ScriptRuntime& runtime = lease->runtime();
    namesKinds = runtime.namesFailureKinds();
    if (!script) return runtime.failed(kScriptNull, FailureKind::Call);
    if (!writeCallback) return runtime.failed(kWriteCallbackNull, FailureKind::Call);
    if (std::optional<std::string> refused = refusedForStack(runtime)) return *refused;
    return streamToWriteCallback(runtime, script, optionalText(inputs), writeCallback, userData);
  });
}

std::string NativeLib::runScriptInputOutputCallbackEngine(EngineRegistry& registry, std::int64_t engine,
                                                          const char* script, const char* inputs,
                                                          const char* inputName, const char* inputMimeType,
                                                          const char* inputCharset, ReadCallback readCallback,
                                                          WriteCallback writeCallback, void* userData) {
  return answering([&](bool& namesKinds) {
    std::optional<EngineRegistry::Lease> lease = registry.acquire(engine);
    if (!lease) return kUnknownEngine;
    const ScriptRuntime& runtime = lease->runtime();
    namesKinds = runtime.namesFailureKinds();
    const auto refuse = [&](std::string_view message) { return runtime.failed(message, FailureKind::Call); };
    if (!script) return refuse(kScriptNull);
    if (!inputName) return refuse(kInputNameNull);
    if (!readCallback) return refuse(kReadCallbackNull);
    if (!writeCallback) return refuse(kWriteCallbackNull);
    if (std::optional<std::string> refused = refusedForStack(runtime)) return *refused;
    return transformViaCallbacks(runtime, script, optionalText(inputs), inputName, optionalString(inputMimeType),
                                 optionalString(inputCharset), readCallback, writeCallback, userData);
  });
}

std::optional<std::string> NativeLib::mediaTypeOfExtension(EngineRegistry& registry, std::int64_t engine,
                                                          const char* extension) noexcept {
  try {
    if (!extension || !registry.acquire(engine)) return std::nullopt;
    const Ref<model::EvaluationContext> ctx = model::EvaluationContext::create();
    const module::DataFormat* format = module::DataFormatManager::byExtension(extension, *ctx);
    std::optional<std::string> mediaType;
    if (format) mediaType = format->defaultMimeType().toString();
    ctx->close();
    return mediaType;
  } catch (...) {
    return std::nullopt;
  }
}

std::string NativeLib::streamToWriteCallback(const ScriptRuntime& runtime, const std::string& script,
                                             std::optional<std::string_view> inputs, WriteCallback writeCallback,
                                             void* userData) {
  ScriptRuntime::RunInputs run;
  try {
    run = ScriptRuntime::parseJsonInputs(inputs, std::nullopt, ScriptRuntime::Contents::InPlace);
  } catch (...) {
    return runtime.failed(failureMessage(std::current_exception()), FailureKind::Call);
  }
  StreamSession session = runtime.runStreaming(script, run);
  if (session.error) return runtime.failed(*session.error, session.errorKind);
  try {
    if (std::optional<std::string> refused = writeLoop(session, writeCallback, userData)) {
      return runtime.failed(*refused, FailureKind::Run);
    }
  } catch (const core::IOException& e) {
    return runtime.failed(e.what(), FailureKind::Run);
  }
  return streamedResult(session.mimeType, session.charset, session.binary);
}

std::string NativeLib::transformViaCallbacks(const ScriptRuntime& runtime, const std::string& script,
                                             std::optional<std::string_view> inputs, const std::string& inputName,
                                             const std::optional<std::string>& inputMimeType,
                                             const std::optional<std::string>& inputCharset,
                                             ReadCallback readCallback, WriteCallback writeCallback, void* userData) {
  std::shared_ptr<InputStreamSession> session;
  try {
    session = std::make_shared<InputStreamSession>(inputMimeType, inputCharset.value_or("UTF-8"));
  } catch (...) {
    throw std::runtime_error("Failed to create piped streams");
  }
  const std::int64_t handle = InputStreamSession::add(session);
  ScriptRuntime::RunInputs run;
  try {
    // Before the feeder starts: an inputs object that does not read never calls the read callback.
    run = ScriptRuntime::parseJsonInputs(inputs, PipedInput{inputName, handle}, ScriptRuntime::Contents::InPlace);
  } catch (...) {
    InputStreamSession::close(handle);
    return runtime.failed(failureMessage(std::current_exception()), FailureKind::Call);
  }

  InputCallbackFeeder feeder(session, readCallback, userData);
  std::thread thread;
  // Stops the feeder, closes both ends of the pipe and joins: every answer waits for the feeder.
  struct Cleanup {
    InputCallbackFeeder& feeder;
    std::thread& thread;
    std::int64_t handle;
    void now() {
      feeder.stop();
      InputStreamSession::close(handle);
      if (thread.joinable()) thread.join();
    }
    ~Cleanup() { now(); }
  } cleanup{feeder, thread, handle};

  try {
    try {
      thread = std::thread([&feeder] {
        pthread_setname_np(pthread_self(), "cv-input-feeder");  // the system keeps 15 characters
        feeder.run();
      });
    } catch (const std::system_error& e) {
      // The input cannot go on without its thread (no room for a stack, no thread left): say which.
      return runtime.failed("Cannot start the thread that reads `" + inputName + "` from the read callback: " +
                                e.code().message(),
                            FailureKind::Run);
    }
    StreamSession streamed = runtime.runStreaming(script, run);
    if (streamed.error) {
      // A run that failed on an input the callback broke off reports the callback's error.
      cleanup.now();
      if (feeder.error()) return runtime.failed(*feeder.error(), FailureKind::Run);
      return runtime.failed(*streamed.error, streamed.errorKind);
    }
    if (std::optional<std::string> refused = writeLoop(streamed, writeCallback, userData)) {
      return runtime.failed(*refused, FailureKind::Run);
    }
    cleanup.now();
    if (feeder.error()) return runtime.failed(*feeder.error(), FailureKind::Run);
    return streamedResult(streamed.mimeType, streamed.charset, streamed.binary);
  } catch (...) {
    return runtime.failed(failureMessage(std::current_exception()), FailureKind::Run);
  }
}

}  // namespace corvane::lib
