#pragma once

// evaluateCompatibilityFlag(flag) of cv::Core: the value of a compatibility flag by its full key.

#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The Boolean of the flag whose full key ("com.ostrandel.cv.legacySizeOfNumber") is the text, as
// the execution's settings service holds it; a text that is no key fails with
// CorvIllegalArgumentException "Invalid compatibility flag name: `<text>`" at this built-in.
class EvaluateCompatibilityFlagFunctionValue final
    : public LocatedBuiltIn<TypedUnaryFunctionValue<TypeKind::String>, EvaluateCompatibilityFlagFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const EvaluateCompatibilityFlagFunctionValue>& instance() {
    return sharedInstance<EvaluateCompatibilityFlagFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& flag, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
