#pragma once

// The host's log callback as the engine's logging services: one for the engine's own lines, and one
// for each run, which ties the lines to the call of that run.

#include <cstdint>
#include <mutex>
#include <string_view>

#include "corvane.h"
#include "model/service/LoggingService.h"

namespace corvane::lib {

// The callback and its user data. Hands a line over as valid UTF-8 without NUL (an ill-formed
// sequence or a NUL becomes U+FFFD); a failure thrown by the callback is dropped.
class HostLogReceiver final {
 public:
  HostLogReceiver(LogCallback callback, void* userData) noexcept : callback_(callback), userData_(userData) {}

  void deliver(graal_isolatethread* thread, std::int32_t level, std::string_view text) const noexcept;

 private:
  LogCallback callback_;
  void* userData_;
};

// A logging service that hands every line, whatever its level, to deliver.
class HostLogLines : public model::LoggingService {
 public:
  bool isDebugEnabled() const override { return true; }
  bool isInfoEnabled() const override { return true; }
  void logDebug(std::string_view message) const override { deliver(CORVANE_LOG_DEBUG, message); }
  void logError(std::string_view message) const override { deliver(CORVANE_LOG_ERROR, message); }
  void logInfo(std::string_view message) const override { deliver(CORVANE_LOG_INFO, message); }
  void logWarn(std::string_view message) const override { deliver(CORVANE_LOG_WARN, message); }

 protected:
  virtual void deliver(std::int32_t level, std::string_view message) const = 0;
};

// The engine's own lines: handed over with the handle of the call on whose thread they come (null
// on the engine's own threads), one at a time.
class HostEngineLog final : public HostLogLines {
 public:
  explicit HostEngineLog(HostLogReceiver receiver) noexcept : receiver_(receiver) {}

 private:
  void deliver(std::int32_t level, std::string_view message) const override;

  HostLogReceiver receiver_;
  mutable std::mutex lock_;
};

// The lines of one run, whichever of the run's threads logs them: handed over with the handle the
// run's call came with, one at a time, until the call is over (close); a line after that (a
// background write failing late) goes to standard error instead, since the host may have let go of
// whatever it keeps for the run.
class RunLog final : public HostLogLines {
 public:
  RunLog(HostLogReceiver receiver, graal_isolatethread* thread) noexcept : receiver_(receiver), thread_(thread) {}

  // Once the run's call is over; waits for a line being handed over.
  void close();

 private:
  void deliver(std::int32_t level, std::string_view message) const override;

  HostLogReceiver receiver_;
  graal_isolatethread* thread_;
  mutable std::mutex lock_;
  bool closed_ = false;
};

// Closes its run's log when it goes. Move-only; empty when the host gave no callback.
class RunLogHold final {
 public:
  RunLogHold() = default;
  explicit RunLogHold(Ref<RunLog> log) noexcept : log_(std::move(log)) {}
  RunLogHold(RunLogHold&& other) noexcept : log_(std::move(other.log_)) { other.log_ = nullptr; }
  RunLogHold& operator=(RunLogHold&& other) noexcept;
  ~RunLogHold() { close(); }

  const Ref<RunLog>& log() const noexcept { return log_; }
  explicit operator bool() const noexcept { return static_cast<bool>(log_); }

 private:
  void close() noexcept;
  Ref<RunLog> log_;
};

}  // namespace corvane::lib
