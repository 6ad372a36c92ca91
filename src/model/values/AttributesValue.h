#pragma once

#include "model/structure/NameSeq.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"
#include "model/values/ValuePool.h"
#include "model/values/wrappers/DelegateValues.h"

namespace corvane::model {

// The value of a key's attributes: an ordered list of name-value pairs (names may repeat).
// Compared position by position; no order.
class AttributesValue : public LocatedValue {
 public:
  const NameSeqRef& attributes() const noexcept { return attributes_; }

  Content evaluate(EvaluationContext&) const override { return attributes_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Attributes); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  // The other is an attributes value with equal pairs at each position.
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  // The other coerced to attributes (a coercion error propagates), then similar pairs.
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override;
  // -1, then the name's and the value's hash per pair: equal attributes hash alike.
  std::int32_t hashCode(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override { return materialize(ctx); }

 protected:
  AttributesValue(NameSeqRef attributes, LocationProvider delegate, SchemaRef schema)
      : LocatedValue(std::move(delegate), std::move(schema)), attributes_(std::move(attributes)) {}

  NameSeqRef attributes_;
};

class NameSeqAttributesValue : public AttributesValue {
 public:
  NameSeqAttributesValue(NameSeqRef attributes, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : AttributesValue(std::move(attributes), std::move(delegate), std::move(schema)) {}
  // A lazily materialized copy: each pair materialized when the copy is first walked to it.
  ValueRef materialize(EvaluationContext& ctx) const override;
  // All pairs eagerly materialized into memory.
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;
};

class MaterializedAttributesValue : public NameSeqAttributesValue {
 public:
  using NameSeqAttributesValue::NameSeqAttributesValue;
  ValueRef materialize(EvaluationContext&) const override { return self(); }
};

class EagerMaterializedAttributesValue final : public MaterializedAttributesValue {
 public:
  using MaterializedAttributesValue::MaterializedAttributesValue;
  ValueRef doEagerMaterialization(EvaluationContext&) const override { return self(); }
};

// A member's value that still knows the attributes of the key it was found under: it delegates
// everything to the value and answers attributes from the attribute source (normally the key).
// Selections make one for each member they read and let it go soon after: its memory is reused
// per thread.
class AttributeDelegateValue : public DelegateValue, public WrapperValue, public PooledAllocation<AttributeDelegateValue> {
 public:
  AttributeDelegateValue(ValueRef value, ValueRef attributeSource)
      : value_(std::move(value)), attributeSource_(std::move(attributeSource)) {}

  ValueRef value(EvaluationContext&) const override { return value_; }
  const ValueRef& wrapped() const noexcept { return value_; }
  const ValueRef& attributeSource() const noexcept { return attributeSource_; }
  ValueRef attributes(EvaluationContext& ctx) const override;
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return value_->equals(other, ctx); }
  parser::LocationRef location() const override { return value_->location(); }
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override;
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 private:
  ValueRef value_;
  ValueRef attributeSource_;
  [[no_unique_address]] ValueKindStamp<ValueKind::AttributeDelegateValue> kindStamp_{this};
};

class MaterializedAttributeDelegateValue : public AttributeDelegateValue {
 public:
  using AttributeDelegateValue::AttributeDelegateValue;
  ValueRef materialize(EvaluationContext&) const override { return self(); }
 private:
  [[no_unique_address]] ValueKindStamp<ValueKind::MaterializedAttributeDelegateValue> kindStamp_{this};
};

class EagerMaterializedAttributeDelegateValue final : public MaterializedAttributeDelegateValue {
 public:
  using MaterializedAttributeDelegateValue::MaterializedAttributeDelegateValue;
  ValueRef materialize(EvaluationContext&) const override { return self(); }
  ValueRef doEagerMaterialization(EvaluationContext&) const override { return self(); }
 private:
  [[no_unique_address]] ValueKindStamp<ValueKind::EagerMaterializedAttributeDelegateValue> kindStamp_{this};
};

// The lookup of a value's attributes for selectors and writers.
class AttributeHelper {
 public:
  // A key's attributes (the value coerced to a key), else the value's own when it can carry
  // attributes, else none.
  static ValueRef attributes(const ValueRef& value, EvaluationContext& ctx);
  // The same attributes as an object value, or none.
  static ValueRef attributesAsObject(const ValueRef& value, EvaluationContext& ctx);
};

}  // namespace corvane::model
