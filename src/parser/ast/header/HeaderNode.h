#pragma once

#include <tuple>
#include <utility>

#include "core/Arena.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/header/DirectiveNode.h"

namespace corvane::parser {

// The header of a script or of a do block: its directives in source order. Phases edit the
// header by replacing the whole list (a list handed out is never changed). A container: without a
// stored location it spans its directives, and a new list drops the cached span.
class HeaderNode final : public NodeImpl<HeaderNode, ContainerNode> {
 public:
  explicit HeaderNode(DirectiveNodes directives) : directives_(std::move(directives)) {}

  const DirectiveNodes& directives() const noexcept { return directives_; }
  void directives(DirectiveNodes directives) {
    directives_ = std::move(directives);
    childrenChanged();
  }

  // Inserts the directive itself (not a copy): first when there is no anchor, otherwise right
  // after the anchor, found by identity. A null directive, or an anchor that is not in the list,
  // is refused with CorvRuntimeException and the list stays as it was.
  void addDirectiveAfter(DirectiveNode* directive, const DirectiveNode* anchor);

  // A header without directives, marked injected (a do block written without a header).
  static HeaderNode* emptyHeader(core::Arena& arena);
  // A header holding one injected version directive for 2.0 (a script written without a header);
  // the header itself carries no annotation.
  static HeaderNode* withVersion(core::Arena& arena);

  static constexpr auto fields() { return std::tuple{field("directives", &HeaderNode::directives_)}; }

 private:
  DirectiveNodes directives_;
};

}  // namespace corvane::parser
