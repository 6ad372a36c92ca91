/*
 * Implements the operators that convert a value or attach metadata to it. Each evaluates its right
 * operand to a type, an object's members or a schema, then passes the left operand to the type's
 * coerce or wraps it in an AsValue with the resulting schema. The wrapper reports the operator as
 * its location holder.
 */
#include "runtime/core/operator/conversion/ConversionOperators.h"

#include "model/structure/ObjectSeq.h"
#include "model/structure/Schema.h"
#include "model/values/StringValue.h"
#include "model/values/wrappers/DelegateValues.h"

namespace corvane::runtime {

namespace {

// Walks the pairs once in order. The key is resolved to a name here, under ctx, while the value
// handle is stored as it is; a repeated key adds a second property, so {a: 1, a: 2} gives two
// properties named a.
std::vector<model::SchemaProperty> memberProperties(model::ObjectSeq& members, EvaluationContext& ctx) {
  std::vector<model::SchemaProperty> properties;
  model::PairIteratorRef pairs = members.toIterator(ctx);
  while (pairs->hasNext()) {
    const model::KeyValuePair pair = pairs->next();
    const model::QualifiedName name = model::ObjectSeq::nameOf(*pair.key(), ctx);
    properties.emplace_back(model::StringValue::apply(name.name()), pair.value());
  }
  return properties;
}

// The member schema of a lazily produced object: the members are read once, under the context of
// the first request for the properties.
class ObjectMembersSchema final : public model::Schema {
 public:
  // Holds a reference to the sequence, since the members may be read long after the operator has
  // returned.
  explicit ObjectMembersSchema(model::ObjectSeqRef members) : members_(std::move(members)) {}
  const std::vector<model::SchemaProperty>& properties(EvaluationContext& ctx) const override {
    // Later calls get the stored vector whatever context they pass, so the returned reference
    // stays valid as long as this schema.
    return properties_.get([this, &ctx] { return memberProperties(*members_, ctx); });
  }
  bool materialized() const override { return false; }
  bool eagerMaterialized() const override { return false; }

 private:
  model::ObjectSeqRef members_;
  mutable core::OnceValue<std::vector<model::SchemaProperty>> properties_;
};

}  // namespace

ValueRef AsFunctionValue::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // The right operand is evaluated before the left is materialized, so a failure there leaves the
  // left operand untouched.
  const TypeRef target = right->evaluate(ctx).as<TypeRef>();
  // The value itself, not a copy of its handle: a value that runs at once share (a kept
  // document's) is counted once less a coercion.
  if (materialize_) return target->coerce(left->materialize(ctx), *this, ctx);
  return target->coerce(left, *this, ctx);
}

ValueRef MetadataInjectorFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                  EvaluationContext& ctx) const {
  const model::ObjectSeqRef members = right->evaluate(ctx).as<model::ObjectSeqRef>();
  model::SchemaRef schema;
  // Members already in memory can be listed now; listing a lazy sequence here would force its
  // production even if nobody asks for the metadata.
  if (core::isa<model::EagerObjectSeq>(members.get())) {
    schema = makeRef<const model::DefaultSchema>(memberProperties(*members, ctx));
  } else {
    schema = makeRef<const ObjectMembersSchema>(members);
  }
  return makeRef<const model::AsValue>(left, std::move(schema), resultLocation());
}

ValueRef MetadataAdditionFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                  EvaluationContext& ctx) const {
  model::SchemaRef added = right->evaluate(ctx).as<model::SchemaRef>();
  const model::SchemaRef existing = left->schema(ctx);
  if (existing) {
    // The added schema goes first because the first occurrence of a name wins: {a: 9} over {a: 1,
    // b: 2} answers 9 for a and 2 for b. The lambda captures the existing schema by value, which
    // keeps it alive for as long as the composite may ask for it.
    added = makeRef<const model::CompositeSchema>(std::move(added), [existing] { return existing; });
  }
  return makeRef<const model::AsValue>(left, std::move(added), resultLocation());
}

}  // namespace corvane::runtime
