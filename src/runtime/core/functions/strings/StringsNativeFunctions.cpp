/*
 * Pairs native names with the shared instances of the string built-ins and copies the pairs into a
 * registry map. Each of the two lists is a function-local static, built when it is first asked for
 * and constant afterwards, so a caller may keep a reference to it. putStringsNativeFunctions
 * fetches both lists, which creates any instances not yet made, and then writes their entries into
 * the caller's map.
 */
#include "runtime/core/functions/strings/StringsNativeFunctions.h"

#include "runtime/core/functions/strings/CharCodeFunctionValues.h"
#include "runtime/core/functions/strings/InflectionFunctionValues.h"
#include "runtime/core/functions/strings/RegexFunctionValues.h"
#include "runtime/core/functions/strings/StringFiltersFunctions.h"
#include "runtime/core/functions/strings/TextFunctionValues.h"
#include "runtime/core/functions/strings/UrlFunctionValues.h"

namespace corvane::runtime {

// The keys are plain strings that the compiler does not compare with the class beside them, so
// renaming a class leaves its key as it was, and a new built-in needs a row of its own.
// StringPluralizeOperator shows that a key cannot be derived from a common ending.
const std::vector<NativeFunctionEntry>& stringsNativeFunctions() {
  // Initialised once, even if several threads make the first call together.
  static const std::vector<NativeFunctionEntry> entries = {
      {"StringCamelizeFunctionValue", StringCamelizeFunctionValue::instance()},
      {"StringCapitalizeFunctionValue", StringCapitalizeFunctionValue::instance()},
      {"StringDasherizeFunctionValue", StringDasherizeFunctionValue::instance()},
      {"StringEndsWithFunctionValue", StringEndsWithFunctionValue::instance()},
      {"StringLowerFunctionValue", StringLowerFunctionValue::instance()},
      {"StringMatchesFunctionValue", StringMatchesFunctionValue::instance()},
      {"NumberOrdinalizeFunctionValue", NumberOrdinalizeFunctionValue::instance()},
      {"StringScanFunctionValue", StringScanFunctionValue::instance()},
      {"StringSplitStringFunctionValue", StringSplitStringFunctionValue::instance()},
      {"StringSplitRegexFunctionValue", StringSplitRegexFunctionValue::instance()},
      {"StringStartsWithFunctionValue", StringStartsWithFunctionValue::instance()},
      {"StringTrimFunctionValue", StringTrimFunctionValue::instance()},
      {"StringUnderscoreFunctionValue", StringUnderscoreFunctionValue::instance()},
      {"StringUpperFunctionValue", StringUpperFunctionValue::instance()},
      {"StringRegexMatchFunctionValue", StringRegexMatchFunctionValue::instance()},
      {"StringPluralizeOperator", StringPluralizeOperator::instance()},
      {"StringSingularizeFunctionValue", StringSingularizeFunctionValue::instance()},
      {"StringUrlEncodeFunctionValue", StringUrlEncodeFunctionValue::instance()},
      {"StringUrlEncodeComponentFunctionValue", StringUrlEncodeComponentFunctionValue::instance()},
      {"StringUrlDecodeFunctionValue", StringUrlDecodeFunctionValue::instance()},
      {"StringUrlDecodeComponentFunctionValue", StringUrlDecodeComponentFunctionValue::instance()},
      {"StringParseUrlFunctionValue", StringParseUrlFunctionValue::instance()},
      {"ReplaceStringRegexFunctionValue", ReplaceStringRegexFunctionValue::instance()},
      {"ReplaceStringStringFunctionValue", ReplaceStringStringFunctionValue::instance()},
      {"IsWhitespaceStringFunctionValue", IsWhitespaceStringFunctionValue::instance()},
      {"IsNumericStringFunctionValue", IsNumericStringFunctionValue::instance()},
      {"IsAlphaStringFunctionValue", IsAlphaStringFunctionValue::instance()},
      {"IsAlphaNumericStringFunctionValue", IsAlphaNumericStringFunctionValue::instance()},
      {"IsUpperCaseStringFunctionValue", IsUpperCaseStringFunctionValue::instance()},
      {"IsLowerCaseStringFunctionValue", IsLowerCaseStringFunctionValue::instance()},
  };
  return entries;
}

// No name here occurs in the strings table too, so the order in which the two lists are bound does
// not affect the result.
const std::vector<NativeFunctionEntry>& characterCodeNativeFunctions() {
  static const std::vector<NativeFunctionEntry> entries = {
      {"CharCodeFunctionValue", CharCodeFunctionValue::instance()},
      {"FromCharCodeFunctionValue", FromCharCodeFunctionValue::instance()},
  };
  return entries;
}

void putStringsNativeFunctions(std::unordered_map<std::string, model::FunctionValueRef>& map) {
  // The loop runs over addresses, so neither vector is copied; both point at statics and stay
  // valid.
  for (const auto* list : {&stringsNativeFunctions(), &characterCodeNativeFunctions()}) {
    // The entries are const and therefore copied, which leaves the lists intact for further calls.
    // Binding the same map twice gives the same entries.
    for (const auto& entry : *list) map.insert_or_assign(entry.name, entry.function);
  }
}

}  // namespace corvane::runtime
