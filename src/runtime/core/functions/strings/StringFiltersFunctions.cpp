/*
 * Evaluates the argument to a text and asks the concrete test about its code units one at a time,
 * with a separate hook answering for the empty text.
 */
#include "runtime/core/functions/strings/StringFiltersFunctions.h"

#include <algorithm>

#include "model/values/BooleanValue.h"
#include "platform/text/CharacterClasses.h"

namespace corvane::runtime {

using platform::CharacterClasses;

ValueRef StringFiltersFunctions::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  const model::TextRef text = textArgument(value, ctx);
  const std::u16string& units = text->text();
  // all_of is true for an empty range, so the empty text needs its own answer before the walk.
  if (units.empty()) return onEmptyString();
  return model::BooleanValue::apply(std::all_of(units.begin(), units.end(), [this](char16_t unit) { return accepts(unit); }));
}

ValueRef StringFiltersFunctions::onEmptyString() const { return model::BooleanValue::apply(false); }

bool IsAlphaStringFunctionValue::accepts(char16_t unit) const { return CharacterClasses::isLetter(unit); }

// Letters and digits may mix in any order, and either alone is enough: "a1", "a" and "1" all pass.
bool IsAlphaNumericStringFunctionValue::accepts(char16_t unit) const {
  return CharacterClasses::isLetter(unit) || CharacterClasses::isDigit(unit);
}

bool IsNumericStringFunctionValue::accepts(char16_t unit) const { return CharacterClasses::isDigit(unit); }

bool IsLowerCaseStringFunctionValue::accepts(char16_t unit) const { return CharacterClasses::isLowerCase(unit); }

// A unit without case fails as well, so "A1" is not upper case.
bool IsUpperCaseStringFunctionValue::accepts(char16_t unit) const { return CharacterClasses::isUpperCase(unit); }

bool IsWhitespaceStringFunctionValue::accepts(char16_t unit) const { return CharacterClasses::isWhitespace(unit); }

// The one test here that overrides the default false.
ValueRef IsWhitespaceStringFunctionValue::onEmptyString() const { return model::BooleanValue::apply(true); }

}  // namespace corvane::runtime
