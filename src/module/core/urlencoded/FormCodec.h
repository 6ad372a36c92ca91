#pragma once

// The form encoding of URL-encoded bodies: names and values with "+" for a space and "%hh" for the
// bytes of other characters in a charset, and the splitting of a body into pairs.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The pairs of a body in order: segments split at "&", trailing empty segments dropped; a segment
// without "=" has no value.
using Pair = std::pair<std::u16string, std::optional<std::u16string>>;
// The run's time limit, when given, is counted per character read.
std::vector<Pair> parse(std::u16string_view body, const platform::Charset& charset, TimeLimitPoll* timeLimit = nullptr);

}  // namespace corvane::module::form
