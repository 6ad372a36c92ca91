#pragma once

#include <string>

#include "ts/graph/CorvTypeResolver.h"

namespace corvane::ts {

class Edge;

// The rules of a match expression and of its nine case kinds. A case is typed as a call of its
// case function (on the "match_expression" edge) with the types of the names its pattern binds;
// the match is the union of the case types known so far. All are stateless singletons.
class PatternMatcherTypeResolver final : public CorvTypeResolver {
 public:
  static const PatternMatcherTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool supportsPartialResolution() const override { return true; }
  std::string toString() const override { return "PatternMatcherTypeResolver"; }
};

// `case x is T`: x is the matched type narrowed by T; a T no value of the matched type has gives
// Nothing. Runs before the matched value is typed (x is then T).
class TypePatternTypeResolver final : public CorvTypeResolver {
 public:
  static const TypePatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  using CorvTypeResolver::resolveReturnType;
  const CorvType* resolveReturnType(TypeNode& node, CorvTypeResolutionContext& context, const Edge& patternEdge,
                                    const FunctionType& caseFunction, const CorvType& testedType) const;
  bool supportsPartialResolution() const override { return true; }
  std::string toString() const override { return "TypePatternTypeResolver"; }
};

// `case x matches /re/`: x is an array of arrays of String.
class RegexPatternTypeResolver final : public CorvTypeResolver {
 public:
  static const RegexPatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "RegexPatternTypeResolver"; }
};

// `case x: literal`: x is the literal's type.
class LiteralPatternTypeResolver final : public CorvTypeResolver {
 public:
  static const LiteralPatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "LiteralPatternTypeResolver"; }
};

// `case x if guard`: x is the matched type; the guard must give a Boolean (coerced with a warning,
// else an error on the guard).
class ExpressionPatternTypeResolver final : public CorvTypeResolver {
 public:
  static const ExpressionPatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "ExpressionPatternTypeResolver"; }
};

// `else x`: x is the matched type.
class DefaultPatternTypeResolver final : public CorvTypeResolver {
 public:
  static const DefaultPatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "DefaultPatternTypeResolver"; }
};

// `case []` and `case {}`: the case function takes nothing.
class EmptyArrayPatternTypeResolver final : public CorvTypeResolver {
 public:
  static const EmptyArrayPatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "EmptyArrayPatternTypeResolver"; }
};
class EmptyObjectPatternTypeResolver final : public CorvTypeResolver {
 public:
  static const EmptyObjectPatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "EmptyObjectPatternTypeResolver"; }
};

// `case [head ~ tail]`: head the item type, tail the array type; untyped unless the matched type
// (through references) is an array.
class DeconstructArrayPatternTypeResolver final : public CorvTypeResolver {
 public:
  static const DeconstructArrayPatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  using CorvTypeResolver::resolveReturnType;
  const CorvType* resolveReturnType(TypeNode& node, CorvTypeResolutionContext& context,
                                    const FunctionType& caseFunction, const CorvType& valueType) const;
  std::string toString() const override { return "DeconstructArrayPatternTypeResolver"; }
};

// `case {k: v ~ tail}`: key and value of the first property, tail the object type; untyped
// unless the matched type (through references) is an object with properties.
class DeconstructObjectPatternTypeResolver final : public CorvTypeResolver {
 public:
  static const DeconstructObjectPatternTypeResolver& instance();
  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  using CorvTypeResolver::resolveReturnType;
  const CorvType* resolveReturnType(TypeNode& node, CorvTypeResolutionContext& context,
                                    const FunctionType& caseFunction, const CorvType& valueType) const;
  std::string toString() const override { return "DeconstructObjectPatternTypeResolver"; }
};

}  // namespace corvane::ts
