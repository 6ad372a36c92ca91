#include "parser/ast/LocationInjectorHelper.h"

#include <memory>
#include <vector>

#include "parser/messages/SourcePrinter.h"

namespace corvane::parser {

void LocationInjectorHelper::injectPosition(AstNode* node, SourcePrinter printer) {
  injectPosition(node, 0, std::move(printer));
}

std::int32_t LocationInjectorHelper::injectPosition(AstNode* root, std::int32_t start, SourcePrinter printer) {
  auto shared = std::make_shared<const SourcePrinter>(std::move(printer));
  struct Frame {
    AstNode* node;
    std::int32_t start;
    std::int32_t current;
    AstNodes children;
    std::size_t next = 0;
  };
  std::vector<Frame> stack;
  stack.push_back({root, start, start, root->children()});
  std::int32_t end = start;
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next < top.children.size()) {
      AstNode* child = top.children[top.next++];
      std::int32_t childStart = top.current + 1;
      stack.push_back({child, childStart, childStart, child->children()});
      continue;
    }
    end = top.current + 1;
    AstNode* node = top.node;
    const CorvLocationRef& previous = node->_location();
    ResourceIdentifier resource = previous ? previous->resourceName() : ResourceIdentifier::anonymous();
    auto source = std::make_shared<const std::function<std::string()>>([node, shared] {
      if (*shared) return (*shared)(*node);
      const parser::SourcePrinter installed = installedSourcePrinter();
      return installed ? installed(*node) : std::string();
    });
    node->_location(ExtendedCorvLocation::make(SimpleParserPosition::make(top.start, -1, -1, source),
                                               SimpleParserPosition::make(end, -1, -1, source), resource));
    stack.pop_back();
    if (!stack.empty()) stack.back().current = end;
  }
  return end;
}

}  // namespace corvane::parser
