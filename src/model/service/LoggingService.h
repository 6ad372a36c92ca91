#pragma once

#include <string_view>

#include "core/Ref.h"

namespace corvane::core {
class Logger;
}

namespace corvane::model {

// The sink of the engine's log output under a service manager.
class LoggingService : public RefCounted {
 public:
  virtual bool isDebugEnabled() const = 0;
  virtual bool isInfoEnabled() const = 0;
  virtual void logDebug(std::string_view message) const = 0;
  virtual void logError(std::string_view message) const = 0;
  virtual void logInfo(std::string_view message) const = 0;
  virtual void logWarn(std::string_view message) const = 0;
};

// Writes to the named logger "org.pelko.corv.v2.model.service.DefaultLoggingService$", whose level
// it sets to Fine once, at creation.
class DefaultLoggingService final : public LoggingService {
 public:
  static const Ref<DefaultLoggingService>& instance();

  bool isDebugEnabled() const override;
  bool isInfoEnabled() const override;
  void logDebug(std::string_view message) const override;
  void logError(std::string_view message) const override;
  void logInfo(std::string_view message) const override;
  void logWarn(std::string_view message) const override;

 private:
  DefaultLoggingService();
  core::Logger& logger_;
};

// Discards everything.
class NullLoggingService final : public LoggingService {
 public:
  static const Ref<NullLoggingService>& instance();

  bool isDebugEnabled() const override { return false; }
  bool isInfoEnabled() const override { return false; }
  void logDebug(std::string_view) const override {}
  void logError(std::string_view) const override {}
  void logInfo(std::string_view) const override {}
  void logWarn(std::string_view) const override {}
};

}  // namespace corvane::model
