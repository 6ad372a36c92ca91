#include "interpreted/transform/TransformationStack.h"

#include <algorithm>
#include <string>

#include "parser/ast/AstNode.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::interpreted {

void TransformationStack::grow(const parser::AstNode& node) {
  const std::int32_t next = top_ + 1;
  const std::int32_t grown = std::min<std::int32_t>(static_cast<std::int32_t>(entries_.size()) * 2, kMaxDepth);
  if (grown <= next) {
    throw parser::CorvRuntimeException("Engine Grammar Transformation stack overflow at depth " + std::to_string(next),
                                       node.location());
  }
  entries_.resize(static_cast<std::size_t>(grown), nullptr);
}

}  // namespace corvane::interpreted
