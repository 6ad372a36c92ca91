#pragma once

#include <optional>

#include "model/types/Type.h"
#include "model/values/Value.h"
#include "model/values/coercion/ValueCoercer.h"

namespace corvane::model {

// The value itself; with a schema, the value viewed with it.
class AnyValueCoercer final : public ValueCoercer {
 public:
  static const ValueCoercerRef& instance();
  ValueRef coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const override;
};

// Refuses every value.
class NothingValueCoercer final : public ConvertingCoercer {
 public:
  static const ValueCoercerRef& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// A new null carrying the schema, from a null value.
class NullValueCoercer final : public ConvertingCoercer {
 public:
  static const ValueCoercerRef& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// A new type value holding the type a type value evaluates to, with the schema.
class TypeCoercer final : public ConvertingCoercer {
 public:
  static const ValueCoercerRef& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// The schema of any value (the empty schema when it has none) as a schema value; never fails.
class SchemaCoercer final : public ValueCoercer {
 public:
  static const ValueCoercerRef& instance();
  ValueRef coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const override;
};

// A schema property value as it is.
class SchemaPropertyCoercer final : public ConvertingCoercer {
 public:
  static const ValueCoercerRef& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// The coercer of a type with a schema: its base type's coercer, handed the extended type's
// schema, so that properties written on a type (a format, a unit) reach the base coercer.
class ExtendedTypeCoercer final : public ValueCoercer {
 public:
  explicit ExtendedTypeCoercer(ValueCoercerRef base) : base_(std::move(base)) {}
  ValueRef coerce(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                  EvaluationContext& ctx) const override {
    return base_->coerce(value, schema, location, ctx);
  }

 protected:
  std::optional<ValueRef> tryConvert(const ValueRef& value, const SchemaRef& schema,
                                     const parser::LocationCapable& location, EvaluationContext& ctx) const override {
    return base_->tryCoerce(value, schema, location, ctx);
  }

 private:
  ValueCoercerRef base_;
};

// A function value, also inside delegating wrappers (the innermost function is answered). The
// schema is ignored.
class FunctionValueCoercer final : public ConvertingCoercer {
 public:
  static const ValueCoercerRef& instance();

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;
};

// Booleans, and texts, keys and names reading "true" or "false" in any letter case, optionally
// restricted to one literal.
class BooleanCoercer final : public ConvertingCoercer {
 public:
  explicit BooleanCoercer(std::optional<bool> literal) : literal_(literal) {}

 protected:
  std::optional<ValueRef> convert(const ValueRef& value, const SchemaRef& schema,
                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                  Refusal refusal) const override;

 private:
  std::optional<bool> literal_;
};

}  // namespace corvane::model
