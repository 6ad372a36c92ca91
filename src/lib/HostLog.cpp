/*
 * Hands log lines to the host's callback as C strings and swallows whatever is thrown on the way,
 * so logging does not fail its caller. The engine's log and a run's log each deliver one line at a
 * time under their own lock; a run's log turns to the default logging service once closed.
 */
#include "lib/HostLog.h"

#include <string>
#include <utility>

#include "core/Utf.h"
#include "lib/Isolate.h"

namespace corvane::lib {
namespace {

void toStandardError(std::int32_t level, std::string_view message) {
  const Ref<model::DefaultLoggingService>& log = model::DefaultLoggingService::instance();
  switch (level) {
    case CORVANE_LOG_DEBUG: return log->logDebug(message);
    case CORVANE_LOG_INFO: return log->logInfo(message);
    case CORVANE_LOG_WARN: return log->logWarn(message);
    default: return log->logError(message);
  }
}

}  // namespace

void HostLogReceiver::deliver(graal_isolatethread* thread, std::int32_t level, std::string_view text) const noexcept {
  try {
    std::string line = core::toUtf8(core::toUtf16(text));  // ill-formed sequences become U+FFFD
    // An inner NUL would cut the line short for the callback. Its replacement is three bytes long,
    // hence the step of 3.
    for (std::size_t at = line.find('\0'); at != std::string::npos; at = line.find('\0', at + 3)) {
      line.replace(at, 1, "\xEF\xBF\xBD");
    }
    callback_(thread, userData_, level, line.c_str());
  } catch (...) {
  }
}

void HostEngineLog::deliver(std::int32_t level, std::string_view message) const {
  std::lock_guard<std::mutex> guard(lock_);
  receiver_.deliver(ThreadEntry::current(), level, message);
}

void RunLog::deliver(std::int32_t level, std::string_view message) const {
  std::unique_lock<std::mutex> guard(lock_);
  if (closed_) {
    guard.unlock();
    toStandardError(level, message);
    return;
  }
  receiver_.deliver(thread_, level, message);
}

void RunLog::close() {
  // Waits out a delivery in progress, so no callback from this log runs after close returns.
  std::lock_guard<std::mutex> guard(lock_);
  closed_ = true;
}

RunLogHold& RunLogHold::operator=(RunLogHold&& other) noexcept {
  if (this != &other) {
    close();
    log_ = std::move(other.log_);
  }
  return *this;
}

void RunLogHold::close() noexcept {
  if (!log_) return;
  try {
    log_->close();
  } catch (...) {
  }
  log_ = nullptr;
}

}  // namespace corvane::lib
