/*
 * Sends parser messages to the logging service of the calling context, either directly or through
 * a debouncer that drops repeats. A debounced warning goes to the process-wide DebounceLogger,
 * which looks its text up in an expiring cache and calls back into the direct methods only when
 * the text was not there. The cache is shared by all contexts using that logger, while the line
 * itself goes to the service of the context that brought the text.
 */
#include "model/service/MessageLoggingService.h"

#include <stdexcept>
#include <string>

#include "cache/service/Cache.h"
#include "core/Immortal.h"
#include "core/SystemProperties.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "model/service/RuntimeSettings.h"
#include "parser/Message.h"

namespace corvane::model {
namespace {

std::chrono::milliseconds configuredInterval() {
  const std::string text =
      core::SystemProperties::get(DebounceLogger::DEBOUNCE_PROPERTY).value_or(DebounceLogger::DEFAULT_DEBOUNCE);
  try {
    // A text that fails to parse and a negative number both end at the default below: "250" gives
    // 250 ms, while "-5" parses, fails the check and gives 3000 ms.
    const std::int64_t millis = parseLongText(text);
    if (millis >= 0) return std::chrono::milliseconds(millis);
  } catch (const std::exception&) {
  }
  return std::chrono::milliseconds(parseLongText(DebounceLogger::DEFAULT_DEBOUNCE));
}

std::unique_ptr<cache::CacheBuilder> cacheBuilder() {
  try {
    return cache::Cache::instance().builder();
  } catch (const std::exception&) {
    // Without a usable cache service the first debounced warning would fail its run.
    return cache::ExpiringCacheRegistry().builder();
  }
}

}  // namespace

const Ref<DefaultMessageLoggingService>& DefaultMessageLoggingService::instance() {
  static const Ref<DefaultMessageLoggingService> service = core::immortal(new DefaultMessageLoggingService());
  return service;
}

void DefaultMessageLoggingService::logInfo(const parser::Message& message, EvaluationContext& context) const {
  context.serviceManager().loggingService()->logInfo(message.message());
}
void DefaultMessageLoggingService::logWarn(const parser::Message& message, EvaluationContext& context) const {
  context.serviceManager().loggingService()->logWarn(message.message());
}
void DefaultMessageLoggingService::logError(const parser::Message& message, EvaluationContext& context) const {
  context.serviceManager().loggingService()->logError(message.message());
}
void DefaultMessageLoggingService::logWarnDebounce(const parser::Message& message, EvaluationContext& context) const {
  DebounceLogger::instance().log(core::LogLevel::Warning, message, context);
}

DebounceLogger& DebounceLogger::instance() {
  // Never destroyed: warnings may come from threads that outlive static teardown.
  static DebounceLogger* logger = new DebounceLogger(configuredInterval(), {});
  return *logger;
}

DebounceLogger::DebounceLogger(std::chrono::milliseconds interval, std::function<std::int64_t()> ticker)
    : interval_(interval) {
  auto builder = cacheBuilder();
  builder->expireAfterWrite(interval);
  // An empty ticker, as instance() passes, leaves the builder's own time source in place.
  if (ticker) builder->ticker(std::move(ticker));
  cache_ = builder->build();
}

DebounceLogger::~DebounceLogger() = default;

void DebounceLogger::log(core::LogLevel level, const parser::Message& message, EvaluationContext& context) {
  // Checked before the cache is touched, so a refused level does not record the text and silence a
  // later valid call.
  if (level != core::LogLevel::Info && level != core::LogLevel::Warning && level != core::LogLevel::Severe) {
    throw std::invalid_argument("No debounced logging at level " + std::string(core::levelName(level)));
  }
  const std::string text = message.message();
  bool computed = false;
  // The text alone is the key, without level or context: the same text logged as Info and then as
  // Warning within the interval gives only the Info line. The lambda runs on a miss, which sets
  // computed.
  cache_->get(
      text, [&] { return text; }, &computed);
  if (!computed) return;
  const auto& service = DefaultMessageLoggingService::instance();
  switch (level) {
    case core::LogLevel::Info:
      service->logInfo(message, context);
      break;
    case core::LogLevel::Warning:
      service->logWarn(message, context);
      break;
    // Only Severe can arrive here, given the check at the top.
    default:
      service->logError(message, context);
      break;
  }
}

}  // namespace corvane::model
