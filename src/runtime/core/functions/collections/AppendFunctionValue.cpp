/*
 * Bodies of the append overloads, each of which takes two operands already of its declared types
 * and builds one joined value. Most evaluate the left operand, then the right, and hand the raw
 * results to a sequence, stream or date-time helper. The bodies keep no state, which lets the
 * swapped overloads in the header call them through the shared instances.
 */
#include "runtime/core/functions/collections/AppendFunctionValue.h"

#include "core/io/SeekableStream.h"
#include "core/io/SequenceSeekableStream.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/BinaryValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "model/values/TemporalValues.h"
#include "model/values/utils/TimeZoneUtils.h"

namespace corvane::runtime {

ValueRef ArrayAppendArrayFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                  EvaluationContext& ctx) const {
  const model::ArraySeqRef leftSeq = left->evaluate(ctx).as<model::ArraySeqRef>();
  // Tested before the right operand is evaluated, so [] ++ x returns x without raising an error
  // that evaluating x might raise. A returned operand keeps its own location; only a newly joined
  // array gets here().
  if (leftSeq->isEmpty()) return right;
  const model::ArraySeqRef rightSeq = right->evaluate(ctx).as<model::ArraySeqRef>();
  if (rightSeq->isEmpty()) return left;
  return model::ArrayValues::of(leftSeq->concat(rightSeq, ctx), here());
}

ValueRef BinaryAppendBinaryFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                    EvaluationContext& ctx) const {
  const model::BinaryRef leftStream = left->evaluate(ctx).as<model::BinaryRef>();
  const model::BinaryRef rightStream = right->evaluate(ctx).as<model::BinaryRef>();
  // Both operands are evaluated before the streams are joined, so a failure in either leaves no
  // half-built binary. This built-in is unlocated, hence the empty location provider.
  Ref<core::InputStream> joined = core::SeekableStream::append(leftStream, rightStream);
  return model::BinaryValues::apply(std::move(joined), model::LocationProvider(), nullptr, ctx);
}

// Evaluates neither operand itself but hands both values to concat, so both references must be
// non-null.
ValueRef StringAppendStringFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                    EvaluationContext& ctx) const {
  return model::StringValue::concat(*left, *right, ctx);
}

// DateTime, Time and TimeZone are not matched and give false.
bool StringAppendStringFunctionValue::isTemporalArgument(const TypeRef& type) {
  return type == model::RuntimeTypes::ref(TypeKind::LocalDate) ||
         type == model::RuntimeTypes::ref(TypeKind::LocalDateTime) ||
         type == model::RuntimeTypes::ref(TypeKind::LocalTime);
}

// One temporal side is enough to refuse: String with LocalDate gives false, String with TimeZone
// gives true.
bool StringAppendStringFunctionValue::allowUseCachedOnCoerce(const TypeRef& leftType, const TypeRef& rightType) const {
  return !isTemporalArgument(leftType) && !isTemporalArgument(rightType);
}

// Unlike the array overload there is no shortcut for an empty side, so even {} ++ {} goes through
// append and gives a new value.
ValueRef ObjectAppendObjectFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                    EvaluationContext& ctx) const {
  const model::ObjectSeqRef leftSeq = left->evaluate(ctx).as<model::ObjectSeqRef>();
  const model::ObjectSeqRef rightSeq = right->evaluate(ctx).as<model::ObjectSeqRef>();
  return model::ObjectValues::of(leftSeq->append(rightSeq, ctx));
}

// No zone is involved, so no gap or overlap can shift the result: 2024-03-10 and 08:30 give
// 2024-03-10T08:30.
ValueRef LocalDateAppendLocalTimeFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                          EvaluationContext& ctx) const {
  const auto date = left->evaluate(ctx).as<platform::LocalDate>();
  const auto time = right->evaluate(ctx).as<platform::LocalTime>();
  return makeRef<const model::DefaultLocalDateTimeValueValue>(platform::LocalDateTime(date, time));
}

ValueRef LocalDateAppendTimeFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                     EvaluationContext& ctx) const {
  const auto date = left->evaluate(ctx).as<platform::LocalDate>();
  const auto time = right->evaluate(ctx).as<platform::OffsetTime>();
  // A zone made from a bare offset has no transitions, so ofLocal keeps the local time as it is.
  // 2024-03-10 with 02:30-05:00 stays at 02:30, although clocks in New York skip that time on that
  // day.
  const platform::ZoneId zone(time.offset());
  return makeRef<const model::DefaultDateTimeValue>(
      platform::ZonedDateTime::ofLocal(platform::LocalDateTime(date, time.toLocalTime()), zone));
}

ValueRef LocalDateAppendTimeZoneFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                         EvaluationContext& ctx) const {
  const auto date = left->evaluate(ctx).as<platform::LocalDate>();
  const auto zone = right->evaluate(ctx).as<platform::ZoneId>();
  // atStartOfDay differs from ofLocal at midnight when a gap does not begin at midnight. If clocks
  // jump from 23:30 to 00:30, the day starts at 00:30, while ofLocal would move 00:00 by the full
  // hour to 01:00.
  return makeRef<const model::DefaultDateTimeValue>(platform::ZonedDateTime::atStartOfDay(date, zone));
}

ValueRef LocalDateTimeAppendTimeZoneFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                             EvaluationContext& ctx) const {
  const auto local = left->evaluate(ctx).as<platform::LocalDateTime>();
  const auto zone = right->evaluate(ctx).as<platform::ZoneId>();
  // In America/New_York, 2024-03-10T02:30 falls in a gap and becomes 03:30-04:00, while
  // 2024-11-03T01:30 occurs twice and takes the earlier offset, -04:00.
  return makeRef<const model::DefaultDateTimeValue>(platform::ZonedDateTime::ofLocal(local, zone));
}

ValueRef LocalTimeAppendTimeZoneFunctionValue::doExecute(const ValueRef& left, const ValueRef& right,
                                                         EvaluationContext& ctx) const {
  const auto time = left->evaluate(ctx).as<platform::LocalTime>();
  const auto zone = right->evaluate(ctx).as<platform::ZoneId>();
  // An OffsetTime has no date to resolve a region's rules with, so the zone is reduced to an
  // offset first. The time of day stays, but 10:00 with America/New_York gives 10:00-05:00 in
  // winter and 10:00-04:00 in summer, so equal operands can give different results on different
  // days.
  return makeRef<const model::DefaultTimeValue>(platform::OffsetTime(time, model::TimeZoneUtils::toZoneOffset(zone)));
}

}  // namespace corvane::runtime
