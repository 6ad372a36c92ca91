/*
 * Runs a module's header and then either calls one named function with the host values or reads
 * chosen variables back. Both uses make a fresh context with runContext and fill its variable
 * slots with runHeader, which must come before any slot is read. Nothing from one call's context
 * is carried into the next, so the header runs again each time. Writing is refused.
 */
#include "interpreted/InterpretedModuleExecutableCorv.h"

#include <stdexcept>

#include "model/values/FunctionValue.h"
#include "model/values/NullValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/coercion/SimpleCoercers.h"
#include "parser/ast/AstNode.h"

namespace corvane::interpreted {

std::shared_ptr<InterpretedModuleExecutableCorv> InterpretedModuleExecutableCorv::create(
    ModuleNode& executableModule, const parser::AstNode& astDocument, std::shared_ptr<core::Arena> treeArena,
    std::shared_ptr<core::Arena> nodeArena, std::string functionName) {
  return std::make_shared<InterpretedModuleExecutableCorv>(executableModule, astDocument, std::move(treeArena),
                                                           std::move(nodeArena), std::move(functionName));
}

// Sets no writer, no external bindings and no host values, so the header runs without them;
// execute passes the values as an argument instead.
Ref<ExecutionContext> InterpretedModuleExecutableCorv::runContext(model::EvaluationContext& ctx) const {
  ExecutionContext::Parameters parameters;
  parameters.variableTable = &module_->variableTable();
  parameters.moduleTable = &module_->moduleTable();
  parameters.notifications = runNotifications(true);
  parameters.evaluationContext = &ctx;
  parameters.materializeValues = materializeValues();
  parameters.location = astDocument();
  return ExecutionContext::create(std::move(parameters));
}

// Imports go first, so that the module's own directives can use what they bring in. Running these
// directives is what fills the slots that execute and collectVariables read.
void InterpretedModuleExecutableCorv::runHeader(ExecutionContext& run) const {
  for (const ImportDirective* import : module_->importDirectives()) import->execute(run);
  for (const DirectiveNode* directive : module_->directives()) directive->execute(run);
}

model::ValueRef InterpretedModuleExecutableCorv::execute(const Readers&, const NamedValues& values,
                                                         model::EvaluationContext& ctx) const {
  // Negative when the variable table lacks the name. That is checked before runHeader, so a
  // missing function fails without running any directive.
  const std::int32_t slot = module_->variableTable().indexOf(functionName_);
  Ref<ExecutionContext> run = runContext(ctx);
  if (slot < 0) throw std::runtime_error("No `" + functionName_ + "` function defined in the module");
  runHeader(*run);
  model::ValueRef entry = run->executionStack().getVariable(slot);
  // The coercion below dereferences entry, so an empty slot is replaced by the null value and left
  // for the coercer to judge.
  if (!entry) entry = model::NullValue::instance();
  const model::ValueRef coerced = model::FunctionValueCoercer::instance()->coerce(entry, nullptr, *entry, *run);
  const auto* function = coerced ? coerced->asFunction() : nullptr;
  if (!function) throw std::logic_error("The function coercion answered no function");
  // The host values reach main by name, as the fields of one object.
  model::ObjectValueBuilder argument;
  // The function gets a single argument however many values there are: a = 1 and b = 2 arrive as
  // one object with fields a and b, and no values give an object without fields.
  for (const auto& [name, value] : values) argument.addPair(name, value);
  return function->call(argument.build(), *run);
}

// Throws whatever it is given, before touching the writer or the context.
WrittenResult InterpretedModuleExecutableCorv::writeWith(const Ref<module::Writer>&, const Readers&, const NamedValues&,
                                                        bool, model::EvaluationContext&) const {
  throw std::runtime_error("Module does not support write");
}

NamedValues InterpretedModuleExecutableCorv::collectVariables(const std::vector<std::string>& names,
                                                              model::EvaluationContext& ctx) const {
  Ref<ExecutionContext> run = runContext(ctx);
  runHeader(*run);
  NamedValues collected;
  for (const std::string& name : names) {
    const std::int32_t slot = module_->variableTable().indexOf(name);
    // A name the table lacks is left out of the result rather than reported, so callers must check
    // for it. A name listed twice is collected once, and values are passed on as the stack gives
    // them, without the null replacement made in execute.
    if (slot >= 0) collected.emplace(name, run->executionStack().getVariable(slot));
  }
  return collected;
}

}  // namespace corvane::interpreted
