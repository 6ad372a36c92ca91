// The variable check counts references per path on a tree of branches built by one iterative
// walk of the scope node; the type check reads written type expressions, following type names
// through the scope graph of the tree that declares them.

#include "parser/phase/MaterializationMarkerPhases.h"

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>

#include "core/Casting.h"
#include "core/ThreadArming.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/LocalUses.h"
#include "parser/phase/NodeChildren.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"
#include "ts/CorvTypeConversion.h"
#include "ts/ScopeGraphTypeReferenceResolver.h"
#include "ts/TypeHelper.h"
#include "ts/TypeSteps.h"

namespace corvane::parser {
namespace {

// --- Variables.

// One region of code on the paths of execution; an exclusive node's children are alternatives.
struct Branch {
  std::size_t parent = 0;
  bool exclusive = false;
  std::vector<std::pair<const NameIdentifier*, std::size_t>> references;  // each with its name's index
  std::vector<std::size_t> children;
};

// Reused from one check to the next: a branch's lists keep their storage.
class BranchTree {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  void reset() {
    used_ = 0;
    add(kNone, false);
  }
  std::size_t newChild(std::size_t parent, bool exclusive) {
    const std::size_t child = add(parent, exclusive);
    branches_[parent].children.push_back(child);
    return child;
  }
  Branch& at(std::size_t index) { return branches_[index]; }
  std::size_t size() const noexcept { return used_; }

  // The most references of `entries` (branch, reference) on one path through each branch (an
  // exclusive branch's children are alternatives), set in `max` only at their branches and those
  // above them, which `touched` lists; the other entries of max, own and
  // below stay 0 (each as long as the tree), and are left so by clear().
  [[gnu::flatten]] void maxReferencesOf(std::span<const std::pair<std::size_t, const NameIdentifier*>> entries, std::vector<std::size_t>& max,
                       std::vector<std::size_t>& own, std::vector<std::size_t>& below,
                       std::vector<std::size_t>& touched) const {
    if (max.size() < used_) max.resize(used_, 0), own.resize(used_, 0), below.resize(used_, 0);
    touched.clear();
    const auto touch = [&](std::size_t b) {
      for (; b != kNone && own[b] == 0 && below[b] == 0 && max[b] == 0; b = branches_[b].parent) {
        touched.push_back(b);
        max[b] = kNone;  // listed; set below
      }
    };
    for (const auto& [b, ref] : entries) {
      touch(b);
      ++own[b];
    }
    // Children are made after their parents: the greatest first sees a branch after its children.
    std::sort(touched.begin(), touched.end(), std::greater<>());
    for (const std::size_t b : touched) {
      max[b] = own[b] + below[b];
      const std::size_t parent = branches_[b].parent;
      if (parent == kNone) continue;
      below[parent] = branches_[parent].exclusive ? std::max(below[parent], max[b]) : below[parent] + max[b];
    }
  }
  void clear(std::vector<std::size_t>& max, std::vector<std::size_t>& own, std::vector<std::size_t>& below,
             const std::vector<std::size_t>& touched) const {
    for (const std::size_t b : touched) max[b] = own[b] = below[b] = 0;
  }
  // Pre-order: a branch, then its children's subtrees in order.
  [[gnu::flatten]] void allBranches(std::vector<std::size_t>& order, std::vector<std::size_t>& stack) const {
    order.clear();
    stack.assign(1, 0);
    while (!stack.empty()) {
      std::size_t b = stack.back();
      stack.pop_back();
      order.push_back(b);
      const auto& children = branches_[b].children;
      stack.insert(stack.end(), children.rbegin(), children.rend());
    }
  }

 private:
  std::size_t add(std::size_t parent, bool exclusive) {
    if (used_ == branches_.size()) branches_.emplace_back();
    Branch& branch = branches_[used_];
    branch.parent = parent;
    branch.exclusive = exclusive;
    branch.references.clear();
    branch.children.clear();
    return used_++;
  }

