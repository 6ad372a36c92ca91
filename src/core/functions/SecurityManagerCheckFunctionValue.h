#pragma once

#include "core/functions/InterceptedFunctionValue.h"

namespace corvane::core {

// The interceptor of functions that need a runtime privilege (first: the annotation's arguments
// with the privilege name under "requires"; second: the intercepted function's name, unused;
// third: the call's arguments; forth: the callback running the intercepted function). Runs the
// callback with the arguments array when the context's security manager grants the privilege,
// else fails with SecurityPrivilegeViolation at this built-in's location.
class SecurityManagerCheckFunctionValue final : public BaseInterceptorFunctionValue, public LocatedCopyCapable {
 public:
  explicit SecurityManagerCheckFunctionValue(parser::LocationRef location = parser::UnknownLocation::ref())
      : location_(std::move(location)) {}
  static const Ref<const SecurityManagerCheckFunctionValue>& instance();

  parser::LocationRef location() const override { return location_; }
  FunctionValueRef locatedCopy(parser::LocationRef location) const override;

  ValueRef doExecute(const ValueRef& first, const ValueRef& second, const ValueRef& third, const ValueRef& forth,
                     EvaluationContext& ctx) const override;

 private:
  parser::LocationRef location_;
};

}  // namespace corvane::core
