#include "lint/LintPhases.h"

#include "lint/LintRules.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/KindMasks.h"

namespace corvane::lint {

namespace {

// Every node of the tree meets the inspectors in order; an inspector is skipped for a node of a
// kind it answers it may not inspect (asked once per kind, for each node outside the kind list).
template <class Inspectors, class Data>
void inspectTree(const Inspectors& inspectors, const Data& input, parser::ParsingContext& context) {
  const bool filtered = inspectors.size() <= parser::kKindMaskHandlers;
  parser::KindMasks masks(inspectors.size(),
                          [&](std::size_t i, const parser::AstNode& node) { return inspectors[i]->mayInspect(node); });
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
