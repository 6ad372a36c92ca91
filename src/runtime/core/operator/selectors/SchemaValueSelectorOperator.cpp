#include "runtime/core/operator/selectors/SchemaValueSelectorOperator.h"

#include "model/structure/ObjectSeq.h"
#include "model/structure/Schema.h"
#include "model/types/Type.h"
#include "model/values/AttributesValue.h"
#include "model/values/NameValue.h"
#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/TypeValue.h"

namespace corvane::runtime {

Selection SchemaValueSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::SchemaRef schema = lhs->schema(ctx);
  if (!schema) return model::NullValue::instance();
  ValueRef property = schema->valueOf(model::ObjectSeq::nameOf(*rhs, ctx).name(), ctx);
  if (!property) return keyNotFound(*rhs, ctx);
  return property;
}

Selection AllSchemaSelectorOperator::select(const ValueRef& rhs, EvaluationContext& ctx) const {
  model::SchemaRef schema = rhs->schema(ctx);
  if (!schema) return model::ObjectValues::empty();
  return model::RuntimeTypes::get(TypeKind::Object).coerce(makeRef<const model::SchemaValue>(std::move(schema)), ctx);
}

Selection NamespaceSelectorOperator::select(const ValueRef& rhs, EvaluationContext& ctx) const {
  // Names and keys (the Name type accepts both), then a value selected under a key.
  const model::Type& nameType = model::RuntimeTypes::get(TypeKind::Name);
  if (nameType.accepts(*rhs, ctx)) return fromKey(*nameType.coerce(rhs, ctx), ctx);
  // A wrapper (a lazily bound value) may stand for the selected value.
  ValueRef value = rhs;
  while (value) {
    if (auto* selected = core::dynCast<model::AttributeDelegateValue>(value.get())) {
      return fromKey(*selected->attributeSource(), ctx);
    }
    // A cross cast: WrapperValue is an optional interface beside the value's class.
    auto* wrapper = dynamic_cast<const model::WrapperValue*>(value.get());
    value = wrapper ? wrapper->value(ctx) : nullptr;
  }
  return core::SelectionFailure::noNamespace(place());
}

Selection NamespaceSelectorOperator::fromKey(const model::Value& key, EvaluationContext& ctx) const {
  const model::QualifiedName name = model::ObjectSeq::nameOf(key, ctx);
  if (!name.ns()) return core::SelectionFailure::noNamespace(place());
  return ValueRef(makeRef<const model::NamespaceValue>(*name.ns(), selection::at(*this)));
}

}  // namespace corvane::runtime
