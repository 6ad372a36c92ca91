#include "model/values/coercion/StructureCoercers.h"

#include <optional>
#include <vector>

#include "model/capabilities/AttributesCapable.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/NameSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/AttributesValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NameValue.h"
#include "model/values/RangeValue.h"
#include "model/values/coercion/CoercionSteps.h"
#include "model/values/coercion/CoercionSupport.h"

namespace corvane::model {

namespace {

// The qualified name of a key, a name or a text (as a local name without namespace); none for
// any other kind.
std::optional<QualifiedName> nameOf(const ValueRef& value, bool keyFirst, EvaluationContext& ctx) {
  const bool named = CoercionSteps::isOf(keyFirst ? TypeKind::Key : TypeKind::Name, *value, ctx) ||
                     CoercionSteps::isOf(keyFirst ? TypeKind::Name : TypeKind::Key, *value, ctx);
  if (named) return value->evaluate(ctx).as<QualifiedName>();
  if (CoercionSteps::isOf(TypeKind::String, *value, ctx)) return QualifiedName(value->evaluate(ctx).asText()->text());
  return std::nullopt;
}

// The sequence of an array's or a range's content; null for any other content.
ArraySeqRef sequenceOf(const Content& content, EvaluationContext& ctx) {
  if (const ArraySeqRef* seq = content.getIf<ArraySeqRef>()) return *seq;
  if (const RangeRef* range = content.getIf<RangeRef>()) return ArraySeqs::ofRange(*range, ctx);
  return nullptr;
}

ValueRef asKey(const ValueRef& value, EvaluationContext& ctx) { return RuntimeTypes::get(TypeKind::Key).coerce(value, ctx); }

}  // namespace

const Ref<const ArrayCoercer>& ArrayCoercer::instance() { return CoercionSteps::shared<ArrayCoercer>(); }

ArraySeqRef ArrayCoercer::coerceToArraySeq(const ValueRef& value, const parser::LocationCapable& location,
                                           EvaluationContext& ctx) {
  ArraySeqRef seq = sequenceOf(value->evaluate(ctx), ctx);
  if (!seq) CoercionSteps::refuse(value, TypeKind::Array, location, ctx);
  return seq;
}

std::optional<ValueRef> ArrayCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                              const parser::LocationCapable& location, EvaluationContext& ctx,
                                              Refusal refusal) const {
  // The value is evaluated before it is refused.
  ArraySeqRef seq = sequenceOf(value->evaluate(ctx), ctx);
  if (!seq) return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Array, location, ctx); });
  return makeRef<const DefaultArrayValue>(std::move(seq), LocationProvider::from(location), schema);
}

const Ref<const RangeCoercer>& RangeCoercer::instance() { return CoercionSteps::shared<RangeCoercer>(); }

std::optional<ValueRef> RangeCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                              const parser::LocationCapable& location, EvaluationContext& ctx,
                                              Refusal refusal) const {
  if (!CoercionSteps::isOf(TypeKind::Range, *value, ctx)) {
    return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Range, location, ctx); });
  }
  return makeRef<const RangeValue>(value->evaluate(ctx).as<RangeRef>(), LocationProvider::from(location), schema);
}

const Ref<const KeyValueCoercer>& KeyValueCoercer::instance() { return CoercionSteps::shared<KeyValueCoercer>(); }

std::optional<ValueRef> KeyValueCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                 const parser::LocationCapable& location, EvaluationContext& ctx,
                                                 Refusal refusal) const {
  std::optional<QualifiedName> name = nameOf(value, true, ctx);
  if (!name) {
    const std::optional<ValueRef> text = RuntimeTypes::get(TypeKind::String).tryCoerce(value, ctx);
    if (!text) {
      return refused(refusal, [&] {
        CoercionSteps::refuse(value, RuntimeTypes::get(TypeKind::Key).withSchema(schema), location, ctx);
      });
    }
    name.emplace((*text)->evaluate(ctx).asText()->text());
  }
  // A cross cast: AttributesCapable is an optional interface beside the object's class.
  const auto* capable = dynamic_cast<const AttributesCapable*>(value.get());
  ValueRef attributes = capable ? capable->attributes(ctx) : nullptr;
  return makeRef<const DefaultKeyValue>(std::move(*name), std::move(attributes), LocationProvider::from(location),
                                        schema);
}

const Ref<const NameCoercer>& NameCoercer::instance() { return CoercionSteps::shared<NameCoercer>(); }

std::optional<ValueRef> NameCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                             const parser::LocationCapable& location, EvaluationContext& ctx,
                                             Refusal refusal) const {
  std::optional<QualifiedName> name = nameOf(value, false, ctx);
  if (!name) return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Name, location, ctx); });
  return makeRef<const NameValue>(std::move(*name), LocationProvider::from(location), schema);
}

const Ref<const KeyValuePairCoercer>& KeyValuePairCoercer::instance() {
  return CoercionSteps::shared<KeyValuePairCoercer>();
}

