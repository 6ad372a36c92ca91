#pragma once

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "core/Logger.h"

namespace corvane::testing {

// Collects the records of every logger while it lives, instead of writing them to stderr.
class CapturedLog {
 public:
  struct Line {
    std::string logger;
    core::LogLevel level;
    std::string message;
  };

  CapturedLog() {
    previous_ = core::Logger::setSink([this](const core::LogRecord& r) {
      std::lock_guard guard(lock_);
      lines_.push_back({std::string(r.logger), r.level, std::string(r.message)});
    });
  }
  ~CapturedLog() { core::Logger::setSink(previous_); }
  CapturedLog(const CapturedLog&) = delete;
  CapturedLog& operator=(const CapturedLog&) = delete;

  std::vector<Line> lines() const {
    std::lock_guard guard(lock_);
    return lines_;
  }
  std::vector<std::string> messages() const {
    std::vector<std::string> result;
    for (const auto& line : lines()) result.push_back(line.message);
    return result;
  }
  bool contains(const std::string& fragment) const {
    const auto all = messages();
    return std::any_of(all.begin(), all.end(), [&](const std::string& m) { return m.find(fragment) != std::string::npos; });
  }

 private:
  mutable std::mutex lock_;
  std::vector<Line> lines_;
  core::LogSink previous_;
};

}  // namespace corvane::testing
