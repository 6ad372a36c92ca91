/*
 * Takes a script through scope analysis and the type-checking phase and keeps the outcome as one
 * value that tests query by declared name. A query goes from the name to its directive in the
 * scoped tree, then to that variable's graph node and its type. Without a phase result the graph
 * is null, and queries answer null or "<untyped>".
 */
#include "support/TypeCheckedScript.h"

#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeNode.h"

namespace corvane::testing {

using scope::testing::named;

parser::ModuleCompilationStages typeCheckingPhaseStages() {
  parser::ModuleCompilationStages stages;
  stages.typeCheck = [] { return parser::TypeCheckStage(std::make_shared<ts::TypeCheckingPhase>()); };
  return stages;
}

ts::TypeNode* TypeCheckedScript::node(const std::string& name) const {
  if (!graph) return nullptr;
  // The return takes the first match, so type directives are searched only when no var has this
  // name.
  for (auto* var : named<parser::VarDirective>(scoped.astNode(), name)) return graph->findNode(var->variable());
  for (auto* type : named<parser::TypeDirective>(scoped.astNode(), name)) return graph->findNode(type->variable());
  return nullptr;
}

const ts::CorvType* TypeCheckedScript::type(const std::string& name) const {
  if (!graph) return nullptr;
  for (auto* var : named<parser::VarDirective>(scoped.astNode(), name)) {
    ts::TypeNode* found = graph->findNode(var->variable());
    if (found && found->resultType()) return found->resultType();
  }
  // If vars of this name exist but none is typed, node() finds the first again and the answer is
  // null.
  ts::TypeNode* found = node(name);
  return found ? found->resultType() : nullptr;
}

std::string TypeCheckedScript::typeOf(const std::string& name) const {
  const ts::CorvType* found = type(name);
  return found ? found->toString(false, false) : "<untyped>";
}

TypeCheckedScript typeCheckScript(scope::testing::ScopeEngine& engine, const std::string& script) {
  parser::ParsingContext& context = engine.context();
  // An added header is 8 characters long and errorStarts count it: offset 14 in the script is
  // reported as 22.
  const std::string text = script.rfind("%cv", 0) == 0 ? script : "%cv 2.0\n" + script;
  parser::ScopeGraphResult scoped = engine.script(text, &context);
  auto result = std::make_shared<ts::TypeCheckingPhase>()->call(scoped, context);
  TypeCheckedScript checked{scoped, result.hasResult() ? result.getResult().typeGraph() : nullptr, {}, {}, {}, {},
                            &context};
  for (const auto& entry : context.messageCollector().errorMessages()) {
    checked.errors.push_back(entry.message->message());
    const auto start = static_cast<std::size_t>(entry.location->startIndex());
    const auto end = static_cast<std::size_t>(entry.location->endIndex());
    checked.errorStarts.push_back(start);
    // A reversed range or one ending past the text gives "?"; a negative index turns huge in the
    // cast and ends here too.
    checked.errorTexts.push_back(end <= text.size() && start <= end ? text.substr(start, end - start) : "?");
  }
  for (const auto& entry : context.messageCollector().warningMessages()) {
    checked.warnings.push_back(entry.message->message());
  }
  return checked;
}

}  // namespace corvane::testing
