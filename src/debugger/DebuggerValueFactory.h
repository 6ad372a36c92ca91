#pragma once

// Runtime values as debugger value trees. The first of the object, array, range, function and
// null types that accepts a value decides its kind; every other value is shown as the language's
// literal text. At most maxElements pairs of an object and elements of an array are read, and a
// container at depth maxDepth is shown without entries. Failures of the value reach the caller.

#include <cstdint>

#include "debugger/DebuggerValue.h"
#include "model/EvaluationContext.h"
#include "model/values/Value.h"

namespace corvane::debugger {

class DebuggerValueFactory final {
 public:
  static constexpr std::int32_t kMaxElements = 100;
  static constexpr std::int32_t kMaxDepth = 30;

  static DebuggerValueRef create(const model::Value& value, std::int32_t maxElements, std::int32_t maxDepth,
                                 std::int32_t depth, model::EvaluationContext& ctx);
  // The value's tree with the limits above; a failure of the value becomes the error value.
  static DebuggerValueRef show(const model::Value& value, model::EvaluationContext& ctx) noexcept;
  // An object of type ":exception" with the one field "Exception" holding the message, typed by
  // the failure's kind; every location unknown.
  static DebuggerValueRef errorValue(const std::string& message, const std::string& kind);
  // The error value of the failure in flight.
  static DebuggerValueRef errorValue(const std::exception_ptr& failure);
};

// The kind a failure reports ("InvalidScriptException") and its message.
std::string failureKind(const std::exception_ptr& failure);
std::string failureMessage(const std::exception_ptr& failure);

}  // namespace corvane::debugger
