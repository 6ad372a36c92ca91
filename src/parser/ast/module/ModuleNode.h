#pragma once

#include <tuple>
#include <utility>

#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

// The root of a module: its name and its directives in source order (no body). The name is not a
// child; the directive list is replaced whole.
class ModuleNode final : public NodeImpl<ModuleNode>, public DirectivesCapableNode {
 public:
  ModuleNode(NameIdentifier* name, DirectiveNodes elements) : name_(name), elements_(std::move(elements)) {}

  NameIdentifier* name() const noexcept { return name_; }
  const DirectiveNodes& elements() const noexcept { return elements_; }
  void elements(DirectiveNodes elements) {
    elements_ = std::move(elements);
    childrenChanged();
  }
  AstNodes directives() const override { return AstNodes(elements_.begin(), elements_.end()); }

  static constexpr auto fields() {
    return std::tuple{field("name", &ModuleNode::name_).notChild(), field("elements", &ModuleNode::elements_)};
  }

 private:
  NameIdentifier* name_;
  DirectiveNodes elements_;
};

}  // namespace corvane::parser
