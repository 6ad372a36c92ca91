/*
 * Turns the logging document into a default level and an ordered list of entries, then answers
 * whether a module or function may log at a level. The service runs its reader, passes the result
 * to fromDocument and keeps the configuration. Queries scan the entries and parse the level text
 * of the one they settle on. Levels are shared objects compared by weight, so configurations can
 * hold plain pointers to them.
 */
#include "model/service/LoggingConfigurationService.h"

#include <exception>
#include <new>

#include "core/Immortal.h"

namespace corvane::model {
// The level is allocated once and never deleted, so pointers to it stay valid even while other
// statics are destroyed at exit.
const LogLevel& LogLevel::Debug() {
  static const LogLevel* level = new LogLevel("Debug", 100);
  return *level;
}
const LogLevel& LogLevel::Info() {
  static const LogLevel* level = new LogLevel("Info", 200);
  return *level;
}
const LogLevel& LogLevel::Warn() {
  static const LogLevel* level = new LogLevel("Warn", 300);
  return *level;
}
const LogLevel& LogLevel::Error() {
  static const LogLevel* level = new LogLevel("Error", 400);
  return *level;
}

namespace {

// The closing nullptr ends the loop in fromString, so a new level goes before it.
const LogLevel* const* levels() {
  static const LogLevel* const all[] = {&LogLevel::Debug(), &LogLevel::Info(), &LogLevel::Warn(), &LogLevel::Error(),
                                        nullptr};
  return all;
}

}  // namespace

const LogLevel* LogLevel::fromString(std::string_view text) {
  if (text.empty()) return nullptr;
  std::string name(text);
  // Only an ASCII first letter is changed, independent of the locale: "warn" becomes "Warn" and
  // matches, while "wARN" becomes "WARN" and does not.
  if (name[0] >= 'a' && name[0] <= 'z') name[0] = static_cast<char>(name[0] - 'a' + 'A');
  for (const LogLevel* const* level = levels(); *level; ++level) {
    if ((*level)->toString() == name) return *level;
  }
  return nullptr;
}

// An entry at "Warn" (300) lets Error (400) through and refuses Info (200).
bool LogConfig::canLogAtLevel(const LogLevel& at) const {
  const LogLevel* own = LogLevel::fromString(level);
  return own && own->isAtMost(at);
}

LoggingConfiguration LoggingConfiguration::fromDocument(const std::vector<DocumentEntry>& document) {
  const LogLevel* defaultLevel = &LogLevel::Info();
  std::vector<LogConfig> configs;
  // The text of a required member; nothing ends the reading.
  auto required = [](const auto& members, std::string_view name) -> const std::string* {
    // A missing member and a null one both give nullptr. The pointer refers into the document, so
    // it needs no copy.
    auto it = members.find(name);
    if (it == members.end() || !it->second) return nullptr;
    return &*it->second;
  };
  for (const DocumentEntry& entry : document) {
    // Each early return drops the entries collected so far but keeps the default level: a
    // "Runtime" entry at "Error" followed by a broken one gives no entries and Error.
    if (!entry) return LoggingConfiguration({}, *defaultLevel);
    const std::string* scope = required(*entry, "scope");
    const std::string* level = scope ? required(*entry, "level") : nullptr;
    if (!scope || !level) return LoggingConfiguration({}, *defaultLevel);
    if (*scope == "Runtime") {
      const LogLevel* parsed = LogLevel::fromString(*level);
      // A later "Runtime" entry replaces an earlier one, and an unknown name resets the level to
      // Info instead of keeping the previous one.
      defaultLevel = parsed ? parsed : &LogLevel::Info();
      continue;
    }
    const std::string* module = required(*entry, "module");
    if (!module) return LoggingConfiguration({}, *defaultLevel);
    std::optional<std::string> function;
    // Leaving out "function" is accepted in any scope, but a "Function" entry without it never
    // matches a query.
    if (auto it = entry->find("function"); it != entry->end()) {
      if (!it->second) return LoggingConfiguration({}, *defaultLevel);
      function = *it->second;
    }
    configs.push_back(LogConfig{*scope, *module, std::move(function), *level});
  }
  return LoggingConfiguration(std::move(configs), *defaultLevel);
}

std::optional<bool> LoggingConfiguration::canLogFunctionAtLevel(std::string_view module, std::string_view function,
                                                                const LogLevel& level) const {
  const LogConfig* last = nullptr;
  for (const LogConfig& config : configs_) {
    if (config.scope == "Function" && config.module == module && config.function && *config.function == function) {
      last = &config;
    }
  }
  // No matching entry gives nullopt, which differs from false: a match with an unknown level name
  // answers false.
  if (!last) return std::nullopt;
  return last->canLogAtLevel(level);
}

std::optional<bool> LoggingConfiguration::canLogModuleAtLevel(std::string_view module, const LogLevel& level) const {
  const LogConfig* last = nullptr;
  for (const LogConfig& config : configs_) {
    // Entries of scope "Function" are passed over even when they name the same module.
    if (config.scope == "Module" && config.module == module) last = &config;
  }
  if (!last) return std::nullopt;
  return last->canLogAtLevel(level);
}

const Ref<DefaultLoggingConfigurationService>& DefaultLoggingConfigurationService::instance() {
  // Reading DEFAULT_PATH needs the resource resolution and the data formats; until they exist
  // there is no document.
  static const Ref<DefaultLoggingConfigurationService> service = core::immortal(new DefaultLoggingConfigurationService(
      [](EvaluationContext&) { return std::optional<std::vector<LoggingConfiguration::DocumentEntry>>(); }));
  return service;
}

const LoggingConfiguration& DefaultLoggingConfigurationService::configuration(EvaluationContext& context) const {
  return configuration_.get(lock_, [&] {
    std::optional<std::vector<LoggingConfiguration::DocumentEntry>> document;
    // bad_alloc derives from std::exception, so its handler must come first; otherwise running out
    // of memory would count as an unreadable document.
    try {
      document = reader_(context);
    } catch (const std::bad_alloc&) {
      throw;
    } catch (const std::exception&) {
      // A document that cannot be read configures nothing.
      return LoggingConfiguration();
    }
    if (!document) return LoggingConfiguration();
    return LoggingConfiguration::fromDocument(*document);
  });
}

}  // namespace corvane::model
