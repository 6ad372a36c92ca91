#pragma once

// try(delegate) of cv::Runtime: calls a function without arguments and answers whether it
// succeeded, with its value or a description of the failure.

#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// {success: true, result} with the delegate's value materialised eagerly, so that a failure of
// content made on demand is trapped too; or {success: false, error}. A script error gives
// {kind, message, location, stack}, any other failure {kind, message, stacktrace}, where
// "stacktrace" is the failure's type and message. The internal signals (time-out, interruption,
// invalid selection, self tail call) pass unchanged. Both objects report the delegate's place.
class TryFunctionValue final : public UnlocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::Function>> {
 public:
  static const Ref<const TryFunctionValue>& instance() { return sharedInstance<TryFunctionValue>(); }
  ValueRef doExecute(const ValueRef& delegate, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
