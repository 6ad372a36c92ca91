#pragma once

#include "model/structure/KeyValuePair.h"
#include "model/structure/NameSeq.h"
#include "model/structure/QualifiedName.h"
#include "model/values/BasicValue.h"
#include "model/values/Content.h"

namespace corvane::model {

// The name of an attribute as a value: equal to a name value of an equal name (names compare as
// keys do), ordered by local name.
class NameValue final : public LocatedValue {
 public:
  NameValue(QualifiedName name, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), name_(std::move(name)) {}

  const QualifiedName& name() const noexcept { return name_; }
  std::string toString() const override { return name_.toString(); }
  Content evaluate(EvaluationContext&) const override { return name_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Name); }
  // The other coerced to a name; the local names by code unit.
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;

 private:
  QualifiedName name_;
  [[no_unique_address]] ValueKindStamp<ValueKind::NameValue> kindStamp_{this};
};

using DefaultNameValue = NameValue;

// A whole object member as one value; it has no schema and no order.
class KeyValuePairValue : public LocatedValue {
 public:
  KeyValuePairValue(KeyValuePair pair, LocationProvider delegate = {})
      : LocatedValue(std::move(delegate), nullptr), pair_(std::move(pair)) {}

  const KeyValuePair& pair() const noexcept { return pair_; }
  Content evaluate(EvaluationContext&) const override { return pair_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::KeyValuePair); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  // Only pairs: keys equal, then values equal.
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  // The other coerced to a pair, keys then values similar; a coercion failure answers false.
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override;
  // The keys' hash, then the values': agrees with equals.
  std::int32_t hashCode(EvaluationContext& ctx) const override;
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override { return materialize(ctx); }
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 protected:
  KeyValuePair pair_;
};

using DefaultKeyValuePairValue = KeyValuePairValue;

class MaterializedKeyValuePairValue : public KeyValuePairValue {
 public:
  using KeyValuePairValue::KeyValuePairValue;
  ValueRef materialize(EvaluationContext&) const override { return self(); }
};

class EagerMaterializedKeyValuePairValue final : public MaterializedKeyValuePairValue {
 public:
  using MaterializedKeyValuePairValue::MaterializedKeyValuePairValue;
  ValueRef doEagerMaterialization(EvaluationContext&) const override { return self(); }
};

// A whole attribute as one value; it keeps a schema and has no order.
class NameValuePairValue : public LocatedValue {
 public:
  NameValuePairValue(NameValuePair pair, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), pair_(std::move(pair)) {}

  const NameValuePair& pair() const noexcept { return pair_; }
  Content evaluate(EvaluationContext&) const override { return pair_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::NameValuePair); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  // The other coerced to a pair (a coercion error propagates), names then values similar.
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override;
  std::int32_t hashCode(EvaluationContext& ctx) const override;
  ValueRef materialize(EvaluationContext& ctx) const override;
  ValueRef legacyEagerMaterialization(EvaluationContext& ctx) const override { return materialize(ctx); }
  ValueRef doEagerMaterialization(EvaluationContext& ctx) const override;

 protected:
  NameValuePair pair_;
};

using DefaultNameValuePairValue = NameValuePairValue;

class MaterializedNameValuePairValue : public NameValuePairValue {
 public:
  using NameValuePairValue::NameValuePairValue;
  ValueRef materialize(EvaluationContext&) const override { return self(); }
};

class EagerMaterializedNameValuePairValue final : public MaterializedNameValuePairValue {
 public:
  using MaterializedNameValuePairValue::MaterializedNameValuePairValue;
  ValueRef doEagerMaterialization(EvaluationContext&) const override { return self(); }
};

// A namespace as a value: equal to a namespace value of the same URI (prefixes ignored), hashed
// by the URI alone; no order.
class NamespaceValue final : public LocatedValue {
 public:
  NamespaceValue(Namespace ns, LocationProvider delegate = {}, SchemaRef schema = nullptr)
      : LocatedValue(std::move(delegate), std::move(schema)), ns_(std::move(ns)) {}

  const Namespace& ns() const noexcept { return ns_; }
  Content evaluate(EvaluationContext&) const override { return ns_; }
  TypeRef valueType(EvaluationContext&) const override { return RuntimeTypes::ref(TypeKind::Namespace); }
  Number compareTo(const Value& other, EvaluationContext& ctx) const override;
  bool equals(const Value& other, EvaluationContext& ctx) const override;
  bool isSimilarValue(const Value& other, EvaluationContext& ctx) const override { return equals(other, ctx); }
  std::int32_t hashCode(EvaluationContext& ctx) const override;

 private:
  Namespace ns_;
};

using DefaultNamespaceValue = NamespaceValue;

}  // namespace corvane::model
