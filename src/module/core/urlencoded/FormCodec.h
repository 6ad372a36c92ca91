#pragma once

// The form encoding of URL-encoded bodies: names and values with "+" for a space and "%hh" for the
// bytes of other characters in a charset, and the splitting of a body into pairs.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "module/reader/TimeLimitPoll.h"
#include "platform/charset/Charset.h"

namespace corvane::module::form {

// "+" is a space; runs of "%hh" escapes give bytes decoded together in the charset; anything else
// stands for itself. A "%" without two characters after it, or with two that are not hexadecimal
// digits, fails with TextParsingException.
std::u16string decode(std::u16string_view text, const platform::Charset& charset, TimeLimitPoll* timeLimit = nullptr);

// Letters, digits and "-_.*" stand for themselves, a space becomes "+", every other character
// (a surrogate pair as one) is its bytes in the charset, each as "%" and two upper-case digits.
void encodeAppend(std::u16string_view text, const platform::Charset& charset, std::u16string& out);

// A pair of a body as a view of it: the segment from start to the next one's start less one (the
// last to Segments::end), its name up to its first "=" (equals; none: no value), its value after
// it. The top bit of each word tells whether that part holds a "+" or "%" (else it is its text as
// it stands).
struct Segment {
  static constexpr std::uint64_t kEscaped = std::uint64_t{1} << 63;
  static constexpr std::uint64_t kNone = ~kEscaped;
  std::uint64_t start;
  std::uint64_t equals;
  std::size_t startAt() const noexcept { return static_cast<std::size_t>(start & ~kEscaped); }
  std::size_t equalsAt() const noexcept { return static_cast<std::size_t>(equals & ~kEscaped); }
  bool hasValue() const noexcept { return (equals & ~kEscaped) != kNone; }
  bool nameEscaped() const noexcept { return (start & kEscaped) != 0; }
  bool valueEscaped() const noexcept { return (equals & kEscaped) != 0; }
};
struct Segments {
  std::vector<Segment> list;
  std::size_t end = 0;  // after the last segment
};
// The pairs of a body in order: segments split at "&", trailing empty segments dropped; a segment
// without "=" has no value. Every escape is checked as decode checks it, in body order (the same
// failure); the parts are decoded when asked for. The run's time limit, when given, is counted
// per character read.
Segments split(std::u16string_view body, TimeLimitPoll* timeLimit = nullptr);

}  // namespace corvane::module::form
