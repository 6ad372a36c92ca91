#include "interpreted/node/header/HeaderNode.h"

#include "interpreted/node/module/ModuleNode.h"
#include "model/values/Value.h"

namespace corvane::interpreted {

void VarDirective::execute(ExecutionContext& ctx) const {
  model::ValueRef value = literal_->execute(ctx);
  if (materialize_) value = value->materialize(ctx);
  ctx.executionStack().setVariable(variable_.slot, std::move(value));
}

void FunctionDirective::execute(ExecutionContext& ctx) const {
  ctx.executionStack().setVariable(variable_.slot, function_->execute(ctx));
}

void ImportDirective::execute(ExecutionContext& ctx) const {
  ctx.executionStack().setModule(module_.slot, moduleNode_->execute(ctx));
}

}  // namespace corvane::interpreted
