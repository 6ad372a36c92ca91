/*
 * Answers the three attribute selectors by turning attributes into ordinary objects or name
 * sequences and searching those. Array receivers go through attributeObjectsOf, whose lazy result
 * is either returned as it is or handed to the array selector built with the operator. Other
 * receivers are looked up directly, and each operator has its own answer when there are no
 * attributes.
 */
#include "runtime/core/operator/selectors/AttributeSelectorOperator.h"

#include "model/structure/NameSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/Type.h"
#include "model/values/AttributesValue.h"
#include "model/values/ObjectValue.h"

namespace corvane::runtime {

namespace {

bool isArray(const model::Value& value, EvaluationContext& ctx) {
  return model::RuntimeTypes::get(TypeKind::Array).accepts(value, ctx);
}

// The attribute objects of the items, read lazily: items without attributes give nothing, and so
// do items with empty attributes unless keepEmpty.
ValueRef attributeObjectsOf(const ValueRef& items, bool keepEmpty, const model::Value& selector, EvaluationContext& ctx) {
  const model::Content content = items->evaluate(ctx);
  model::ValueIteratorRef objects = selection::mapItems(
      content.as<model::ArraySeqRef>()->toIterator(), ctx,
      [keepEmpty](const ValueRef& item, EvaluationContext& c) -> std::optional<ValueRef> {
        // The callback captures only the flag and takes its context as a parameter, because it
        // runs when the array is read and not during this call.
        ValueRef attributes = model::AttributeHelper::attributesAsObject(item, c);
        if (!attributes) return std::nullopt;
        if (!keepEmpty && attributes->evaluate(c).as<model::ObjectSeqRef>()->isEmpty(c)) return std::nullopt;
        return attributes;
      });
  return makeRef<const model::IteratorArrayValue>(std::move(objects), selection::at(selector));
}

}  // namespace

Selection AllAttributesSelectorOperator::select(const ValueRef& rhs, EvaluationContext& ctx) const {
  // Passing false drops items with empty attributes, whereas a single value with empty attributes
  // still yields an empty object below.
  if (isArray(*rhs, ctx)) return attributeObjectsOf(rhs, false, *this, ctx);
  ValueRef attributes = model::AttributeHelper::attributesAsObject(rhs, ctx);
  if (!attributes) return core::SelectionFailure::noAttributes(place());
  return attributes;
}

Selection AttributeValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  if (isArray(*lhs, ctx)) return arraySelector_->select(attributeObjectsOf(lhs, true, *this, ctx), rhs, ctx);
  const ValueRef attributes = model::AttributeHelper::attributes(lhs, ctx);
  // A value without attributes and one whose attributes lack the name give the same key-not-found
  // failure.
  if (!attributes) return keyNotFound(*rhs, ctx);
  const model::Content names = attributes->evaluate(ctx);
  std::optional<model::NameValuePair> found = names.as<model::NameSeqRef>()->keyValueOf(*rhs, ctx);
  if (!found) return keyNotFound(*rhs, ctx);
  return found->value();
}

Selection AttributeMultiValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  // This test has to come first: further down, a null without attributes would be searched as an
  // empty object and lose this reason.
  if (model::RuntimeTypes::get(TypeKind::Null).accepts(*lhs, ctx)) {
    return core::SelectionFailure::strictSelectionOverNull(place());
  }
  if (isArray(*lhs, ctx)) return arraySelector_->select(attributeObjectsOf(lhs, true, *this, ctx), rhs, ctx);
  ValueRef attributes = model::AttributeHelper::attributesAsObject(lhs, ctx);
  // Missing attributes are replaced by the empty object, so the object selector alone decides the
  // outcome when nothing matches.
  return objectSelector_->select(attributes ? attributes : model::ObjectValues::empty(), rhs, ctx);
}

}  // namespace corvane::runtime
