/*
 * Brings the operands of an ordering operator to a common type and turns the sign of their
 * comparison into a boolean. doExecute chooses a conversion from the two base types, doCompare
 * gets the sign, and the subclass's holds decides what that sign means. A conversion changes one
 * operand at a time and keeps left and right in place, because a swap would reverse the sign.
 */
#include "runtime/core/operator/relational/RelationalOperators.h"

#include "core/Casting.h"
#include "model/values/BooleanValue.h"
#include "model/values/NumberValue.h"
#include "model/values/TemporalValues.h"
#include "runtime/core/exception/BuiltInExceptions.h"

namespace corvane::runtime {

namespace {

template <class Object>
Object coercedTo(TypeKind kind, const ValueRef& value, EvaluationContext& ctx) {
  // Object has to be the content type that values of this kind evaluate to, because the coerced
  // value's content is read as exactly that.
  return model::RuntimeTypes::get(kind).coerce(value, ctx)->evaluate(ctx).template as<Object>();
}

// Converted operands exist only for the comparison: no schema, no location.
ValueRef startOfDay(const ValueRef& date, EvaluationContext& ctx) {
  const auto day = coercedTo<platform::LocalDate>(TypeKind::LocalDate, date, ctx);
  return makeRef<const model::LocalDateTimeValue>(platform::LocalDateTime(day, platform::LocalTime::midnight()));
}

ValueRef localDateTimeToDateTime(const ValueRef& value, EvaluationContext& ctx) {
  const auto local = coercedTo<platform::LocalDateTime>(TypeKind::LocalDateTime, value, ctx);
  // The clock reading is kept and only declared to be UTC: 10:00 becomes 10:00Z, the same instant
  // as 12:00+02:00.
  return makeRef<const model::DateTimeValue>(platform::ZonedDateTime::ofLocal(local, platform::ZoneOffset::utc()));
}

ValueRef localTimeToTime(const ValueRef& value, EvaluationContext& ctx) {
  const auto time = coercedTo<platform::LocalTime>(TypeKind::LocalTime, value, ctx);
  return makeRef<const model::TimeValue>(platform::OffsetTime(time, platform::ZoneOffset::utc()));
}

// The value as a value of the other operand's type, with that operand's schema.
ValueRef asTypeOf(const ValueRef& value, const ValueRef& other, EvaluationContext& ctx) {
  // The target carries the other operand's schema as well as its type, so coerce has both when it
  // converts the string.
  const TypeRef target = other->valueType(ctx)->withSchema(other->schema(ctx));
  return target->coerce(value, ctx);
}

}  // namespace

ValueRef BaseRelationalOperator::doCompare(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // Two plain numbers compare as their numbers do, without a number made for the sign.
  if (const auto* a = core::dynCast<model::NumberValue>(left.get())) {
    if (const auto* b = core::dynCast<model::NumberValue>(right.get())) {
      return model::BooleanValue::apply(holds(a->number().compare(b->number())), resultLocation());
    }
  }
  // compareTo answers with a number, which the comparison with zero reduces to the int sign that
  // holds takes.
  const int sign = left->compareTo(*right, ctx).compare(model::Number(0));
  return model::BooleanValue::apply(holds(sign), resultLocation());
}

ValueRef BaseRelationalOperator::doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const {
  // Two numbers have the one number type as base.
  if (core::isa<model::NumberValue>(left.get()) && core::isa<model::NumberValue>(right.get())) {
    return doCompare(left, right, ctx);
  }
  const TypeRef leftBase = left->valueType(ctx)->baseType(ctx);
  const TypeRef rightBase = right->valueType(ctx)->baseType(ctx);
  // Base types are compared by address. This test precedes the string rules, so two strings are
  // ordered as strings, while a string beside a number is first coerced to that number's type.
  if (leftBase.get() == rightBase.get()) return doCompare(left, right, ctx);
  if (isStringType(leftBase)) return doCompare(asTypeOf(left, right, ctx), right, ctx);
  if (isStringType(rightBase)) return doCompare(left, asTypeOf(right, left, ctx), ctx);
  const auto is = [](const TypeRef& type, TypeKind kind) { return type.get() == &model::RuntimeTypes::get(kind); };
  if (is(leftBase, TypeKind::LocalDateTime) && is(rightBase, TypeKind::DateTime)) {
    return doCompare(localDateTimeToDateTime(left, ctx), right, ctx);
  }
  if (is(rightBase, TypeKind::LocalDateTime) && is(leftBase, TypeKind::DateTime)) {
    return doCompare(left, localDateTimeToDateTime(right, ctx), ctx);
  }
  if (is(leftBase, TypeKind::LocalDate) && (is(rightBase, TypeKind::DateTime) || is(rightBase, TypeKind::LocalDateTime))) {
    // Goes through doExecute again because one step may not be enough. Against a LocalDateTime the
    // second round finds equal bases; against a DateTime it still has to place midnight in UTC. So
    // 2024-05-01 is greater than 2024-05-01T01:00+02:00, which is 23:00Z on the day before.
    return doExecute(startOfDay(left, ctx), right, ctx);
  }
  if (is(rightBase, TypeKind::LocalDate) && (is(leftBase, TypeKind::DateTime) || is(leftBase, TypeKind::LocalDateTime))) {
    return doExecute(left, startOfDay(right, ctx), ctx);
  }
  if (is(leftBase, TypeKind::Time) && is(rightBase, TypeKind::LocalTime)) {
    return doCompare(left, localTimeToTime(right, ctx), ctx);
  }
  if (is(rightBase, TypeKind::Time) && is(leftBase, TypeKind::LocalTime)) {
    return doCompare(localTimeToTime(left, ctx), right, ctx);
  }
  // Pairs such as a LocalDate and a Time end here; the exception gets the operands' own types, not
  // the base types tested above.
  throw InvalidComparisonException(left->valueType(ctx), right->valueType(ctx), location());
}

}  // namespace corvane::runtime
