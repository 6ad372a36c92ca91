#pragma once

// charCode and fromCharCode: between the first character of a text and its code.

#include "runtime/core/functions/strings/StringFunctionValue.h"

namespace corvane::runtime {

// The code point at the start of the text: a surrogate pair combined, any other unit (a lone
// surrogate among them) by its value. EmptyStringException at this built-in for the empty text.
class CharCodeFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>, CharCodeFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const CharCodeFunctionValue>& instance() { return sharedInstance<CharCodeFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

// The text of one character code: the number's low 32 bits n (fraction dropped towards zero).
// With the execution's flag surrogateCharCodeSupport on, the code point n (a lone surrogate for
// 0xD800 to 0xDFFF, a pair above 0xFFFF), InvalidUnicodeCodePointException at this built-in for n
// outside 0 to 0x10FFFF; with it off, the one unit of n's low 16 bits.
class FromCharCodeFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Number>, FromCharCodeFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const FromCharCodeFunctionValue>& instance() { return sharedInstance<FromCharCodeFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
