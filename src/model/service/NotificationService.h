#pragma once

#include <string_view>

#include "core/Ref.h"

namespace corvane::model {

// Hands a notice to the user; compatibility flags send their behaviour-change texts through it.
class NotificationService : public RefCounted {
 public:
  virtual void notify(std::string_view message) const = 0;
};

// Logs every notice at info level through DefaultLoggingService.
class LoggingNotificationService final : public NotificationService {
 public:
  static const Ref<LoggingNotificationService>& instance();
  void notify(std::string_view message) const override;

 private:
  LoggingNotificationService() = default;
};

}  // namespace corvane::model
