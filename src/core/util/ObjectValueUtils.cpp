/*
 * Typed reads of one object field, all of which start from select, the lookup by key. Boolean,
 * number, object, binary, array and map reads pass through coerced, which selects, coerces to a
 * TypeKind and evaluates, and then unwrap the content as a C++ type. Text and function reads call
 * select directly and run their own coercion. An empty optional from select is handed up before
 * any coercion. Nothing is kept between calls: the object and the context are the caller's.
 */
#include "core/util/ObjectValueUtils.h"

#include "model/EvaluationContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/FunctionValue.h"
#include "model/values/KeyValue.h"

namespace corvane::core {

using model::RuntimeTypes;
using model::TypeKind;

namespace {

// The field's value coerced to the kind and evaluated.
std::optional<model::Content> coerced(model::ObjectSeq& object, std::u16string_view field, TypeKind kind,
                                      model::EvaluationContext& ctx) {
  std::optional<model::ValueRef> value = ObjectValueUtils::select(object, field, ctx);
  if (!value) return std::nullopt;
  // The coercion yields another value, whose content comes from evaluate. The kind passed in must
  // match the type the caller then unwraps, as Boolean does with asBoolean.
  return RuntimeTypes::get(kind).coerce(*value, ctx)->evaluate(ctx);
}

// Shared by selectString and selectStringSeq, so a single field and an array element become text
// by the same rules.
std::u16string textOf(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return RuntimeTypes::get(TypeKind::String).coerce(value, ctx)->evaluate(ctx).asText()->text();
}

}  // namespace

std::optional<model::ValueRef> ObjectValueUtils::select(model::ObjectSeq& object, std::u16string_view field,
                                                        Ctx& ctx) {
  const model::DefaultKeyValue key{model::QualifiedName(std::u16string(field))};
  std::optional<model::KeyValuePair> pair = object.keyValueOf(key, ctx);
  if (!pair) return std::nullopt;
  return pair->value();
}

std::optional<std::u16string> ObjectValueUtils::selectString(model::ObjectSeq& object, std::u16string_view field,
                                                             Ctx& ctx) {
  std::optional<model::ValueRef> value = select(object, field, ctx);
  if (!value) return std::nullopt;
  return textOf(*value, ctx);
}

std::optional<bool> ObjectValueUtils::selectBoolean(model::ObjectSeq& object, std::u16string_view field, Ctx& ctx) {
  std::optional<model::Content> content = coerced(object, field, TypeKind::Boolean, ctx);
  if (!content) return std::nullopt;
  return content->asBoolean();
}

std::optional<std::int32_t> ObjectValueUtils::selectInt(model::ObjectSeq& object, std::u16string_view field,
                                                        Ctx& ctx) {
  // The Number coercion decides what is accepted; narrowing to 32 bits comes after it, with no
  // range test here.
  std::optional<model::Number> number = selectNumber(object, field, ctx);
  if (!number) return std::nullopt;
  return number->toInt();
}

std::optional<model::Number> ObjectValueUtils::selectNumber(model::ObjectSeq& object, std::u16string_view field,
                                                            Ctx& ctx) {
  std::optional<model::Content> content = coerced(object, field, TypeKind::Number, ctx);
  if (!content) return std::nullopt;
  return content->asNumber();
}

std::optional<model::ObjectSeqRef> ObjectValueUtils::selectObject(model::ObjectSeq& object,
                                                                  std::u16string_view field, Ctx& ctx) {
  std::optional<model::Content> content = coerced(object, field, TypeKind::Object, ctx);
  if (!content) return std::nullopt;
  return content->as<model::ObjectSeqRef>();
}

std::optional<model::BinaryRef> ObjectValueUtils::selectInputStream(model::ObjectSeq& object,
                                                                    std::u16string_view field, Ctx& ctx) {
  std::optional<model::Content> content = coerced(object, field, TypeKind::Binary, ctx);
  if (!content) return std::nullopt;
  return content->as<model::BinaryRef>();
}

std::optional<model::FunctionValueRef> ObjectValueUtils::selectFunction(model::ObjectSeq& object,
                                                                        std::u16string_view field, Ctx& ctx) {
  std::optional<model::ValueRef> value = select(object, field, ctx);
  if (!value) return std::nullopt;
  // This does not use coerced, because the result is the function value itself and not its
  // evaluated content.
  model::ValueRef function = RuntimeTypes::get(TypeKind::Function).coerce(*value, ctx);
  // The content is dropped, but an evaluation that throws ends the read here, before
  // coercedFunction looks at the value.
  function->evaluate(ctx);
  return model::FunctionValueRef(&model::coercedFunction(*function));
}

std::optional<std::vector<std::u16string>> ObjectValueUtils::selectStringSeq(model::ObjectSeq& object,
                                                                            std::u16string_view field, Ctx& ctx) {
  // Two coercions take place: the whole field to Array, then each element to String as it is
  // drawn. An empty array gives an empty vector, unlike the nullopt of a missing field.
  std::optional<model::Content> content = coerced(object, field, TypeKind::Array, ctx);
  if (!content) return std::nullopt;
  std::vector<std::u16string> texts;
  model::ValueIteratorRef it = content->as<model::ArraySeqRef>()->toIterator();
  while (it->hasNext()) texts.push_back(textOf(it->next(), ctx));
  return texts;
}

std::optional<std::map<std::u16string, model::Content>> ObjectValueUtils::selectStringAnyMap(
    model::ObjectSeq& object, std::u16string_view field, Ctx& ctx) {
  std::optional<model::Content> content = coerced(object, field, TypeKind::Object, ctx);
  if (!content) return std::nullopt;
  // Sorted by name, so the object's own member order is not kept.
  std::map<std::u16string, model::Content> members;
  model::PairIteratorRef it = content->as<model::ObjectSeqRef>()->toIterator(ctx);
  while (it->hasNext()) {
    const model::KeyValuePair pair = it->next();
    // Only the local name becomes the key, so two members that differ just in namespace collapse
    // into one entry holding the second value, whereas select takes the first. Values are
    // evaluated but not coerced, so one map can mix kinds.
    members.insert_or_assign(pair.key()->evaluate(ctx).as<model::QualifiedName>().name(), pair.value()->evaluate(ctx));
  }
  return members;
}

}  // namespace corvane::core
