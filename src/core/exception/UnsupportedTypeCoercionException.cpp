/*
 * Builds coercion errors whose value text stays a deferred callback until someone needs it. The
 * apply factories pack the value and its context into that callback; message() runs it when the
 * settings ask for verbose errors, while renderMessage() runs it once, keeps the string and lets
 * go of the callback and the value. The end of the sentence comes from a virtual suffix, which the
 * literal variant replaces.
 */
#include "core/exception/UnsupportedTypeCoercionException.h"

#include "core/exception/ErrorContext.h"
#include "core/functions/WriteFunctionValue.h"
#include "model/CapturedContext.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/types/SimpleTypes.h"
#include "model/types/Type.h"
#include "model/values/Value.h"
#include "utils/StringHelper.h"

namespace corvane::core {

namespace {
// Applied when the message is put together, so it also bounds texts from callbacks that do no
// limiting of their own, unlike the one made by valueTextOf.
constexpr int kMaxValueText = 512;

bool verbose(model::EvaluationContext& ctx) {
  return ctx.serviceManager().settingsService()->coercionExceptionSettings().verbose();
}

// The value in cv notation under the context it was refused in; nothing once that context is
// closed, unless the error was rendered before.
UnsupportedTypeCoercionException::ValueText valueTextOf(const model::ValueRef& value, model::EvaluationContext& ctx) {
  // The callback may run long after the raise, so it captures the value handle by copy and the
  // context as a CapturedContext rather than the reference passed in.
  return [value, context = model::CapturedContext(ctx)] {
    return WriteFunctionValue::toCvString(*value, WriteFunctionValue::maxValueMessageLength(), context.get());
  };
}

}  // namespace

UnsupportedTypeCoercionException::UnsupportedTypeCoercionException(parser::LocationRef location,
                                                                   model::TypeRef sourceType,
                                                                   model::TypeRef targetType, ValueText valueText,
                                                                   std::optional<std::string> reason,
                                                                   model::ValueRef value)
    : LocatedExecutionException(std::move(location)),
      sourceType_(std::move(sourceType)),
      targetType_(std::move(targetType)),
      valueText_(std::move(valueText)),
      reason_(std::move(reason)),
      value_(std::move(value)) {}

UnsupportedTypeCoercionException::~UnsupportedTypeCoercionException() = default;

UnsupportedTypeCoercionException UnsupportedTypeCoercionException::apply(parser::LocationRef location,
                                                                         model::TypeRef sourceType,
                                                                         model::TypeRef targetType,
                                                                         const model::ValueRef& value,
                                                                         std::optional<std::string> reason,
                                                                         model::EvaluationContext& ctx) {
  return UnsupportedTypeCoercionException(std::move(location), std::move(sourceType), std::move(targetType),
                                          valueTextOf(value, ctx), std::move(reason), value);
}

std::string UnsupportedTypeCoercionException::renderedValueText() const {
  // The frozen text must be looked at first: after renderMessage() the callback is gone, and the
  // next check would return an empty text.
  if (frozenValueText_) return *frozenValueText_;
  if (!valueText_) return {};
  try {
    return valueText_();
  } catch (...) {
    // A value that cannot be written (its context closed, its source gone) is left out.
    return {};
  }
}

void UnsupportedTypeCoercionException::renderMessage() {
  if (frozenValueText_) return;
  // Must come before the callback is cleared, since renderedValueText() still needs it here. An
  // empty result is frozen too: the optional then holds "", so a failed rendering is not tried
  // again.
  frozenValueText_ = renderedValueText();
  valueText_ = nullptr;
  value_ = nullptr;
}

std::string UnsupportedTypeCoercionException::message() const {
  model::EvaluationContext& ctx = errorContext();
  std::string valuePart;
  // Verbosity is asked on each build of the message; renderMessage() freezes the text whatever the
  // setting is.
  if (verbose(ctx)) {
    const std::string text = renderedValueText();
    // A text of abc adds " (abc)" after the source type; an empty one adds nothing, so no bare
    // parentheses appear.
    if (!text.empty()) valuePart = " (" + utils::StringHelper::abbreviate(text, kMaxValueText) + ")";
  }
  return "Cannot coerce " + sourceType_->toStringWithSchema(ctx) + valuePart + " to " + coerceMessageSuffix();
}

std::string UnsupportedTypeCoercionException::coerceMessageSuffix() const {
  std::string text = targetType_->toStringWithSchema(errorContext());
  if (reason_) text += ", caused by: " + *reason_;
  return text;
}

// Hands no reason and no value to the base, so reason() is empty and value() is null from the
// start; the value lives on only inside the callback that apply passes.
UnsupportedTypeCoercionToLiteralException::UnsupportedTypeCoercionToLiteralException(parser::LocationRef location,
                                                                                     model::TypeRef sourceType,
                                                                                     model::TypeRef targetType,
                                                                                     std::string literal,
                                                                                     ValueText valueText)
    : UnsupportedTypeCoercionException(std::move(location), std::move(sourceType), std::move(targetType),
                                       std::move(valueText)),
      literal_(std::move(literal)) {}

UnsupportedTypeCoercionToLiteralException UnsupportedTypeCoercionToLiteralException::apply(
    parser::LocationRef location, model::TypeRef sourceType, model::TypeRef targetType, std::string literal,
    const model::ValueRef& value, model::EvaluationContext& ctx) {
  return UnsupportedTypeCoercionToLiteralException(std::move(location), std::move(sourceType), std::move(targetType),
                                                   std::move(literal), valueTextOf(value, ctx));
}

std::string UnsupportedTypeCoercionToLiteralException::coerceMessageSuffix() const {
  const model::TypeRef base = targetType()->baseType(errorContext());
  // The test is on the base type, not on the target type itself. The literal abc ends the message
  // as "abc". with quotes when the base is a string type, while 5 over another base ends it as 5.
  // without them.
  const bool isString = dynamic_cast<const model::StringType*>(base.get()) != nullptr;
  return isString ? "\"" + literal_ + "\"." : literal_ + ".";
}

}  // namespace corvane::core
