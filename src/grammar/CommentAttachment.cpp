#include "grammar/CommentAttachment.h"

#include <typeinfo>
#include <unordered_map>
#include <utility>

namespace corvane::grammar {

namespace {

using parser::AstNode;

bool isContainer(const AstNode& node) { return dynamic_cast<const parser::ContainerAstNode*>(&node) != nullptr; }

bool contains(const parser::CorvLocation& comment, const AstNode& node) {
  const auto location = node.location();
  return location->startIndex() <= comment.startIndex() && comment.endIndex() <= location->endIndex();
}

// The line of a location's start or end, without making a position where the location is over
// an input.
std::int32_t lineAt(const parser::CorvLocation& location, bool end) {
  if (const auto& input = location.input()) {
    return input->getLineAndColumn(end ? location.endIndex() : location.startIndex()).first;
  }
  return (end ? location.endPosition() : location.startPosition())->line();
}

// From `node` down, the first child enclosing the comment, as long as there is one.
AstNode* refineParent(AstNode* node, const parser::CorvLocation& comment) {
  for (;;) {
    AstNode* next = nullptr;
    node->forEachChild([&](AstNode* child) {
      if (!next && child && contains(comment, *child)) next = child;
    });
    if (!next) return node;
    node = next;
  }
}

}  // namespace

LineToNodeCache::LineToNodeCache(AstNode& root) {
  // Iterative, so that the depth of the tree costs no native stack: a node is entered (pre-order,
  // listed by its start line), then its children, then left (post-order, listed by its end line).
  struct Step {
    AstNode* node;
    bool leaving;
  };
  // Whether a node is a container, asked once per node class (a failing dynamic_cast walks the
  // whole class hierarchy); keyed by the class's type_info, whose address may differ for one class
  // across libraries, which only costs another look.
  std::unordered_map<const std::type_info*, bool> containerByClass;
  auto isContainerNode = [&](const AstNode& node) {
    auto [slot, inserted] = containerByClass.try_emplace(&typeid(node), false);
    if (inserted) slot->second = isContainer(node);
    return slot->second;
  };
  std::vector<Step> steps{{&root, false}};
  parser::AstNodes children;
  while (!steps.empty()) {
    const Step step = steps.back();
    steps.pop_back();
    const bool container = isContainerNode(*step.node);
    if (step.leaving) {
      if (!container) nodesByEndLine_[lineAt(*step.node->location(), true)].push_back(step.node);
      continue;
    }
    if (!container) nodesByStartLine_[lineAt(*step.node->location(), false)].push_back(step.node);
    steps.push_back({step.node, true});
    children.clear();
    step.node->forEachChild([&](AstNode* child) {
      if (child) children.push_back(child);
    });
    for (auto it = children.rbegin(); it != children.rend(); ++it) steps.push_back({*it, false});
  }
}

AstNode* LineToNodeCache::lookNextOnSameLine(std::int32_t line, std::int32_t index) const {
  const auto found = nodesByStartLine_.find(line);
  if (found == nodesByStartLine_.end()) return nullptr;
  for (AstNode* node : found->second) {
    if (node->location()->startIndex() > index) return node;
  }
  return nullptr;
}

AstNode* LineToNodeCache::lookPreviousOnSameLine(std::int32_t line, std::int32_t index) const {
  const auto found = nodesByEndLine_.find(line);
  if (found == nodesByEndLine_.end()) return nullptr;
  for (auto it = found->second.rbegin(); it != found->second.rend(); ++it) {
    if ((*it)->location()->endIndex() < index) return *it;
  }
  return nullptr;
}

AstNode* LineToNodeCache::lookFirstOnNextLine(std::int32_t line) const {
  for (auto it = nodesByStartLine_.upper_bound(line); it != nodesByStartLine_.end(); ++it) {
    if (!it->second.empty()) return it->second.front();
  }
  return nullptr;
}

void assignCommentNodes(Grammar& grammar, AstNode& root) {
  Grammar::CommentTable comments = grammar.takeComments();
  if (comments.empty()) return;
  const LineToNodeCache cache(root);
  // The table is ordered by start index, so comments reach their nodes in the order of the text.
  for (const auto& [start, comment] : comments) {
    const auto location = comment->location();
    const auto& from = location->startPosition();
    const auto& to = location->endPosition();
    AstNode* target = nullptr;
    if (start == 0) {
      target = &root;
    } else if (comment->commentType() == parser::CommentType::DocComment) {
      target = cache.lookFirstOnNextLine(to->line());
    } else {
      target = cache.lookNextOnSameLine(to->line(), to->index());
      if (!target) target = cache.lookPreviousOnSameLine(from->line(), from->index());
      if (!target) target = cache.lookFirstOnNextLine(to->line());
    }
    if (!target) target = refineParent(&root, *location);
    target->addComment(comment);
  }
}

}  // namespace corvane::grammar
