#pragma once

// The character-class tests isAlpha, isAlphanumeric, isNumeric, isLowerCase, isUpperCase and
// isWhitespace: whether every UTF-16 code unit of the text is in the class (each half of a
// surrogate pair tested alone, so a pair is in none). The walk stops at the first unit outside.

#include "runtime/core/functions/strings/StringFunctionValue.h"

namespace corvane::runtime {

class StringFiltersFunctions : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>> {
 public:
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const final;
  virtual bool accepts(char16_t unit) const = 0;
  // The answer for the empty text: false.
  virtual ValueRef onEmptyString() const;
};

// Letters: general categories Lu, Ll, Lt, Lm, Lo.
class IsAlphaStringFunctionValue final : public StringFiltersFunctions {
 public:
  static const Ref<const IsAlphaStringFunctionValue>& instance() { return sharedInstance<IsAlphaStringFunctionValue>(); }
  bool accepts(char16_t unit) const override;
};

// Letters and decimal digits (Nd).
class IsAlphaNumericStringFunctionValue final : public StringFiltersFunctions {
 public:
  static const Ref<const IsAlphaNumericStringFunctionValue>& instance() {
    return sharedInstance<IsAlphaNumericStringFunctionValue>();
  }
  bool accepts(char16_t unit) const override;
};

// Decimal digits of any script (Nd).
class IsNumericStringFunctionValue final : public StringFiltersFunctions {
 public:
  static const Ref<const IsNumericStringFunctionValue>& instance() {
    return sharedInstance<IsNumericStringFunctionValue>();
  }
  bool accepts(char16_t unit) const override;
};

// Ll or Other_Lowercase.
class IsLowerCaseStringFunctionValue final : public StringFiltersFunctions {
 public:
  static const Ref<const IsLowerCaseStringFunctionValue>& instance() {
    return sharedInstance<IsLowerCaseStringFunctionValue>();
  }
  bool accepts(char16_t unit) const override;
};

// Lu or Other_Uppercase.
class IsUpperCaseStringFunctionValue final : public StringFiltersFunctions {
 public:
  static const Ref<const IsUpperCaseStringFunctionValue>& instance() {
    return sharedInstance<IsUpperCaseStringFunctionValue>();
  }
  bool accepts(char16_t unit) const override;
};

// Space, line and paragraph separators but the no-break spaces, and the controls U+0009 to U+000D
// and U+001C to U+001F; true for the empty text.
class IsWhitespaceStringFunctionValue final : public StringFiltersFunctions {
 public:
  static const Ref<const IsWhitespaceStringFunctionValue>& instance() {
    return sharedInstance<IsWhitespaceStringFunctionValue>();
  }
  bool accepts(char16_t unit) const override;
  ValueRef onEmptyString() const override;
};

}  // namespace corvane::runtime
