#pragma once

// Logging for tests: a service that keeps every message with its level ("Info: text"), and a
// fixed logging configuration.

#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/service/LoggingConfigurationService.h"
#include "model/service/LoggingService.h"

namespace corvane::testing {

// Debug and Info enabled as asked.
class RecordingLoggingService final : public model::LoggingService {
 public:
  RecordingLoggingService(bool debug = true, bool info = true) : debug_(debug), info_(info) {}
  bool isDebugEnabled() const override { return debug_; }
  bool isInfoEnabled() const override { return info_; }
  void logDebug(std::string_view message) const override { record("Debug", message); }
  void logError(std::string_view message) const override { record("Error", message); }
  void logInfo(std::string_view message) const override { record("Info", message); }
  void logWarn(std::string_view message) const override { record("Warn", message); }
  // The messages so far, emptying the record.
  std::vector<std::string> taken() {
    std::lock_guard guard(lock_);
    return std::exchange(lines_, {});
  }

 private:
  void record(const char* level, std::string_view message) const {
    std::lock_guard guard(lock_);
    lines_.push_back(std::string(level) + ": " + std::string(message));
  }
  bool debug_;
  bool info_;
  mutable std::mutex lock_;
  mutable std::vector<std::string> lines_;
};

class FixedLoggingConfiguration final : public model::LoggingConfigurationService {
 public:
  explicit FixedLoggingConfiguration(model::LoggingConfiguration configuration) : configuration_(std::move(configuration)) {}
  const model::LoggingConfiguration& configuration(model::EvaluationContext&) const override { return configuration_; }

 private:
  model::LoggingConfiguration configuration_;
};

}  // namespace corvane::testing
