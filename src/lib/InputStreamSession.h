#pragma once

// One input piped in from the host's read callback: a feeder thread pulls chunks of 8192 bytes
// into a pipe of 65536 bytes whose reading end the script reads as the input's content.

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "corvane.h"
#include "core/Ref.h"
#include "module/writer/BytePipe.h"

namespace corvane::lib {

class InputStreamSession final {
 public:
  static constexpr std::int32_t kPipeCapacity = 1 << 20;

  // A session without a media type leaves it to the script's `input` directive.
  InputStreamSession(std::optional<std::string> mimeType, std::string charset);

  const std::optional<std::string>& mimeType() const noexcept { return mimeType_; }
  const std::string& charset() const noexcept { return charset_; }
  const Ref<module::PipeInputStream>& reader() const noexcept { return ends_.source; }
  module::PipeOutputStream& writer() const noexcept { return *ends_.sink; }

  // The process-wide sessions, by stream handle (1 and above, never reused).
  static std::int64_t add(std::shared_ptr<InputStreamSession> session);
  static std::shared_ptr<InputStreamSession> get(std::int64_t handle);
  // Forgets the session and closes both ends of its pipe (the writing end first).
  static void close(std::int64_t handle);

 private:
  std::optional<std::string> mimeType_;
  std::string charset_;
  module::BytePipe::Ends ends_;
};

// The body of the feeder thread: reads the host's input into the session's pipe until the end, an
// error, a closed pipe or a stop request, then closes the pipe's writing end.
class InputCallbackFeeder final {
 public:
  static constexpr std::int32_t kChunkSize = 8192;

  InputCallbackFeeder(std::shared_ptr<InputStreamSession> session, ReadCallback callback, void* userData)
      : session_(std::move(session)), callback_(callback), userData_(userData) {}

  void run();
  void stop() noexcept { stopped_.store(true); }
  // The first failure met; read only after the feeder thread has ended.
  const std::optional<std::string>& error() const noexcept { return error_; }

 private:
  std::int32_t readChunk(std::uint8_t* buffer, std::int32_t capacity);
  std::int32_t rejectOutOfRange(std::int32_t count, std::int32_t capacity);
  void record(std::string message);

  std::shared_ptr<InputStreamSession> session_;
  ReadCallback callback_;
  void* userData_;
  std::atomic<bool> stopped_{false};
  std::optional<std::string> error_;
};

}  // namespace corvane::lib
