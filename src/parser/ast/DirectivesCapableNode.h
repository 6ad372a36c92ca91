#pragma once

#include "parser/ast/AstNode.h"

namespace corvane::parser {

// A node that holds a list of header directives (the document, a do block, a module).
class DirectivesCapableNode {
 public:
  virtual ~DirectivesCapableNode() = default;
  // The directives in source order.
  virtual AstNodes directives() const = 0;
};

}  // namespace corvane::parser
