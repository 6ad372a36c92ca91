#pragma once

// The built-ins over the inflector: pluralize, singularize and ordinalize; camelize, capitalize
// (the inflector's titleize), dasherize and underscore. An empty text gives the shared empty
// String without consulting the inflector; nothing fails.

#include "runtime/core/functions/strings/StringFunctionValue.h"

namespace corvane::runtime {

// The plural or singular form; a non-empty result reports this built-in's place.
template <class Self>
class InflectedWordFunctionValue : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>, Self> {
 public:
  using LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>, Self>::LocatedBuiltIn;
  static const Ref<const Self>& instance() { return sharedInstance<Self>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override {
    const model::TextRef text = textArgument(value, ctx);
    if (text->isEmptyCharSequence()) return model::StringValue::empty();
    return model::StringValue::apply(static_cast<const Self&>(*this).inflect(text->text()), this->here());
  }
};

class StringPluralizeOperator final : public InflectedWordFunctionValue<StringPluralizeOperator> {
 public:
  using InflectedWordFunctionValue::InflectedWordFunctionValue;
  std::u16string inflect(std::u16string_view word) const;
};

class StringSingularizeFunctionValue final : public InflectedWordFunctionValue<StringSingularizeFunctionValue> {
 public:
  using InflectedWordFunctionValue::InflectedWordFunctionValue;
  std::u16string inflect(std::u16string_view word) const;
};

// The number reduced to its low 32 bits (the fraction dropped towards zero), as an ordinal.
class NumberOrdinalizeFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>> {
 public:
  static const Ref<const NumberOrdinalizeFunctionValue>& instance() {
    return sharedInstance<NumberOrdinalizeFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

class StringCamelizeFunctionValue final : public TextMappingFunctionValue<StringCamelizeFunctionValue, true> {
 public:
  std::u16string map(std::u16string_view text) const;
};

class StringCapitalizeFunctionValue final : public TextMappingFunctionValue<StringCapitalizeFunctionValue, true> {
 public:
  std::u16string map(std::u16string_view text) const;
};

class StringDasherizeFunctionValue final : public TextMappingFunctionValue<StringDasherizeFunctionValue, true> {
 public:
  std::u16string map(std::u16string_view text) const;
};

class StringUnderscoreFunctionValue final : public TextMappingFunctionValue<StringUnderscoreFunctionValue, true> {
 public:
  std::u16string map(std::u16string_view text) const;
};

}  // namespace corvane::runtime
