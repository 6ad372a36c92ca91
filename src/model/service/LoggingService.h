#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "model/values/ValueFwd.h"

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

// One line of an InMemoryLoggingService.
struct LogEntry {
  std::string level;  // "INFO", "WARN" or "ERROR"
  std::string message;
  // The host's local date and time when the entry was made: 2024-03-15T10:15, 2024-03-15T10:15:30,
  // 2024-03-15T10:15:30.120 (3, 6 or 9 fraction digits, the fewest that hold the fraction).
  std::string timestamp;

  LogEntry(std::string level, std::string message, std::string timestamp)
      : level(std::move(level)), message(std::move(message)), timestamp(std::move(timestamp)) {}
  LogEntry(std::string level, std::string message);

  bool operator==(const LogEntry&) const = default;
  // The level, ": " and the message.
  std::string toString() const { return level + ": " + message; }
  // An object of three strings, in this order: level, timestamp, message; plain keys, no
  // locations.
  ValueRef toCvValue() const;
};

// Collects log lines for the nested-run built-ins, which hand them to the calling script. Debug
// lines are dropped. Belongs to one run, which evaluates on one thread: appends take no lock.
class InMemoryLoggingService final : public LoggingService {
 public:
  using Entries = std::vector<LogEntry>;
  explicit InMemoryLoggingService(std::shared_ptr<Entries> entries) : entries_(std::move(entries)) {}

  bool isDebugEnabled() const override { return false; }
  bool isInfoEnabled() const override { return true; }
  void logDebug(std::string_view) const override {}
  void logError(std::string_view message) const override { entries_->emplace_back("ERROR", std::string(message)); }
  void logInfo(std::string_view message) const override { entries_->emplace_back("INFO", std::string(message)); }
  void logWarn(std::string_view message) const override { entries_->emplace_back("WARN", std::string(message)); }

  const std::shared_ptr<Entries>& entries() const noexcept { return entries_; }

 private:
  std::shared_ptr<Entries> entries_;
};

}  // namespace corvane::model
