/*
 * Reads the process clock, counts days between two dates, and blocks the calling thread for a
 * given time. Arguments of the last two pass through coercion to the needed runtime type before
 * they are evaluated. The functions keep no state between calls apart from one default value for
 * the timeout, built on first use.
 */
#include "runtime/core/functions/ClockFunctionValues.h"

#include <chrono>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/ThreadHandle.h"
#include "model/values/NumberValue.h"
#include "model/values/TemporalValues.h"
#include "platform/time/Clock.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

ValueRef NowFunctionValue::doExecute(EvaluationContext&) const {
  return makeRef<const model::DateTimeValue>(platform::ZonedDateTime::now(platform::Clock::current()));
}

// The result is a difference of epoch days, so its sign shows the direction: epoch days 10 and
// then 7 give -3, and equal dates give 0. The first argument is coerced and evaluated before the
// second, so when both are bad the failure of the first is raised.
ValueRef DaysBetweenFunctionValue::doExecute(const ValueRef& from, const ValueRef& to, EvaluationContext& ctx) const {
  const model::Type& dates = model::RuntimeTypes::get(TypeKind::LocalDate);
  const std::int64_t first = dates.coerce(from, *this, ctx)->evaluate(ctx).as<platform::LocalDate>().toEpochDay();
  const std::int64_t second = dates.coerce(to, *this, ctx)->evaluate(ctx).as<platform::LocalDate>().toEpochDay();
  return model::NumberValue::apply(second - first);
}

// The provider is made immortal inside the initializer, before any caller can see it, and all
// calls then share that one object.
core::DefaultValue WaitFunctionValue::rightDefaultValue() const {
  static const core::DefaultValue millis = [] {
    core::DefaultValue provider = model::ValueProvider::constant(model::NumberValue::apply(1000));
    provider->makeImmortal();
    return provider;
  }();
  return millis;
}

ValueRef WaitFunctionValue::doExecute(const ValueRef& value, const ValueRef& timeout, EvaluationContext& ctx) const {
  // A timeout that does not convert to Number is reported at the timeout argument, not at the
  // built-in.
  const std::int64_t millis = model::RuntimeTypes::get(TypeKind::Number)
                                  .coerce(timeout, *timeout, ctx)
                                  ->evaluate(ctx)
                                  .asNumber()
                                  .toLong();
  // Zero and negative timeouts return here, before the time limit is consulted.
  if (millis < 1) return value;
  model::CpuLimitService& limit = *ctx.serviceManager().cpuLimitService();
  const parser::LocationRef here = location();
  limit.check(here.get(), millis);
  const std::shared_ptr<model::ThreadHandle>& thread = model::ThreadHandle::current();
  if (!thread->sleepFor(std::chrono::milliseconds(millis))) {
    // The interrupt is set again before the limit check because that check may throw, and the flag
    // has to be in place on either way out.
    thread->interrupt();
    limit.check(here.get());
    SleepInterruptedException interrupted(timeout->location());
    interrupted.fillInStackTrace();
    throw interrupted;
  }
  return value;
}

}  // namespace corvane::runtime
