#pragma once

// The frame shared by the engine's built-ins: typed shapes of one or two parameters, the shared
// instance, and the two ways a built-in reports its place. A built-in whose results or errors
// name it as their location is LocatedCopyCapable: the process-wide instance stays at
// UnknownLocation and a binding gets a copy made at its place, so no call or binding writes into
// a shared object.

#include "core/Immortal.h"
#include "core/exception/ExecutionException.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/types/RuntimeTypes.h"

namespace corvane::runtime {

using core::EvaluationContext;
using core::FunctionValueRef;
using core::TypeRef;
using core::ValueRef;
using model::TypeKind;

// Two parameters of fixed runtime types.
template <TypeKind Left, TypeKind Right>
class TypedBinaryFunctionValue : public core::BaseBinaryFunctionValue {
 public:
  TypeRef L() const final { return model::RuntimeTypes::ref(Left); }
  TypeRef R() const final { return model::RuntimeTypes::ref(Right); }
};

// One parameter of a fixed runtime type.
template <TypeKind Right>
class TypedUnaryFunctionValue : public core::BaseUnaryFunctionValue {
 public:
  TypeRef R() const final { return model::RuntimeTypes::ref(Right); }
};

// A built-in that reports no place of its own.
template <class Shape>
class UnlocatedBuiltIn : public Shape {
 public:
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
};

// A built-in whose results (or errors) report its place: fixed at construction, UnknownLocation
// for the shared instance.
template <class Shape, class Self>
class LocatedBuiltIn : public Shape, public core::LocatedCopyCapable {
 public:
  explicit LocatedBuiltIn(parser::LocationRef location = parser::UnknownLocation::ref())
      : location_(core::orUnknown(std::move(location))) {}
  parser::LocationRef location() const override { return location_; }
  FunctionValueRef locatedCopy(parser::LocationRef location) const override {
    return makeRef<const Self>(std::move(location));
  }

 protected:
  // The location holder of a result: this built-in, kept alive by the result.
  model::LocationProvider here() const {
    // A built-in is a counted value: kept without the cross cast of LocationProvider::from.
    return model::LocationProvider::within(Ref<const RefCounted>(static_cast<const RefCounted*>(this)), *this);
  }

 private:
  parser::LocationRef location_;
};

// The process-wide instance of a built-in, made on first use, never counted or deleted.
template <class T>
const Ref<const T>& sharedInstance() {
  static const Ref<const T> instance = core::immortal(new const T());
  return instance;
}

}  // namespace corvane::runtime
