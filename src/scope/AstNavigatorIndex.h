#pragma once

// AstNavigator::indexWithValues, for the one file that makes its tables (the node classes it reads
// children from stay out of the navigator's includers).

#include <algorithm>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "parser/phase/NodeChildren.h"
#include "scope/AstNavigator.h"

namespace corvane::scope {

template <class V, class RootValue, class ChildValue>
std::optional<NodeTable<V>> AstNavigator::indexWithValues(std::optional<parser::AstKind> parentsWhen,
                                                          const NodeCensus& expected, RootValue rootValue,
                                                          ChildValue childValue) const {
  std::lock_guard guard(lock_);
  if (childParent_.isComputed() || nodesByType_.isComputed()) return std::nullopt;
  // The kind index's walk (a node's children listed when it is taken, the last child's subtree
  // taken first); a node under one parent has the same parent and value in any walk. The tables
  // are filled as the walk lists each node: no list of the nodes met.
  struct Open {
    parser::AstNode* node;
    V value;
  };
  auto made = std::make_unique<ByType>();
  ByType& byType = *made;
  // Each list at the size the other walk met (a little more: a kind it does not count grows).
  for (const auto& [kind, count] : expected.kinds) byType[static_cast<std::size_t>(kind)].reserve(count + count / 32 + 2);
  std::optional<ChildParent::ByNumber> parentsByNumber;
  if (parentsWhen) parentsByNumber.emplace(expected.numbers);
  typename NodeTable<V>::ByNumber valuesByNumber(expected.numbers);
  const V top = rootValue(root_);
  byType[static_cast<std::size_t>(root_->kind())].push_back(root_);
  valuesByNumber.put(root_, root_->number(), top);
  std::vector<Open> stack;
  stack.reserve(64);
  stack.push_back(Open{root_, top});
  {
    // The two tables by number share their slots' places: one test a node for both.
    typename NodeTable<V>::ByNumber::template Paired<parser::AstNode*> tables(
        valuesByNumber, parentsByNumber ? &*parentsByNumber : nullptr);
    // One callback for the walk, over the node taken (not one made at each node).
    Open open{root_, top};
    auto listChild = [&](parser::AstNode* child) {
      byType[static_cast<std::size_t>(child->kind())].push_back(child);
      V own = childValue(child, open.value);
      tables.put(child, child->number(), own, open.node);
      // A leaf lists nothing when taken: not stacked.
      if (!parser::isLeafNode(*child)) stack.push_back(Open{child, std::move(own)});
    };
    while (!stack.empty()) {
      open = stack.back();
      stack.pop_back();
      parser::forEachChildOf(*open.node, listChild);
    }
  }
  const bool withParents = parentsWhen && !byType[static_cast<std::size_t>(*parentsWhen)].empty();
  std::optional<ChildParent> parents;
  if (withParents) parents = parentsByNumber->take();
  parentsByNumber.reset();
  std::optional<NodeTable<V>> values = valuesByNumber.take();
  if (withParents && !parents) values.reset();
  struct Held {  // lock_ is held
    void lock() {}
    void unlock() {}
  } held;
  if (values && withParents) {
    // Before the parents are published.
    for (parser::AstNode* element : byType[static_cast<std::size_t>(parser::AstKind::ImportedElement)])
      element->forEachChild([this](parser::AstNode* child) { elementChildrenInOneWalk_.push_back(child); });
    std::sort(elementChildrenInOneWalk_.begin(), elementChildrenInOneWalk_.end(), std::less<const parser::AstNode*>());
    parentsInOneWalk_ = true;
  }
  byTypeMade_.store(nodesByType_.get(held, [&] { return std::move(made); }).get(), std::memory_order_release);
  if (values && withParents) childParent_.get(held, [&] { return std::move(*parents); });
  return values;
}

}  // namespace corvane::scope
