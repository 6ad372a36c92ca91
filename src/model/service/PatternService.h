#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "parser/location/Location.h"
#include "platform/regex/Regex.h"

namespace corvane::model {

class CpuLimitService;
class EvaluationContext;

// A matcher of a compiled pattern over one text; it keeps the pattern, and the text must outlive
// it. Indices count UTF-16 code units. A failure of the engine (its
// backtracking stack exhausted) throws std::runtime_error; a time-out of the execution's time limit
// propagates as it was raised. Every matcher watches its matches (platform::watchMatches): an
// interrupt of the thread it runs on stops a match with ExecutionInterruptedException, the
// CPU-limited service's matchers also check the time budget there.
class PatternMatcher {
 public:
  ~PatternMatcher();
  PatternMatcher(const PatternMatcher&) = delete;
  PatternMatcher& operator=(const PatternMatcher&) = delete;

  // The next match after the previous one (an empty match moves on by one code unit, so that
  // the search may stop inside a surrogate pair).
  bool find();
  // The whole text matches.
  bool matches();
  // A match at the start of the text.
  bool lookingAt();
  void reset();

  std::int32_t groupCount() const;
  // Of the last match; -1 for a group that took no part.
  std::int32_t start(std::int32_t group = 0) const;
  std::int32_t end(std::int32_t group = 0) const;
  // Nothing for a group that took no part.
  std::optional<std::u16string_view> group(std::int32_t group = 0) const;

  struct State;

 private:
  friend class DefaultPatternService;
  friend class CpuLimitedPatternService;
  explicit PatternMatcher(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

// The one place through which the regular-expression built-ins apply a pattern to a text.
class PatternService : public RefCounted {
 public:
  // The location source names the value or node being matched (reported by a time-out).
  virtual std::unique_ptr<PatternMatcher> matcher(const platform::Regex& pattern, std::u16string_view text,
                                                  const parser::LocationCapable& locationSource,
                                                  EvaluationContext& context) const = 0;
  // The texts between successive matches of this service's matcher, as runs of the text; the whole
  // text when nothing matches; an empty match at the very start gives no leading empty text, and
  // empty texts at the end are dropped.
  virtual std::vector<std::u16string_view> split(const platform::Regex& pattern, std::u16string_view text,
                                                 const parser::LocationCapable& locationSource,
                                                 EvaluationContext& context) const;
};

// Applies the pattern directly.
class DefaultPatternService final : public PatternService {
 public:
  static const Ref<DefaultPatternService>& instance();
  std::unique_ptr<PatternMatcher> matcher(const platform::Regex& pattern, std::u16string_view text,
                                          const parser::LocationCapable& locationSource,
                                          EvaluationContext& context) const override;

 private:
  DefaultPatternService() = default;
};

// Checks the execution's time limit while the engine matches, so that a pattern whose matching
// runs away (catastrophic backtracking) fails with the time-out error: the engine reports every
// ten thousand or so of its steps, and each report checks the context's CPU-limit service.
class CpuLimitedPatternService final : public PatternService {
 public:
  static const Ref<CpuLimitedPatternService>& instance();
  std::unique_ptr<PatternMatcher> matcher(const platform::Regex& pattern, std::u16string_view text,
                                          const parser::LocationCapable& locationSource,
                                          EvaluationContext& context) const override;

 private:
  CpuLimitedPatternService() = default;
};

}  // namespace corvane::model
