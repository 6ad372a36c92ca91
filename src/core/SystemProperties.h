#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::core {

// The process-wide table of system properties: named texts the host sets before or while the
// engine runs. Thread-safe; every read sees the current table. On first use it is seeded once
// from the process environment, taking every variable whose name contains a dot.
class SystemProperties {
 public:
  static std::optional<std::string> get(std::string_view key);
  static void set(std::string_view key, std::string_view value);
  static void remove(std::string_view key);
  static std::map<std::string, std::string> snapshot();

  // Seeds the table from an environment block (NAME=VALUE entries ending with a null pointer);
  // existing entries are kept. The first use of the table does this with the process environment.
  static void seed(char** environment);
};

}  // namespace corvane::core
