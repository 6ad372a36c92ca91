#pragma once

#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"

namespace corvane::parser {

class FunctionNode;

// The function declarations of one name declared more than once, in header order; the
// overload grouping builds it, no source text does. Its children are the declarations.
class OverloadedFunctionNode final : public NodeImpl<OverloadedFunctionNode, ContainerNode>, public VirtualAstNode {
 public:
  explicit OverloadedFunctionNode(std::vector<FunctionDirectiveNode*> functionDirectives) : functionDirectives_(std::move(functionDirectives)) {}

  const std::vector<FunctionDirectiveNode*>& functionDirectives() const noexcept { return functionDirectives_; }

  // The function literal of each declaration, in order; worked out on every call. A declaration
  // whose function is not a FunctionNode fails with CorvRuntimeException.
  std::vector<FunctionNode*> functions() const;

  static constexpr auto fields() {
    return std::tuple{field("functionDirectives", &OverloadedFunctionNode::functionDirectives_)};
  }

 private:
  std::vector<FunctionDirectiveNode*> functionDirectives_;
};

}  // namespace corvane::parser
