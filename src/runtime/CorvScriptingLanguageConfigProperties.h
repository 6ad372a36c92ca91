#pragma once

// The scripting layer's process-wide switch, read from the system properties once and then fixed
// for the life of the process.

#include <optional>
#include <string>

namespace corvane::runtime {

class CorvScriptingLanguageConfigProperties final {
 public:
  static constexpr const char* kParserProfilerProperty = "pelko.corv.script.parser.profiling";

  // Whether every parsing context made for a data format written as a module collects parsing
  // metrics (never printed): the property as read on the first call.
  static bool PARSER_PROFILER();

  // A boolean property: true only for the word true in any mix of cases; any other text, and none,
  // false.
  static bool isTrue(const std::optional<std::string>& value);
};

}  // namespace corvane::runtime
