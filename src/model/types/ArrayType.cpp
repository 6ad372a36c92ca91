/*
 * Decides whether a value, or a whole kind of value, is an array from the class of its base type;
 * the item type counts only in equalsTo.
 */
#include "model/types/ArrayType.h"

#include "core/ClassIdentity.h"
#include "core/Immortal.h"
#include "grammar/literals/TypeLiteral.h"
#include "model/types/SimpleTypes.h"
#include "model/values/TypeValue.h"

namespace corvane::model {

ArrayType::ArrayType(ValueRef itemType)
    : BasicType(grammar::TypeLiteral::ARRAY, TypeWeights::kSimple, CoercerKind::Array),
      itemType_(std::move(itemType)) {}

const ArrayType& ArrayType::instance() {
  static const Ref<const ArrayType> type =
      core::immortal(new const ArrayType(makeRef<const DefaultTypeValue>(AnyType::instance().self())));
  return *type;
}

bool ArrayType::accepts(const Value& value, EvaluationContext& ctx) const {
  return dynamic_cast<const ArrayType*>(baseTypeOf(value, ctx).get()) != nullptr;
}

std::optional<bool> ArrayType::acceptsClass(ValueKind kind) const noexcept {
  const Type* base = baseTypeOfClass(kind);
  // Without a base type for the kind there is no answer here, which differs from a plain no.
  if (base == nullptr) return std::nullopt;
  // The exact class test agrees with the dynamic_cast in accepts because ArrayType is final.
  return core::isClass<ArrayType>(typeid(*base));
}

bool ArrayType::equalsTo(const Type& other, EvaluationContext& ctx) const {
  const TypeRef base = other.baseType(ctx);
  const auto* theirs = dynamic_cast<const ArrayType*>(base.get());
  if (!theirs || !theirs->itemType_->equals(*itemType_, ctx)) return false;
  return compareSchema(other, ctx);
}

}  // namespace corvane::model