  std::vector<Branch> branches_;
  std::size_t used_ = 0;
};

// One step of the walk of collectReferenceByBranch.
struct BranchTask {
  AstNode* node;
  std::size_t branch;
  bool open;  // open the alternatives of the if, unless or match node
};

// What one check works in, kept for the next check on the thread.
struct BranchWork {
  std::vector<BranchTask> tasks;
  BranchTree tree;
  std::vector<std::size_t> order;
  std::vector<std::size_t> stack;
  std::vector<const NameIdentifier*> uses;
  std::vector<scope::VariableScope*> scopes;
  std::vector<std::pair<const NameIdentifier*, std::size_t>> owners;
};

// Up to this many names' uses are searched for name by name; past it they are filed by name once.
constexpr std::size_t kNamesSearched = 8;

// What one check's names are decided in, its own (the thread's lists above stay small: the
// library's static TLS must fit what a late dlopen finds).
struct NameWork {
  // Each name's references with their branch, in the branches' pre-order (a name's run of
  // entries starts at its first entry's place in `byName`).
  std::vector<std::pair<std::size_t, const NameIdentifier*>> byName;
  std::vector<std::size_t> firstOfName;
  // One name's counts by branch, set only where its references lie and above them.
  std::vector<std::size_t> max, own, below;
  std::vector<std::size_t> touched;
  // Which names have uses; where each name's next entry goes.
  std::vector<char> used;
  std::vector<std::size_t> next;
  // The nodes one name's reasons cite, until its mark keeps them in the tree's arena.
  std::vector<const AstNode*> cited;
  // A few names' counts, a cell per branch and name: the most on one path through the branch, and
  // below it.
  std::vector<std::uint32_t> mostOfFew, belowOfFew;
};

// The walk's list is as long as the tree is deep: one left by a deep tree (a long selector chain)
// is let go after its check instead of kept through the compile's later phases.
constexpr std::size_t kKeptTasks = 4096;

// The thread's work lists.
BranchWork& threadBranchWork() {
  thread_local BranchWork work;
  return work;
}
[[maybe_unused]] const bool branchWorkArmed = core::addThreadArm([]() noexcept { (void)threadBranchWork(); });

// The name of a variable reference whose one child it is (no code annotation), else null.
const NameIdentifier* onlyChildName(AstNode* node) {
  auto* ref = core::dynCast<VariableReferenceNode>(node);
  if (!ref || !ref->codeAnnotations().empty()) return nullptr;
  return core::dynCast<NameIdentifier>(static_cast<AstNode*>(ref->variable()));
}

// Walks the node into the tree, in the order of a recursive walk; alternatives open their
// branches when reached. `owners`: the uses, each with its name's index, sorted by address; a
// use found is filed in its branch with that index. The uses are mostly met in address order (the
// parse makes names in source order), so the entry after the last one found is tried first.
[[gnu::flatten, gnu::noinline]] void collectReferenceByBranch(AstNode* start, const std::vector<std::pair<const NameIdentifier*, std::size_t>>& owners,
                              BranchTree& tree, std::vector<BranchTask>& stack) {
  using Task = BranchTask;
  std::size_t expected = 0;
  const auto file = [&](const NameIdentifier* use, std::size_t branch) {
    auto found = owners.begin() + static_cast<std::ptrdiff_t>(expected);
    if (found == owners.end() || found->first != use) {
      found = std::lower_bound(owners.begin(), owners.end(), use, [](const auto& entry, const NameIdentifier* key) {
        return std::less<const NameIdentifier*>()(entry.first, key);
      });
      if (found == owners.end() || found->first != use) return;
    }
    expected = static_cast<std::size_t>(found - owners.begin()) + 1;
    tree.at(branch).references.emplace_back(use, found->second);
  };
  stack.assign(1, Task{start, 0, false});
  std::size_t mark = 0;
  while (!stack.empty()) {
    Task task = stack.back();
    stack.pop_back();
    AstNode* node = task.node;
    if (!node) continue;
    // The three alternatives and the variable reference are final classes: their kinds name them.
    const AstKind kind = node->kind();
    if (task.open) {
      std::size_t alternatives = tree.newChild(task.branch, true);
      if (kind == AstKind::PatternMatcherNode) {
        std::vector<Task> later;
        for (PatternExpressionNode* c : static_cast<PatternMatcherNode*>(node)->patterns()->patterns())
          for (AstNode* part : c->children()) later.push_back({part, tree.newChild(alternatives, false), false});
        stack.insert(stack.end(), later.rbegin(), later.rend());
      } else {
        auto* ifNode = kind == AstKind::IfNode ? static_cast<IfNode*>(node) : nullptr;
        auto* unlessNode = ifNode ? nullptr : static_cast<UnlessNode*>(node);
        AstNode* ifExpr = ifNode ? ifNode->ifExpr() : unlessNode->ifExpr();
        AstNode* elseExpr = ifNode ? ifNode->elseExpr() : unlessNode->elseExpr();
        std::size_t first = tree.newChild(alternatives, false);
        std::size_t second = tree.newChild(alternatives, false);
        stack.push_back({elseExpr, second, false});
        stack.push_back({ifExpr, first, false});
      }
      continue;
    }
    switch (kind) {
      case AstKind::IfNode:
        stack.push_back({node, task.branch, true});
        stack.push_back({static_cast<IfNode*>(node)->condition(), task.branch, false});
        continue;
      case AstKind::UnlessNode:
        stack.push_back({node, task.branch, true});
        stack.push_back({static_cast<UnlessNode*>(node)->condition(), task.branch, false});
        continue;
      case AstKind::PatternMatcherNode:
        stack.push_back({node, task.branch, true});
        stack.push_back({static_cast<PatternMatcherNode*>(node)->lhs(), task.branch, false});
        continue;
      case AstKind::VariableReferenceNode:
        if (const NameIdentifier* variable = onlyChildName(node)) {
          // Read in place, as when taken from the stack.
          file(variable, task.branch);
          continue;
        }
        break;
      default:
        if (auto* name = core::dynCast<NameIdentifier>(node)) {
          file(name, task.branch);
          continue;
        }
    }
    // The children pushed in reverse: the first is taken next. Leaves other than names hold no use.
    mark = stack.size();
    const std::size_t branch = task.branch;
    forEachChildOf(*node, [&](AstNode* child) {
      if (!isLeafNode(*child) || child->kind() == AstKind::NameIdentifier) stack.push_back({child, branch, false});
    });
    std::reverse(stack.begin() + static_cast<std::ptrdiff_t>(mark), stack.end());
  }
}

// The use indexes of the scopes of many names declared together, each made on its first question;
// out of line, so that the flattened check of a few names carries none of it.
class ScopeIndexes {
 public:
  ScopeIndexes() = default;
  ScopeIndexes(const ScopeIndexes&) = delete;
  ScopeIndexes& operator=(const ScopeIndexes&) = delete;
  ~ScopeIndexes();
  // Appends the uses of the name, declared in the scope.
  [[gnu::noinline]] void appendUses(scope::VariableScope& scope, const NameIdentifier& name,
                                    std::vector<const NameIdentifier*>& uses) {
    auto index = std::find_if(indexes_.begin(), indexes_.end(), [&scope](const auto& entry) { return entry.first == &scope; });
    if (index == indexes_.end()) index = indexes_.insert(indexes_.end(), {&scope, std::make_unique<LocalUseIndex>(scope)});
    for (const scope::Reference& use : index->second->usesOf(name)) uses.push_back(use.referencedNode());  // the use
  }