std::optional<ValueRef> KeyValuePairCoercer::convert(const ValueRef& value, const SchemaRef&,
                                                     const parser::LocationCapable& location, EvaluationContext& ctx,
                                                     Refusal refusal) const {
  if (CoercionSteps::isOf(TypeKind::KeyValuePair, *value, ctx)) {
    const ValueRef pair = RuntimeTypes::get(TypeKind::KeyValuePair).coerce(value, ctx);
    return makeRef<const KeyValuePairValue>(pair->evaluate(ctx).as<KeyValuePair>(), LocationProvider::from(location));
  }
  if (CoercionSteps::isOf(TypeKind::NameValuePair, *value, ctx)) {
    const NameValuePair attribute = value->evaluate(ctx).as<NameValuePair>();
    return makeRef<const KeyValuePairValue>(KeyValuePair(asKey(attribute.name(), ctx), attribute.value()),
                                            LocationProvider::from(location));
  }
  return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::KeyValuePair, location, ctx); });
}

const Ref<const NameValuePairCoercer>& NameValuePairCoercer::instance() {
  return CoercionSteps::shared<NameValuePairCoercer>();
}

std::optional<ValueRef> NameValuePairCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                      const parser::LocationCapable& location, EvaluationContext& ctx,
                                                      Refusal refusal) const {
  if (!CoercionSteps::isOf(TypeKind::KeyValuePair, *value, ctx)) {
    return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::NameValuePair, location, ctx); });
  }
  const ValueRef member = RuntimeTypes::get(TypeKind::KeyValuePair).coerce(value, ctx);
  const KeyValuePair pair = member->evaluate(ctx).as<KeyValuePair>();
  return makeRef<const NameValuePairValue>(NameValuePair(asKey(pair.key(), ctx), pair.value()),
                                           LocationProvider::from(location), schema);
}

const Ref<const NamespaceCoercer>& NamespaceCoercer::instance() { return CoercionSteps::shared<NamespaceCoercer>(); }

std::optional<ValueRef> NamespaceCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                  const parser::LocationCapable& location, EvaluationContext& ctx,
                                                  Refusal refusal) const {
  if (CoercionSteps::isOf(TypeKind::Namespace, *value, ctx)) {
    return makeRef<const NamespaceValue>(value->evaluate(ctx).as<Namespace>(), LocationProvider::from(location), schema);
  }
  if (!CoercionSteps::isOf(TypeKind::Object, *value, ctx)) {
    return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Namespace, location, ctx); });
  }
  const ValueRef object = value->materialize(ctx);
  const PairSeqRef members = object->evaluate(ctx).as<ObjectSeqRef>()->toSeq(ctx);
  ValueRef uri;
  ValueRef prefix;
  for (PairIteratorRef it = members->iterator(); it->hasNext();) {
    const KeyValuePair pair = it->next();
    const std::u16string& local = pair.key()->evaluate(ctx).as<QualifiedName>().name();
    if (local == u"uri") uri = pair.value();
    if (local == u"prefix") prefix = pair.value();
  }
  if (!uri || !prefix) {
    return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Namespace, location, ctx); });
  }
  std::u16string prefixText = CoercionSteps::textOf(prefix, ctx)->text();
  std::u16string uriText = CoercionSteps::textOf(uri, ctx)->text();
  return makeRef<const NamespaceValue>(Namespace(std::move(prefixText), std::move(uriText)),
                                       LocationProvider::from(location), schema);
}

const Ref<const AttributesCoercer>& AttributesCoercer::instance() { return CoercionSteps::shared<AttributesCoercer>(); }

std::optional<ValueRef> AttributesCoercer::convert(const ValueRef& value, const SchemaRef& schema,
                                                   const parser::LocationCapable& location, EvaluationContext& ctx,
                                                   Refusal refusal) const {
  if (CoercionSteps::isOf(TypeKind::Attributes, *value, ctx)) {
    return makeRef<const NameSeqAttributesValue>(value->evaluate(ctx).as<NameSeqRef>(), LocationProvider::from(location),
                                                 schema);
  }
  if (!CoercionSteps::isOf(TypeKind::Object, *value, ctx)) {
    return refused(refusal, [&] { CoercionSteps::refuse(value, TypeKind::Attributes, location, ctx); });
  }
  std::vector<NameValuePair> attributes;
  const PairSeqRef members = value->evaluate(ctx).as<ObjectSeqRef>()->toSeq(ctx);
  for (PairIteratorRef it = members->iterator(); it->hasNext();) {
    const KeyValuePair pair = it->next();
    attributes.emplace_back(pair.key(), pair.value());
  }
  return makeRef<const NameSeqAttributesValue>(makeRef<const SeqNameSeq>(std::move(attributes)),
                                               LocationProvider::from(location), schema);
}

}  // namespace corvane::model
