#pragma once

#include <chrono>
#include <memory>

#include "core/Logger.h"
#include "core/Ref.h"

namespace corvane::cache {
class TextCache;
}
namespace corvane::parser {
class Message;
}

namespace corvane::model {

class EvaluationContext;

// Logs diagnostic messages through the logging service of the context at hand.
class MessageLoggingService : public RefCounted {
 public:
  virtual void logInfo(const parser::Message& message, EvaluationContext& context) const = 0;
  virtual void logWarn(const parser::Message& message, EvaluationContext& context) const = 0;
  virtual void logError(const parser::Message& message, EvaluationContext& context) const = 0;
  // At most one line per distinct text within the debounce interval, across the process.
  virtual void logWarnDebounce(const parser::Message& message, EvaluationContext& context) const = 0;
};

class DefaultMessageLoggingService final : public MessageLoggingService {
 public:
  static const Ref<DefaultMessageLoggingService>& instance();
  void logInfo(const parser::Message& message, EvaluationContext& context) const override;
  void logWarn(const parser::Message& message, EvaluationContext& context) const override;
  void logError(const parser::Message& message, EvaluationContext& context) const override;
  void logWarnDebounce(const parser::Message& message, EvaluationContext& context) const override;

 private:
  DefaultMessageLoggingService() = default;
};

// Writes each distinct message text at most once per interval, read once from the system property
// "com.ostrandel.cv.messageLogging.debounceDuration" (milliseconds, default 3000; a text that is
// not a whole number from 0 up gives the default). The texts logged recently are kept in one
// process-wide cache of the cache service (the built-in expiring cache unless another is
// configured; when the configured one cannot be chosen, the built-in one).
class DebounceLogger {
 public:
  static constexpr const char* DEBOUNCE_PROPERTY = "com.ostrandel.cv.messageLogging.debounceDuration";
  static constexpr const char* DEFAULT_DEBOUNCE = "3000";

  static DebounceLogger& instance();

  // Info, Warning and Severe go to logInfo, logWarn and logError of DefaultMessageLoggingService;
  // any other level throws std::invalid_argument and logs nothing.
  void log(core::LogLevel level, const parser::Message& message, EvaluationContext& context);

  std::chrono::milliseconds interval() const noexcept { return interval_; }

  // A logger of its own, for tests: interval and time source (milliseconds) as given.
  DebounceLogger(std::chrono::milliseconds interval, std::function<std::int64_t()> ticker);
  ~DebounceLogger();

 private:
  std::chrono::milliseconds interval_;
  std::unique_ptr<cache::TextCache> cache_;
};

}  // namespace corvane::model
