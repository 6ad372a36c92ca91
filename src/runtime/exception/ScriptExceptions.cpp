/*
 * Composes the message texts of script errors and, for the two that hold a script value, puts off
 * rendering that value until the text is wanted. Their constructors keep the value together with a
 * captured evaluation context. Until renderMessage() runs, message() composes the text anew on
 * each call; afterwards it returns the stored text, since the value and context are gone. A value
 * that cannot be written leaves its place in the text empty.
 */
#include "runtime/exception/ScriptExceptions.h"

#include "core/functions/WriteFunctionValue.h"
#include "model/types/Type.h"
#include "model/values/Value.h"
#include "utils/StringHelper.h"

namespace corvane::runtime {

namespace {

// The value in cv notation; nothing when it cannot be written (its context closed, its source gone).
std::string render(const model::ValueRef& value, const model::CapturedContext& context) {
  try {
    return core::WriteFunctionValue::toCvString(*value, core::WriteFunctionValue::maxValueMessageLength(),
                                                context.get());
  } catch (...) {
    // Whatever the writer throws becomes an empty text, so that the script error being described
    // is not replaced by a second one.
    return {};
  }
}

}  // namespace

InvalidObjectExpansionException::InvalidObjectExpansionException(parser::LocationRef location, model::TypeRef actualType,
                                                                 model::ValueRef value, model::EvaluationContext& ctx)
    : LocatedExecutionException(std::move(location)),
      actualType_(std::move(actualType)),
      value_(std::move(value)),
      context_(std::in_place, ctx) {}

InvalidObjectExpansionException::InvalidObjectExpansionException(const InvalidObjectExpansionException& other) = default;
InvalidObjectExpansionException::~InvalidObjectExpansionException() = default;

InvalidObjectExpansionException InvalidObjectExpansionException::apply(parser::LocationRef location,
                                                                       const model::ValueRef& value,
                                                                       model::EvaluationContext& ctx) {
  // The type is asked for before the exception exists, so an error thrown by valueType leaves here
  // in its place.
  return InvalidObjectExpansionException(std::move(location), value->valueType(ctx), value, ctx);
}

std::string InvalidObjectExpansionException::message() const {
  if (rendered_) return *rendered_;
  const std::string text = value_ && context_ ? render(value_, *context_) : std::string();
  // Empty text drops the parentheses too: type Number with text 5 ends in "Number (5)", without
  // text in plain "Number".
  const std::string suffix = text.empty() ? std::string() : " (" + utils::StringHelper::abbreviate(text, 80) + ")";
  return "Invalid type provided for object expansion.\n\nExpected: Array<Object> or Object\nActual: " +
         actualType_->name() + suffix;
}

void InvalidObjectExpansionException::renderMessage() {
  if (rendered_) return;
  // Must come before the two releases below, because message() reads both the value and the
  // context.
  rendered_ = message();
  value_ = nullptr;
  context_.reset();
}

NoMatchFoundException::NoMatchFoundException(parser::LocationRef location, model::ValueRef value,
                                             model::EvaluationContext& ctx)
    : LocatedExecutionException(std::move(location)), value_(std::move(value)), context_(std::in_place, ctx) {}

NoMatchFoundException::NoMatchFoundException(const NoMatchFoundException& other) = default;
NoMatchFoundException::~NoMatchFoundException() = default;

std::string NoMatchFoundException::message() const {
  if (rendered_) return *rendered_;
  std::string typeName;
  std::string text;
  // Type name and text fail apart from each other: a value of type Number written as 5 gives
  // `Number(5)`, one whose text fails `Number()`, and with both lost `()` remains.
  if (value_ && context_) {
    try {
      typeName = value_->valueType(context_->get())->name();
    } catch (...) {
    }
    text = render(value_, *context_);
  }
  return "None of the match cases matched: `" + typeName + "(" + text + ")`.\nTIP: Use `else -> <expression>` to match "
         "other cases.";
}

void NoMatchFoundException::renderMessage() {
  if (rendered_) return;
  // Once this is set, message() no longer touches the value or its context, which may then be let
  // go.
  rendered_ = message();
  value_ = nullptr;
  context_.reset();
}

}  // namespace corvane::runtime
