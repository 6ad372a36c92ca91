/*
 * Walks the tree once and hands each visited node to the scope inspectors in list order, with the
 * scope graph and context; without inspectors the walk is skipped.
 */
#include "inspector/InspectionPhase.h"

#include "inspector/Inspectors.h"
#include "parser/ast/AstNodeHelper.h"

namespace corvane::inspector {

void ScopeCodeInspectorPhase::run(const parser::ScopeGraphResult& input, parser::ParsingContext& context) const {
  const ScopeInspectors& inspectors = inspectorFor(context).scopeInspectors();
  if (inspectors.empty()) return;
  parser::AstNodeHelper::traverse(input.astNode(), [&](parser::AstNode* node) {
    for (const auto& inspector : inspectors) inspector->inspect(*node, input, context);
    return true;
  });
}

}  // namespace corvane::inspector
