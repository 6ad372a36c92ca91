/*
 * Walks a checked tree once and lets each marker annotate the nodes it may apply to. The marker
 * list and the masks per node kind belong to the phase object and are shared by its runs, also
 * across threads; a MarkingScope belongs to one run and remembers answers that markers ask for
 * repeatedly. The module uses gathered on the way are handed to the context once the walk is
 * complete.
 */
#include "interpreted/InterpreterPreCompilerPhase.h"

#include <bit>
#include <cassert>
#include <cstdint>

#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/marker/ModuleUses.h"
#include "interpreted/marker/PreCompilerMarkers.h"
#include "core/Casting.h"
#include "parser/ast/NodeStack.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/phase/NodeChildren.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::interpreted {

// The acquire load pairs with the release store below: a thread that reads true also sees the
// finished list, which is not changed afterwards. Under the lock a relaxed load is enough, as the
// mutex gives the order.
const InterpreterPreCompilerPhase::Markers& InterpreterPreCompilerPhase::markers() const {
  if (made_.load(std::memory_order_acquire)) return markers_;
  std::lock_guard guard(lock_);
  if (!made_.load(std::memory_order_relaxed)) {
    markers_.push_back(std::make_unique<FunctionCallNodeMarker>());
    markers_.push_back(std::make_unique<LazyVarDirectiveMarker>());
    markers_.push_back(std::make_unique<StaticFunctionCallMarker>());
    markers_.push_back(std::make_unique<ParameterReferenceFunctionCallArgumentMarker>());
    markers_.push_back(std::make_unique<NativeFunctionMarker>());
    markers_.push_back(std::make_unique<ConstantArgumentMarker>());
    markers_.push_back(std::make_unique<LiteralValueMarker>());
    markers_.push_back(std::make_unique<DoBlockNodeMarker>());
    markers_.push_back(std::make_unique<RequiresMaterializationMarker>());
    markers_.push_back(std::make_unique<OverloadedFunctionNotCacheableMarker>());
    markers_.push_back(std::make_unique<NameSlotMarker>());
    // Eleven markers stand in the list here, so the last one pushed has index 10. A marker added
    // or moved above shifts this index and the mask bits.
    assert(markers_.size() == kNameSlotMarkerIndex + 1);
    markers_.push_back(std::make_unique<TypeParameterNodeMarker>());
    made_.store(true, std::memory_order_release);
  }
  return markers_;
}

// Remembers one name by its address, together with its result, even a null one. Both fields change
// only after the lookup has returned, so an exception leaves the former pair intact.
const scope::Reference* MarkingScope::resolveAfresh(const parser::NameIdentifier& name) const {
  lastResolved_ = navigator.resolveVariableInPlace(name, scratch_);
  lastName_ = &name;
  return lastResolved_;
}

// Searches the tree of the declaring scope, which need not be the tree being walked, and remembers
// the answer for that one scope.
bool MarkingScope::treeHasInputsAfresh(scope::VariableScope& declaring) const {
  inputsThere_ = !declaring.astNavigator().allWithType<parser::InputDirective>().empty();
  inputsScope_ = &declaring;
  return inputsThere_;
}

bool MarkingScope::treeHasArrayPatterns() const {
  // Tests whether the question was asked, not its answer: a stored false also prevents a second
  // search.
  if (!arrayPatterns_) {
    arrayPatterns_ = !navigator.astNavigator().allWithType<parser::DeconstructArrayPatternNode>().empty();
  }
  return *arrayPatterns_;
}

