/*
 * Compares, hashes and materializes attribute lists, and finds the attributes that belong to a
 * value. Lists are walked pair by pair in order, so the same pairs in another order are a
 * different value. A delegate value pairs a member's value with the source of its attributes and
 * materializes the two together. The helper at the end is the lookup by value: it tries the value
 * as a key first and answers null when there are no attributes to give.
 */
#include "model/values/AttributesValue.h"

#include "model/CapturedContext.h"
#include "model/structure/TextHash.h"
#include "model/types/Type.h"

namespace corvane::model {

Number AttributesValue::compareTo(const Value&, EvaluationContext&) const {
  throwUnableToCompare(*this, TypeKind::Attributes);
}

namespace {
// Both ends are tested before either side advances, so lists of different length answer false and
// two empty lists answer true.
template <class Test>
bool samePairs(const NameSeq& a, const NameSeq& b, Test test) {
  IteratorRef<NameValuePair> x = a.toIterator();
  IteratorRef<NameValuePair> y = b.toIterator();
  while (true) {
    if (!x->hasNext()) return !y->hasNext();
    if (!y->hasNext()) return false;
    const NameValuePair p = x->next();
    const NameValuePair q = y->next();
    if (!test(p, q)) return false;
  }
}
}  // namespace

bool AttributesValue::equals(const Value& other, EvaluationContext& ctx) const {
  // Guards the read of the other value's content as a name sequence; anything that is not an
  // attributes value is unequal without being evaluated.
  if (!RuntimeTypes::get(TypeKind::Attributes).accepts(other, ctx)) return false;
  const NameSeqRef theirs = other.evaluate(ctx).as<NameSeqRef>();
  return samePairs(*attributes_, *theirs, [&ctx](const NameValuePair& p, const NameValuePair& q) { return p.equals(q, ctx); });
}

bool AttributesValue::isSimilarValue(const Value& other, EvaluationContext& ctx) const {
  // Coercion lets other kinds of value take part here, which equals refuses; when it yields
  // nothing, the answer is false.
  const std::optional<ValueRef> coerced = RuntimeTypes::get(TypeKind::Attributes).tryCoerce(other.self(), ctx);
  if (!coerced) return false;
  const NameSeqRef theirs = (*coerced)->evaluate(ctx).as<NameSeqRef>();
  return samePairs(*attributes_, *theirs,
                   [&ctx](const NameValuePair& p, const NameValuePair& q) { return p.isSimilarTo(q, ctx); });
}

std::int32_t AttributesValue::hashCode(EvaluationContext& ctx) const {
  std::int32_t h = -1;
  IteratorRef<NameValuePair> it = attributes_->toIterator();
  while (it->hasNext()) {
    const NameValuePair pair = it->next();
    // The name is folded before the value, so swapping their hashes changes the result: with a
    // factor of 37, hashes 2 and 3 give -35 then -1292, while 3 and 2 give -34 then -1256.
    h = foldHash(foldHash(h, pair.name()->hashCode(ctx)), pair.value()->hashCode(ctx));
  }
  return h;
}

ValueRef NameSeqAttributesValue::materialize(EvaluationContext& ctx) const {
  // The lambda runs as the copy is walked, which can be after this call has returned, so it holds
  // a CapturedContext and not a reference to ctx. The memoizing sequence keeps pairs already
  // produced, so a second walk does not materialize them again.
  auto lazy = makeRef<MemoizingSeq<NameValuePair>>(makeSteppedIterator<NameValuePair>(
      attributes_->toIterator(), [context = CapturedContext(ctx)](const NameValuePair& pair) -> std::optional<NameValuePair> {
        return pair.materialize(context.get());
      }));
  // Asks for the first pair now, so its materialization happens during this call and not on the
  // first walk.
  lazy->at(0);
  return makeRef<const MaterializedAttributesValue>(makeRef<const SeqNameSeq>(SeqRef<NameValuePair>(lazy)),
                                                    LocationProvider::owning(self()), heldSchema());
}

ValueRef NameSeqAttributesValue::doEagerMaterialization(EvaluationContext& ctx) const {
  std::vector<NameValuePair> pairs;
  IteratorRef<NameValuePair> it = attributes_->toIterator();
  while (it->hasNext()) pairs.push_back(it->next());
  // Runs only after the whole list has been collected. All the work ends before the return, so ctx
  // can be used directly, with no captured context.
  for (NameValuePair& pair : pairs) pair = pair.eagerMaterialize(ctx);
  return makeRef<const EagerMaterializedAttributesValue>(makeRef<const SeqNameSeq>(std::move(pairs)),
                                                         LocationProvider::owning(self()), heldSchema());
}

// Null means the source cannot carry attributes, so callers have to test the result before using
// it.
ValueRef AttributeDelegateValue::attributes(EvaluationContext& ctx) const {
  // A cross cast: AttributesCapable is an optional interface beside the object's class.
  if (auto* capable = dynamic_cast<const AttributesCapable*>(attributeSource_.get())) return capable->attributes(ctx);
  return nullptr;
}

ValueRef AttributeDelegateValue::materialize(EvaluationContext& ctx) const {
  ValueRef value = value_->materialize(ctx);
  ValueRef source = attributeSource_->materialize(ctx);
  // Both parts are their own materialized forms: a copy would hold the very same values.
  if (value.get() == value_.get() && source.get() == attributeSource_.get()) return self();
  return makeRef<const MaterializedAttributeDelegateValue>(std::move(value), std::move(source));
}

// Both parts are eagerly materialized, yet the wrapper is the plain materialized kind, whose
// doEagerMaterialization does its work again when asked. The eager kind built by
// doEagerMaterialization returns itself.
ValueRef AttributeDelegateValue::legacyEagerMaterialization(EvaluationContext& ctx) const {
  ValueRef value = value_->eagerMaterialize(ctx);
  ValueRef source = attributeSource_->eagerMaterialize(ctx);
  return makeRef<const MaterializedAttributeDelegateValue>(std::move(value), std::move(source));
}

ValueRef AttributeDelegateValue::doEagerMaterialization(EvaluationContext& ctx) const {
  ValueRef value = value_->eagerMaterialize(ctx);
  ValueRef source = attributeSource_->eagerMaterialize(ctx);
  return makeRef<const EagerMaterializedAttributeDelegateValue>(std::move(value), std::move(source));
}

ValueRef AttributeHelper::attributes(const ValueRef& value, EvaluationContext& ctx) {
  const Type& keyType = RuntimeTypes::get(TypeKind::Key);
  // Keys are settled in this branch alone: if the coerced key cannot carry attributes the answer
  // is null, with no second try on the original value.
  if (keyType.accepts(*value, ctx)) {
    const ValueRef key = keyType.coerce(value, ctx);
    // A cross cast: AttributesCapable is an optional interface beside the object's class.
    if (auto* capable = dynamic_cast<const AttributesCapable*>(key.get())) return capable->attributes(ctx);
    return nullptr;
  }
  // A cross cast, as above.
  if (auto* capable = dynamic_cast<const AttributesCapable*>(value.get())) return capable->attributes(ctx);
  return nullptr;
}

ValueRef AttributeHelper::attributesAsObject(const ValueRef& value, EvaluationContext& ctx) {
  const ValueRef attrs = attributes(value, ctx);
  // Absent attributes stay null and are not turned into an empty object; the check also keeps a
  // null reference out of coerce.
  if (!attrs) return nullptr;
  return RuntimeTypes::get(TypeKind::Object).coerce(attrs, ctx);
}

}  // namespace corvane::model
