#pragma once

// Type introspection: typeOf of cv::Core and the natives of cv::core::Types. Each takes one type
// value (typeOf any value). The kind tests and accessors look at the base type (names, metadata
// and references stripped), nameOf, metadataOf and isReferenceType at the type itself. Parts a
// type holds as values (item, member, field, parameter and return types) are returned as held,
// never evaluated, so recursive types are safe. An accessor given a type of another kind fails
// with InvalidTypeException (literalValueOf with NonLiteralTypeException) at its binding. Built
// results carry no place and no metadata, but typeOf's (at its binding) and the parameter and key
// records (the metadata of the type value they describe).

#include "model/types/Type.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The type of the value's content (a function value: its parameters and declared return type),
// extended with the value's metadata when it has any.
class TypeOfAnyFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Any>, TypeOfAnyFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const TypeOfAnyFunctionValue>& instance() { return sharedInstance<TypeOfAnyFunctionValue>(); }
  ValueRef doExecute(const ValueRef& value, EvaluationContext& ctx) const override;
};

// A kind test: whether the base type (or, for isReferenceType, the type itself) is of the kind.
using TypeKindTest = bool (*)(const model::Type& type);

template <TypeKindTest Test, bool OwnType = false>
class TypeKindTestFunctionValue : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>> {
 public:
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const final;
};

bool isArrayType(const model::Type& type);
bool isFunctionType(const model::Type& type);
bool isIntersectionType(const model::Type& type);
// A String, Boolean or Number type carrying a literal value.
bool isLiteralType(const model::Type& type);
bool isObjectType(const model::Type& type);
bool isReferenceType(const model::Type& type);
bool isUnionType(const model::Type& type);

class IsArrayTypeFunction final : public TypeKindTestFunctionValue<isArrayType> {
 public:
  static const Ref<const IsArrayTypeFunction>& instance() { return sharedInstance<IsArrayTypeFunction>(); }
};

class IsFunctionTypeFunction final : public TypeKindTestFunctionValue<isFunctionType> {
 public:
  static const Ref<const IsFunctionTypeFunction>& instance() { return sharedInstance<IsFunctionTypeFunction>(); }
};

class IsIntersectionTypeFunction final : public TypeKindTestFunctionValue<isIntersectionType> {
 public:
  static const Ref<const IsIntersectionTypeFunction>& instance() { return sharedInstance<IsIntersectionTypeFunction>(); }
};

class IsLiteralTypeFunction final : public TypeKindTestFunctionValue<isLiteralType> {
 public:
  static const Ref<const IsLiteralTypeFunction>& instance() { return sharedInstance<IsLiteralTypeFunction>(); }
};

class IsObjectTypeFunction final : public TypeKindTestFunctionValue<isObjectType> {
 public:
  static const Ref<const IsObjectTypeFunction>& instance() { return sharedInstance<IsObjectTypeFunction>(); }
};

// The only test of the type itself: nothing is resolved.
class IsReferenceTypeFunction final : public TypeKindTestFunctionValue<isReferenceType, true> {
 public:
  static const Ref<const IsReferenceTypeFunction>& instance() { return sharedInstance<IsReferenceTypeFunction>(); }
};

class IsUnionTypeFunction final : public TypeKindTestFunctionValue<isUnionType> {
 public:
  static const Ref<const IsUnionTypeFunction>& instance() { return sharedInstance<IsUnionTypeFunction>(); }
};

// The literal of a String, Boolean or Number base type (tested in that order).
class LiteralTypeValueFunction final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>, LiteralTypeValueFunction> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const LiteralTypeValueFunction>& instance() { return sharedInstance<LiteralTypeValueFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// The type's metadata as an object, its properties in order; the empty object for none.
class MetadataOfFunction final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>> {
 public:
  static const Ref<const MetadataOfFunction>& instance() { return sharedInstance<MetadataOfFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// The type's own name: a declared name, a reference's name, members joined by " | " or " & ".
class NameOfFunction final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>> {
 public:
  static const Ref<const NameOfFunction>& instance() { return sharedInstance<NameOfFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// The item type value of an array type.
class ArrayItemTypeFunction final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>, ArrayItemTypeFunction> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayItemTypeFunction>& instance() { return sharedInstance<ArrayItemTypeFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// The base type as a type value of its own.
class BaseTypeFunction final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>> {
 public:
  static const Ref<const BaseTypeFunction>& instance() { return sharedInstance<BaseTypeFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// One record {paramType, name, optional} per parameter of a function type, a parameter without
// name named "param_" and its position.
class FunctionParamTypesFunction final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>, FunctionParamTypesFunction> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const FunctionParamTypesFunction>& instance() { return sharedInstance<FunctionParamTypesFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// The return type value of a function type, or null.
class FunctionReturnTypeFunction final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>, FunctionReturnTypeFunction> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const FunctionReturnTypeFunction>& instance() { return sharedInstance<FunctionReturnTypeFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// One record {key: {name: {localName, namespace}, attributes: [{name, value, required}]},
// required, repeated, value} per field of an object type.
class ObjectTypeFieldsFunction final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>, ObjectTypeFieldsFunction> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ObjectTypeFieldsFunction>& instance() { return sharedInstance<ObjectTypeFieldsFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// The member type values of a union, in the order written, not flattened.
class UnionTypeItemsFunction final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>, UnionTypeItemsFunction> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const UnionTypeItemsFunction>& instance() { return sharedInstance<UnionTypeItemsFunction>(); }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

// The member type values of an intersection.
class IntersectionTypeItemsFunction final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Type>, IntersectionTypeItemsFunction> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const IntersectionTypeItemsFunction>& instance() {
    return sharedInstance<IntersectionTypeItemsFunction>();
  }
  ValueRef doExecute(const ValueRef& type, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
