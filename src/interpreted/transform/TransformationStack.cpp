/*
 * The slow path of pushNode: a full list doubles, and at the limit the push fails before any entry
 * or top_ has changed.
 */
#include "interpreted/transform/TransformationStack.h"

#include <algorithm>
#include <string>

#include "parser/ast/AstNode.h"
#include "parser/location/CorvLocation.h"

namespace corvane::interpreted {

void TransformationStack::grow(const parser::AstNode& node) {
  const std::int32_t next = top_ + 1;
  const std::int32_t grown = std::min<std::int32_t>(static_cast<std::int32_t>(entries_.size()) * 2, kMaxDepth);
  // The cap makes doubling stall: 16 full entries give next 16, grown 32, but 512 give next 512,
  // grown 512, so it throws.
  if (grown <= next) {
    throw TransformationStackOverflow("Engine Grammar Transformation stack overflow at depth " + std::to_string(next),
                                      innermostPlace(node));
  }
  entries_.resize(static_cast<std::size_t>(grown), nullptr);
}

parser::LocationRef TransformationStack::innermostPlace(const parser::AstNode& node) const {
  const parser::UnknownLocation& unknown = parser::UnknownLocation::instance();
  parser::CorvLocationRef place = node.location();
  // The refused node is not on the stack yet, so the search starts at top_; if no entry has a
  // place, the result stays unknown.
  for (std::int32_t i = top_; i >= 0 && unknown.equals(*place); --i) {
    place = entries_[static_cast<std::size_t>(i)]->location();
  }
  return place;
}

}  // namespace corvane::interpreted
