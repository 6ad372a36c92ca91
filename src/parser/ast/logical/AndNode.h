#pragma once

#include "parser/ast/TwoOperandNode.h"

namespace corvane::parser {

// `lhs and rhs`.
class AndNode final : public TwoOperandNode<AndNode> {
 public:
  using TwoOperandNode::TwoOperandNode;
};

// `lhs or rhs`.
class OrNode final : public TwoOperandNode<OrNode> {
 public:
  using TwoOperandNode::TwoOperandNode;
};

}  // namespace corvane::parser
