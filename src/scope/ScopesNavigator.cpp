#include "scope/ScopesNavigator.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <optional>
#include <utility>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "scope/AstNavigator.h"
#include "scope/AstNavigatorIndex.h"
#include "scope/VariableScope.h"
#include "scope/VariableScopeFactory.h"

namespace corvane::scope {

using parser::AstNode;
using parser::NameIdentifier;

namespace {

// The scopes of the tree below the root, parents before children, children in order.
template <class F>
void forEachScope(VariableScope& root, F&& visit) {
  std::vector<VariableScope*> stack;
  stack.reserve(32);
  stack.push_back(&root);
  while (!stack.empty()) {
    VariableScope* scope = stack.back();
    stack.pop_back();
    visit(*scope);
    const auto& children = scope->children();
    for (auto it = children.rbegin(); it != children.rend(); ++it) stack.push_back(*it);
  }
}

}  // namespace

// The nodes that open scopes, each with its scope; a node of a kind no scope's node has is looked
// up in no map. (Outside the unnamed namespace: ScopesNavigator::Segments holds one.)
class ScopeOpeners {
 public:
  // `scopes`: how many scopes the tree has, when known (the map is made at that size).
  explicit ScopeOpeners(VariableScope& root, std::size_t scopes = 0) {
    if (scopes == 0) forEachScope(root, [&scopes](VariableScope&) { ++scopes; });
    opening_.reserve(scopes);
    forEachScope(root, [this](VariableScope& scope) {
      opening_.update(scope.astNode(), &scope);
      if (scope.astNode()) kinds_[static_cast<std::size_t>(scope.astNode()->kind())] = true;
      declareNames_ = declareNames_ || !scope.declarations().empty();
    });
  }
  // Whether a scope declares a name.
  bool declareNames() const noexcept { return declareNames_; }
  // The scope the node opens, else `current`.
  VariableScope* of(const AstNode* node, VariableScope* current) const {
    return kinds_[static_cast<std::size_t>(node->kind())] ? opening_.getOrElse(node, current) : current;
  }

