/*
 * Compiles patterns with ICU and runs whole-text matches, searches and replacements over UTF-16
 * text. A scripted pattern is first translated to ICU's dialect, while literal text is compiled
 * directly. A matching call makes a matcher of its own over an alias of the caller's text, so
 * match state stays out of the shared compiled pattern. ICU status codes become RegexSyntaxError
 * while compiling and std::runtime_error while matching.
 */
#include "platform/regex/Regex.h"

#include <unicode/regex.h>
#include <unicode/unistr.h>

#include <algorithm>
#include <stdexcept>

#include "core/Utf.h"
#include "platform/regex/RegexDialect.h"

namespace corvane::platform {

namespace {

// The result is valid only while the text's storage lives. The leading false tells ICU that the
// text need not end in NUL.
icu::UnicodeString borrow(std::u16string_view text) {
  // Read-only alias: no copy of the text.
  return icu::UnicodeString(false, text.data(), static_cast<std::int32_t>(text.size()));
}

std::string describe(UErrorCode status, const UParseError& where, std::u16string_view pattern) {
  std::string problem = u_errorName(status);
  // U_REGEX_RULE_SYNTAX, for example, becomes "RULE SYNTAX"; a name without the prefix keeps its
  // leading "U".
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

[[noreturn]] void failMatching(UErrorCode status) {
  throw std::runtime_error(std::string("Regular expression matching failed: ") + u_errorName(status));
}

// The matcher refers to `input` without copying it, so callers keep the string in a local declared
// before the matcher, which is then destroyed after it.
std::unique_ptr<icu::RegexMatcher> newMatcher(const icu::RegexPattern& pattern, const icu::UnicodeString& input) {
  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<icu::RegexMatcher> matcher(pattern.matcher(input, status));
  if (U_FAILURE(status)) failMatching(status);
  return matcher;
}

// Appends the replacement for the current match of the matcher.
void appendReplacement(std::u16string& out, const icu::RegexMatcher& matcher, std::u16string_view text,
                       std::u16string_view replacement) {
  const std::int32_t groups = matcher.groupCount();
  for (std::size_t i = 0; i < replacement.size(); ++i) {
    const char16_t c = replacement[i];
    if (c == u'\\') {
      if (++i >= replacement.size()) throw std::invalid_argument("character to be escaped is missing");
      out.push_back(replacement[i]);
      continue;
    }
    if (c != u'$') {
      out.push_back(c);
      continue;
    }
    if (i + 1 >= replacement.size() || replacement[i + 1] < u'0' || replacement[i + 1] > u'9') {
      throw std::invalid_argument("Illegal group reference");
    }
    std::int32_t group = replacement[++i] - u'0';
    // The first digit must name an existing group; later digits join only while the number stays
    // within the count. With 3 groups, $12 is group 1 followed by a literal 2; with 12 groups it
    // is group 12.
    if (group > groups) throw std::invalid_argument("No group " + std::to_string(group));
    while (i + 1 < replacement.size() && replacement[i + 1] >= u'0' && replacement[i + 1] <= u'9') {
      const std::int32_t longer = group * 10 + (replacement[i + 1] - u'0');
      if (longer > groups) break;
      group = longer;
      ++i;
    }
    UErrorCode status = U_ZERO_ERROR;
    const std::int32_t from = matcher.start(group, status);
    const std::int32_t to = matcher.end(group, status);
    // One check covers both calls, because ICU functions do nothing when handed a status that
    // already failed.
    if (U_FAILURE(status)) failMatching(status);
    // A group that took no part in the match starts at -1.
    if (from >= 0) out.append(text.substr(static_cast<std::size_t>(from), static_cast<std::size_t>(to - from)));
  }
}

// The static_cast is valid because watchMatches registers the address as a MatchWatch pointer, not
// as one to a derived class.
UBool U_CALLCONV askWatch(const void* watch, int32_t) {
  return static_cast<MatchWatch*>(const_cast<void*>(watch))->keepMatching();
}

}  // namespace

void watchMatches(icu::RegexMatcher& matcher, MatchWatch& watch) {
  UErrorCode status = U_ZERO_ERROR;
  matcher.setMatchCallback(askWatch, &watch, status);
  if (U_FAILURE(status)) failMatching(status);
}

Regex::Regex(std::u16string pattern, std::unique_ptr<icu::RegexPattern> compiled)
    : pattern_(std::move(pattern)), compiled_(std::move(compiled)) {}

// Defined here, where ICU's full types are known: the header only forward-declares RegexPattern,
// which unique_ptr must see complete to delete.
Regex::~Regex() = default;

Ref<const Regex> Regex::compile(std::u16string_view pattern) {
  // Kept in a local because the string handed to ICU aliases its buffer.
  const RegexDialect::Translation engine = RegexDialect::translate(pattern);
  UErrorCode status = U_ZERO_ERROR;
  // The offset starts at -1 so that an error without a position gets no marker line.
  UParseError where{};
  where.offset = -1;
  std::unique_ptr<icu::RegexPattern> compiled(icu::RegexPattern::compile(borrow(engine.pattern), 0, where, status));
  if (U_FAILURE(status) || !compiled) {
    // The place in the pattern as written.
    if (where.offset >= 0) {
      // The origin table has an extra entry for the pattern's end, so the clamped index is valid
      // even for an empty pattern. For \d( the engine sees [0-9]( and its offsets 0 to 4 map to 0,
      // 5 to 2 and 6 to 3.
      const auto at = std::min(static_cast<std::size_t>(where.offset), engine.origin.size() - 1);
      where.offset = engine.origin[at];
    }
    throw RegexSyntaxError(describe(status, where, pattern), where.offset);
  }
  return Ref<const Regex>(new Regex(std::u16string(pattern), std::move(compiled)));
}

// UREGEX_LITERAL makes ICU take the characters as they are, so no translation is needed; the
// quoted form is stored just as the pattern text.
Ref<const Regex> Regex::literal(std::u16string_view text) {
  UErrorCode status = U_ZERO_ERROR;
  UParseError where{};
  std::unique_ptr<icu::RegexPattern> compiled(
      icu::RegexPattern::compile(borrow(text), UREGEX_LITERAL, where, status));
  if (U_FAILURE(status) || !compiled) throw RegexSyntaxError(describe(status, where, text), 0);
  return Ref<const Regex>(new Regex(quote(text), std::move(compiled)));
}

std::u16string Regex::quote(std::u16string_view text) {
  std::u16string quoted = u"\\Q";
  for (std::size_t from = 0;;) {
    const std::size_t end = text.find(u"\\E", from);
    if (end == std::u16string_view::npos) {
      quoted.append(text.substr(from));
      break;
    }
    quoted.append(text.substr(from, end - from));
    // Closes the quote, writes the \E as an escaped backslash and a plain E, then reopens it: a\Eb
    // becomes \Qa\E\\E\Qb\E.
    quoted.append(u"\\E\\\\E\\Q");
    from = end + 2;
  }
  return quoted + u"\\E";
}

bool Regex::matches(std::u16string_view text) const {
  const icu::UnicodeString input = borrow(text);
  const std::unique_ptr<icu::RegexMatcher> matcher = newMatcher(*compiled_, input);
  UErrorCode status = U_ZERO_ERROR;
  const bool result = matcher->matches(status);
  if (U_FAILURE(status)) failMatching(status);
  return result;
}

bool Regex::find(std::u16string_view text) const {
  const icu::UnicodeString input = borrow(text);
  const std::unique_ptr<icu::RegexMatcher> matcher = newMatcher(*compiled_, input);
  UErrorCode status = U_ZERO_ERROR;
  const bool result = matcher->find(status);
  if (U_FAILURE(status)) failMatching(status);
  return result;
}

std::int32_t Regex::groupCount() const {
  const icu::UnicodeString empty;
  return newMatcher(*compiled_, empty)->groupCount();
}

// The replacement is parsed anew at each match, so a malformed one throws only if something
// matches.
std::u16string Regex::replaceAll(std::u16string_view text, std::u16string_view replacement) const {
  const icu::UnicodeString input = borrow(text);
  const std::unique_ptr<icu::RegexMatcher> matcher = newMatcher(*compiled_, input);
  const auto length = static_cast<std::int32_t>(text.size());
  std::u16string out;
  std::int32_t copied = 0;
  // The bound includes the length so that an empty match at the very end counts: x* replaced by -
  // in "ab" matches at 0, 1 and 2 and gives "-a-b-".
  for (std::int32_t from = 0; from <= length;) {
    UErrorCode status = U_ZERO_ERROR;
    const bool found = matcher->find(from, status);
    if (U_FAILURE(status)) failMatching(status);
    if (!found) break;
    const std::int32_t start = matcher->start(status);
    const std::int32_t end = matcher->end(status);
    out.append(text.substr(static_cast<std::size_t>(copied), static_cast<std::size_t>(start - copied)));
    appendReplacement(out, *matcher, text, replacement);
    // Kept apart from the search position, which moves one unit past an empty match; that skipped
    // unit is still copied with the next gap or the tail.
    copied = end;
    from = nextSearchStart(start, end);
  }
  out.append(text.substr(static_cast<std::size_t>(copied)));
  return out;
}

}  // namespace corvane::platform
