/*
 * Guards built-ins with a runtime privilege: doExecute calls checkPrivilege first, and
 * onSecureExecution is reached only when that returns without throwing.
 */
#include "core/functions/EmptyFunctionValue.h"
#include "core/functions/QuinaryFunctionValue.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"

namespace corvane::core {

void checkPrivilege(const model::FunctionValue& function, const model::CorvRuntimePrivilege& privilege,
                    EvaluationContext& ctx) {
  // A check without arguments is the general check with an empty span, so both ask the security
  // manager in the same way.
  checkPrivilege(function, privilege, {}, ctx);
}

void checkPrivilege(const model::FunctionValue& function, const model::CorvRuntimePrivilege& privilege,
                    std::span<const ValueRef> arguments, EvaluationContext& ctx) {
  if (ctx.serviceManager().securityManager()->supports(privilege, arguments)) return;
  model::SecurityPrivilegeViolation violation(privilege, function.location());
  // Filled in before the throw, because throw copies the object and later changes to violation
  // would not reach the handler.
  violation.fillInStackTrace();
  throw violation;
}

ValueRef SecureEmptyFunctionValue::doExecute(EvaluationContext& ctx) const {
  checkPrivilege(*this, requiredPrivilege(), ctx);
  return onSecureExecution(ctx);
}

ValueRef SecureQuinaryFunctionValue::doExecute(const ValueRef& a1, const ValueRef& a2, const ValueRef& a3,
                                               const ValueRef& a4, const ValueRef& a5, EvaluationContext& ctx) const {
  checkPrivilege(*this, requiredPrivilege(), ctx);
  return onSecureExecution(a1, a2, a3, a4, a5, ctx);
}

}  // namespace corvane::core
