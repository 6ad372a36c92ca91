/*
 * Builds the error for an if condition that is not a Boolean: both texts need the evaluation
 * context, so the constructor renders them and message() later only joins stored strings.
 */
#include "interpreted/exception/InterpreterExceptions.h"

#include "core/functions/WriteFunctionValue.h"
#include "model/types/Type.h"
#include "model/values/Value.h"

namespace corvane::interpreted {

InvalidIfConditionException::InvalidIfConditionException(const model::Value& value, parser::LocationRef location,
                                                         model::EvaluationContext& ctx)
    : LocatedExecutionException(std::move(location)),
      typeName_(value.valueType(ctx)->name()),
      valueText_(core::WriteFunctionValue::toCvString(value, core::WriteFunctionValue::maxValueMessageLength(), ctx)) {}

}  // namespace corvane::interpreted
