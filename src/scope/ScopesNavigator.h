#pragma once

// The resolved scope graph of one script or module and the entry point of scope questions: the
// scope of a node, the declaration of a name, the uses of a declaration, the names that resolve
// nowhere and the usage of imports. A module's navigator is shared by every compilation that
// imports it, on any thread.
//
// apply builds the scopes in an arena the navigator owns; a navigator made over a given root
// scope (a root scope's own, VariableScope::scopesNavigator) owns nothing. The scopes keep the
// context they were built under by plain pointer: for a cached module the cache's engine-owned
// context, which the cache keeps alive; for a script the compilation's own.

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/Arena.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "scope/AstNavigator.h"
#include "scope/ImportInformation.h"
#include "scope/NodeTable.h"
#include "scope/Reference.h"
#include "utils/CircleSafeOnce.h"
#include "utils/AddressMap.h"
#include "utils/LazyValRef.h"

namespace corvane::parser {
class AstNode;
class NameIdentifier;
class ParsingContext;
class VariableReferenceNode;
}  // namespace corvane::parser

namespace corvane::scope {

class AstNavigator;
class VariableScope;

namespace detail {
// The calling thread's number for the navigators, 0 until it first asks: one per thread, never
// given to another.
inline constinit thread_local std::uint64_t navigatorThread = 0;
// Gives the calling thread its number.
std::uint64_t numberNavigatorThread();
}  // namespace detail

inline std::uint64_t navigatorThreadNumber() {
  const std::uint64_t number = detail::navigatorThread;
  return number != 0 ? number : detail::numberNavigatorThread();
}

class ScopesNavigator final {
 public:
  using NodeToScope = NodeTable<VariableScope*>;

  // Builds the scope graph of the tree under the context; takes no lock.
  static std::shared_ptr<ScopesNavigator> apply(parser::AstNode* root, parser::ParsingContext& context);
  // Over a finished root scope, which it does not own.
  explicit ScopesNavigator(VariableScope& rootScope);
  ~ScopesNavigator();
  ScopesNavigator(const ScopesNavigator&) = delete;
  ScopesNavigator& operator=(const ScopesNavigator&) = delete;

  VariableScope& rootScope() const noexcept { return *root_; }
  parser::AstNode* rootNode() const noexcept;
  parser::ParsingContext& parsingContext() const noexcept;
  AstNavigator& astNavigator() const;

  // Every node reachable through child lists, mapped to the scope it or its nearest
  // scope-opening ancestor opens; computed on first use and again after invalidate.
  std::shared_ptr<const NodeToScope> getAstNodeToScope() const;
  bool hasAstNodeToScope() const { return astNodeToScope_.isComputed(); }
  // Null for a node outside the map (not in the tree, or added after it was computed). The owner's
  // question once its copy of the map is taken is answered in line.
  VariableScope* scopeOf(const parser::AstNode* nodeToSearch) const {
    if (navigatorThreadNumber() == owner_ && ownersMap_) {
      VariableScope* const* scope = ownersMap_->get(nodeToSearch);
      return scope ? *scope : nullptr;
    }
    return scopeOfElsewhere(nodeToSearch);
  }
  // Makes the node-to-scope map now, and with it, in the same walk, the tree's parent and kind
  // indexes where the tree's navigator has made neither (AstNavigator::indexWithValues): for the
  // scope graph's checks, which ask all three of the tree as it is when the graph is made.
  void indexWithTree() const;
  // The tree below the root no longer changes (a published module's): until the whole map is asked
  // for, scopeOf maps only the segment of the tree whose span holds the node asked about.
  void treeIsFinal();
  // The segments' answer for a node (null when they leave it to the whole map: a node in no segment
  // whose span holds its own, or without a span).
  VariableScope* const* scopeFromSegments(const parser::AstNode* node) const;

