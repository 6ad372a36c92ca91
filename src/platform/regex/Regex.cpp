#include "platform/regex/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>

#include "core/Utf.h"
#include "platform/regex/AsciiClasses.h"

namespace corvane::platform {

namespace {

icu::UnicodeString borrow(std::u16string_view text) {
  // Read-only alias: no copy of the text.
  return icu::UnicodeString(false, text.data(), static_cast<std::int32_t>(text.size()));
}

std::string describe(UErrorCode status, const UParseError& where, std::u16string_view pattern) {
  std::string problem = u_errorName(status);
  if (problem.rfind("U_REGEX_", 0) == 0) problem.erase(0, 8);
  for (char& c : problem) {
    if (c == '_') c = ' ';
  }
  const std::int32_t index = where.offset >= 0 ? where.offset : 0;
  std::string message = problem + " near index " + std::to_string(index) + "\n" + core::toUtf8(pattern);
  if (where.offset >= 0) {
    message += '\n';
    message.append(static_cast<std::size_t>(index), ' ');
    message += '^';
  }
  return message;
}

}  // namespace

Regex::Regex(std::u16string pattern, std::unique_ptr<icu::RegexPattern> compiled)
    : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}

Regex::~Regex() = default;

Ref<const Regex> Regex::compile(std::u16string_view pattern) {
  const AsciiClasses::Translation engine = AsciiClasses::translate(pattern);
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  where.offset = -1;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(borrow(engine.pattern), 0, where, status));
  if (U_FAILURE(status) || !compiled) {
    // The place in the pattern as written.
    if (where.offset >= 0) {
      const auto at = std::min(static_cast<std::size_t>(where.offset), engine.origin.size() - 1);
      where.offset = engine.origin[at];
    }
    throw RegexSyntaxError(describe(status, where, pattern), where.offset);
  }
  return Ref<const Regex>(new Regex(std::u16string(pattern), std::move(compiled)));
}

bool Regex::matches(std::u16string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString input = borrow(text);
  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  const bool result = matcher->matches(status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  return result;
}

bool Regex::find(std::u16string_view text) const {
  UErrorCode status = U_ZERO_ERROR;
  icu::UnicodeString input = borrow(text);
  std::unique_ptr<icu::RegexMatcher> matcher(compiled_->matcher(input, status));
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  const bool result = matcher->find(status);
  if (U_FAILURE(status)) throw std::runtime_error(u_errorName(status));
  return result;
}

}  // namespace corvane::platform
