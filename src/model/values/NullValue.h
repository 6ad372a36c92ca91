#pragma once

#include "model/values/BasicValue.h"
#include "model/values/Content.h"

namespace corvane::model {

// The null value: its content is absent, it equals every value whose content is absent, it has
// no order and hashes to 0.
class NullValue : public Value {
 public:
  // The shared null without metadata.
  static const ValueRef& instance();

  std::string toString() const override { return "null"; }
  parser::LocationRef location() const override;
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  // True exactly when the other value's content is absent; its type is not asked.
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return equals(other, ctx); }
  Content evaluate(EvaluationContext&) const override { return Content(); }
  std::int32_t hashCode(EvaluationContext&) const override { return 0; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Null); }
};

// A null value with metadata (a coercion's target schema, the mark of a non-finite number).
class DefaultNullValue final : public NullValue {
 public:
  explicit DefaultNullValue(SchemaRef schema) : schema_(std::move(schema)) {}
  SchemaRef schema(EvaluationContext&) const override { return schema_; }

 private:
  SchemaRef schema_;
};

}  // namespace corvane::model
