/*
 * Gives names, whole pairs and namespaces their comparison, hashing and materialization as values.
 * Equality first asks whether the other value is of the same type and never coerces, while
 * similarity of pairs tries a coercion and then compares the parts. Materializing a pair wraps its
 * materialized parts in a subclass that answers itself when asked again, so the work is not
 * repeated on the result. Only names have an order here; pairs and namespaces refuse one by
 * throwing.
 */
#include "model/values/NameValue.h"

#include "model/structure/TextHash.h"
#include "model/types/Type.h"

namespace corvane::model {

Number NameValue::compareTo(const Value& other, EvaluationContext& ctx) const {
  const ValueRef name = RuntimeTypes::get(TypeKind::Name).coerce(other.self(), ctx);
  return Number(compareText(name_.name(), name->evaluate(ctx).as<QualifiedName>().name()));
}

Number KeyValuePairValue::compareTo(const Value&, EvaluationContext&) const {
  throwUnableToCompare(*this, TypeKind::KeyValuePair);
}

bool KeyValuePairValue::equals(const Value& other, EvaluationContext& ctx) const {
  // The type test must precede the evaluation, because the content is then read as a pair without
  // a further check.
  if (!RuntimeTypes::get(TypeKind::KeyValuePair).accepts(other, ctx)) return false;
  return pair_.equals(other.evaluate(ctx).as<KeyValuePair>(), ctx);
}

bool KeyValuePairValue::isSimilarValue(const Value& other, EvaluationContext& ctx) const {
  const std::optional<ValueRef> coerced = RuntimeTypes::get(TypeKind::KeyValuePair).tryCoerce(other.self(), ctx);
  // The test of the optional comes first: a refused coercion answers false and is never
  // dereferenced.
  return coerced && pair_.isSimilarTo((*coerced)->evaluate(ctx).as<KeyValuePair>(), ctx);
}

std::int32_t KeyValuePairValue::hashCode(EvaluationContext& ctx) const {
  // The key is folded in before the value, both under the caller's context, so the two parts have
  // distinct roles in the hash.
  return foldHash(foldHash(-1, pair_.key()->hashCode(ctx)), pair_.value()->hashCode(ctx));
}

ValueRef KeyValuePairValue::materialize(EvaluationContext& ctx) const {
  // The new value takes its place from this one, so errors about it still point at the original
  // pair.
  return makeRef<const MaterializedKeyValuePairValue>(pair_.materialize(ctx), LocationProvider::owning(self()));
}

ValueRef KeyValuePairValue::doEagerMaterialization(EvaluationContext& ctx) const {
  // The eager class also answers itself to a later eager request; the merely materialized class
  // does not, and would come through here once more.
  return makeRef<const EagerMaterializedKeyValuePairValue>(pair_.eagerMaterialize(ctx), LocationProvider::owning(self()));
}

Number NameValuePairValue::compareTo(const Value&, EvaluationContext&) const {
  throwUnableToCompare(*this, TypeKind::NameValuePair);
}

bool NameValuePairValue::equals(const Value& other, EvaluationContext& ctx) const {
  if (!RuntimeTypes::get(TypeKind::NameValuePair).accepts(other, ctx)) return false;
  return pair_.equals(other.evaluate(ctx).as<NameValuePair>(), ctx);
}

bool NameValuePairValue::isSimilarValue(const Value& other, EvaluationContext& ctx) const {
  const std::optional<ValueRef> coerced = RuntimeTypes::get(TypeKind::NameValuePair).tryCoerce(other.self(), ctx);
  return coerced && pair_.isSimilarTo((*coerced)->evaluate(ctx).as<NameValuePair>(), ctx);
}

std::int32_t NameValuePairValue::hashCode(EvaluationContext& ctx) const {
  return foldHash(foldHash(-1, pair_.name()->hashCode(ctx)), pair_.value()->hashCode(ctx));
}

ValueRef NameValuePairValue::materialize(EvaluationContext& ctx) const {
  // Passes on the schema as held, without evaluating anything for it; the eager form below asks
  // for it under the context instead.
  return makeRef<const MaterializedNameValuePairValue>(pair_.materialize(ctx), LocationProvider::owning(self()), heldSchema());
}

ValueRef NameValuePairValue::doEagerMaterialization(EvaluationContext& ctx) const {
  return makeRef<const EagerMaterializedNameValuePairValue>(pair_.eagerMaterialize(ctx), LocationProvider::owning(self()),
                                                            schema(ctx));
}

Number NamespaceValue::compareTo(const Value&, EvaluationContext&) const { throwUnableToCompare(*this, TypeKind::Namespace); }

bool NamespaceValue::equals(const Value& other, EvaluationContext& ctx) const {
  if (!RuntimeTypes::get(TypeKind::Namespace).accepts(other, ctx)) return false;
  return ns_.uri() == other.evaluate(ctx).as<Namespace>().uri();
}

// Reads the URI alone, as equals does, so namespaces that differ only in prefix hash alike.
std::int32_t NamespaceValue::hashCode(EvaluationContext&) const { return textHash(ns_.uri()); }

}  // namespace corvane::model
