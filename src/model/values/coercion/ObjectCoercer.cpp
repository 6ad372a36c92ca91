/*
 * Turns a value into an object value in two stages: build picks a member sequence by the kind of
 * the value, then the caller checks the result against the target type. The two entry points
 * differ in that check: convert applies it to structural targets, while coerceMaybe applies it to
 * any target and answers absent instead of raising a refusal. Sequences made from attributes stay
 * lazy, so how they are held depends on whether that check will read them.
 */
#include "model/values/coercion/ObjectCoercer.h"

#include <memory>
#include <vector>

#include "model/CapturedContext.h"
#include "model/structure/NameSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/Schema.h"
#include "model/structure/Seq.h"
#include "model/values/KeyValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/CoercionSteps.h"
#include "model/values/coercion/CoercionSupport.h"

namespace corvane::model {

namespace {

// Each attribute as a member, converted as the cursor is read. Its key is a key of the attribute's
// name (namespace kept, no attributes of its own), as the key of every object member is.
PairIteratorRef membersOf(const NameSeqRef& attributes, EvaluationContext& ctx) {
  // The steps run after this function has returned, when the object is read, so the lambda owns a
  // CapturedContext instead of a reference to ctx.
  return makeSteppedIterator<KeyValuePair>(
      attributes->toIterator(), [context = CapturedContext(ctx)](const NameValuePair& pair) -> std::optional<KeyValuePair> {
        ValueRef key = makeRef<const MaterializedKeyValue>(ObjectSeq::nameOf(*pair.name(), context.get()), nullptr,
                                                           LocationProvider::from(*pair.name()));
        return KeyValuePair(std::move(key), pair.value());
      });
}

ObjectSeqRef fromAttributes(const NameSeqRef& attributes, bool readTwice, EvaluationContext& ctx) {
  // A target with fields reads the members to check them: they must still be there afterwards.
  if (readTwice) {
    return makeRef<StreamObjectSeq>(makeRef<MemoizingSeq<KeyValuePair>>(membersOf(attributes, ctx)), false);
  }
  // Without a field check the members come straight from the cursor and nothing is memoized.
  return makeRef<IteratorObjectSeq>(membersOf(attributes, ctx));
}

// Builds the members at once, unlike those of attributes, in the order in which properties gives
// them. A null schema gives an object with no members, and the keys take the location of the
// coercion, not that of the property.
ObjectSeqRef fromSchema(const SchemaRef& schema, const parser::LocationCapable& location, EvaluationContext& ctx) {
  std::vector<KeyValuePair> pairs;
  if (schema) {
    for (const SchemaProperty& property : schema->properties(ctx)) {
      ValueRef key = makeRef<const MaterializedKeyValue>(QualifiedName(property.nameText(ctx)), nullptr,
                                                         LocationProvider::from(location));
      pairs.emplace_back(std::move(key), property.value());
    }
  }
  return makeRef<SeqObjectSeq>(std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs)));
}

ObjectSeqRef fromNamespace(const Namespace& ns) {
  std::vector<KeyValuePair> pairs;
  pairs.emplace_back(MaterializedKeyValue::of("uri"), StringValue::apply(ns.uri()));
  pairs.emplace_back(MaterializedKeyValue::of("prefix"), StringValue::apply(ns.prefix()));
  return makeRef<ArrayObjectSeq>(std::move(pairs));
}

}  // namespace

ValueRef ObjectCoercer::build(const ValueRef& value, const SchemaRef& schema, const parser::LocationCapable& location,
                              EvaluationContext& ctx) const {
  ObjectSeqRef seq;
  if (CoercionSteps::isOf(TypeKind::Object, *value, ctx)) {
    seq = value->evaluate(ctx).as<ObjectSeqRef>();
  } else if (CoercionSteps::isOf(TypeKind::Attributes, *value, ctx)) {
    seq = fromAttributes(value->evaluate(ctx).as<NameSeqRef>(), objectType_->isStructuralType(ctx), ctx);
  } else if (CoercionSteps::isOf(TypeKind::Schema, *value, ctx)) {
    seq = fromSchema(value->evaluate(ctx).as<SchemaRef>(), location, ctx);
  } else if (CoercionSteps::isOf(TypeKind::Namespace, *value, ctx)) {
    seq = fromNamespace(value->evaluate(ctx).as<Namespace>());
  } else {
    // Null is kept for a value of no accepted kind. A null schema still gives an empty object, so
    // callers can test the result alone.
    return nullptr;
  }
  return makeRef<const ObjectSeqObjectValue>(std::move(seq), LocationProvider::from(location), schema);
}

std::optional<ValueRef> ObjectCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                               const parser::LocationCapable& location, EvaluationContext& ctx,
                                               Refusal refusal) const {
  ValueRef result = build(value, schema, location, ctx);
  if (!result) return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Object, location, ctx); });
  const TypeRef wanted = target(schema);
  // For a target that is not structural, accepts is not called at all, so a failure in a lazy
  // member surfaces later, when the object is read.
  if (wanted->isStructuralType(ctx) && !wanted->accepts(*result, ctx)) {
    return refused(refusal, [&] { CoercionSteps::refuse(value, wanted, location, ctx); });
  }
  return result;
}

std::optional<ValueRef> ObjectCoercer::coerceMaybe(const ValueRef& value, const SchemaRef& schema,
                                                   const parser::LocationCapable& location,
                                                   EvaluationContext& ctx) const {
  ValueRef result = build(value, schema, location, ctx);
  // The null test has to come first, because accepts is given the dereferenced result.
  if (!result || !target(schema)->accepts(*result, ctx)) return std::nullopt;
  return result;
}

}  // namespace corvane::model
