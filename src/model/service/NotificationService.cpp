#include "model/service/NotificationService.h"

#include "core/Immortal.h"

#include "model/service/LoggingService.h"

namespace corvane::model {

const Ref<LoggingNotificationService>& LoggingNotificationService::instance() {
  static const Ref<LoggingNotificationService> service = core::immortal(new LoggingNotificationService());
  return service;
}

void LoggingNotificationService::notify(std::string_view message) const {
  DefaultLoggingService::instance()->logInfo(message);
}

}  // namespace corvane::model
