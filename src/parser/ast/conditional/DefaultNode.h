#pragma once

#include "parser/ast/TwoOperandNode.h"

namespace corvane::parser {

// `lhs default rhs`: rhs is the fallback of lhs.
class DefaultNode final : public TwoOperandNode<DefaultNode> {
 public:
  using TwoOperandNode::TwoOperandNode;
};

}  // namespace corvane::parser
