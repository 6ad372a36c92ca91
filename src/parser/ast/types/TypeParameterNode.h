#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/types/TypeReferenceNode.h"

namespace corvane::parser {

// One type parameter of a generic declaration: a name and an optional upper bound (`T <: Base`).
class TypeParameterNode final : public NodeImpl<TypeParameterNode, CorvTypeNode> {
 public:
  explicit TypeParameterNode(NameIdentifier* name, CorvTypeNode* base = nullptr) : name_(name), base_(base) {}

  NameIdentifier* name() const noexcept { return name_; }
  CorvTypeNode* base() const noexcept { return base_; }

  static constexpr auto fields() {
    return std::tuple{field("name", &TypeParameterNode::name_), field("base", &TypeParameterNode::base_)};
  }

 private:
  NameIdentifier* name_;
  CorvTypeNode* base_;
};

// The type parameters of a declaration (`<A, B <: C>` of a type directive, a function or a lambda).
class TypeParametersListNode final : public NodeImpl<TypeParametersListNode> {
 public:
  explicit TypeParametersListNode(std::vector<TypeParameterNode*> typeParameters)
      : typeParameters_(std::move(typeParameters)) {}

  const std::vector<TypeParameterNode*>& typeParameters() const noexcept { return typeParameters_; }

  static constexpr auto fields() {
    return std::tuple{field("typeParameters", &TypeParametersListNode::typeParameters_)};
  }

 private:
  std::vector<TypeParameterNode*> typeParameters_;
};

// The type arguments of a call (`f<String>(x)`).
class TypeParametersApplicationListNode final : public NodeImpl<TypeParametersApplicationListNode> {
 public:
  explicit TypeParametersApplicationListNode(CorvTypeNodes typeParameters)
      : typeParameters_(std::move(typeParameters)) {}

  const CorvTypeNodes& typeParameters() const noexcept { return typeParameters_; }

  static constexpr auto fields() {
    return std::tuple{field("typeParameters", &TypeParametersApplicationListNode::typeParameters_)};
  }

 private:
  CorvTypeNodes typeParameters_;
};

}  // namespace corvane::parser
