/*
 * Lowers a copy of the property's text and compares it whole, so "TRUE" passes while "true " with
 * a trailing space does not.
 */
#include "runtime/CorvScriptingLanguageConfigProperties.h"

#include <algorithm>
#include <cctype>

#include "core/SystemProperties.h"

namespace corvane::runtime {

bool CorvScriptingLanguageConfigProperties::PARSER_PROFILER() {
  // The static is initialised once even when threads race to the first call.
  static const bool profiling = isTrue(core::SystemProperties::get(kParserProfilerProperty));
  return profiling;
}

bool CorvScriptingLanguageConfigProperties::isTrue(const std::optional<std::string>& value) {
  if (!value) return false;
  std::string lower = *value;
  std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
  return lower == "true";
}

}  // namespace corvane::runtime
