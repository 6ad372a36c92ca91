/*
 * Answers questions about parents and node kinds in one syntax tree from indexes that are made
 * when first needed. Parent lookups try the small header index first and make the index of the
 * whole tree on a miss; once that exists, it answers alone. The kind index is a separate walk, and
 * the index of import element children is derived from it. The builders run under one shared lock,
 * so an index that needs another must obtain it before its own build starts.
 */
#include "scope/AstNavigator.h"

#include <algorithm>
#include <cstddef>
#include <utility>

#include "core/Casting.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/structure/DocumentNode.h"

namespace corvane::scope {

using parser::AstNode;

const AstNavigator::ChildParent& AstNavigator::childParent() const {
  return childParent_.get(lock_, [this] {
    // Pre-order, children in order; a node met under two parents keeps the later one.
    ChildParent::Entries pairs;  // (child, parent)
    // A size hint that is 0 while the kind index is not made; asking for the count does not make
    // that index.
    pairs.reserve(indexedNodeCount());
    std::vector<std::pair<AstNode*, AstNode*>> stack;  // (child, parent)
    auto pushChildren = [&](AstNode* node) {
      const std::size_t mark = stack.size();
      node->forEachChild([&](AstNode* child) { stack.emplace_back(child, node); });
      // The stack hands out its last entry first, so the children just added are turned round: A,
      // B, C are stored as C, B, A and A is visited first. Entries below the mark belong to
      // earlier nodes and keep their order.
      std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
    };
    pushChildren(root_);
    while (!stack.empty()) {
      auto [child, parent] = stack.back();
      stack.pop_back();
      pairs.add(child, parent);
      pushChildren(child);
    }
    return ChildParent(pairs);
  });
}

bool AstNavigator::hasUnlistedNodes() const {
  return !nodesByType()[static_cast<std::size_t>(parser::AstKind::Other)].empty();
}

std::size_t AstNavigator::indexedNodeCount() const {
  if (!nodesByType_.isComputed()) return 0;
  std::size_t count = 0;
  for (const parser::AstNodes& nodes : nodesByType()) count += nodes.size();
  return count;
}

const AstNavigator::HeaderParent& AstNavigator::headerParent() const {
  return headerParent_.get(lock_, [this] {
    const parser::DirectiveNodes* directives = nullptr;
    // Directives of a module hang directly from the root; those of a document hang from its header
    // node, which replaces this below.
    AstNode* holder = root_;
    if (auto* module = core::dynCast<parser::ModuleNode>(root_)) {
      directives = &module->elements();
    } else if (auto* document = core::dynCast<parser::DocumentNode>(root_); document && document->header()) {
      directives = &document->header()->directives();
      holder = document->header();
    }
    HeaderParent index;
    // A document without a header, or a root of another class, gets an empty index, so parentOf
    // goes on to the whole tree's.
    if (!directives) return index;
    // A directive and its children; the directives of an overloaded function the same way.
    std::vector<std::pair<AstNode*, AstNode*>> pairs;
    pairs.reserve(directives->size() * 4);
    std::vector<std::pair<AstNode*, AstNode*>> open;  // (directive, parent)
    for (auto it = directives->rbegin(); it != directives->rend(); ++it) open.emplace_back(*it, holder);
    while (!open.empty()) {
      AstNode* const directive = open.back().first;
      AstNode* const parent = open.back().second;
      open.pop_back();
      pairs.emplace_back(directive, parent);
      directive->forEachChild([&](AstNode* child) {
        pairs.emplace_back(child, directive);
        // The nodes below an overloaded function are queued as directives themselves, so their
        // children are recorded as well. Other children are not descended into; deeper nodes miss
        // here and are left to the whole index.
        if (child->kind() == parser::AstKind::OverloadedFunctionNode)
          child->forEachChild([&](AstNode* overload) { open.emplace_back(overload, child); });
      });
    }
    index.reserve(pairs.size());
    for (const auto& [child, parent] : pairs) index.update(child, parent);
    return index;
  });
}

const AstNavigator::ByType& AstNavigator::nodesByType() const {
  if (const ByType* made = byTypeMade_.load(std::memory_order_acquire)) return *made;
  const ByType& made = *nodesByType_.get(lock_, [this] {
    auto made = std::make_unique<ByType>();
    ByType& index = *made;
    // The walk lists nodes as children of something, so the root has to be entered by hand.
    index[static_cast<std::size_t>(root_->kind())].push_back(root_);
    std::vector<AstNode*> stack{root_};
    while (!stack.empty()) {
      AstNode* node = stack.back();
      stack.pop_back();
      node->forEachChild([&](AstNode* child) {
        // Listed when met, not when expanded: for a root with children A and B, having children a
        // and b of the same kind, the order is A, B, b, a. There is no check for nodes already
        // seen, and importElementChildren relies on the repeats.
        index[static_cast<std::size_t>(child->kind())].push_back(child);
        stack.push_back(child);
      });
    }
    return made;
  });
  // Release pairs with the acquire loads of this pointer, so a thread that sees it also sees the
  // filled lists and can read them without the lock.
  byTypeMade_.store(&made, std::memory_order_release);
  return made;
}

AstNode* AstNavigator::parentOf(const AstNode* node) const {
  if (!node || node == root_) return nullptr;
  if (core::dynCast<const parser::DocumentNode>(node) || core::dynCast<const parser::ModuleNode>(node)) return nullptr;
  // A hit in the header index avoids walking the whole tree; a miss makes the whole index, and
  // later calls skip this step.
  if (!childParent_.isComputed()) {
    if (AstNode* const* inHeader = headerParent().get(node)) return *inHeader;
  }
  AstNode* const* parent = childParent().get(node);
  return parent ? *parent : nullptr;
}

AstNode* AstNavigator::parentOf(const AstNode* node, const AstNode* within) const {
  if (!within || !node || node == within || childParent_.isComputed()) return parentOf(node);
  if (AstNode* const* inHeader = headerParent().get(node)) return *inHeader;
  // The cast is there because parents are handed out as non-const nodes; the walk itself changes
  // nothing.
  std::vector<AstNode*> stack{const_cast<AstNode*>(within)};
  while (!stack.empty()) {
    AstNode* current = stack.back();
    stack.pop_back();
    AstNode* found = nullptr;
    current->forEachChild([&](AstNode* child) {
      if (child == node) found = current;
      stack.push_back(child);
    });
    if (found) return found;
  }
  // The node is not below within after all, so the whole tree's index decides.
  return parentOf(node);
}

const AstNavigator::ElementChildren& AstNavigator::importElementChildren() const {
  // Fetched before the lock is taken for this index: nodesByType() may need the same mutex, which
  // a thread cannot lock twice.
  const ByType& byType = nodesByType();
  return importElementChildren_.get(lock_, [&byType] {
    // A child's places under an element against its places in the tree: the kind index lists a
    // node once per parent it stands under.
    utils::AddressMap<AstNode, std::size_t> underElements;
    std::array<bool, parser::kAstKindCount> childKinds{};
    std::vector<AstNode*> candidates;
    for (AstNode* element : byType[static_cast<std::size_t>(parser::AstKind::ImportedElement)]) {
      element->forEachChild([&](AstNode* child) {
        std::size_t* count = underElements.get(child);
        if (!count) candidates.push_back(child);
        underElements.update(child, count ? *count + 1 : 1);
        childKinds[static_cast<std::size_t>(child->kind())] = true;
      });
    }
    utils::AddressMap<AstNode, std::size_t> places;
    places.reserve(candidates.size());
    // Counting places needs just the lists of kinds that occur among the candidates; the other
    // lists cannot contain one.
    for (std::size_t kind = 0; kind < childKinds.size(); ++kind) {
      if (!childKinds[kind]) continue;
      for (AstNode* node : byType[kind]) {
        if (!underElements.contains(node)) continue;
        std::size_t* count = places.get(node);
        places.update(node, count ? *count + 1 : 1);
      }
    }
    ElementChildren children;
    children.reserve(candidates.size());
    // Equal counts mean no parent other than import elements. A child under two elements has 2
    // places and 2 under elements, giving true; one under an element and another node has 2
    // against 1, giving false.
    for (AstNode* child : candidates) children.update(child, places.getOrElse(child, 0) == *underElements.get(child));
    return children;
  });
}

bool AstNavigator::isChildOfImportedElementApart(const AstNode* node) const {
  if (!node || childParent_.isComputed()) {
    // Parents and kinds of one walk: a node under one parent, which is an element where the node
    // is one of theirs.
    if (node && parentsInOneWalk_)
      return std::binary_search(elementChildrenInOneWalk_.begin(), elementChildrenInOneWalk_.end(), node,
                                std::less<const AstNode*>());
    return isChildOf<parser::ImportedElement>(node);
  }
  const bool* alone = importElementChildren().get(node);
  // Not under any import element, so the answer is no without a parent index.
  if (!alone) return false;
  // With a mixed set of parents, the answer depends on which one the parent index keeps, so that
  // index is asked.
  return *alone || isChildOf<parser::ImportedElement>(node);
}

AstNode* AstNavigator::granParentOf(const AstNode* node) const {
  AstNode* parent = parentOf(node);
  return parent ? parentOf(parent) : nullptr;
}

bool AstNavigator::isDescendantOf(const AstNode* parent, const AstNode* child) {
  std::vector<const AstNode*> stack{parent};
  while (!stack.empty()) {
    const AstNode* node = stack.back();
    stack.pop_back();
    if (node == child) return true;
    parser::AstNodes children = node->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
  return false;
}

const parser::AstNodes& AstNavigator::allWithKindMaking(parser::AstKind kind) const {
  static const parser::AstNodes none;
  // The Other list mixes nodes of different classes, so it is not handed out as if it were one
  // kind. The static empty list keeps the returned reference valid.
  if (kind == parser::AstKind::Other) return none;
  return nodesByType()[static_cast<std::size_t>(kind)];
}

std::vector<parser::ImportDirective*> AstNavigator::importDirectives() const {
  return parser::AstNodeHelper::collectChildrenWith<parser::ImportDirective>(root_);
}

parser::VersionDirective* AstNavigator::versionDirective() const {
  // Looks at the directives themselves, not below them; the first version directive wins, and null
  // means there is none.
  auto firstOf = [](const auto& directives) -> parser::VersionDirective* {
    for (AstNode* directive : directives)
      if (auto* version = core::dynCast<parser::VersionDirective>(directive)) return version;
    return nullptr;
  };
  if (auto* document = core::dynCast<parser::DocumentNode>(root_))
    return document->header() ? firstOf(document->header()->directives()) : nullptr;
  if (auto* module = core::dynCast<parser::ModuleNode>(root_)) return firstOf(module->elements());
  return nullptr;
}

}  // namespace corvane::scope
