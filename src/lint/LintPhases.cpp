#include "lint/LintPhases.h"

#include "lint/LintRules.h"
#include "parser/ast/AstNodeHelper.h"

namespace corvane::lint {

void ScopeCodeInspectorPhase::run(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const {
  const ScopeInspectors& inspectors = inspectorFor(context).scopeInspectors();
  if (inspectors.empty()) return;
  parser::AstNodeHelper::traverse(input.astNode(), [&](parser::AstNode* node) {
    for (const auto& inspector : inspectors) inspector->inspect(*node, input, context);
    return true;
  });
}

parser::PhaseResult<parser::TypeCheckingResult> TypeCodeInspectorPhase::doCall(const parser::TypeCheckingResult& input,
                                                                              parser::ParsingContext& context) const {
  const TypeInspectors& inspectors = inspectorFor(context).typeInspectors();
  if (!inspectors.empty()) {
    parser::AstNodeHelper::traverse(input.astNode(), [&](parser::AstNode* node) {
      for (const auto& inspector : inspectors) inspector->inspect(*node, input, context);
      return true;
    });
  }
  return parser::successResult(input, context);
}

}  // namespace corvane::lint
