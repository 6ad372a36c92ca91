/*
 * Delivers notifications as info lines of the logging service passed in at construction; the
 * shared instance uses the default logging service, so its notifications reach that service's
 * named logger.
 */
#include "model/service/NotificationService.h"

#include "core/Immortal.h"

#include "model/service/LoggingService.h"

namespace corvane::model {

const Ref<LoggingNotificationService>& LoggingNotificationService::instance() {
  static const Ref<LoggingNotificationService> service =
      core::immortal(new LoggingNotificationService(DefaultLoggingService::instance()));
  return service;
}

LoggingNotificationService::LoggingNotificationService(Ref<LoggingService> log) : log_(std::move(log)) {}

LoggingNotificationService::~LoggingNotificationService() = default;

void LoggingNotificationService::notify(std::string_view message) const { log_->logInfo(message); }

}  // namespace corvane::model
