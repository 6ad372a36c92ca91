/*
 * Maps text to lower or upper case through ICU, under the language rules picked from a language
 * tag. caseRulesOf reduces a tag to CaseRules, localeOf turns that into the locale name ICU takes,
 * and both public mappings go through mapCase, which differs between them only in the ICU function
 * it is handed.
 */
#include "platform/text/CaseMapping.h"

#include <unicode/ustring.h>

#include <stdexcept>

namespace corvane::platform {

namespace {

// The ICU locale whose case rules are the given ones.
const char* localeOf(CaseRules rules) {
  switch (rules) {
    case CaseRules::Turkish: return "tr";
    case CaseRules::Azerbaijani: return "az";
    case CaseRules::Lithuanian: return "lt";
    case CaseRules::Root: break;
  }
  return "";
}

using CaseFunction = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

// The first try assumes that the result is as long as the text. When it is longer, as for "ß"
// uppered to "SS", ICU reports the length needed and the call is repeated once.
std::u16string mapCase(std::u16string_view text, CaseRules rules, CaseFunction function) {
  if (text.empty()) return {};
  const auto length = static_cast<int32_t>(text.size());
  std::u16string out(text.size(), u'\0');
  UErrorCode status = U_ZERO_ERROR;
  int32_t written = function(out.data(), length, text.data(), length, localeOf(rules), &status);
  if (status == U_BUFFER_OVERFLOW_ERROR) {
    // The mapping grew the text: once more, with the room it asked for.
    out.resize(static_cast<std::size_t>(written));
    // ICU functions return at once when the status already holds a failure, so it must be cleared
    // before the second call.
    status = U_ZERO_ERROR;
    written = function(out.data(), written, text.data(), length, localeOf(rules), &status);
  }
  if (U_FAILURE(status)) throw std::runtime_error(std::string("Case mapping failed: ") + u_errorName(status));
  // A mapping may also shrink the text, so the buffer is cut to what was written.
  out.resize(static_cast<std::size_t>(written));
  return out;
}

char asciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

CaseRules caseRulesOf(std::string_view languageTag) {
  // A bare tag has no separator: end is then npos and substr takes the whole tag.
  const std::size_t end = languageTag.find_first_of("-_");
  const std::string_view language = languageTag.substr(0, end);
  // Only two-letter codes are recognised, so "tur" gets the root rules.
  if (language.size() != 2) return CaseRules::Root;
  const char first = asciiLower(language[0]), second = asciiLower(language[1]);
  if (first == 't' && second == 'r') return CaseRules::Turkish;
  if (first == 'a' && second == 'z') return CaseRules::Azerbaijani;
  if (first == 'l' && second == 't') return CaseRules::Lithuanian;
  return CaseRules::Root;
}

std::u16string toLowerCase(std::u16string_view text, CaseRules rules) {
  return mapCase(text, rules, u_strToLower);
}

std::u16string toUpperCase(std::u16string_view text, CaseRules rules) {
  return mapCase(text, rules, u_strToUpper);
}

}  // namespace corvane::platform
