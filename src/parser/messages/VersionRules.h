#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "core/Ref.h"
#include "utils/CorvaneVersion.h"

namespace corvane::parser {

class InvalidCorvVersion;

// A number of a version directive as the directive holds it: decimal digits as written, or "-1"
// where error recovery put in a missing one. Any length is read without overflow.
struct DirectiveVersionNumber {
  // The value, saturated to the 32-bit range; absent when the text is not an optional minus
  // followed by digits.
  static std::optional<std::int32_t> value(std::string_view text);
  // The number printed back as an integer ("007" is "7", "-0" is "0"), exact at any length; a
  // text that is not a number stays as written.
  static std::string printed(std::string_view text);
};

// The diagnostic for a version directive the engine does not support, or null: refused when the
// majors differ, or when the directive's minor is greater than the engine's. A number that is not
// a number is refused.
Ref<InvalidCorvVersion> checkCorvVersion(std::string_view major, std::string_view minor,
                                         const utils::CorvaneVersion& engine);

// Whether duplicated or misplaced version directives are errors rather than warnings: from 2.5
// on (by the first version directive's numbers).
bool syntaxDirectiveFindingsAreErrors(std::string_view major, std::string_view minor);

}  // namespace corvane::parser
