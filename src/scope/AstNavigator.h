#pragma once

// Structural questions about one syntax tree that its nodes cannot answer: parents, ancestors of
// a kind, descendants, all nodes of an exact kind, the import and version directives. The
// indexes are built once, on first use, under the navigator's lock, and then only read; they see
// the tree as it was then. Nodes are keys by identity. Shared by threads.
//
// Until a parent below the header is asked for, parents in the header (a header directive's, its
// children's, an overloaded function's directives' and theirs) come from an index of the header alone: a module's declarations are looked up from
// every script that calls into it, and most of those scripts never need the module's whole index.
// A declaration's name has the one parent, so both indexes agree on it.

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "core/Casting.h"
#include "core/OnceValue.h"
#include "parser/ast/AstNode.h"
#include "scope/NodeTable.h"
#include "utils/AddressMap.h"

namespace corvane::parser {
class ImportDirective;
class VersionDirective;
}  // namespace corvane::parser

namespace corvane::scope {

// What a walk of a tree met: the numbers of its nodes and how many nodes of each kind it met, for
// another walk of the tree to size its tables and kind lists by.
struct NodeCensus {
  NodeNumbers numbers;
  std::vector<std::pair<parser::AstKind, std::uint32_t>> kinds;  // each kind met, with its count
  std::size_t scopes = 0;      // the scopes the walk made
  std::size_t references = 0;  // the names the scopes list as used
};

class AstNavigator final {
 public:
  explicit AstNavigator(parser::AstNode* documentNode) : root_(documentNode) {}
  static std::unique_ptr<AstNavigator> apply(parser::AstNode* rootNode) {
    return std::make_unique<AstNavigator>(rootNode);
  }
  AstNavigator(const AstNavigator&) = delete;
  AstNavigator& operator=(const AstNavigator&) = delete;

  parser::AstNode* documentNode() const noexcept { return root_; }

  // Null for the root, any document or module node, and nodes outside the tree.
  parser::AstNode* parentOf(const parser::AstNode* node) const;
  // The same for a node that lies below within: while the whole index is not made, the parent is
  // looked for in within's subtree alone (parentOf when it is not there).
  parser::AstNode* parentOf(const parser::AstNode* node, const parser::AstNode* within) const;
  parser::AstNode* granParentOf(const parser::AstNode* node) const;

  // The nearest strict ancestor that is a K (or derived).
  template <class K>
  K* parentWithType(const parser::AstNode* node) const {
    return parentWithTypeMaxLevel<K>(node, -1);
  }
  // Within maxLevels ancestors; 0 finds nothing, a negative count has no bound.
  template <class K>
  K* parentWithTypeMaxLevel(const parser::AstNode* node, std::int32_t maxLevels) const {
    for (parser::AstNode* p = parentOf(node); p && maxLevels != 0; p = parentOf(p), --maxLevels)
      if (auto* typed = core::dynCast<K>(p)) return typed;
    return nullptr;
  }
  // Below the stop node: reaching it (by identity) finds nothing, even when it is a K.
  template <class K>
  K* parentWithTypeUntil(const parser::AstNode* node, const parser::AstNode* untilParent) const {
    for (parser::AstNode* p = parentOf(node); p; p = parentOf(p)) {
      if (p == untilParent) return nullptr;
      if (auto* typed = core::dynCast<K>(p)) return typed;
    }
    return nullptr;
  }
  template <class K>
  bool isChildOf(const parser::AstNode* node) const {
    return core::dynCast<K>(parentOf(node)) != nullptr;
  }
  template <class... Ks>
  bool isChildOfAny(const parser::AstNode* node) const {
    parser::AstNode* p = parentOf(node);
    return p && (... || (core::dynCast<Ks>(p) != nullptr));
  }
  // isChildOf<parser::ImportedElement>: while the whole parent index is not made, answered from
  // the children of the kind index's import elements (few), unless the node stands under another
  // parent too.
  bool isChildOfImportedElement(const parser::AstNode* node) const {
    // In line where the parents came from the kind index's walk (the checks ask it of every used
    // name; most trees have no import element).
    if (node && childParent_.isComputed() && parentsInOneWalk_)
      return !elementChildrenInOneWalk_.empty() &&
             std::binary_search(elementChildrenInOneWalk_.begin(), elementChildrenInOneWalk_.end(), node,
                                std::less<const parser::AstNode*>());
    return isChildOfImportedElementApart(node);
  }
  // Whether child is parent itself or lies below it (walks down; no index).
  static bool isDescendantOf(const parser::AstNode* parent, const parser::AstNode* child);

