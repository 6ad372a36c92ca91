#pragma once

#include "core/Immortal.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::model {

// The steps the binary and structure coercers share.
struct CoercionSteps {
  // Whether the plain type of the kind accepts the value (its base type is of the kind; the value
  // is not evaluated).
  static bool isOf(TypeKind kind, const Value& value, EvaluationContext& ctx) {
    return RuntimeTypes::get(kind).accepts(value, ctx);
  }
  // UnsupportedTypeCoercionException at the location, naming the value's type and the target.
  [[noreturn]] static void refuse(const ValueRef& value, TypeRef target, const parser::LocationCapable& location,
                                  EvaluationContext& ctx);
  [[noreturn]] static void refuse(const ValueRef& value, TypeKind target, const parser::LocationCapable& location,
                                  EvaluationContext& ctx) {
    refuse(value, RuntimeTypes::ref(target), location, ctx);
  }
  // The value converted by the String type (the value its own location), evaluated.
  static TextRef textOf(const ValueRef& value, EvaluationContext& ctx);

  // The one instance of a stateless coercer.
  template <class C>
  static const Ref<const C>& shared() {
    static const Ref<const C> coercer = core::immortal(new const C());
    return coercer;
  }
};

}  // namespace corvane::model