  std::optional<Reference> resolveVariable(const parser::NameIdentifier& name) const;
  // The same without a copy: the answer kept for the thread that made the navigator (valid until
  // invalidate), else the answer put in `scratch`; null when the name resolves nowhere. An answer
  // kept by slot is read in line.
  const Reference* resolveVariableInPlace(const parser::NameIdentifier& name, std::optional<Reference>& scratch) const {
    if (navigatorThreadNumber() == owner_ && ownersMap_) {
      const std::size_t slot = ownersMap_->slotOf(&name);
      if (slot != NodeToScope::npos && resolvedBySlot_.slots() == ownersMap_->slotCount()) {
        if (const std::uint32_t kept = resolvedBySlot_.kept(slot)) return kept == 1 ? nullptr : answers_[kept - 2];
      }
    }
    return resolveVariableElsewhere(name, scratch);
  }
  // A use that `scope` lists (VariableScope::references) resolved there, as resolveVariableInPlace
  // answers it where the node-to-scope map puts the use in that scope (the same resolution, the
  // answer kept), else afresh in `scratch`: one look-up of the use's slot for both.
  const Reference* resolveListedUse(const parser::NameIdentifier& use, VariableScope& scope,
                                    std::optional<Reference>& scratch) const;
  // The declaring name, or null.
  parser::NameIdentifier* resolveReference(const parser::VariableReferenceNode& ref) const;
  // The uses in the unit of the declaration node, a scope's own before its children's.
  const std::vector<Reference>& resolveLocalReferencedBy(const parser::NameIdentifier& declaration) const;

  // Used names no route resolves, then names an import lists that its module does not declare;
  // scope by scope, parents first. Computed once (kept across invalidate).
  const std::vector<parser::NameIdentifier*>& invalidReferences() const;
  // One entry per imported module; computed once (kept across invalidate).
  std::vector<const ImportInformation*> importInformation() const;
  const ImportInformationResult& importResult() const;

  // Drops the node-to-scope map (and the answers resolveVariable keeps).
  void invalidate();

 private:
  struct Segments;

  ScopesNavigator(std::unique_ptr<core::Arena> scopes, VariableScope& rootScope, const NodeCensus& census);
  // scopeOf and resolveVariableInPlace past their answers read in line.
  VariableScope* scopeOfElsewhere(const parser::AstNode* nodeToSearch) const;
  const Reference* resolveVariableElsewhere(const parser::NameIdentifier& name, std::optional<Reference>& scratch) const;
  // The owner's answer for a name at that slot of its map, resolved in the slot's scope and kept
  // on the first question; null where it resolves nowhere.
  const Reference* resolveBySlot(const parser::NameIdentifier& name, std::size_t slot) const;
  // resolveBySlot for a slot not asked yet (or a table of answers made for another map).
  const Reference* resolveSlotAfresh(const parser::NameIdentifier& name, std::size_t slot) const;

