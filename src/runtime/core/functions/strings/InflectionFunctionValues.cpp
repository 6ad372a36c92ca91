/*
 * Forwards each built-in to the shared Inflector. The word forms take only the text, while the
 * case-changing ones also pass defaultCaseRules().
 */
#include "runtime/core/functions/strings/InflectionFunctionValues.h"

#include "model/values/NumberValue.h"
#include "runtime/core/functions/strings/Inflector.h"

namespace corvane::runtime {

// The word is never empty when it comes through doExecute of the base template, which answers the
// empty text itself.
std::u16string StringPluralizeOperator::inflect(std::u16string_view word) const {
  return Inflector::instance().pluralize(word);
}

std::u16string StringSingularizeFunctionValue::inflect(std::u16string_view word) const {
  return Inflector::instance().singularize(word);
}

// The fraction is lost before the ordinal is formed, so 3.9 is treated as 3.
ValueRef NumberOrdinalizeFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  return model::StringValue::apply(Inflector::instance().ordinalize(value->evaluate(ctx).asNumber().toInt()));
}

std::u16string StringCamelizeFunctionValue::map(std::u16string_view text) const {
  return Inflector::instance().camelize(text, defaultCaseRules());
}

// Capitalize maps to titleize, the one method here whose inflector counterpart has a different
// name.
std::u16string StringCapitalizeFunctionValue::map(std::u16string_view text) const {
  return Inflector::instance().titleize(text, defaultCaseRules());
}

std::u16string StringDasherizeFunctionValue::map(std::u16string_view text) const {
  return Inflector::instance().dasherize(text, defaultCaseRules());
}

std::u16string StringUnderscoreFunctionValue::map(std::u16string_view text) const {
  return Inflector::instance().underscore(text, defaultCaseRules());
}

}  // namespace corvane::runtime
