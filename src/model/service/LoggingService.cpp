/*
 * Forwards log calls to one named logger, and turns collected log lines into script values. The
 * default service maps each call to the logger method of the matching severity, and its enabled
 * checks ask that same logger, so they follow the level it has at that moment. A log entry made
 * without a timestamp takes the current local time, and its later conversion to a value only reads
 * the stored strings.
 */
#include "model/service/LoggingService.h"

#include "core/Immortal.h"
#include "core/Logger.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "platform/time/Clock.h"
#include "platform/time/LocalDateTime.h"

namespace corvane::model {

DefaultLoggingService::DefaultLoggingService() : logger_(core::Logger::get("org.pelko.corv.v2.model.service.DefaultLoggingService$")) {
  // Fine is the level isDebugEnabled tests, so debug output counts as enabled from creation on.
  logger_.setLevel(core::LogLevel::Fine);
}

const Ref<DefaultLoggingService>& DefaultLoggingService::instance() {
  // Initialized by the first caller while concurrent first callers wait, so the constructor, and
  // with it the level change, runs once.
  static const Ref<DefaultLoggingService> service = core::immortal(new DefaultLoggingService());
  return service;
}

bool DefaultLoggingService::isDebugEnabled() const { return logger_.isLoggable(core::LogLevel::Fine); }
bool DefaultLoggingService::isInfoEnabled() const { return logger_.isLoggable(core::LogLevel::Info); }
void DefaultLoggingService::logDebug(std::string_view message) const { logger_.fine(message); }
void DefaultLoggingService::logError(std::string_view message) const { logger_.severe(message); }
void DefaultLoggingService::logInfo(std::string_view message) const { logger_.info(message); }
void DefaultLoggingService::logWarn(std::string_view message) const { logger_.warning(message); }

const Ref<NullLoggingService>& NullLoggingService::instance() {
  static const Ref<NullLoggingService> service = core::immortal(new NullLoggingService());
  return service;
}

LogEntry::LogEntry(std::string level, std::string message)
    : LogEntry(std::move(level), std::move(message),
               platform::LocalDateTime::now(platform::Clock::current()).toMinimalString()) {}

ValueRef LogEntry::toCvValue() const {
  auto member = [](std::string_view key, const std::string& text) {
    return KeyValuePair(makeRef<const DefaultKeyValue>(QualifiedName(key)), StringValue::fromUtf8(text));
  };
  return makeRef<const ObjectSeqObjectValue>(makeRef<ArrayObjectSeq>(std::vector<KeyValuePair>{
      member("level", level), member("timestamp", timestamp), member("message", message)}));
}

}  // namespace corvane::model