  // The nodes of that kind, in discovery order (children of a node side by side, the last child's
  // subtree expanded first). The index's own list; empty for an absent kind and for a class that
  // is no kind of its own (a group, or a class outside the kind list).
  const parser::AstNodes& allWithKind(parser::AstKind kind) const {
    // Read in line once the index is made (the passes ask it for a kind at a time, often).
    if (const ByType* made = byTypeMade_.load(std::memory_order_acquire); made && kind != parser::AstKind::Other)
      return (*made)[static_cast<std::size_t>(kind)];
    return allWithKindMaking(kind);
  }
  template <class K>
  const parser::AstNodes& allWithType() const {
    return allWithKind(parser::detail::kAstKindOf<K>);
  }

  // Whether the tree has nodes of classes outside the kind list (the index lists them apart).
  bool hasUnlistedNodes() const;
  // The number of nodes the kind index lists (a node under two parents counted twice), or 0 while
  // the index is not made: a size to make other indexes of the tree at.
  std::size_t indexedNodeCount() const;

  // Makes the kind index and, where parentsWhen is given and the tree has a node of that kind, the
  // parent index, while neither is made, in one walk of the tree that also gives each node a value:
  // the root rootValue(root), a child childValue(child, its parent's value). Returns the table of
  // those values (the root's among them), or none when an index was made before or the tree allows
  // no table by number (a node under two parents, numbers too far apart), and the caller makes its
  // table its own way; the parent index is kept only with the table, the kind index in either case.
  // The tables are filled during the walk, sized by what another walk of the tree met (`expected`:
  // a node outside its numbers costs a widening at the end, the kind lists are reserved by it). For a caller whose table and
  // indexes are asked of the tree as it is now (the scope graph's checks): one walk instead of
  // three. Without a node of that kind the parent index is left to be made when asked (a tree that
  // never asks it holds no table of parents).
  template <class V, class RootValue, class ChildValue>
  std::optional<NodeTable<V>> indexWithValues(std::optional<parser::AstKind> parentsWhen, const NodeCensus& expected,
                                              RootValue rootValue, ChildValue childValue) const;  // AstNavigatorIndex.h

  // Read from the tree at the time of the call.
  std::vector<parser::ImportDirective*> importDirectives() const;
  parser::VersionDirective* versionDirective() const;

 private:
  using ChildParent = NodeTable<parser::AstNode*>;
  using HeaderParent = utils::AddressMap<parser::AstNode, parser::AstNode*>;
  using ByType = std::array<parser::AstNodes, parser::kAstKindCount>;
  const ChildParent& childParent() const;
  const HeaderParent& headerParent() const;
  const ByType& nodesByType() const;
  const parser::AstNodes& allWithKindMaking(parser::AstKind kind) const;
  bool isChildOfImportedElementApart(const parser::AstNode* node) const;
  // The children of the import elements, each with whether it stands under import elements alone.
  using ElementChildren = utils::AddressMap<parser::AstNode, bool>;
  const ElementChildren& importElementChildren() const;

  parser::AstNode* root_;
  mutable std::mutex lock_;  // the indexes
  mutable core::OnceValue<ChildParent> childParent_;
  mutable core::OnceValue<HeaderParent> headerParent_;
  // Held apart: the walk fills it where it stays (an array of a list per kind moved twice and
  // destroyed twice cost about as much as the walk's first node).
  mutable core::OnceValue<std::unique_ptr<ByType>> nodesByType_;
  mutable std::atomic<const ByType*> byTypeMade_{nullptr};  // the kind index, once made
  mutable core::OnceValue<ElementChildren> importElementChildren_;
  // The parent index came from the kind index's walk (indexWithValues), where every node stands
  // under one parent: the children of its import elements then answer isChildOfImportedElement
  // (few, by address).
  mutable bool parentsInOneWalk_ = false;
  mutable std::vector<const parser::AstNode*> elementChildrenInOneWalk_;
};

}  // namespace corvane::scope
