#pragma once

#include <tuple>

#include "parser/ast/NodeImpl.h"

namespace corvane::parser {

// The node of the source token "???". All undefined-expression nodes are equal.
class UndefinedExpressionNode final : public NodeImpl<UndefinedExpressionNode> {
 public:
  UndefinedExpressionNode() = default;
  static constexpr std::tuple<> fields() { return {}; }
};

}  // namespace corvane::parser
