#pragma once

#include <cstddef>
#include <new>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OnceValue.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"

namespace corvane::model {

// An object value: its content is an ObjectSeq of key-value pairs, keys may repeat, order kept.
// Equality and similarity are member by member in order; objects have no order.
class ObjectValue : public LocatedValue {
 public:
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Object); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  // The other coerced to Object (a coercion failure answers false), then similar pairs.
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override;
  // -1, then h * 37 + key hash and h * 37 + value hash per pair (32-bit, wrapping).
  std::int32_t hashCode(EvaluationContext& ctx) const override;
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override;
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 protected:
  using LocatedValue::LocatedValue;
};

class InlineArrayObjectSeq;

// An object over a sequence, not copied. Readers derive lazily parsed objects from it.
class ObjectSeqObjectValue : public ObjectValue {
 public:
  ObjectSeqObjectValue(ObjectSeqRef seq, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : ObjectValue(std::move(delegate), std::move(schema)), seq_(std::move(seq)) {}
  // Without a schema: the provider moved in whole (what readers make most).
  struct WithoutSchema {};
  ObjectSeqObjectValue(WithoutSchema, ObjectSeqRef&& seq, LocationProvider&& delegate) noexcept
      : ObjectValue(std::move(delegate)), seq_(std::move(seq)) {}
  // A value made in the room in front of its members (ObjectValues::ofMembers) or of a view
  // without a key (ObjectValues::withoutKey) leaves the room to them; any other is freed as usual.
  static void operator delete(ObjectSeqObjectValue* value, std::destroying_delete_t) noexcept;
  // A sequence in the value's block that only the value holds goes with it.
  ~ObjectSeqObjectValue() override;
  Content evaluate(EvaluationContext&) const override { return seq_; }
  // What evaluate answers, without a copy (for callers that know the exact class).
  const ObjectSeqRef& seq() const noexcept { return seq_; }

 protected:
  ObjectSeqRef seq_;
 private:
  [[no_unique_address]] ValueKindStamp<ValueKind::ObjectSeqObjectValue> kindStamp_{this};
};

// An object over a one-shot cursor of members. Reading it again after members were taken is an
// error (ConsumedValueException); materialize it before reading it twice. The materialized copy
// is made once, whatever the number of threads asking for it; a materialization that fails keeps
// the sequence it read, with what it collected, and the next goes on with it.
class IteratorObjectValue : public ObjectValue {
 public:
  IteratorObjectValue(PairIteratorRef iterator, LocationProvider delegate = {});
  Content evaluate(EvaluationContext& ctx) const override;
  SchemaRef schema(EvaluationContext&) const override { return nullptr; }
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override;
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 private:
  PairIteratorRef iterator_;
  mutable core::OnceValue<ValueRef> materialized_;
  mutable ObjectSeqRef materializing_;  // the sequence of a materialization that failed (under materialized_'s lock)
};

class MaterializedObjectValue : public ObjectValue {
 public:
  MaterializedObjectValue(ObjectSeqRef seq, LocationProvider delegate, SchemaRef schema)
      : ObjectValue(std::move(delegate), std::move(schema)), seq_(std::move(seq)) {}
  Content evaluate(EvaluationContext&) const override { return seq_; }
  ValueRef materialize(EvaluationContext&) const override { return self(); }
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 protected:
  ObjectSeqRef seq_;
};

class EagerMaterializedObjectValue final : public MaterializedObjectValue {
 public:
  using MaterializedObjectValue::MaterializedObjectValue;
  ValueRef doEagerMaterialization(EvaluationContext&) const override { return self(); }
};

// Factories of object values.
struct ObjectValues {
  // The shared empty object.
  static const ValueRef& empty();
  static ValueRef of(ObjectSeqRef seq, LocationProvider delegate = {}, SchemaRef schema = nullptr);
  static ValueRef of(std::vector<KeyValuePair> pairs, LocationProvider delegate = {}, SchemaRef schema = nullptr);
  // Empty members with room for `capacity` pairs and for the object that ofMembers makes over
  // them, in one allocation.
  static Ref<InlineArrayObjectSeq> members(std::size_t capacity, bool materialized = false);
  // The object over the members, made in their room when they have it free (else on its own).
  static ValueRef ofMembers(Ref<InlineArrayObjectSeq> members, LocationProvider delegate);
  // The object of seq's members but those `name` removes (ObjectSeq::removeKey), for a sequence
  // that holds its pairs in place or in a list (and is not eagerly materialized); null, nothing
  // made, for any other, which removeKey serves. `source` is the value seq was read from. Where the
  // removed pairs stand in one run of the pairs held in place (or none is removed), the object is
  // a view over the rest (WithoutKeyObjectSeq: no pair copied, the source kept whole while it
  // lives); else the members and the value are copied into one allocation.
  static ValueRef withoutKey(const Value& source, ObjectSeq& seq, const QualifiedName& name, LocationProvider delegate,
                             EvaluationContext& ctx);
  // The same for a name without namespace given as its local name's text (no name made).
  static ValueRef withoutKey(const Value& source, ObjectSeq& seq, std::u16string_view localName,
                             LocationProvider delegate, EvaluationContext& ctx);

 private:
  template <class Name>
  static ValueRef without(const Value& source, ObjectSeq& seq, const Name& name, LocationProvider delegate,
                          EvaluationContext& ctx);
};

// Assembles small objects (records of built-ins and readers) within one operation: members are
// appended in order (names may repeat) and build copies them into a new object.
class ObjectValueBuilder {
 public:
  ObjectValueBuilder& addPair(std::string_view name, ValueRef value);
  // A missing text becomes "".
  ObjectValueBuilder& addPair(std::string_view name, std::optional<std::string_view> text);
  ObjectValueBuilder& addPair(std::string_view name, const char* text) {
    return addPair(name, text ? std::optional<std::string_view>(text) : std::nullopt);
  }
  ObjectValueBuilder& addPair(std::string_view name, const std::vector<std::optional<std::string>>& texts);
  ObjectValueBuilder& addPair(std::string_view name, bool value);
  ObjectValueBuilder& addPair(std::string_view name, std::int32_t value);
  ValueRef build() const;

 private:
  std::vector<KeyValuePair> pairs_;
};

}  // namespace corvane::model
