#pragma once

// The built-ins of cv::core::URL: encodeURI and encodeURIComponent (percent-escapes of the UTF-8
// bytes of every character outside the function's set), decodeURI and decodeURIComponent (one
// operation under two names), and parseURI.

#include <string>
#include <string_view>

#include "runtime/core/functions/strings/StringFunctionValue.h"

namespace corvane::runtime {

// Escapes every character of the text outside `unescaped` (ASCII units) as "%XX" per byte of its
// UTF-8 form, upper-case hexadecimal: a surrogate pair as its code point's four bytes, a lone
// surrogate as those of U+FFFD, so that decoding gives every text back.
class StringUrlEncodeFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>> {
 public:
  static const Ref<const StringUrlEncodeFunctionValue>& instance() {
    return sharedInstance<StringUrlEncodeFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;

  static std::u16string encodeURIComponent(std::u16string_view text, std::u16string_view unescaped);
  // "%XX" for each byte.
  static void getHex(std::u16string& out, std::string_view bytes);
};

class StringUrlEncodeComponentFunctionValue final
    : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>> {
 public:
  static const Ref<const StringUrlEncodeComponentFunctionValue>& instance() {
    return sharedInstance<StringUrlEncodeComponentFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

// "+" is a blank; each run of "%" and two hexadecimal digits (or a sign and one digit: "%+5") is
// decoded as UTF-8 (U+FFFD for ill-formed bytes). Before that, "(", ")", "'", "!" and "~" become
// their escapes and "%20" a "+", which changes the outcome only after a "%" ("%%205" is U+0005).
// A malformed escape fails with InvalidUrlEncodingException naming the text as given.
class StringUrlDecodeFunction : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>> {
 public:
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const final;
  static std::u16string decode(std::u16string_view text);
};

class StringUrlDecodeFunctionValue final : public StringUrlDecodeFunction {
 public:
  static const Ref<const StringUrlDecodeFunctionValue>& instance() {
    return sharedInstance<StringUrlDecodeFunctionValue>();
  }
};

class StringUrlDecodeComponentFunctionValue final : public StringUrlDecodeFunction {
 public:
  static const Ref<const StringUrlDecodeComponentFunctionValue>& instance() {
    return sharedInstance<StringUrlDecodeComponentFunctionValue>();
  }
};

// The components of a URI reference as an object, in this order: isValid, raw, then those present
// of host, authority, fragment, path, port, query, scheme and user (decoded but for host and
// scheme), then isAbsolute and isOpaque. A text that is no reference gives isValid false and raw.
class StringParseUrlFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>> {
 public:
  static const Ref<const StringParseUrlFunctionValue>& instance() {
    return sharedInstance<StringParseUrlFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
