#pragma once

#include "parser/ast/AstNode.h"

namespace corvane::parser {

// The base of the type-expression nodes (a declared result or parameter type, the type a match
// case tests). Type-node classes derive from it through NodeImpl<TheNode, CorvTypeNode>.
class CorvTypeNode : public AstNode {
 protected:
  CorvTypeNode() = default;
  CorvTypeNode(const CorvTypeNode& other) noexcept : AstNode(other) {}
};

}  // namespace corvane::parser
