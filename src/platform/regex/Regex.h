#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>

#include "core/Ref.h"

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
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

// A compiled regular expression (ICU's syntax with the dialect's ASCII classes, see
// AsciiClasses; no flags). Immutable and shareable: matching from several threads at once is
// safe.
class Regex final : public RefCounted {
 public:
  // Throws RegexSyntaxError.
  static Ref<const Regex> compile(std::u16string_view pattern);
  ~Regex() override;

  const std::u16string& pattern() const noexcept { return pattern_; }
  // Whether the whole text matches (anchored at both ends).
  bool matches(std::u16string_view text) const;
  // Whether some part of the text matches.
  bool find(std::u16string_view text) const;
  // The engine's pattern object, for callers that run their own matchers.
  const icu::RegexPattern& icuPattern() const noexcept { return *compiled_; }

 private:
  Regex(std::u16string pattern, std::unique_ptr<icu::RegexPattern> compiled);
  std::u16string pattern_;
  std::unique_ptr<icu::RegexPattern> compiled_;
};

using RegexRef = Ref<const Regex>;

}  // namespace corvane::platform
