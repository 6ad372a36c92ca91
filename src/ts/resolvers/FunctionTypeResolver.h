#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "ts/TypeHelper.h"
#include "ts/graph/CorvTypeResolver.h"

namespace corvane::parser {
class FunctionNode;
class NameIdentifier;
}  // namespace corvane::parser

namespace corvane::ts {

class ReferenceResolver;

// The rule of a function literal (lambda, `fun` directive, overload member): its function type,
// with a return type declared, inferred from the body, or computed per call (a dynamic return).
// A fully typed body is re-inferred with the declared parameter types, its errors in the body.
// One per literal, holding the builder's type-name resolver and the linker in force at the literal.
class FunctionTypeResolver final : public CorvTypeResolver {
 public:
  FunctionTypeResolver(CorvTypeReferenceResolver& typeResolver, const ReferenceResolver& references)
      : typeResolver_(typeResolver), references_(references) {}

  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "FunctionTypeResolver"; }
  // The literal's type is made anew by each resolution.
  bool makesOwnResult() const override { return true; }

  // The name identifier the literal is bound to: a target of its node (a variable or directive
  // name), else the name of the overloaded function it belongs to.
  static const parser::NameIdentifier* getFunctionNameIdentifier(const TypeNode& node);
  static std::optional<std::string> getFunctionName(const TypeNode& node);

 private:
  const DynamicReturnType* createDynamicReturnType(TypeNode& node, CorvTypeResolutionContext& context,
                                                   const std::optional<std::string>& name,
                                                   const parser::FunctionNode& function,
                                                   DynamicReturnType::Parameters parameters,
                                                   const CorvType* expectedReturnType) const;
  // The body's type for the declared parameter types, and those types.
  std::pair<const CorvType*, Types> validateFunctionBody(CorvTypeResolutionContext& context,
                                                         const DynamicReturnType& dynamicReturn,
                                                         const parser::FunctionNode& function,
                                                         const CorvType* expectedReturnType) const;

  CorvTypeReferenceResolver& typeResolver_;
  const ReferenceResolver& references_;
};

// The rule of several `fun` directives of one name: one function type whose overloads are the
// members in edge order, parameters combined position by position, return the union of theirs.
class OverloadedFunctionTypeResolver final : public CorvTypeResolver {
 public:
  static const OverloadedFunctionTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "OverloadedFunctionTypeResolver"; }

  static std::optional<std::string> getFunctionName(const TypeNode& node);
  static std::vector<FunctionTypeParameter> getFunctionParams(const std::vector<const FunctionType*>& functions,
                                                              const TypeHelper& helper);
};

}  // namespace corvane::ts