  std::unique_ptr<core::Arena> scopes_;  // the graph apply built; null over a given root
  VariableScope* root_;
  NodeCensus census_;  // what the scope walk met (nothing over a given root)
  utils::LazyValRef<std::shared_ptr<const NodeToScope>> astNodeToScope_;
  mutable utils::CircleSafeOnce<std::vector<parser::NameIdentifier*>> invalidRefs_;
  mutable utils::CircleSafeOnce<ImportInformationResult> importResult_;
  // resolveVariable's answers, kept for the thread that made the navigator alone (the passes of
  // one compilation ask about the same uses again); other threads resolve afresh. A thread's
  // number is never given to another. Dropped by invalidate. A use maps to its answer in
  // `answers_` (null: none), where uses in a row that resolve alike share one (the uses of one
  // function in a chain of calls).
  std::uint64_t owner_;
  mutable utils::AddressMap<const parser::NameIdentifier, const Reference*> resolved_;
  // The kept answers at places that never move: chunks of doubling room (a deque took a block for
  // every five answers).
  class KeptAnswers {
   public:
    bool empty() const noexcept { return at_.empty(); }
    std::size_t size() const noexcept { return at_.size(); }
    const Reference& back() const { return *at_.back(); }
    const Reference* operator[](std::size_t place) const { return at_[place]; }
    // Room for about that many answers, taken at the first keep.
    void expect(std::size_t answers) noexcept { expected_ = answers; }
    const Reference& keep(Reference&& answer) {
      makeRoom();
      const Reference& kept = chunks_.back().emplace_back(std::move(answer));
      at_.push_back(&kept);
      return kept;
    }
    // The reference made in place as the last answer, unless the last answer is the same in
    // every field (the made one is then dropped); answers that last one.
    template <class Same>
    const Reference& keepUnlessLast(parser::NameIdentifier* declaration, VariableScope* scope, Same same) {
      makeRoom();
      std::vector<Reference>& chunk = chunks_.back();
      const Reference& made = chunk.emplace_back(declaration, scope);
      if (!at_.empty() && same(*at_.back(), made)) {
        chunk.pop_back();
        return *at_.back();
      }
      at_.push_back(&made);
      return made;
    }
    void clear() {
      chunks_.clear();
      at_.clear();
    }

   private:
    static constexpr std::size_t kFirstRoom = 32;
    [[gnu::always_inline]] void makeRoom() {
      if (chunks_.empty() || chunks_.back().size() == chunks_.back().capacity()) [[unlikely]] addChunk();
    }
    [[gnu::noinline]] void addChunk() {
      if (chunks_.empty()) {
        chunks_.reserve(4);
        at_.reserve(std::max(expected_, kFirstRoom));
      }
      const std::size_t room = chunks_.empty() ? std::max(expected_, kFirstRoom) : chunks_.back().capacity() * 2;
      chunks_.emplace_back().reserve(room);
    }
    std::vector<std::vector<Reference>> chunks_;  // a chunk never grows past its room
    std::vector<const Reference*> at_;           // each answer, by place
    std::size_t expected_ = 0;
  };
  mutable KeptAnswers answers_;
  // The owner's copy of the node-to-scope map, and for a map by number its answers by slot
  // (0: not asked, 1: none, else 2 + the place in `answers_`): what the owner asks after the map
  // is made, without a hash or a count of the shared map's users.
  mutable std::shared_ptr<const NodeToScope> ownersMap_;
  // The answers by slot in pages of kPage slots, a page made on the first question about one of
  // its slots: a tree of many nodes and few names holds a few pages, not 4 bytes a node.
  class AnswersBySlot {
   public:
    static constexpr std::size_t kPage = 256;
    // For a map of `slots` slots, every answer "not asked".
    void reset(std::size_t slots) {
      slots_ = slots;
      pages_.clear();
      pages_.resize((slots + kPage - 1) / kPage);
    }
    std::size_t slots() const noexcept { return slots_; }
    std::uint32_t& at(std::size_t slot) {
      std::unique_ptr<std::uint32_t[]>& page = pages_[slot / kPage];
      if (!page) page = std::make_unique<std::uint32_t[]>(kPage);
      return page[slot % kPage];
    }
    // The answer at the slot, 0 where its page is not made.
    std::uint32_t kept(std::size_t slot) const {
      const std::unique_ptr<std::uint32_t[]>& page = pages_[slot / kPage];
      return page ? page[slot % kPage] : 0;
    }

   private:
    std::size_t slots_ = 0;
    std::vector<std::unique_ptr<std::uint32_t[]>> pages_;
  };
  mutable AnswersBySlot resolvedBySlot_;
  std::atomic<bool> treeFinal_{false};
  mutable std::atomic<bool> indexWithTree_{false};  // the next map is made by indexWithTree
  mutable std::mutex segmentsMutex_;
  mutable std::unique_ptr<Segments> segments_;
};

}  // namespace corvane::scope
