/*
 * Lets the string built-ins read an argument as a character sequence, step through it by code
 * point, and turn a sequence back into a String value.
 */
#include "runtime/core/functions/strings/StringFunctionValue.h"

#include "core/RuntimeConfigProperties.h"
#include "core/Utf.h"

namespace corvane::runtime {

model::TextRef textArgument(const ValueRef& value, EvaluationContext& ctx) { return value->evaluate(ctx).asText(); }

ValueRef textResult(const model::TextRef& text, model::LocationProvider location) {
  if (text->heldUnits()) return makeRef<const model::StringValue>(text, std::move(location));
  return makeRef<const model::CharSequenceValue>(text, std::move(location));
}

// The index must lie inside the text, since text[at] is read unchecked.
CodePointAt codePointAt(std::u16string_view text, std::size_t at) {
  const char16_t unit = text[at];
  if (core::isHighSurrogate(unit) && at + 1 < text.size() && core::isLowSurrogate(text[at + 1])) {
    // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
    return {0x10000 + ((static_cast<char32_t>(unit) - 0xD800) << 10) + (text[at + 1] - 0xDC00), 2};
  }
  return {unit, 1};
}

platform::CaseRules defaultCaseRules() {
  return platform::caseRulesOf(core::RuntimeConfigProperties::DEFAULT_LOCALE());
}

}  // namespace corvane::runtime
