#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Ref.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class RegexMatcher;
class RegexPattern;
U_NAMESPACE_END

namespace corvane::platform {

// A pattern the regular-expression engine cannot compile. The message is the engine's
// description: the problem, its index in the pattern, the pattern and a marker line.
class RegexSyntaxError : public std::runtime_error {
 public:
  RegexSyntaxError(const std::string& message, std::int32_t index) : std::runtime_error(message), index_(index) {}
  std::int32_t index() const noexcept { return index_; }

 private:
  std::int32_t index_;
};

// A compiled regular expression (ICU's syntax in the dialect of scripts, see RegexDialect; no
// flags). Immutable and shareable: matching from several threads at once is safe. Successive
// searches over a text continue at the end of the previous match, or one code unit further after
// an empty match (nextSearchStart), so that an empty match can stand inside a surrogate pair.
class Regex final : public RefCounted {
 public:
  // Throws RegexSyntaxError.
  static Ref<const Regex> compile(std::u16string_view pattern);
  // A pattern matching exactly the text, every character literal, case-sensitively.
  static Ref<const Regex> literal(std::u16string_view text);
  // The pattern text of literal: the text between \Q and \E, an \E inside it written apart.
  static std::u16string quote(std::u16string_view text);
  // Where the search after the match [start, end) continues.
  static std::int32_t nextSearchStart(std::int32_t start, std::int32_t end) noexcept {
    return end == start ? end + 1 : end;
  }
  ~Regex() override;

  const std::u16string& pattern() const noexcept { return pattern_; }
  // Whether the whole text matches (anchored at both ends).
  bool matches(std::u16string_view text) const;
  // Whether some part of the text matches.
  bool find(std::u16string_view text) const;
  // The number of capturing groups, named ones included.
  std::int32_t groupCount() const;
  // The text with every match, left to right, replaced by the replacement, in which $ and a group
  // number stand for the group's text (nothing for a group that took no part; the number is the
  // longest run of digits not above the group count) and a backslash takes the next character
  // literally. Throws std::invalid_argument for a $ without a group number, a group the pattern
  // lacks, or a backslash at the end.
  std::u16string replaceAll(std::u16string_view text, std::u16string_view replacement) const;
  // The engine's pattern object, for callers that run their own matchers.
  const icu::RegexPattern& icuPattern() const noexcept { return *compiled_; }

 private:
  Regex(std::u16string pattern, std::unique_ptr<icu::RegexPattern> compiled);
  std::u16string pattern_;
  std::unique_ptr<icu::RegexPattern> compiled_;
};

using RegexRef = Ref<const Regex>;

// What a match asks between its steps whether to go on: a time limit, a cancelled execution.
class MatchWatch {
 public:
  virtual ~MatchWatch() = default;
  // False stops the match, which then fails with U_REGEX_STOPPED_BY_CALLER; the watch keeps why.
  virtual bool keepMatching() noexcept = 0;
};

// Has the engine ask the watch every few thousand steps of each match the matcher makes, however
// long the text: backtracking without end is stopped there. The watch must outlive the matcher.
void watchMatches(icu::RegexMatcher& matcher, MatchWatch& watch);

}  // namespace corvane::platform
