#include "lint/LintPhases.h"

#include "lint/LintRules.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/KindMasks.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"

namespace corvane::lint {

namespace {

// The one kind of node of the tree that some inspector may inspect, or null when there are several
// (or nodes outside the kind list, asked one by one). Read from the tree's kind index, which lists the
// nodes in the walk's order and is exact when the tree holds no annotation: only annotations lead to
// nodes added after the scope graph.
template <class Masks>
const parser::AstNodes* onlyInspectedKind(const scope::AstNavigator& tree, Masks& masks) {
  static const parser::AstNodes none;
  if (!tree.allWithType<parser::AnnotationNode>().empty() || tree.hasUnlistedNodes()) return nullptr;
  const parser::AstNodes* only = &none;
  for (std::size_t k = 0; k < parser::kAstKindCount; ++k) {
    const parser::AstNodes& nodes = tree.allWithKind(static_cast<parser::AstKind>(k));
    if (nodes.empty() || masks.of(*nodes.front()) == 0) continue;
    if (!only->empty()) return nullptr;
    only = &nodes;
  }
  return only;
}

// Every node of the tree meets the inspectors in order; an inspector is skipped for a node of a
// kind it answers it may not inspect (asked once per kind, for each node outside the kind list).
// When a single kind of the tree can be inspected, its nodes are read from the kind index in the
// walk's order instead of walking the tree.
template <class Inspectors, class Data>
void inspectTree(const Inspectors& inspectors, const Data& input, parser::ParsingContext& context) {
  const bool filtered = inspectors.size() <= parser::kKindMaskHandlers;
  parser::KindMasks masks(inspectors.size(),
                          [&](std::size_t i, const parser::AstNode& node) { return inspectors[i]->mayInspect(node); });
  const scope::AstNavigator* tree = input.scope() ? &input.scope()->astNavigator() : nullptr;
  if (filtered && tree && tree->documentNode() == input.astNode()) {
    if (const parser::AstNodes* only = onlyInspectedKind(*tree, masks)) {
      for (parser::AstNode* node : *only)
        masks.forEach(masks.of(*node), [&](std::size_t i) { inspectors[i]->inspect(*node, input, context); });
      return;
    }
  }
  parser::AstNodeHelper::traverse(input.astNode(), [&](parser::AstNode* node) {
    if (!filtered) {
      for (const auto& inspector : inspectors) inspector->inspect(*node, input, context);
      return true;
    }
    masks.forEach(masks.of(*node), [&](std::size_t i) { inspectors[i]->inspect(*node, input, context); });
    return true;
  });
}

}  // namespace

void ScopeCodeInspectorPhase::run(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const {
  const ScopeInspectors& inspectors = inspectorFor(context).scopeInspectors();
  if (inspectors.empty()) return;
  inspectTree(inspectors, input, context);
}

parser::PhaseResult<parser::TypeCheckingResult> TypeCodeInspectorPhase::doCall(const parser::TypeCheckingResult& input,
                                                                              parser::ParsingContext& context) const {
  const TypeInspectors& inspectors = inspectorFor(context).typeInspectors();
  if (!inspectors.empty()) {
    inspectTree(inspectors, input, context);
  }
  return parser::successResult(input, context);
}

}  // namespace corvane::lint
