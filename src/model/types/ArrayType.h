#pragma once

#include "model/types/BasicType.h"

namespace corvane::model {

// Arrays, of any item type: an array type only asks whether a value is an array; the item type
// (a type value) is carried for equality and introspection and no item is ever inspected. Prints
// "Array" whatever its item type. Compares by identity.
class ArrayType final : public BasicType {
 public:
  explicit ArrayType(ValueRef itemType);
  // The plain Array type, over Any.
  static const ArrayType& instance();

  const ValueRef& itemType() const noexcept { return itemType_; }
  bool accepts(const Value& value, EvaluationContext& ctx) const override;
  std::optional<bool> acceptsClass(ValueKind kind) const noexcept override;
  // The other's base type is an array type whose item type value equals this one's, then equal
  // schemas.
  bool equalsTo(const Type& other, EvaluationContext& ctx) const override;

 private:
  ValueRef itemType_;
  [[no_unique_address]] TypeClassKindStamp<TypeClassKind::ArrayType> kindStamp_{this};
};

}  // namespace corvane::model
