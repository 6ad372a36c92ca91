#pragma once

// The frame every operator class stands on: a built-in of one or two parameters ("rhs", or "lhs"
// and "rhs") of fixed runtime types, without defaults, whose location is the operator expression's,
// fixed at construction. The script compiler makes one instance of each class of a symbol per
// expression; the instances are shared by every execution and thread of the compiled script and
// hold nothing of a call.
//
// Results carry no schema and report the operator as the holder of their location (resultLocation()).

#include "core/Immortal.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/SimpleTypes.h"
#include "model/types/Type.h"
#include "parser/location/CorvLocation.h"

namespace corvane::runtime {

using core::EvaluationContext;
using core::TypeRef;
using core::ValueRef;
using model::TypeKind;

// What both shapes share: the construction location, and updateLocation accepted and ignored.
class OperatorLocation {
 public:
  explicit OperatorLocation(parser::LocationRef location) : location_(core::orUnknown(std::move(location))) {}
  const parser::LocationRef& operatorLocation() const noexcept { return location_; }
  void updateLocation(parser::LocationRef) const noexcept {}

 private:
  parser::LocationRef location_;
};

// The frame over a function shape: BinaryOperator and UnaryOperator.
template <class Shape>
class OperatorFrame : public Shape, public OperatorLocation {
 public:
  parser::LocationRef location() const override { return operatorLocation(); }
  // The location holder of a result: this operator, kept alive by the result.
  model::LocationProvider resultLocation() const { return model::LocationProvider::owning(Ref<const OperatorFrame>(this)); }

 protected:
  explicit OperatorFrame(parser::LocationRef location) : OperatorLocation(std::move(location)) {}
};

using BinaryOperator = OperatorFrame<core::BaseBinaryFunctionValue>;
using UnaryOperator = OperatorFrame<core::BaseUnaryFunctionValue>;

// A binary operator class of the left and right kinds (Any for TypeKind::Any).
template <TypeKind Left, TypeKind Right>
class TypedBinaryOperator : public BinaryOperator {
 public:
  TypeRef L() const override { return model::RuntimeTypes::ref(Left); }
  TypeRef R() const override { return model::RuntimeTypes::ref(Right); }

 protected:
  using BinaryOperator::OperatorFrame;
};

template <TypeKind Right>
class TypedUnaryOperator : public UnaryOperator {
 public:
  TypeRef R() const override { return model::RuntimeTypes::ref(Right); }

 protected:
  using UnaryOperator::OperatorFrame;
};

// The process-wide instance of an operator class at UnknownLocation, made on first use (once,
// whatever the number of threads) and never freed.
template <class Operator>
const Operator& sharedOperator() {
  static const Ref<const Operator> instance = core::immortal(new Operator(parser::UnknownLocation::ref()));
  return *instance;
}

// Whether a base type is the String type, with or without schema.
inline bool isStringType(const TypeRef& type) { return core::dynCast<model::StringType>(type.get()) != nullptr; }

}  // namespace corvane::runtime
