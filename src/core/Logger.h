#pragma once

#include <atomic>
#include <functional>
#include <string>
#include <string_view>

namespace corvane::core {

// Levels of the named loggers, ordered by value.
enum class LogLevel : int { Fine = 500, Info = 800, Warning = 900, Severe = 1000 };

std::string_view levelName(LogLevel level) noexcept;

struct LogRecord {
  std::string_view logger;
  LogLevel level;
  std::string_view message;
};

using LogSink = std::function<void(const LogRecord&)>;

// A named logger. Records at or above the logger's level go to the process-wide sink, which by
// default writes records of level Info and above to standard error (never standard output).
// Loggers live for the process; the same name always gives the same logger.
class Logger {
 public:
  static Logger& get(std::string_view name);

  const std::string& name() const noexcept { return name_; }
  LogLevel level() const noexcept { return level_.load(std::memory_order_relaxed); }
  void setLevel(LogLevel level) noexcept { level_.store(level, std::memory_order_relaxed); }
  bool isLoggable(LogLevel level) const noexcept { return static_cast<int>(level) >= static_cast<int>(this->level()); }

  void log(LogLevel level, std::string_view message) const;
  void fine(std::string_view message) const { log(LogLevel::Fine, message); }
  void info(std::string_view message) const { log(LogLevel::Info, message); }
  void warning(std::string_view message) const { log(LogLevel::Warning, message); }
  void severe(std::string_view message) const { log(LogLevel::Severe, message); }

  // Replaces the process-wide sink and returns the previous one; an empty sink restores the
  // default one.
  static LogSink setSink(LogSink sink);

  explicit Logger(std::string name) : name_(std::move(name)) {}
  Logger(const Logger&) = delete;
  Logger& operator=(const Logger&) = delete;

 private:
  std::string name_;
  std::atomic<LogLevel> level_{LogLevel::Info};
};

}  // namespace corvane::core
