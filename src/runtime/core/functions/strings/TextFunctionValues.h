#pragma once

// lower, upper, trim, startsWith and endsWith. Case mapping is the full Unicode mapping under the
// rules of the engine's default locale; the affix tests compare code units exactly.

#include "runtime/core/functions/strings/StringFunctionValue.h"

namespace corvane::runtime {

class StringLowerFunctionValue final : public TextMappingFunctionValue<StringLowerFunctionValue, false> {
 public:
  std::u16string map(std::u16string_view text) const;
};

class StringUpperFunctionValue final : public TextMappingFunctionValue<StringUpperFunctionValue, false> {
 public:
  std::u16string map(std::u16string_view text) const;
};

// Without the leading and trailing units up to U+0020. A buffered text trims itself (a large or
// streamed text stays in its buffers: a view, not a copy); the result reports this built-in's
// place.
class StringTrimFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>, StringTrimFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const StringTrimFunctionValue>& instance() { return sharedInstance<StringTrimFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

// The text is evaluated before the prefix.
class StringStartsWithFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::String>> {
 public:
  static const Ref<const StringStartsWithFunctionValue>& instance() {
    return sharedInstance<StringStartsWithFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The text is evaluated before the suffix.
class StringEndsWithFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::String>> {
 public:
  static const Ref<const StringEndsWithFunctionValue>& instance() {
    return sharedInstance<StringEndsWithFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
