/*
 * Implements case mapping, trimming and the two affix tests on the text of String arguments. The
 * case functions supply only the mapping, which their base class calls with the whole text, while
 * trimming and the affix tests fetch their own arguments and build their own results.
 */
#include "runtime/core/functions/strings/TextFunctionValues.h"

#include "model/values/BooleanValue.h"

namespace corvane::runtime {

std::u16string StringLowerFunctionValue::map(std::u16string_view text) const {
  return platform::toLowerCase(text, defaultCaseRules());
}

std::u16string StringUpperFunctionValue::map(std::u16string_view text) const {
  return platform::toUpperCase(text, defaultCaseRules());
}

ValueRef StringTrimFunctionValue::doExecute(const ValueRef& value, EvaluationContext& ctx) const {
  const model::TextRef text = textArgument(value, ctx);
  // This test comes before text() is called, so that a buffered sequence is not first gathered
  // into one string.
  if (auto* buffered = core::dynCast<model::BufferedCharSequence>(text.get())) {
    return makeRef<const model::CharSequenceValue>(buffered->trim(), here());
  }
  const std::u16string& units = text->text();
  const auto [start, end] = model::chars::trimBounds(units);
  // Nothing to cut: the sequence itself is reused and no units are copied.
  if (start == 0 && end == static_cast<std::int32_t>(units.size())) return textResult(text, here());
  // The end is exclusive, so the length is the difference: bounds 2 and 4 keep two units.
  return model::StringValue::apply(units.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)),
                                   here());
}

ValueRef StringStartsWithFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                  EvaluationContext& ctx) const {
  const model::TextRef text = textArgument(left, ctx);
  const model::TextRef prefix = textArgument(right, ctx);
  // An empty prefix matches every text, and one longer than the text matches none.
  return model::BooleanValue::apply(std::u16string_view(text->text()).starts_with(prefix->text()));
}

ValueRef StringEndsWithFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                EvaluationContext& ctx) const {
  const model::TextRef text = textArgument(left, ctx);
  const model::TextRef suffix = textArgument(right, ctx);
  return model::BooleanValue::apply(std::u16string_view(text->text()).ends_with(suffix->text()));
}

}  // namespace corvane::runtime
