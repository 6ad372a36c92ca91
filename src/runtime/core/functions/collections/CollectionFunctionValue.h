#pragma once

// The frame of the collection built-ins: typed shapes of one or two parameters, the shared
// instance, and the two ways a built-in reports its place. A built-in whose results or errors
// name it as their location is LocatedCopyCapable: the process-wide instance stays at
// UnknownLocation and a binding gets a copy made at its place, so no call or binding writes into
// a shared object. The helpers build the arguments every callback protocol shares.

#include <cstdint>

#include "core/Immortal.h"
#include "core/exception/ExecutionException.h"
#include "core/functions/BaseBinaryFunctionValue.h"
#include "core/functions/BaseUnaryFunctionValue.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/structure/KeyValuePair.h"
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
  model::LocationProvider here() const { return model::LocationProvider::from(*this); }

 private:
  parser::LocationRef location_;
};

// The process-wide instance of a built-in, made on first use, never counted or deleted.
template <class T>
const Ref<const T>& sharedInstance() {
  static const Ref<const T> instance = core::immortal(new const T());
  return instance;
}

// The function value of a callback argument (a Function parameter hands a function value on).
FunctionValueRef callbackOf(const ValueRef& value, EvaluationContext& ctx);

// The number value of a position handed to a callback: a 64-bit integer without schema.
ValueRef indexValue(std::int64_t index, model::LocationProvider location = {});

// The value inside an attribute wrapper (any of its forms), else the value itself.
ValueRef unwrapAttributes(const ValueRef& value);

// The value argument of an object callback: the member's value, unwrapped, wrapped anew with the
// member's key as attribute source, so that wrappers never nest.
ValueRef memberArgument(const model::KeyValuePair& pair);

// A callback's answer read as a Boolean (the Boolean coercion, failing at the answer).
bool truthOf(const ValueRef& answer, EvaluationContext& ctx);

}  // namespace corvane::runtime
