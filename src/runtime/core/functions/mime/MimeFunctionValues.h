#pragma once

// fromString, toString and isHandledBy of cv::module::Mime, and the converter between a media
// type's object form {type, subtype, parameters} and MimeType.

#include "model/values/Content.h"
#include "parser/module/MimeType.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

struct MimeTypeConverter {
  static ValueRef toObjectValue(const parser::MimeType& mimeType);
  // Missing members are empty texts and no parameters; nothing is trimmed, lower-cased or
  // validated. A member the String (or, for "parameters", Object) coercion refuses fails with
  // that coercion's error.
  static parser::MimeType toMimeType(model::ObjectSeq& content, EvaluationContext& ctx);
  static parser::MimeType::Parameters extractParameters(model::ObjectSeq& content, EvaluationContext& ctx);
  // The argument's object content, materialised, as a media type.
  static parser::MimeType fromArgument(const ValueRef& value, EvaluationContext& ctx);
};

// {success: true, result: the object form} or {success: false, error: {message}}: every failure
// of reading the text becomes the error object.
class FromMimeTypeStringFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>> {
 public:
  static const Ref<const FromMimeTypeStringFunctionValue>& instance() {
    return sharedInstance<FromMimeTypeStringFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& mimeType, EvaluationContext& ctx) const override;
};

// The media-type text of an object form, parameter values quoted where they need it.
class ToMimeTypeStringFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Object>> {
 public:
  static const Ref<const ToMimeTypeStringFunctionValue>& instance() {
    return sharedInstance<ToMimeTypeStringFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& mimeType, EvaluationContext& ctx) const override;
};

// Whether the base media type, read as a pattern, covers the other; parameters take no part.
class IsHandledByFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Object>> {
 public:
  static const Ref<const IsHandledByFunctionValue>& instance() { return sharedInstance<IsHandledByFunctionValue>(); }
  ValueRef doExecute(const ValueRef& base, const ValueRef& other, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