 private:
  std::vector<std::pair<scope::VariableScope*, std::unique_ptr<LocalUseIndex>>> indexes_;
};
[[gnu::noinline]] ScopeIndexes::~ScopeIndexes() = default;

void markVariable(NameIdentifier& name, bool required, LazyReasons&& reasons, core::Arena& arena) {
  reasons.keepPlacesIn(arena);
  name.annotate(arena.make<MaterializeVariableAnnotation>(required, std::move(reasons)), arena);
}

// The reason of checkNames: the declared name, with a message of the nodes it cites, made from them
// when first read.
template <class Message>
std::vector<Reason> reasonCiting(const AstNode& declared, LazyReasons::Places cited) {
  const auto& name = static_cast<const NameIdentifier&>(declared);
  diag::Locations locations;
  locations.reserve(cited.size());
  for (const AstNode* node : cited) locations.push_back(node->location());
  std::vector<Reason> reasons;
  reasons.push_back(Reason{name.location(), Message::make(name.identifier(), std::move(locations))});
  return reasons;
}

template <class Decide>
void checkNames(std::span<NameIdentifier* const> names, AstNode& scopeNode, const scope::ScopesNavigator& scopes,
                Decide decide, NameWork* reused = nullptr);

// Checks and marks the names declared together in the scope node's reach (the variables of one
// header, the assignments of one using), in one walk of the scope node; null names are passed over.
void checkAndMark(std::vector<NameIdentifier*> names, AstNode* scopeNode, const scope::ScopesNavigator& scopes,
                  core::Arena& arena) {
  std::erase(names, nullptr);
  if (names.empty() || !scopeNode) return;
  checkNames(names, *scopeNode, scopes, [&](std::size_t i, bool required, LazyReasons&& reasons) {
    markVariable(*names[i], required, std::move(reasons), arena);
  });
}

// The names a case binds, in check order; an expression pattern's name is marked without check.
std::vector<NameIdentifier*> namesOfCase(PatternExpressionNode& c) {
  if (auto* array = core::dynCast<DeconstructArrayPatternNode>(&c)) return {array->head(), array->tail()};
  if (auto* object = core::dynCast<DeconstructObjectPatternNode>(&c))
    return {object->headKey(), object->headValue(), object->tail()};
  if (auto* type = core::dynCast<TypePatternNode>(&c)) return {type->name()};
  if (auto* literal = core::dynCast<LiteralPatternNode>(&c)) return {literal->name()};
  if (auto* regex = core::dynCast<RegexPatternNode>(&c)) return {regex->name()};
  if (auto* fallback = core::dynCast<DefaultPatternNode>(&c)) return {fallback->name()};
  return {};
}

void markCase(PatternExpressionNode& c, const scope::ScopesNavigator& scopes, core::Arena& arena) {
  if (auto* expression = core::dynCast<ExpressionPatternNode>(&c)) {
    if (expression->name()) markVariable(*expression->name(), true, {}, arena);
    return;
  }
  // One collector for the case: every mark carries the reasons of all of its names.
  MessageCollector collector;
  std::vector<std::pair<NameIdentifier*, bool>> decisions;
  for (NameIdentifier* name : namesOfCase(c)) {
    if (!name) continue;
    decisions.emplace_back(name, MaterializeVariableMarkerPhase::variableNeedsMaterialization(*name, *c.onMatch(),
                                                                                               scopes, collector));
  }
  for (auto& [name, required] : decisions) markVariable(*name, required, collector.errorMessages(), arena);
}

// --- Types.

// The static types of the written types of one unit, and of the units whose types they use, each
// through a resolver of its own (made on first use, kept for the phase's run).
class TypeMaterialization {
 public:
  explicit TypeMaterialization(const scope::ScopesNavigator& scopes)
      : root_(scopes, [this](scope::ScopesNavigator& other) { return resolverOf(other); }), helper_(root_.typeArena()) {}

