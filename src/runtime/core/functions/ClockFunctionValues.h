#pragma once

// The clock built-ins: now() and daysBetween(from, to) of cv::Core, wait(value, timeout) of
// cv::Runtime. Shared and stateless; the results of now and daysBetween carry no place.

#include "core/functions/EmptyFunctionValue.h"
#include "runtime/core/functions/BuiltInShapes.h"

namespace corvane::runtime {

// The current instant of the process clock as a DateTime in the clock's zone, read on every call
// at the clock's full precision.
class NowFunctionValue final : public UnlocatedBuiltIn<core::EmptyFunctionValue> {
 public:
  static const Ref<const NowFunctionValue>& instance() { return sharedInstance<NowFunctionValue>(); }
  ValueRef doExecute(EvaluationContext& ctx) const override;
};

// The signed count of calendar days from the first date to the second. Both arguments go through
// the Date coercion (a DateTime keeps the date of its own offset; times of day play no part); a
// refusal is located at the built-in.
class DaysBetweenFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::LocalDate, TypeKind::LocalDate>, DaysBetweenFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const DaysBetweenFunctionValue>& instance() { return sharedInstance<DaysBetweenFunctionValue>(); }
  ValueRef doExecute(const ValueRef& from, const ValueRef& to, EvaluationContext& ctx) const override;
};

// Answers the value, untouched, after blocking the thread for the timeout's whole milliseconds
// (none below 1); the timeout defaults to 1000. The execution's time limit is asked first with the
// timeout counted, so a wait that would outlast the budget fails at once with the time-out. An
// interrupted wait leaves the thread's interrupt set for what blocks next and fails with the
// time-out when the budget is spent (the watchdog's interrupt), else with
// SleepInterruptedException at the timeout argument.
class WaitFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Any, TypeKind::Number>, WaitFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const WaitFunctionValue>& instance() { return sharedInstance<WaitFunctionValue>(); }
  core::DefaultValue rightDefaultValue() const override;
  ValueRef doExecute(const ValueRef& value, const ValueRef& timeout, EvaluationContext& ctx) const override;
};

}  // namespace corvane::runtime
