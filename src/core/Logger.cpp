/*
 * Routes records from named loggers to one process-wide sink. A logger is created on the first get
 * of its name and kept in a registry; log drops records below the logger's level, then calls the
 * sink under a shared lock, which setSink takes exclusively to swap it.
 */
#include "core/Logger.h"

#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <shared_mutex>

namespace corvane::core {
namespace {

void writeToStandardError(const LogRecord& record) {
  if (static_cast<int>(record.level) < static_cast<int>(LogLevel::Info)) return;
  std::string line;
  // The 16 covers the fixed characters: with WARNING, 7 letters plus 6 for brackets, colon, blanks
  // and newline make 13.
  line.reserve(record.logger.size() + record.message.size() + 16);
  line += '[';
  line += levelName(record.level);
  line += "] ";
  line += record.logger;
  line += ": ";
  line += record.message;
  line += '\n';
  std::fwrite(line.data(), 1, line.size(), stderr);
}

// Never destroyed, so that threads and exit handlers that log late still find it.
struct Registry {
  std::mutex loggersLock;
  std::map<std::string, std::unique_ptr<Logger>, std::less<>> loggers;
  std::shared_mutex sinkLock;
  LogSink sink = writeToStandardError;
};

Registry& registry() {
  static Registry* r = new Registry();
  return *r;
}

}  // namespace

std::string_view levelName(LogLevel level) noexcept {
  switch (level) {
    case LogLevel::Fine: return "FINE";
    case LogLevel::Info: return "INFO";
    case LogLevel::Warning: return "WARNING";
    case LogLevel::Severe: return "SEVERE";
  }
  return "UNKNOWN";
}

Logger& Logger::get(std::string_view name) {
  Registry& r = registry();
  std::lock_guard guard(r.loggersLock);
  auto it = r.loggers.find(name);
  if (it == r.loggers.end()) it = r.loggers.emplace(std::string(name), std::make_unique<Logger>(std::string(name))).first;
  return *it->second;
}

void Logger::log(LogLevel level, std::string_view message) const {
  if (!isLoggable(level)) return;
  Registry& r = registry();
  // Several threads may be inside the sink at once, and a sink must not call setSink, which would
  // wait for this lock.
  std::shared_lock guard(r.sinkLock);
  r.sink(LogRecord{name_, level, message});
}

LogSink Logger::setSink(LogSink sink) {
  Registry& r = registry();
  std::unique_lock guard(r.sinkLock);
  LogSink previous = std::move(r.sink);
  r.sink = sink ? std::move(sink) : LogSink(writeToStandardError);
  return previous;
}

}  // namespace corvane::core
