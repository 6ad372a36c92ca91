#pragma once

#include <span>

#include "ts/Types.h"

namespace corvane::ts {

class TypeNode;
class CorvTypeResolutionContext;

// A result-type rule a function type can carry: when call typing picks that function, the rule
// computes the call's result from the argument types in place of the declared return type.
// Rules are stateless singletons shared by every thread; they never mark the types they are given
// (a rule that changes a type changes a `cloneType` copy) and never fail: an undecidable call
// gives no result (null).
class CustomTypeResolver {
 public:
  virtual ~CustomTypeResolver() = default;

  // Whether the rule fits a function with these parameters (asked only by the registry of named rules).
  virtual bool appliesTo(std::span<const FunctionTypeParameter> parameters,
                         CorvTypeResolutionContext& context) const = 0;
  // The result of one call: `argumentTypes` in parameter order, `node` the call's graph node,
  // `declaredReturn` the declared result after substitution. Null: no type this run.
  virtual const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                                  TypeNode& node, const CorvType* declaredReturn) const = 0;
};

}  // namespace corvane::ts
