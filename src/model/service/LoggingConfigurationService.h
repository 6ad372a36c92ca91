#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"

namespace corvane::model {

class EvaluationContext;

// The level of a script's log call. Four singletons, ordered by weight.
class LogLevel {
 public:
  static const LogLevel& Debug();  // 100
  static const LogLevel& Info();   // 200
  static const LogLevel& Warn();   // 300
  static const LogLevel& Error();  // 400

  // The text with its first character upper-cased must be exactly a level's name: "debug" and
  // "Debug" give Debug; "DEBUG", " debug" and "" give nothing.
  static const LogLevel* fromString(std::string_view text);

  std::int32_t weight() const noexcept { return weight_; }
  const std::string& toString() const noexcept { return name_; }
  int compare(const LogLevel& other) const noexcept { return (weight_ > other.weight_) - (weight_ < other.weight_); }
  bool isAtMost(const LogLevel& other) const noexcept { return weight_ <= other.weight_; }
  bool isAtLeast(const LogLevel& other) const noexcept { return weight_ >= other.weight_; }

  LogLevel(const LogLevel&) = delete;
  LogLevel& operator=(const LogLevel&) = delete;

 private:
  LogLevel(std::string name, std::int32_t weight) : name_(std::move(name)), weight_(weight) {}
  std::string name_;
  std::int32_t weight_;
};

// One entry of the logging-configuration document.
struct LogConfig {
  std::string scope;  // "Module" and "Function" are the scopes queries match
  std::string module;
  std::optional<std::string> function;
  std::string level;  // as written; parsed when a query needs it

  bool operator==(const LogConfig&) const = default;
  // False when the level is not a level name; else whether the entry's level is at most `level`.
  bool canLogAtLevel(const LogLevel& level) const;
};

// The configuration read from the document: a default level and the entries in document order.
class LoggingConfiguration {
 public:
  // An element of the document as the reader sees it: not an object (nullopt), or its members by
  // name, each a text or null (nullopt).
  using DocumentEntry = std::optional<std::map<std::string, std::optional<std::string>, std::less<>>>;

  LoggingConfiguration() = default;
  LoggingConfiguration(std::vector<LogConfig> configs, const LogLevel& defaultLevel)
      : configs_(std::move(configs)), defaultLevel_(&defaultLevel) {}

  // Reads the document's entries in order. A "Runtime" scope sets the default level (Info when
  // the name is not a level); any other scope adds an entry. An element that is not an object, an
  // entry without "scope" or "level", a non-runtime entry without "module", or a null member ends
  // the reading: the result then has no entries and the default level read so far.
  static LoggingConfiguration fromDocument(const std::vector<DocumentEntry>& document);

  const std::vector<LogConfig>& configs() const noexcept { return configs_; }
  const LogLevel& defaultLevel() const noexcept { return *defaultLevel_; }

  // The last entry of scope "Function" for the module and function decides; none: nothing.
  std::optional<bool> canLogFunctionAtLevel(std::string_view module, std::string_view function,
                                            const LogLevel& level) const;
  // The last entry of scope "Module" for the module decides; none: nothing.
  std::optional<bool> canLogModuleAtLevel(std::string_view module, const LogLevel& level) const;

 private:
  std::vector<LogConfig> configs_;
  const LogLevel* defaultLevel_ = &LogLevel::Info();
};

// The logging configuration of the log built-ins.
class LoggingConfigurationService : public RefCounted {
 public:
  virtual const LoggingConfiguration& configuration(EvaluationContext& context) const = 0;
};

// Reads the configuration once, with the context of the first request, and keeps it. The reader
// answers the document's entries, or nothing when there is no document; its failures (a document
// that cannot be read) give the empty configuration.
class DefaultLoggingConfigurationService final : public LoggingConfigurationService {
 public:
  using DocumentReader =
      std::function<std::optional<std::vector<LoggingConfiguration::DocumentEntry>>(EvaluationContext&)>;

  static constexpr const char* DEFAULT_PATH = "classpath://log-config.cvl";

  // The process-wide service over "classpath://log-config.cvl".
  static const Ref<DefaultLoggingConfigurationService>& instance();

  explicit DefaultLoggingConfigurationService(DocumentReader reader) : reader_(std::move(reader)) {}
  const LoggingConfiguration& configuration(EvaluationContext& context) const override;

 private:
  DocumentReader reader_;
  mutable std::mutex lock_;
  mutable core::OnceValue<LoggingConfiguration> configuration_;
};

}  // namespace corvane::model
