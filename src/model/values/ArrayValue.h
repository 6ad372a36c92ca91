#pragma once

#include "core/OnceValue.h"
#include "model/structure/ArraySeq.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"

namespace corvane::model {

// An array value: its content is an ArraySeq. Equality, similarity and hashing walk both arrays
// item by item without materializing them; arrays have no order.
class ArrayValue : public LocatedValue {
 public:
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Array); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  // The other is an array with equal items in the same order.
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  // The other coerced to Array, then similar items in the same order; a coercion failure
  // anywhere answers false.
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override;
  // -1, then h * 37 + item hash per item (32-bit, wrapping).
  std::int32_t hashCode(EvaluationContext& ctx) const override;
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 protected:
  using LocatedValue::LocatedValue;
};

// An array over a sequence, not copied.
class DefaultArrayValue final : public ArrayValue {
 public:
  DefaultArrayValue(ArraySeqRef seq, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : ArrayValue(std::move(delegate), std::move(schema)), seq_(std::move(seq)) {}
  // Without a schema: the provider moved in whole (what readers make most).
  struct WithoutSchema {};
  DefaultArrayValue(WithoutSchema, ArraySeqRef&& seq, LocationProvider&& delegate) noexcept
      : ArrayValue(std::move(delegate)), seq_(std::move(seq)) {}
  // A sequence in the value's block that only the value holds goes with it.
  ~DefaultArrayValue() override;
  Content evaluate(EvaluationContext&) const override { return seq_; }
  const ArraySeqRef& seq() const noexcept { return seq_; }

 private:
  ArraySeqRef seq_;
  [[no_unique_address]] ValueKindStamp<ValueKind::DefaultArrayValue> kindStamp_{this};
};

// An array over a one-shot cursor (the lazy results of mapping, flattening, removal): every
// evaluation reads from the same cursor. Reading it again after items were taken is an error
// (ConsumedValueException); materialize it before reading it twice. The materialized copy is
// made once, whatever the number of threads asking for it; a materialization that fails keeps
// the sequence it read, with what it collected, and the next goes on with it.
class IteratorArrayValue final : public ArrayValue {
 public:
  IteratorArrayValue(ValueIteratorRef iterator, LocationProvider delegate = {});
  Content evaluate(EvaluationContext& ctx) const override;
  SchemaRef schema(EvaluationContext&) const override { return nullptr; }
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 private:
  ValueIteratorRef iterator_;
  mutable core::OnceValue<ValueRef> materialized_;
  mutable ArraySeqRef materializing_;  // the sequence of a materialization that failed (under materialized_'s lock)
};

class MaterializedArrayValue : public ArrayValue {
 public:
  MaterializedArrayValue(ArraySeqRef seq, LocationProvider delegate, SchemaRef schema)
      : ArrayValue(std::move(delegate), std::move(schema)), seq_(std::move(seq)) {}
  Content evaluate(EvaluationContext&) const override { return seq_; }
  ValueRef materialize(EvaluationContext&) const override { return self(); }
  ValueRef legacyEagerMaterialization(EvaluationContext&) const override { return self(); }
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 protected:
  ArraySeqRef seq_;
};

class EagerMaterializedArrayValue final : public MaterializedArrayValue {
 public:
  using MaterializedArrayValue::MaterializedArrayValue;
  ValueRef doEagerMaterialization(EvaluationContext&) const override { return self(); }
};

// Factories of array values.
struct ArrayValues {
  // The shared empty array.
  static const ValueRef& empty();
  static ValueRef of(std::vector<ValueRef> values, LocationProvider delegate = {});
  static ValueRef of(ArraySeqRef seq, LocationProvider delegate = {}, SchemaRef schema = nullptr);
};

}  // namespace corvane::model
