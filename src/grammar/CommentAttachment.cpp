#include "grammar/CommentAttachment.h"

#include <algorithm>
#include <typeinfo>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::grammar {

namespace {

using parser::AstNode;

bool isContainer(const AstNode& node) { return dynamic_cast<const parser::ContainerAstNode*>(&node) != nullptr; }

bool contains(const parser::CorvLocation& comment, const AstNode& node) {
  return node.locationStartIndex() <= comment.startIndex() && comment.endIndex() <= node.locationEndIndex();
}

// The line of a location's start or end, without making a position where the location is over
// an input. The walk asks for lines mostly in the order of the text, so the line found last and
// the one after it are tried before the input's line table is searched.
class LineCursor {
 public:
  std::int32_t lineAt(const AstNode& node, bool end) {
    if (!node.hasStoredLocation() || !node._storedInput()) return lineAt(*node.location(), end);
    return lineAt(node._storedInput(), end ? node._storedEndIndex() : node._storedStartIndex());
  }

  std::int32_t lineAt(const parser::CorvLocation& location, bool end) {
    const auto& input = location.input();
    if (!input) return (end ? location.endPosition() : location.startPosition())->line();
    return lineAt(input.get(), end ? location.endIndex() : location.startIndex());
  }

 private:
  std::int32_t lineAt(const parser::SafeStringBasedParserInput* input, std::int32_t index) {
    if (input == input_) {
      for (std::int32_t line : {line_, line_ + 1}) {
        // A line that has a next one: the index is on it when it lies between the two starts.
        const std::int32_t next = input_->getLineIndex(line + 1);
        if (next != -1 && input_->getLineIndex(line) <= index && index < next) return line_ = line;
      }
    }
    input_ = input;
    return line_ = input->getLineAndColumn(index).first;
  }

  const parser::SafeStringBasedParserInput* input_ = nullptr;
  std::int32_t line_ = 1;
};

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

void LineToNodeCache::ByLine::count(std::int32_t line) {
  // A stable counting sort by line: counted here, filled by place() in the same order.
  if (begins_.empty()) {
    lowest_ = line;
    begins_.assign(2, 0);
  } else if (line < lowest_) {
    begins_.insert(begins_.begin(), static_cast<std::size_t>(static_cast<std::int64_t>(lowest_) - line), 0);
    lowest_ = line;
  }
  const auto slot = static_cast<std::size_t>(static_cast<std::int64_t>(line) - lowest_) + 1;
  if (slot >= begins_.size()) begins_.resize(slot + 1, 0);
  ++begins_[slot];
}

void LineToNodeCache::ByLine::prepare() {
  for (std::size_t i = 1; i < begins_.size(); ++i) begins_[i] += begins_[i - 1];
  if (begins_.empty()) return;
  nodes_.resize(begins_.back());
  next_.assign(begins_.begin(), begins_.end() - 1);
}

void LineToNodeCache::ByLine::place(AstNode* node, std::int32_t line) {
  nodes_[next_[static_cast<std::size_t>(static_cast<std::int64_t>(line) - lowest_)]++] = node;
}

void LineToNodeCache::ByLine::finish() { std::vector<std::size_t>().swap(next_); }

std::size_t LineToNodeCache::ByLine::firstAtOrAfter(std::int64_t line) const {
  if (nodes_.empty() || line <= lowest_) return 0;
  const auto at = static_cast<std::size_t>(line - lowest_);
  return at >= begins_.size() ? nodes_.size() : begins_[at];
}

std::span<AstNode* const> LineToNodeCache::ByLine::on(std::int32_t line) const {
  const std::size_t from = firstAtOrAfter(line);
  const std::size_t to = firstAtOrAfter(static_cast<std::int64_t>(line) + 1);
  return std::span<AstNode* const>(nodes_).subspan(from, to - from);
}

AstNode* LineToNodeCache::ByLine::firstAfter(std::int32_t line) const {
  const std::size_t at = firstAtOrAfter(static_cast<std::int64_t>(line) + 1);
  return at < nodes_.size() ? nodes_[at] : nullptr;
}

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
  // Two walks in the same order: the first counts the nodes of each line, the second finds the
  // lines again and puts each node in its place, so neither the nodes nor their lines are kept
  // in walk order.
  std::vector<Step> steps;
  parser::AstNodes children;
  auto walk = [&](auto&& entering, auto&& leaving) {
    steps.assign({{&root, false}});
    while (!steps.empty()) {
      const Step step = steps.back();
      steps.pop_back();
      if (step.leaving) {
        leaving(*step.node);
        continue;
      }
      if (!isContainerNode(*step.node)) {
        entering(*step.node);
        steps.push_back({step.node, true});
      }
      children.clear();
      step.node->forEachChild([&](AstNode* child) {
        if (child) children.push_back(child);
      });
      for (auto it = children.rbegin(); it != children.rend(); ++it) steps.push_back({*it, false});
    }
  };
  {
    LineCursor startCursor, endCursor;
    walk([&](AstNode& node) { byStart_.count(startCursor.lineAt(node, false)); },
         [&](AstNode& node) { byEnd_.count(endCursor.lineAt(node, true)); });
  }
  byStart_.prepare();
  byEnd_.prepare();
  LineCursor startCursor, endCursor;
  walk([&](AstNode& node) { byStart_.place(&node, startCursor.lineAt(node, false)); },
       [&](AstNode& node) { byEnd_.place(&node, endCursor.lineAt(node, true)); });
  byStart_.finish();
  byEnd_.finish();
}

AstNode* LineToNodeCache::lookNextOnSameLine(std::int32_t line, std::int32_t index) const {
  for (AstNode* node : byStart_.on(line)) {
    if (node->locationStartIndex() > index) return node;
  }
  return nullptr;
}

AstNode* LineToNodeCache::lookPreviousOnSameLine(std::int32_t line, std::int32_t index) const {
  const auto nodes = byEnd_.on(line);
  for (auto it = nodes.rbegin(); it != nodes.rend(); ++it) {
    if ((*it)->locationEndIndex() < index) return *it;
  }
  return nullptr;
}

AstNode* LineToNodeCache::lookFirstOnNextLine(std::int32_t line) const { return byStart_.firstAfter(line); }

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
