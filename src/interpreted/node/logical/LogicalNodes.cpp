/*
 * Evaluates the nodes that choose what to run next: boolean operators, conditionals, the default
 * operator and the using block. Operands run only once the choice needs them, so an unchosen
 * branch has no effects and cannot fail. The boolean operators and UnlessNode share one coercion
 * to Boolean, while IfNode applies a stricter test of its own. DefaultNode alone turns failures
 * into a choice, and UsingNode scopes its variables to a fresh frame.
 */
#include "interpreted/node/logical/LogicalNodes.h"

#include "core/exception/DataFormatExceptions.h"
#include "core/exception/FunctionCallExceptions.h"
#include "core/exception/InvalidBase64ContentException.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "interpreted/exception/InterpreterExceptions.h"
#include "interpreted/node/operators/OperatorNodes.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/structure/CharSequence.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/BooleanValue.h"

namespace corvane::interpreted {

namespace {

// Whether the failure is of one of the classes.
template <class... Failures>
bool isOneOf(const core::ExecutionException& failure) noexcept {
  // An exception's class: exceptions keep no kind tag, the cast is their test.
  return ((dynamic_cast<const Failures*>(&failure) != nullptr) || ...);
}

// The operand coerced to Boolean, the coercion located at the operand.
bool booleanOperand(const ValueNode& operand, ExecutionContext& ctx) {
  model::ValueRef value = operand.execute(ctx);
  const model::ValueRef coerced = model::RuntimeTypes::get(model::TypeKind::Boolean).coerce(value, operand.place(), ctx);
  return coerced->evaluate(ctx).truthy();
}

// Whether one of the refused call's argument types is Null.
bool refusedForNull(const core::UnexpectedFunctionCallTypesException& refusal, ExecutionContext& ctx) {
  // Types match by identity, directly or through their base type, and empty entries are skipped.
  // Argument types (String, Null) give true, (String, Number) false.
  const model::Type& nullType = model::RuntimeTypes::get(model::TypeKind::Null);
  for (const model::TypeRef& type : refusal.actualTypes()) {
    if (type && (type.get() == &nullType || type->baseType(ctx).get() == &nullType)) return true;
  }
  return false;
}

}  // namespace

// Both possible results are made once, located at this node, and shared by every run.
ShortCircuitNode::ShortCircuitNode(const ValueNode& lhs, const ValueNode& rhs)
    : lhs_(&lhs),
      rhs_(&rhs),
      false_(model::BooleanValue::apply(false, locationProvider())),
      true_(model::BooleanValue::apply(true, locationProvider())) {}

// With a false left side the right one is never executed, so its failure goes unseen.
model::ValueRef AndNode::doExecute(ExecutionContext& ctx) const {
  return result(booleanOperand(*lhs_, ctx) && booleanOperand(*rhs_, ctx));
}

model::ValueRef OrNode::doExecute(ExecutionContext& ctx) const {
  return result(booleanOperand(*lhs_, ctx) || booleanOperand(*rhs_, ctx));
}

model::ValueRef IfNode::doExecute(ExecutionContext& ctx) const { return branch(ctx).execute(ctx); }

const ValueNode& IfNode::chosenBranch(ExecutionContext& ctx) const {
  // A comparison of two numbers hands over its flag alone (without listeners nothing else sees it).
  model::ValueRef condition;
  // With listeners present the condition must run through its ordinary execute; otherwise an unset
  // truth means the comparison returned a value, tested below.
  if (comparison_ != nullptr && !ctx.notificationManager().nonEmpty()) {
    std::optional<bool> truth;
    condition = comparison_->executeForTruth(ctx, truth);
    if (truth) return *truth ? *then_ : *otherwise_;
  } else {
    condition = condition_->execute(ctx);
  }
  // A boolean value's content is its flag.
  if (const auto* flag = core::dynCast<model::BooleanValue>(condition.get())) return flag->value() ? *then_ : *otherwise_;
  const model::Content content = condition->evaluate(ctx);
  if (content.is<bool>()) return content.as<bool>() ? *then_ : *otherwise_;
  // Only these exact texts count: "true" picks then_, but "True" falls through to the exception,
  // as does a number.
  if (content.is<model::TextRef>()) {
    const model::CharSequence& text = *content.as<model::TextRef>();
    if (text.equals(u"true")) return *then_;
    if (text.equals(u"false")) return *otherwise_;
  }
  throw InvalidIfConditionException(*condition, condition_->location(), ctx);
}

model::ValueRef UnlessNode::doExecute(ExecutionContext& ctx) const {
  return (booleanOperand(*condition_, ctx) ? whenTrue_ : whenFalse_)->execute(ctx);
}

model::ValueRef DefaultNode::doExecute(ExecutionContext& ctx) const {
  try {
    model::ValueRef value = value_->execute(ctx);
    if (!model::RuntimeTypes::get(model::TypeKind::Null).accepts(*value, ctx)) return value;
  } catch (const core::UnexpectedFunctionCallTypesException& refusal) {
    // A call refused for other argument types is a genuine error and propagates.
    if (!refusedForNull(refusal, ctx)) throw;
  } catch (const core::UnsupportedTypeCoercionException&) {
  } catch (const core::ExecutionException& failure) {
    // The setting is consulted only for these classes; a Null refusal or failed coercion reaches
    // the fallback whatever it says.
    const bool scriptFailure = isOneOf<core::UserException, core::InvalidBase64ContentException,
                                       core::UnknownAlgorithmException, core::IllegalHMACArgumentException>(failure);
    if (!scriptFailure ||
        ctx.serviceManager().settingsService()->executionSettings().disableExceptionHandlingOnDefaultOperator()) {
      throw;
    }
  }
  // Run outside the try, so the fallback's own failures reach the caller.
  return fallback_->execute(ctx);
}

// Assignments store into the new frame's slots in order, before the body, so a later one can read
// an earlier one.
model::ValueRef UsingNode::doExecute(ExecutionContext& ctx) const {
  return ctx.runInNewFrame(*this, std::string("Using-Block"), [&] {
    for (const VarDirective* assignment : assignments_) assignment->execute(ctx);
    return body_->execute(ctx);
  });
}

}  // namespace corvane::interpreted
