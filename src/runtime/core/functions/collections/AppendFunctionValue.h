#pragma once

// The ++ overloads: arrays (an operand itself when the other is empty), binaries (one flat stream
// sequence), strings (the shared parts buffer of a covering slice grows in place), objects (the
// member sequences linked, nothing read), and a date or time joined with a time or zone. Each
// zone-first or time-first overload calls its counterpart's body with the operands swapped, so
// both orders evaluate the date or time operand first and give the same value.

#include "runtime/core/functions/collections/CollectionFunctionValue.h"

namespace corvane::runtime {

// Array ++ Array. An empty left operand gives the right operand itself, unevaluated; an empty
// right one the left operand itself; otherwise a new array over the joined sequences, located
// here.
class ArrayAppendArrayFunctionValue final
    : public LocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Array, TypeKind::Array>, ArrayAppendArrayFunctionValue> {
 public:
  using LocatedBuiltIn::LocatedBuiltIn;
  static const Ref<const ArrayAppendArrayFunctionValue>& instance() { return sharedInstance<ArrayAppendArrayFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// concatWith: a binary over the sequence of both streams (flattened, nothing read), re-readable
// exactly when both are.
class BinaryAppendBinaryFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Binary, TypeKind::Binary>> {
 public:
  static const Ref<const BinaryAppendBinaryFunctionValue>& instance() { return sharedInstance<BinaryAppendBinaryFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// String ++ String, and the joints of string interpolation: a slice over the parts of both texts,
// no character copied; a chain of n appends grows one parts buffer by n parts.
class StringAppendStringFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::String, TypeKind::String>> {
 public:
  static const Ref<const StringAppendStringFunctionValue>& instance() { return sharedInstance<StringAppendStringFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
  // False for a Date, LocalDateTime or LocalTime operand (left tested first): a call site does
  // not keep a choice reached by coercing one.
  bool allowUseCachedOnCoerce(const TypeRef& leftType, const TypeRef& rightType) const override;
  static bool isTemporalArgument(const TypeRef& type);
};

// Object ++ Object: the left members then the right ones, keys and values unchanged, read only
// as the result is read (read once when the left object is).
class ObjectAppendObjectFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::Object, TypeKind::Object>> {
 public:
  static const Ref<const ObjectAppendObjectFunctionValue>& instance() { return sharedInstance<ObjectAppendObjectFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Date ++ LocalTime: the LocalDateTime of both, fields unchanged.
class LocalDateAppendLocalTimeFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::LocalDate, TypeKind::LocalTime>> {
 public:
  static const Ref<const LocalDateAppendLocalTimeFunctionValue>& instance() {
    return sharedInstance<LocalDateAppendLocalTimeFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Date ++ Time: the DateTime of the date at the time of day, zoned at the time's own offset (the
// calendar day never moves).
class LocalDateAppendTimeFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::LocalDate, TypeKind::Time>> {
 public:
  static const Ref<const LocalDateAppendTimeFunctionValue>& instance() { return sharedInstance<LocalDateAppendTimeFunctionValue>(); }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// Date ++ TimeZone: the start of the day in the zone (after a gap that swallows midnight, the
// first valid time; in an overlap, the earlier offset).
class LocalDateAppendTimeZoneFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::LocalDate, TypeKind::TimeZone>> {
 public:
  static const Ref<const LocalDateAppendTimeZoneFunctionValue>& instance() {
    return sharedInstance<LocalDateAppendTimeZoneFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// LocalDateTime ++ TimeZone: placed in the zone (a gap moves it later by the gap's length, an
// overlap takes the earlier offset).
class LocalDateTimeAppendTimeZoneFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::LocalDateTime, TypeKind::TimeZone>> {
 public:
  static const Ref<const LocalDateTimeAppendTimeZoneFunctionValue>& instance() {
    return sharedInstance<LocalDateTimeAppendTimeZoneFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// LocalTime ++ TimeZone: the time at the zone's offset; a region's offset is the one in force at
// the present instant of the process clock.
class LocalTimeAppendTimeZoneFunctionValue final
    : public UnlocatedBuiltIn<TypedBinaryFunctionValue<TypeKind::LocalTime, TypeKind::TimeZone>> {
 public:
  static const Ref<const LocalTimeAppendTimeZoneFunctionValue>& instance() {
    return sharedInstance<LocalTimeAppendTimeZoneFunctionValue>();
  }
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override;
};

// The mirrored overload: the counterpart's body with the operands swapped, no second dispatch.
template <TypeKind Left, TypeKind Right, class Counterpart>
class SwappedAppendFunctionValue : public UnlocatedBuiltIn<TypedBinaryFunctionValue<Left, Right>> {
 public:
  ValueRef doExecute(const ValueRef& left, const ValueRef& right, EvaluationContext& ctx) const override {
    return Counterpart::instance()->doExecute(right, left, ctx);
  }
};

class LocalTimeAppendLocalDateFunctionValue final
    : public SwappedAppendFunctionValue<TypeKind::LocalTime, TypeKind::LocalDate, LocalDateAppendLocalTimeFunctionValue> {
 public:
  static const Ref<const LocalTimeAppendLocalDateFunctionValue>& instance() {
    return sharedInstance<LocalTimeAppendLocalDateFunctionValue>();
  }
};

class TimeAppendLocalDateFunctionValue final
    : public SwappedAppendFunctionValue<TypeKind::Time, TypeKind::LocalDate, LocalDateAppendTimeFunctionValue> {
 public:
  static const Ref<const TimeAppendLocalDateFunctionValue>& instance() { return sharedInstance<TimeAppendLocalDateFunctionValue>(); }
};

class TimeZoneAppendLocalDateFunctionValue final
    : public SwappedAppendFunctionValue<TypeKind::TimeZone, TypeKind::LocalDate, LocalDateAppendTimeZoneFunctionValue> {
 public:
  static const Ref<const TimeZoneAppendLocalDateFunctionValue>& instance() {
    return sharedInstance<TimeZoneAppendLocalDateFunctionValue>();
  }
};

class TimeZoneAppendLocalDateTimeFunctionValue final
    : public SwappedAppendFunctionValue<TypeKind::TimeZone, TypeKind::LocalDateTime,
                                        LocalDateTimeAppendTimeZoneFunctionValue> {
 public:
  static const Ref<const TimeZoneAppendLocalDateTimeFunctionValue>& instance() {
    return sharedInstance<TimeZoneAppendLocalDateTimeFunctionValue>();
  }
};

class TimeZoneValueAppendLocalTimeFunctionValue final
    : public SwappedAppendFunctionValue<TypeKind::TimeZone, TypeKind::LocalTime, LocalTimeAppendTimeZoneFunctionValue> {
 public:
  static const Ref<const TimeZoneValueAppendLocalTimeFunctionValue>& instance() {
    return sharedInstance<TimeZoneValueAppendLocalTimeFunctionValue>();
  }
};

}  // namespace corvane::runtime
