#include "lint/LintPhases.h"

#include <memory>
#include <optional>
#include <vector>

#include "lint/LintRules.h"
#include "parser/MessageCollector.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/KindMasks.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"

namespace corvane::lint {

namespace {

// The kinds of node of the tree that some inspector may inspect, in kind order, each a list of the
// tree's kind index; nothing when the index is not exact (nodes outside the kind list, asked one by
// one): it lists the nodes in the walk's order and is exact when the tree holds no annotation, as
// only annotations lead to nodes added after the scope graph.
template <class Masks>
std::optional<std::vector<const parser::AstNodes*>> inspectedKinds(const scope::AstNavigator& tree, Masks& masks) {
  if (!tree.allWithType<parser::AnnotationNode>().empty() || tree.hasUnlistedNodes()) return std::nullopt;
  std::vector<const parser::AstNodes*> kinds;
  for (std::size_t k = 0; k < parser::kAstKindCount; ++k) {
    const parser::AstNodes& nodes = tree.allWithKind(static_cast<parser::AstKind>(k));
    if (!nodes.empty() && masks.of(*nodes.front()) != 0) kinds.push_back(&nodes);
  }
  return kinds;
}

// Every node of the tree meets the inspectors in order; an inspector is skipped for a node of a
// kind it answers it may not inspect (asked once per kind, for each node outside the kind list).
// Where the kind index is exact, the inspected kinds' nodes are read from it instead of walking the
// tree: a single kind's list is in the walk's order. Several kinds' lists, read one after the other,
// are not: they report into a collector of their own, and the walk is made only when that pass
// reported anything (inspectors act on the context through its collector alone), so the reports
// come in the walk's order.
template <class Inspectors, class Data>
void inspectTree(const Inspectors& inspectors, const Data& input, parser::ParsingContext& context) {
  const bool filtered = inspectors.size() <= parser::kKindMaskHandlers;
  parser::KindMasks masks(inspectors.size(),
                          [&](std::size_t i, const parser::AstNode& node) { return inspectors[i]->mayInspect(node); });
  const scope::AstNavigator* tree = input.scope() ? &input.scope()->astNavigator() : nullptr;
  if (filtered && tree && tree->documentNode() == input.astNode()) {
    if (const auto kinds = inspectedKinds(*tree, masks)) {
      const auto inspectKinds = [&](parser::ParsingContext& reporting) {
        for (const parser::AstNodes* nodes : *kinds) {
          for (parser::AstNode* node : *nodes)
            masks.forEach(masks.of(*node), [&](std::size_t i) { inspectors[i]->inspect(*node, input, reporting); });
        }
      };
      if (kinds->size() <= 1) {
        inspectKinds(context);
        return;
      }
      const std::unique_ptr<parser::ParsingContext> trial =
          context.withMessageCollector(std::make_shared<parser::MessageCollector>());
      inspectKinds(*trial);
      const parser::MessageCollector& reported = trial->messageCollector();
      if (reported.errorMessages().empty() && reported.warningMessages().empty()) return;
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