  bool of(const AstNode& node) {
    auto* type = core::dynCast<const CorvTypeNode>(&node);
    if (!type || tooDeep_) return true;
    try {
      return helper_.requiredMaterialize(*ts::CorvType::apply(*type, root_, root_.typeArena()), declared_);
    } catch (const ts::TypeConversionException&) {
      return true;
    } catch (const ts::TypesNestedTooDeeply&) {
      // Deeper than the thread's stack lets the walk go: read whole, as is every type after it
      // (its walk would meet the same declarations; the type check reports them).
      tooDeep_ = true;
      return true;
    }
  }

 private:
  ts::ScopeGraphTypeReferenceResolver* resolverOf(scope::ScopesNavigator& scopes) {
    if (&scopes == &root_.scopesNavigator()) return &root_;
    for (auto& [navigator, resolver] : others_) {
      if (navigator == &scopes) return resolver.get();
    }
    auto resolver = std::make_unique<ts::ScopeGraphTypeReferenceResolver>(
        scopes, [this](scope::ScopesNavigator& other) { return resolverOf(other); });
    others_.emplace_back(&scopes, std::move(resolver));
    return others_.back().second.get();
  }

  ts::ScopeGraphTypeReferenceResolver root_;
  ts::TypeHelper helper_;
  bool tooDeep_ = false;
  std::vector<std::pair<const scope::ScopesNavigator*, std::unique_ptr<ts::ScopeGraphTypeReferenceResolver>>> others_;
  // What the declared types the written ones reach answer, found once for all of them.
  ts::RecursionDetector<bool> declared_ = ts::answeringGuard(true);
};

void markType(AstNode* node, TypeMaterialization& types, core::Arena& arena) {
  if (node) node->annotate(arena.make<MaterializeTypeAnnotation>(types.of(*node)), arena);
}

// A name's one use decided from the use's ancestors as the branch walk would decide it, where the
// way down from the scope node to the use passes no alternatives (if, unless, match) and no name
// (the walk looks below neither): required when a function lies between them. False, deciding
// nothing, for any other use: one with such a node on its way, the scope node itself, or one that
// is not below it. A use in a long chain is reached without a walk of the scope node.
template <class Decide>
bool decideLoneUse(NameIdentifier& name, const NameIdentifier& use, const AstNode& scopeNode,
                   const scope::AstNavigator& navigator, Decide& decide) {
  const auto branchesOrStops = [](const AstNode* node) {
    return core::isa<IfNode>(node) || core::isa<UnlessNode>(node) || core::isa<PatternMatcherNode>(node) ||
           core::isa<NameIdentifier>(node);
  };
  if (&use == &scopeNode || branchesOrStops(&scopeNode)) return false;
  FunctionNode* function = nullptr;
  for (AstNode* node = navigator.parentOf(&use); node; node = navigator.parentOf(node)) {
    if (node == &scopeNode) {
      std::vector<Reason> reasons;
      if (function) {
        reasons.push_back(
            Reason{name.location(), VariableReferencedInOtherScope::make(name.identifier(), {function->location()})});
      }
      decide(0, function != nullptr, std::move(reasons));
      return true;
    }
    if (branchesOrStops(node)) return false;
    if (!function) function = core::dynCast<FunctionNode>(node);
  }
  return false;
}

// The decision for one name from its references in the branches' pre-order (`references(least,
// visit)` calls visit(branch, reference) until it answers false; it may pass over a branch whose
// most references on one path are fewer than `least`) and its most references on one path
// through a branch (`mostIn`; `onPath` at the root): read twice on one path, the references on such
// paths cited; else read inside a function nested in the scope node, the functions above the
// references of the first branch that has any cited.
template <class References, class MostIn, class Decide>
void decideName(std::size_t i, NameIdentifier& name, std::size_t onPath, References references, MostIn mostIn,
                AstNode& scopeNode, const scope::AstNavigator& navigator, std::vector<const AstNode*>& cited,
                Decide& decide) {
  cited.clear();
  if (onPath >= 2) {
    references(2, [&](std::size_t b, const NameIdentifier* ref) {
      if (mostIn(b) >= 2) cited.push_back(ref);
      return true;
    });
    decide(i, true, LazyReasons(reasonCiting<VariableReferencedMoreThanOnce>, name, cited));
    return;
  }
  LazyReasons reasons;
  if (onPath == 1) {
    std::size_t branch = BranchTree::kNone;
    references(1, [&](std::size_t b, const NameIdentifier* ref) {
      if (b != branch) {
        if (!cited.empty()) return false;
        branch = b;
      }
      if (FunctionNode* function = navigator.parentWithTypeUntil<FunctionNode>(ref, &scopeNode)) cited.push_back(function);
      return true;
    });
    if (!cited.empty()) reasons = LazyReasons(reasonCiting<VariableReferencedInOtherScope>, name, cited);
  }
  const bool required = !reasons.empty();
  decide(i, required, std::move(reasons));
}

// checkNames' decisions for a few names over the tree of `branches` branches (none when no name has
// uses): every name's most references on one path through each branch counted in one pass up
// the tree (a branch is made after its parent), a cell per branch and name; the references each
// reason cites read in the branches' pre-order (`order`).
template <class Decide>
void decideFew(std::span<NameIdentifier* const> names, AstNode& scopeNode, const scope::AstNavigator& navigator,
               std::size_t branches, BranchTree& tree, const std::vector<std::size_t>& order, Decide& decide,
               NameWork& decided) {
  const std::size_t n = names.size();
  std::vector<std::uint32_t>& most = decided.mostOfFew;
  std::vector<std::uint32_t>& below = decided.belowOfFew;
  most.assign(branches * n, 0);
  below.assign(branches * n, 0);
  for (std::size_t b = 0; b < branches; ++b)
    for (const auto& [ref, owner] : tree.at(b).references) ++most[b * n + owner];
  for (std::size_t b = branches; b-- > 0;) {
    const std::size_t parent = tree.at(b).parent;
    const bool exclusive = parent != BranchTree::kNone && tree.at(parent).exclusive;
    for (std::size_t i = 0; i < n; ++i) {
      const std::uint32_t here = most[b * n + i] += below[b * n + i];
      if (parent == BranchTree::kNone) continue;
      std::uint32_t& up = below[parent * n + i];
      up = exclusive ? std::max(up, here) : up + here;
    }
  }
  for (std::size_t i = 0; i < n; ++i) {
    const auto mostIn = [&](std::size_t b) -> std::size_t { return most[b * n + i]; };
    const auto references = [&](std::size_t least, auto visit) {
      for (const std::size_t b : order) {
        if (mostIn(b) < least) continue;
        for (const auto& [ref, owner] : tree.at(b).references)
          if (owner == i && !visit(b, ref)) return;
      }
    };
    decideName(i, *names[i], branches == 0 ? 0 : mostIn(0), references, mostIn, scopeNode, navigator, decided.cited,
               decide);
  }
}

// Whether each name, declared in the scope node's reach, is read twice on one path or once inside a
// function nested in the scope node: decide(index, required, reasons) for each in order. `reused`:
// the lists of a caller that checks many scopes in a row (their storage kept from one to the next).
template <class Decide>
[[gnu::flatten]] void checkNames(std::span<NameIdentifier* const> names, AstNode& scopeNode, const scope::ScopesNavigator& scopes,
                Decide decide, NameWork* reused) {
  // The thread's work lists, or lists of its own for a check made while one is running.
  thread_local bool threadWorkBusy = false;
  std::optional<BranchWork> ownWork;
  const bool shared = !threadWorkBusy;
  BranchWork& work = shared ? threadBranchWork() : ownWork.emplace();
  threadWorkBusy = true;
  struct Release {
    bool shared;
    std::vector<BranchTask>& tasks;
    ~Release() {
      if (tasks.capacity() > kKeptTasks) std::vector<BranchTask>().swap(tasks);
      if (shared) threadWorkBusy = false;
    }
  } release{shared, work.tasks};
  // Every name's uses, each with the name's index, sorted by address: one walk of the scope node
  // files the uses of all the names. Past a few names, the uses below each declaring scope are
  // filed by name once (a search per name would read them all for each).
  std::vector<const NameIdentifier*>& uses = work.uses;
  std::vector<std::pair<const NameIdentifier*, std::size_t>>& owners = work.owners;
  uses.clear();
  owners.clear();
  // A few names of one scope (a function's parameters) are searched for in one walk of it.
  scope::VariableScope* const common =
      !names.empty() && names.size() <= kNamesSearched ? scopes.scopeOf(names[0]) : nullptr;
  bool together = common != nullptr;
  for (std::size_t i = 1; together && i < names.size(); ++i) together = scopes.scopeOf(names[i]) == common;
  ScopeIndexes indexes;
  if (together) {
    forEachLocalUseOfAny<kNamesSearched>(
        *common, names, work.scopes,
        [&](NameIdentifier* use, std::size_t i) {
          uses.push_back(use);
          owners.emplace_back(use, i);
        },
        scopes);
  }
  for (std::size_t i = 0; !together && i < names.size(); ++i) {
    scope::VariableScope* scope = scopes.scopeOf(names[i]);
    if (!scope) continue;
    const std::size_t before = uses.size();
    if (names.size() <= kNamesSearched) {
      appendLocalUseNames(*scope, *names[i], uses, work.scopes, &scopes);
    } else {
      indexes.appendUses(*scope, *names[i], uses);
    }
    for (std::size_t u = before; u < uses.size(); ++u) owners.emplace_back(uses[u], i);
  }
  std::sort(owners.begin(), owners.end(), [](const auto& a, const auto& b) {
    return std::less<const NameIdentifier*>()(a.first, b.first);
  });
  const scope::AstNavigator& navigator = scopes.rootScope().astNavigator();
  if (names.size() == 1 && uses.size() == 1 && decideLoneUse(*names[0], *uses[0], scopeNode, navigator, decide)) return;
  BranchTree& tree = work.tree;
  tree.reset();
  if (!uses.empty()) {
    collectReferenceByBranch(&scopeNode, owners, tree, work.tasks);
    tree.allBranches(work.order, work.stack);
  }
  std::optional<NameWork> ownDecided;
  NameWork& decided = reused ? *reused : ownDecided.emplace();
  if (names.size() <= kNamesSearched) {
    decideFew(names, scopeNode, navigator, uses.empty() ? 0 : tree.size(), tree, work.order, decide, decided);
    return;
  }
  // Each name's references in the branches' pre-order, so that a name's check reads its own.
  std::vector<char>& used = decided.used;
  used.assign(names.size(), 0);
  for (const auto& owner : owners) used[owner.second] = 1;
  std::vector<std::pair<std::size_t, const NameIdentifier*>>& byName = decided.byName;
  std::vector<std::size_t>& first = decided.firstOfName;
  byName.clear();
  first.assign(names.size() + 1, 0);
  if (!uses.empty()) {
    for (const std::size_t b : work.order)
      for (const auto& [ref, owner] : tree.at(b).references) ++first[owner];
    std::size_t at = 0;
    for (std::size_t& start : first) at += std::exchange(start, at);
    byName.resize(at);
    std::vector<std::size_t>& next = decided.next;
    next.assign(first.begin(), first.end() - 1);
    for (const std::size_t b : work.order)
      for (const auto& [ref, owner] : tree.at(b).references) byName[next[owner]++] = {b, ref};
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    NameIdentifier& name = *names[i];
    if (!used[i]) {
      decide(i, false, {});
      continue;
    }
    const std::span<const std::pair<std::size_t, const NameIdentifier*>> mine(byName.data() + first[i], first[i + 1] - first[i]);
    std::vector<std::size_t>& max = decided.max;
    tree.maxReferencesOf(mine, max, decided.own, decided.below, decided.touched);
    const auto references = [&](std::size_t, auto visit) {
      for (const auto& [b, ref] : mine)
        if (!visit(b, ref)) return;
    };
    decideName(i, name, mine.empty() ? 0 : max[0], references, [&](std::size_t b) { return max[b]; }, scopeNode,
               navigator, decided.cited, decide);
    tree.clear(max, decided.own, decided.below, decided.touched);
  }
}

}  // namespace

bool MaterializeVariableMarkerPhase::variableNeedsMaterialization(NameIdentifier& name, AstNode& scopeNode,
                                                                  const scope::ScopesNavigator& scopes,
                                                                  MessageCollector& collector) {
  std::vector<Reason> reasons;
  const bool required = variableNeedsMaterialization(name, scopeNode, scopes, reasons);
  for (Reason& reason : reasons) collector.error(std::move(reason.message), std::move(reason.location));
  return required;
}

bool MaterializeVariableMarkerPhase::variableNeedsMaterialization(NameIdentifier& name, AstNode& scopeNode,
                                                                  const scope::ScopesNavigator& scopes,
                                                                  std::vector<Reason>& reasons) {
  NameIdentifier* const names[] = {&name};
  bool required = false;
  checkNames(names, scopeNode, scopes, [&](std::size_t, bool needed, LazyReasons&& found) {
    required = needed;
    for (const Reason& reason : found.get()) reasons.push_back(reason);
  });
  return required;
}

void MaterializeVariableMarkerPhase::run(const ScopeGraphResult& input, ParsingContext&) const {
  const scope::ScopesNavigator& scopes = *input.scope();
  core::Arena& arena = input.arena();
  AstNode* root = input.astNode();
  if (auto* document = core::dynCast<DocumentNode>(root)) {
    const DirectiveNodes directives = document->header()->directives();
    std::vector<NameIdentifier*> names;
    for (DirectiveNode* d : directives)
      if (auto* var = core::dynCast<VarDirective>(d); var && !var->variable()->isAnnotatedWith<MaterializeVariableAnnotation>())
        names.push_back(var->variable());
    checkAndMark(std::move(names), document, scopes, arena);
    names.clear();
    for (DirectiveNode* d : directives)
      if (auto* in = core::dynCast<InputDirective>(d)) names.push_back(in->variable());
    checkAndMark(std::move(names), document, scopes, arena);
  } else if (auto* module = core::dynCast<ModuleNode>(root)) {
    for (DirectiveNode* d : module->elements()) {
      auto* var = core::dynCast<VarDirective>(d);
      if (!var) continue;
      NameIdentifier* name = var->variable();
      markVariable(*name, true, std::vector<Reason>{Reason{name->location(), VariableModuleOpenAccess::make(name->identifier())}},
                   arena);
    }
  }
  // The declaring nodes from the tree's index (the scope graph is fresh): each check reads the
  // tree and the graph alone and marks its own names, so the order of the kinds is free.
  const scope::AstNavigator& tree = scopes.rootScope().astNavigator();
  // A function's parameters are checked together, in one walk of its body.
  std::vector<NameIdentifier*> parameters;
  NameWork decided;
  for (AstNode* node : tree.allWithType<FunctionNode>()) {
    auto* function = static_cast<FunctionNode*>(node);
    if (!function->body()) continue;
    parameters.clear();
    for (FunctionParameter* p : function->params()->paramList())
      if (p->variable()) parameters.push_back(p->variable());
    checkNames(
        parameters, *function->body(), scopes,
        [&](std::size_t i, bool required, LazyReasons&& reasons) {
          markVariable(*parameters[i], required, std::move(reasons), arena);
        },
        &decided);
  }
  for (AstNode* node : tree.allWithType<DoBlockNode>()) {
    auto* block = static_cast<DoBlockNode*>(node);
    std::vector<NameIdentifier*> names;
    for (DirectiveNode* d : block->header()->directives())
      if (auto* var = core::dynCast<VarDirective>(d)) names.push_back(var->variable());
    checkAndMark(std::move(names), block, scopes, arena);
  }
  for (AstNode* node : tree.allWithType<UsingNode>()) {
    auto* usingNode = static_cast<UsingNode*>(node);
    std::vector<NameIdentifier*> names;
    for (UsingVariableAssignment* a : usingNode->assignments()->assignmentSeq()) names.push_back(a->name());
    checkAndMark(std::move(names), usingNode, scopes, arena);
  }
  for (AstNode* node : tree.allWithType<PatternMatcherNode>())
    for (PatternExpressionNode* c : static_cast<PatternMatcherNode*>(node)->patterns()->patterns())
      markCase(*c, scopes, arena);
}

bool MaterializeTypeMarkerPhase::typeNeedsMaterialize(const AstNode& node, const scope::ScopesNavigator& scopes) {
  return TypeMaterialization(scopes).of(node);
}

void MaterializeTypeMarkerPhase::run(const ScopeGraphResult& input, ParsingContext&) const {
  const scope::ScopesNavigator& scopes = *input.scope();
  const scope::AstNavigator& navigator = scopes.rootScope().astNavigator();
  core::Arena& arena = input.arena();
  TypeMaterialization types(scopes);
  for (AstNode* node : navigator.allWithType<BinaryOpNode>()) {
    auto* op = static_cast<BinaryOpNode*>(node);
    if (&op->opId() == &grammar::AsOpId || &op->opId() == &grammar::IsOpId) markType(op->rhs(), types, arena);
  }
  for (AstNode* node : navigator.allWithType<TypePatternNode>()) markType(static_cast<TypePatternNode*>(node)->pattern(), types, arena);
  for (AstNode* node : navigator.allWithType<FunctionNode>())
    for (FunctionParameter* p : static_cast<FunctionNode*>(node)->params()->paramList()) markType(p->wtype(), types, arena);
  for (AstNode* node : navigator.allWithType<TypeDirective>()) {
    auto* directive = static_cast<TypeDirective*>(node);
    if (directive->typeExpression())
      directive->variable()->annotate(arena.make<MaterializeTypeAnnotation>(
          types.of(*directive->typeExpression())), arena);
  }
}

}  // namespace corvane::parser
