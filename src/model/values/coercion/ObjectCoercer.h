#pragma once

#include "model/types/Type.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// Converts to an object type: an object keeps its own sequence (unread), attributes become
// members one at a time as the object is read, a schema one member per property, a namespace the
// object {uri, prefix}. A target with fields must accept the result. Made per request for its
// object type; immutable.
class ObjectCoercer final : public ConvertingCoercer {
 public:
  explicit ObjectCoercer(TypeRef objectType) : objectType_(std::move(objectType)) {}

  const TypeRef& objectType() const noexcept { return objectType_; }

  // Absent where coerce refuses (no accepted kind, or the target refuses the result, fields or
  // not); failures while reading the value propagate.
  std::optional<ValueRef> coerceMaybe(const ValueRef& value, const SchemaRef& schema,
                                      const parser::LocationCapable& location, EvaluationContext& ctx) const override;

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  // The object built from the value, or null when the value is of no accepted kind.
  ValueRef build(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                 EvaluationContext& ctx) const;
  TypeRef target(const SchemaRef& schema) const { return schema ? objectType_->withSchema(schema) : objectType_; }

  TypeRef objectType_;
};

}  // namespace corvane::model
