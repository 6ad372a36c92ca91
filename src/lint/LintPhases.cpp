#include "lint/LintPhases.h"

#include <array>
#include <bit>
#include <cstdint>

#include "lint/LintRules.h"
#include "parser/ast/AstNodeHelper.h"

namespace corvane::lint {

namespace {

// Every node of the tree meets the inspectors in order; an inspector is skipped for a node of a
// kind it answers it may not inspect (asked once per kind, for each node outside the kind list).
template <class Inspectors, class Data>
void inspectTree(const Inspectors& inspectors, const Data& input, parser::ParsingContext& context) {
  using Mask = std::uint64_t;  // the top bit stands for a kind not yet seen
  constexpr Mask kUnknown = Mask(1) << 63;
  const bool filtered = inspectors.size() < 63;
  std::array<Mask, parser::kAstKindCount> byKind;
  byKind.fill(kUnknown);
  const auto inspectorsFor = [&](const parser::AstNode& node) {
    Mask mask = 0;
    for (std::size_t i = 0; i < inspectors.size(); ++i)
      if (inspectors[i]->mayInspect(node)) mask |= Mask(1) << i;
    return mask;
  };
  parser::AstNodeHelper::traverse(input.astNode(), [&](parser::AstNode* node) {
    if (!filtered) {
      for (const auto& inspector : inspectors) inspector->inspect(*node, input, context);
      return true;
    }
    const parser::AstKind kind = node->kind();
    Mask mask;
    if (kind == parser::AstKind::Other) {
      mask = inspectorsFor(*node);
    } else {
      Mask& known = byKind[static_cast<std::size_t>(kind)];
      if (known == kUnknown) known = inspectorsFor(*node);
      mask = known;
    }
    for (; mask != 0; mask &= mask - 1)
      inspectors[static_cast<std::size_t>(std::countr_zero(mask))]->inspect(*node, input, context);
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