// Climbs to the nearest function above the node; a function node itself gets the one around it,
// and null means there is none. Each node passed gets the same answer. For x in a body b of
// function f, x and b are both recorded with f, so a sibling of x later stops at b.
parser::FunctionNode* MarkingScope::enclosingLiteral(const parser::AstNode& node) const {
  const scope::AstNavigator& tree = navigator.astNavigator();
  passed_.clear();
  parser::FunctionNode* found = nullptr;
  for (const parser::AstNode* at = &node;;) {
    // The map answers with a pointer to the stored pointer, so a recorded null is told apart from
    // a node not yet recorded.
    if (parser::FunctionNode* const* known = enclosingLiterals_.get(at)) {
      found = *known;
      break;
    }
    passed_.push_back(at);
    parser::AstNode* parent = tree.parentOf(at);
    if (!parent) break;
    if (auto* literal = core::dynCast<parser::FunctionNode>(parent)) {
      found = literal;
      break;
    }
    at = parent;
  }
  for (const parser::AstNode* each : passed_) enclosingLiterals_.update(each, found);
  return found;
}

void MarkingScope::markShared(parser::AstNode& node, SharedMark kind) const {
  SharedMarkRecord& shared = shared_[static_cast<std::size_t>(kind)];
  if (!shared.annotation) {
    if (kind == SharedMark::Literal) {
      shared.annotation = arena.make<LiteralNodeAnnotation>();
    } else {
      shared.annotation = arena.make<ConstantArgumentAnnotation>();
    }
  }
  // A span borrowed over an input (the grammar's nodes): a record over that input serves it.
  const parser::CorvLocation* over = node._borrowedLocation() ? node._spanOver() : nullptr;
  // Only the state for the latest input is kept: nodes over inputs A, B, A make three states, a
  // run of nodes over A just one.
  if (over && over != shared.over) {
    shared.state = parser::CorvLocationCapable::SharedState::make(arena, parser::CorvLocationRef(over), {shared.annotation});
    shared.over = over;
  }
  // A node that cannot take the shared state still gets the same annotation object, added on its
  // own.
  if (!node._useSharedState(shared.state)) node.annotate(shared.annotation, arena);
}

// Bit i stands for marker i: if markers 2 and 6 may mark the node, the mask is 4 + 64 = 68. The
// stored value also carries kAsked, so that a kind no marker wants differs from one not yet asked.
std::uint64_t InterpreterPreCompilerPhase::askMask(const parser::AstNode& node, const Markers& all) const {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < all.size(); ++i)
    if (all[i]->mayMark(node)) mask |= std::uint64_t(1) << i;
  const parser::AstKind kind = node.kind();
  if (kind != parser::AstKind::Other) masks_[static_cast<std::size_t>(kind)].store(mask | kAsked, std::memory_order_relaxed);
  return mask;
}

void InterpreterPreCompilerPhase::run(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const {
  parser::AstNode* root = input.astNode();
  if (!root || !input.scope()) {
    context.recordModuleUses(nullptr, {});
    return;
  }
  core::ObjectBlocks blocks;
  MarkingScope scope{*input.scope(), context, input.arena(), blocks};
  const Markers& all = markers();
  const auto markNode = [&](parser::AstNode& node) {
    const std::uint64_t mask = maskOf(node, all);
    // Clearing the lowest set bit each time keeps the list order: 68 runs marker 2, leaves 64,
    // runs marker 6 and ends.
    for (std::uint64_t left = mask; left != 0; left &= left - 1)
      all[static_cast<std::size_t>(std::countr_zero(left))]->mark(node, scope);
    return mask;
  };
  // A node's module is noted once the name-slot marker is done with it (no later marker marks a
  // use): the walk is the translation's (the root, then each node's children in order before any
  // of their descendants, the last child's first). The root is no use of the translation's.
  ModuleUses uses;
  markNode(*root);
  // Set only after the root is marked, so that the root's own module is not noted.
  scope.uses = &uses;
  parser::NodeStack stack;
  stack.push(root);
  // With children a and b of the root, each having one child, the order is root, a, b, b's child,
  // a's child. Changing it would break the match with the translation's order.
  while (!stack.empty()) {
    parser::forEachChildOf(*stack.pop(), [&](parser::AstNode* child) {
      markNode(*child);
      // A node without children (a name, a literal without source annotations) is not stacked.
      if (!parser::isLeafNode(*child)) stack.push(child);
    });
  }
  context.recordModuleUses(root, uses.take());
}

}  // namespace corvane::interpreted
