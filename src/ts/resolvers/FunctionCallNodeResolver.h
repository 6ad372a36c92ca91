#pragma once

#include <span>
#include <string>

#include "ts/graph/CorvTypeResolver.h"

namespace corvane::ts {

// The rule of a function call, and the one entry that types a call of a known function type:
// calls, operators, custom result rules, pattern cases and update steps all go through
// `resolveReturnType`.
class FunctionCallNodeResolver final : public CorvTypeResolver {
 public:
  static const FunctionCallNodeResolver& instance();

  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "FunctionCallNodeResolver"; }

  using CorvTypeResolver::resolveReturnType;
  // The type of calling `functionType` with these argument types (in parameter order) and explicit
  // type arguments (empty when none were written); messages go to `node`. Null: no type this run.
  static const CorvType* resolveReturnType(const FunctionType& functionType,
                                           std::span<const CorvType* const> argumentTypes,
                                           std::span<const CorvType* const> typeArguments, TypeNode& node,
                                           CorvTypeResolutionContext& context);
};

}  // namespace corvane::ts
