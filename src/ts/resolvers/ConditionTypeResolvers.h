#pragma once

#include <memory>
#include <string>

#include "ts/graph/CorvTypeResolver.h"
#include "ts/narrowing/VariableConstraints.h"

namespace corvane::ts {

class Edge;

// `==`: a Boolean whose value is known when both sides are singletons, with the facts each named
// operand gains from the other side's type.
class EqTypeResolver : public CorvTypeResolver {
 public:
  using Target = std::shared_ptr<const SourceReference>;
  EqTypeResolver(Target lhsReference, Target rhsReference)
      : lhsReference_(std::move(lhsReference)), rhsReference_(std::move(rhsReference)) {}
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "EqTypeResolver"; }

  // The facts of one side: the target has the other type (and has it not, for a singleton).
  static VariableConstraints getConstraints(const Target& target, const CorvType* other, TypeNode& node,
                                            CorvTypeResolutionContext& context);

 protected:
  struct Equality {
    std::optional<bool> value;
    VariableConstraints facts;
  };
  Equality equality(TypeNode& node, CorvTypeResolutionContext& context) const;

 private:
  Target lhsReference_;
  Target rhsReference_;
};

// `!=`: the equality negated, its facts' parts exchanged.
class NotEqTypeResolver final : public EqTypeResolver {
 public:
  using EqTypeResolver::EqTypeResolver;
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "NotEqTypeResolver"; }
};

// `x is T`: false for disjoint types, true when x's type fits T; the named operand is a T where
// it holds and not a T where it fails.
class IsTypeResolver final : public CorvTypeResolver {
 public:
  explicit IsTypeResolver(EqTypeResolver::Target lhsReference) : lhsReference_(std::move(lhsReference)) {}
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "IsTypeResolver"; }

 private:
  EqTypeResolver::Target lhsReference_;
};

// `and` / `or`: the value decided by the known operand values, the facts joined left to right.
class AndTypeResolver final : public CorvTypeResolver {
 public:
  static const AndTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "AndTypeResolver"; }
};
class OrTypeResolver final : public CorvTypeResolver {
 public:
  static const OrTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "OrTypeResolver"; }
};

// `true` / `false`: a Boolean of that value.
class BooleanTypeResolver final : public CorvTypeResolver {
 public:
  static const BooleanTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "BooleanTypeResolver"; }
};

// `if` / `unless`: the branch a literal condition picks, else the union of both branches (a branch
// not typed yet counts as Nothing); `unless` waits for its condition.
class IfElseResolver final : public CorvTypeResolver {
 public:
  static const IfElseResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool supportsPartialResolution() const override { return true; }
  std::string toString() const override { return "IfElseResolver"; }
  bool makesOwnResult() const override { return true; }
};
class UnlessElseResolver final : public CorvTypeResolver {
 public:
  static const UnlessElseResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool supportsPartialResolution() const override { return true; }
  std::string toString() const override { return "UnlessElseResolver"; }

  static Edge& getConditionEdge(const TypeNode& node);
  static Edge& getIfEdge(const TypeNode& node);
  static Edge& getElseEdge(const TypeNode& node);
};

// A conditional element: its value's type.
class ConditionalTypeResolver final : public CorvTypeResolver {
 public:
  static const ConditionalTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "ConditionalTypeResolver"; }
};

}  // namespace corvane::ts
