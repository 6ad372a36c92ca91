#pragma once

#include <string_view>

#include "core/Ref.h"

namespace corvane::model {

// Hands a notice to the user; compatibility flags send their behaviour-change texts through it.
class NotificationService : public RefCounted {
 public:
  virtual void notify(std::string_view message) const = 0;
};

class LoggingService;

// Logs every notice at info level to a logging service: a run's log, or DefaultLoggingService for
// instance().
class LoggingNotificationService final : public NotificationService {
 public:
  static const Ref<LoggingNotificationService>& instance();
  explicit LoggingNotificationService(Ref<LoggingService> log);
  ~LoggingNotificationService() override;
  void notify(std::string_view message) const override;

 private:
  Ref<LoggingService> log_;
};

}  // namespace corvane::model