 private:
  utils::AddressMap<AstNode, VariableScope*> opening_;
  std::array<bool, parser::kAstKindCount> kinds_{};
  bool declareNames_ = false;
};

namespace {

// Visits `top` and the nodes below it in pre-order, a node's children in order, each with its
// scope: the one it opens, else its parent's (`top`'s is `scope` unless it opens one).
template <class Visit>
void walkScoped(AstNode* top, VariableScope* scope, const ScopeOpeners& openers, Visit visit) {
  std::vector<std::pair<AstNode*, VariableScope*>> stack{{top, scope}};
  while (!stack.empty()) {
    auto [node, current] = stack.back();
    stack.pop_back();
    VariableScope* own = openers.of(node, current);
    visit(node, own);
    // The children pushed in reverse: the first is taken next.
    const std::size_t mark = stack.size();
    node->forEachChild([&](AstNode* child) { stack.emplace_back(child, own); });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
}

using SubtreeScopes = utils::AddressMap<AstNode, VariableScope*>;

// Maps the subtree below `top` as the whole walk would, the last visit of a node winning.
void mapSubtree(AstNode* top, VariableScope* scope, const ScopeOpeners& openers, SubtreeScopes& into) {
  walkScoped(top, scope, openers, [&into](AstNode* node, VariableScope* own) { into.update(node, own); });
}

// With the tree's parent and kind indexes in the same walk where withTree asks it and the tree
// allows it.
std::shared_ptr<const ScopesNavigator::NodeToScope> resolveAstNodeToScope(VariableScope& root, bool withTree,
                                                                           const NodeCensus& census) {
  const ScopeOpeners openers(root, census.scopes);
  if (withTree) {
    // The parents are asked of a reference to a name the tree declares (the forward-reference
    // check, the materialization marks, the common-subexpression rewrite): made in the walk where
    // the tree declares a name and has a reference, else left to be made when asked.
    const std::optional<parser::AstKind> parentsWhen =
        openers.declareNames() ? std::optional(parser::detail::kAstKindOf<parser::VariableReferenceNode>) : std::nullopt;
    std::optional<ScopesNavigator::NodeToScope> together = root.astNavigator().indexWithValues<VariableScope*>(
        parentsWhen, census, [&](const AstNode* node) { return openers.of(node, &root); },
        [&](const AstNode* node, VariableScope* parent) { return openers.of(node, parent); });
    if (together) return std::make_shared<const ScopesNavigator::NodeToScope>(std::move(*together));
  }
  ScopesNavigator::NodeToScope::Entries entries;
  entries.reserve(root.astNavigator().indexedNodeCount());
  walkScoped(root.astNode(), &root, openers, [&entries](AstNode* node, VariableScope* scope) { entries.add(node, scope); });
  return std::make_shared<const ScopesNavigator::NodeToScope>(entries);
}

}  // namespace

std::uint64_t detail::numberNavigatorThread() {
  static std::atomic<std::uint64_t> next{1};
  if (navigatorThread == 0) navigatorThread = next.fetch_add(1, std::memory_order_relaxed);
  return navigatorThread;
}

namespace {

std::uint64_t threadNumber() { return navigatorThreadNumber(); }

}  // namespace

std::shared_ptr<ScopesNavigator> ScopesNavigator::apply(AstNode* root, parser::ParsingContext& context) {
  auto scopes = std::make_unique<core::Arena>();
  VariableScopeFactory factory(context, *scopes);
  VariableScope& rootScope = factory.create(root);
  return std::shared_ptr<ScopesNavigator>(new ScopesNavigator(std::move(scopes), rootScope, factory.census()));
}

ScopesNavigator::ScopesNavigator(VariableScope& rootScope) : ScopesNavigator(nullptr, rootScope, NodeCensus{}) {}

ScopesNavigator::ScopesNavigator(std::unique_ptr<core::Arena> scopes, VariableScope& rootScope,
                                 const NodeCensus& census)
    : scopes_(std::move(scopes)),
      root_(&rootScope),
      census_(census),
      astNodeToScope_([this] {
        return resolveAstNodeToScope(*root_, indexWithTree_.load(std::memory_order_relaxed), census_);
      }),
      owner_(threadNumber()) {
  answers_.expect(census.references);
}

ScopesNavigator::~ScopesNavigator() = default;

AstNode* ScopesNavigator::rootNode() const noexcept { return root_->astNode(); }

parser::ParsingContext& ScopesNavigator::parsingContext() const noexcept { return root_->parsingContext(); }

AstNavigator& ScopesNavigator::astNavigator() const { return root_->astNavigator(); }

std::shared_ptr<const ScopesNavigator::NodeToScope> ScopesNavigator::getAstNodeToScope() const {
  return astNodeToScope_.get();
}

// The tree cut below its second level: the nodes above the cut mapped at once, each node at the cut
// the root of a segment, which is mapped on its first question. A segment is found by its span (the
// stored start and end indices of its root), so a node is looked for only in the segments whose
// span holds its own; one that is in none of them is left to the whole map.
struct ScopesNavigator::Segments {
  struct Segment {
    std::int32_t start;
    std::int32_t end;
    AstNode* root;
    VariableScope* scope;
    std::unique_ptr<SubtreeScopes> map;
  };
  explicit Segments(VariableScope& root) : openers(root) {}
  ScopeOpeners openers;
  SubtreeScopes top;
  std::vector<Segment> segments;    // by start
  std::vector<std::int32_t> reach;  // the largest end of the segments up to each one
};

void ScopesNavigator::treeIsFinal() { treeFinal_.store(true, std::memory_order_release); }

VariableScope* const* ScopesNavigator::scopeFromSegments(const AstNode* node) const {
  std::lock_guard lock(segmentsMutex_);
  if (!segments_) {
    auto made = std::make_unique<Segments>(*root_);
    // Levels 0 and 1 go to the map above the cut; level 2 roots the segments.
    std::vector<std::pair<AstNode*, VariableScope*>> level{{root_->astNode(), root_}};
    for (int depth = 0; depth < 3; ++depth) {
      std::vector<std::pair<AstNode*, VariableScope*>> next;
      for (auto [at, current] : level) {
        VariableScope* own = made->openers.of(at, current);
        if (depth < 2) {
          made->top.update(at, own);
          at->forEachChild([&](AstNode* child) { next.emplace_back(child, own); });
          continue;
        }
        // A segment without a span is never searched: a question about a node in it goes to the
        // whole map.
        if (!at->hasStoredLocation()) continue;
        made->segments.push_back(
            Segments::Segment{at->locationStartIndex(), at->locationEndIndex(), at, current, nullptr});
      }
      level = std::move(next);
    }
    // A node above the cut met again below it (a tree that shares a node) leaves every question
    // to the whole map.
    bool usable = true;
    for (const Segments::Segment& segment : made->segments) {
      if (made->top.contains(segment.root)) usable = false;
    }
    if (!usable) made->segments.clear();
    const auto byStart = [](const Segments::Segment& a, const Segments::Segment& b) { return a.start < b.start; };
    if (!std::is_sorted(made->segments.begin(), made->segments.end(), byStart))
      std::stable_sort(made->segments.begin(), made->segments.end(), byStart);
    made->reach.reserve(made->segments.size());
    std::int32_t reach = -1;
    for (const Segments::Segment& segment : made->segments) made->reach.push_back(reach = std::max(reach, segment.end));
    segments_ = std::move(made);
  }
  Segments& segments = *segments_;
  if (segments.segments.empty()) return nullptr;
  if (VariableScope* const* above = segments.top.get(node)) return above;
  if (!node->hasStoredLocation()) return nullptr;
  const std::int32_t start = node->locationStartIndex();
  const std::int32_t end = node->locationEndIndex();
  auto after = std::upper_bound(segments.segments.begin(), segments.segments.end(), start,
                                [](std::int32_t at, const Segments::Segment& segment) { return at < segment.start; });
  for (std::size_t i = static_cast<std::size_t>(after - segments.segments.begin()); i-- > 0;) {
    if (segments.reach[i] < end) break;
    Segments::Segment& segment = segments.segments[i];
    if (segment.end < end) continue;
    if (!segment.map) {
      segment.map = std::make_unique<SubtreeScopes>();
      mapSubtree(segment.root, segment.scope, segments.openers, *segment.map);
    }
    if (VariableScope* const* found = segment.map->get(node)) return found;
  }
  return nullptr;
}

void ScopesNavigator::indexWithTree() const {
  if (astNodeToScope_.isComputed() || treeFinal_.load(std::memory_order_acquire)) return;
  indexWithTree_.store(true, std::memory_order_relaxed);
  scopeOf(root_->astNode());
  indexWithTree_.store(false, std::memory_order_relaxed);
}

VariableScope* ScopesNavigator::scopeOfElsewhere(const AstNode* nodeToSearch) const {
  const bool owned = threadNumber() == owner_;
  if (owned && ownersMap_) {
    VariableScope* const* scope = ownersMap_->get(nodeToSearch);
    return scope ? *scope : nullptr;
  }
  if (treeFinal_.load(std::memory_order_acquire) && !astNodeToScope_.isComputed()) {
    if (VariableScope* const* scope = scopeFromSegments(nodeToSearch)) return *scope;
  }
  std::shared_ptr<const NodeToScope> map = getAstNodeToScope();
  VariableScope* const* scope = map->get(nodeToSearch);
  if (owned) ownersMap_ = std::move(map);
  return scope ? *scope : nullptr;
}

namespace {

// The same answer in every field (operator== compares fewer).
bool sameResolvedReference(const Reference& a, const Reference& b) {
  return a.referencedNode() == b.referencedNode() && a.scope() == b.scope() && a.moduleSource() == b.moduleSource() &&
         a.accessAnnotation() == b.accessAnnotation() && a.visibility() == b.visibility() &&
         a.component() == b.component();
}

}  // namespace

// The kept answer read in line (the passes ask about each use again); the first question goes apart.
inline const Reference* ScopesNavigator::resolveBySlot(const NameIdentifier& name, std::size_t slot) const {
  if (resolvedBySlot_.slots() == ownersMap_->slotCount()) {
    if (const std::uint32_t kept = resolvedBySlot_.kept(slot)) return kept == 1 ? nullptr : answers_[kept - 2];
  }
  return resolveSlotAfresh(name, slot);
}

const Reference* ScopesNavigator::resolveSlotAfresh(const NameIdentifier& name, std::size_t slot) const {
  if (resolvedBySlot_.slots() != ownersMap_->slotCount()) resolvedBySlot_.reset(ownersMap_->slotCount());
  std::uint32_t& entry = resolvedBySlot_.at(slot);
  if (entry) return entry == 1 ? nullptr : answers_[entry - 2];
  // A name declared in an enclosing scope (most) is answered by a reference made in the kept list;
  // that search asks nothing of the navigator, so the slot's entry is still this table's.
  VariableScope& scope = *ownersMap_->valueAt(slot);
  if (const auto [declaration, declaring] = scope.contextLocalDeclarationOf(name.identifier()); declaration) {
    // The declaring names compared in line first: most answers differ there.
    const Reference& kept =
        answers_.keepUnlessLast(declaration, declaring, [](const Reference& a, const Reference& b) {
          return a.referencedNode() == b.referencedNode() && sameResolvedReference(a, b);
        });
    entry = static_cast<std::uint32_t>(answers_.size() + 1);
    return &kept;
  }
  // Beyond the context, a module's resolution may ask again (and make another table).
  std::uint32_t answer = 1;
  if (std::optional<Reference> found = scope.resolveBeyondContext(name.identifier())) {
    if (answers_.empty() || !sameResolvedReference(answers_.back(), *found)) answers_.keep(std::move(*found));
    answer = static_cast<std::uint32_t>(answers_.size() + 1);
  }
  if (ownersMap_ && resolvedBySlot_.slots() == ownersMap_->slotCount()) resolvedBySlot_.at(slot) = answer;
  return answer == 1 ? nullptr : answers_[answer - 2];
}

std::optional<Reference> ScopesNavigator::resolveVariable(const NameIdentifier& name) const {
  // One answer object: resolved into it (another thread's), else the kept answer copied into it.
  std::optional<Reference> answer;
  const Reference* found = resolveVariableInPlace(name, answer);
  if (found && !answer) answer.emplace(*found);
  return answer;
}

const Reference* ScopesNavigator::resolveVariableElsewhere(const NameIdentifier& name,
                                                          std::optional<Reference>& scratch) const {
  const bool owned = threadNumber() == owner_;
  if (owned && !ownersMap_ && !treeFinal_.load(std::memory_order_acquire)) scopeOf(&name);
  if (owned && ownersMap_) {
    if (const std::size_t slot = ownersMap_->slotOf(&name); slot != NodeToScope::npos) return resolveBySlot(name, slot);
  }
  if (owned) {
    if (const Reference* const* kept = resolved_.get(&name)) return *kept;
  }
  VariableScope* scope = scopeOf(&name);
  scratch = scope ? scope->resolveVariable(name) : std::nullopt;
  if (!owned) return scratch ? &*scratch : nullptr;
  // The owner keeps the answer (uses in a row that resolve alike share one).
  const Reference* answer = nullptr;
  if (scratch) {
    if (answers_.empty() || !sameResolvedReference(answers_.back(), *scratch)) answers_.keep(std::move(*scratch));
    answer = &answers_.back();
    scratch.reset();
  }
  resolved_.update(&name, answer);
  return answer;
}

const Reference* ScopesNavigator::resolveListedUse(const NameIdentifier& use, VariableScope& scope,
                                                  std::optional<Reference>& scratch) const {
  if (threadNumber() == owner_ && ownersMap_) {
    if (const std::size_t slot = ownersMap_->slotOf(&use); slot != NodeToScope::npos) {
      if (ownersMap_->valueAt(slot) == &scope) return resolveBySlot(use, slot);
      scratch = scope.resolveVariable(use);
      return scratch ? &*scratch : nullptr;
    }
  }
  if (scopeOf(&use) == &scope) return resolveVariableInPlace(use, scratch);
  scratch = scope.resolveVariable(use);
  return scratch ? &*scratch : nullptr;
}

NameIdentifier* ScopesNavigator::resolveReference(const parser::VariableReferenceNode& ref) const {
  VariableScope* scope = scopeOf(&ref);
  if (!scope) return nullptr;
  std::optional<Reference> found = scope->resolveVariable(*ref.variable());
  return found ? found->referencedNode() : nullptr;
}

const std::vector<Reference>& ScopesNavigator::resolveLocalReferencedBy(const NameIdentifier& declaration) const {
  return root_->resolveReferenceTo(declaration);
}

const std::vector<NameIdentifier*>& ScopesNavigator::invalidReferences() const {
  return invalidRefs_.get([this] {
    std::vector<NameIdentifier*> invalid;
    AstNavigator& tree = astNavigator();
    // The owner resolves a name that the node-to-scope map puts in the scope listing it as the passes
    // after will ask it (an answer kept), any other afresh.
    const bool owned = threadNumber() == owner_ && !treeFinal_.load(std::memory_order_acquire);
    if (owned) scopeOf(root_->astNode());
    const NodeToScope* map = owned ? ownersMap_.get() : nullptr;
    forEachScope(*root_, [&](VariableScope& scope) {
      for (NameIdentifier* name : scope.references()) {
        if (tree.isChildOfImportedElement(name)) continue;
        bool resolves = false;
        if (const std::size_t slot = map ? map->slotOf(name) : NodeToScope::npos; slot != NodeToScope::npos) {
          resolves = map->valueAt(slot) == &scope ? resolveBySlot(*name, slot) != nullptr
                                                  : scope.resolveVariable(*name).has_value();
        } else if (map && map->getOrElse(name, nullptr) == &scope) {
          resolves = resolveVariable(*name).has_value();
        } else {
          resolves = scope.resolveVariable(*name).has_value();
        }
        if (!resolves) invalid.push_back(name);
      }
      for (const VariableScope::ImportedModule& entry : scope.importedModules()) {
        for (parser::ImportedElement* element : entry.directive->subElements()->elements()) {
          if (element->elementName()->name() == "*") continue;
          VariableScope* module = entry.moduleScope->get();
          if (module && !module->resolveLocalVariableAt(element->elementName()->identifier(), Visibility::Any)) {
            invalid.push_back(element->elementName());
          }
        }
      }
    });
    return invalid;
  });
}

const ImportInformationResult& ScopesNavigator::importResult() const {
  return importResult_.get([this] {
    ImportInformationResult result;
    AstNavigator& tree = astNavigator();
    const parser::ResourceIdentifier fake{NameIdentifier::INSERTED_FAKE_VARIABLE_NAME};
    // The tree's import directives in walk order, from its index (no phase after the scope
    // graph adds one).
    for (AstNode* node : tree.allWithType<parser::ImportDirective>()) {
      auto* directive = static_cast<parser::ImportDirective*>(node);
      if (directive->isAnnotatedWith<parser::InjectedNodeAnnotation>()) continue;
      if (directive->importedModule()->elementName()->identifier() == fake) continue;
      result.addImportDirective(directive);
    }
    // Usages count only for the modules of directives: without one, no reference is resolved here.
    if (result.noImports()) return result;
    std::vector<NameIdentifier*> used;
    forEachScope(*root_, [&](VariableScope& scope) {
      for (NameIdentifier* name : scope.references())
        if (!tree.isChildOfImportedElement(name)) used.push_back(name);
    });
    for (NameIdentifier* name : used) {
      std::optional<Reference> resolved = resolveVariable(*name);
      if (resolved && resolved->moduleSource()) result.addUsage(resolved->referencedNode(), *resolved->moduleSource());
    }
    return result;
  });
}

std::vector<const ImportInformation*> ScopesNavigator::importInformation() const {
  return importResult().importsInformation();
}

void ScopesNavigator::invalidate() {
  astNodeToScope_.clean();
  {
    std::lock_guard lock(segmentsMutex_);
    segments_.reset();
  }
  resolved_ = {};
  answers_.clear();
  ownersMap_.reset();
  resolvedBySlot_.reset(0);
}

}  // namespace corvane::scope
