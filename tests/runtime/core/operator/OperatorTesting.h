#pragma once

// Operators called directly through their overload sets, with values and a context, and the
// texts of their results and failures.

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "core/Utf.h"
#include "core/exception/ExecutionException.h"
#include "core/functions/WriteFunctionValue.h"
#include "grammar/OpIdentifier.h"
#include "model/types/Types.h"
#include "model/values/TemporalValues.h"
#include "model/values/TypeValue.h"
#include "parser/location/CorvLocation.h"
#include "parser/location/Position.h"
#include "platform/time/IsoText.h"
#include "runtime/core/operator/OperatorTables.h"
#include "support/ValueFixtures.h"

namespace corvane::testing {

class OperatorTest : public ValueTest {
 protected:
  // The place of the operator expression every operator under test is made at.
  const parser::LocationRef at = parser::NoSourceLocation::make(
      parser::NoSourcePosition::make(4, 1, 5), parser::NoSourcePosition::make(9, 1, 10),
      parser::ResourceIdentifier("operators::Test"));

  model::ValueRef binary(const grammar::BinaryOpIdentifier& id, const model::ValueRef& a, const model::ValueRef& b) {
    return runtime::OperatorTables::binaryOperator(id, at)->call(a, b, ctx());
  }
  model::ValueRef unary(const grammar::UnaryOpIdentifier& id, const model::ValueRef& a) {
    return runtime::OperatorTables::unaryOperator(id, at)->call(a, ctx());
  }
  // The value in the language's literal notation.
  std::string text(const model::ValueRef& value) { return core::WriteFunctionValue::toCvString(*value, 1 << 20, ctx()); }
  std::string binaryText(const grammar::BinaryOpIdentifier& id, const model::ValueRef& a, const model::ValueRef& b) {
    return text(binary(id, a, b));
  }
  // "<kind>: <message>" of the failure of body, or "no failure".
  static std::string failure(const std::function<void()>& body) {
    try {
      body();
    } catch (const parser::LocatableException& e) {
      return e.getKind() + ": " + e.message();
    }
    return "no failure";
  }
  // The result's text, or the failure as failure() gives it.
  std::string outcome(const grammar::BinaryOpIdentifier& id, const model::ValueRef& a, const model::ValueRef& b) {
    std::string shown;
    const std::string failed = failure([&] { shown = binaryText(id, a, b); });
    return failed == "no failure" ? shown : failed;
  }
  std::string binaryFailure(const grammar::BinaryOpIdentifier& id, const model::ValueRef& a, const model::ValueRef& b) {
    return failure([&] { binary(id, a, b); });
  }

  static model::ValueRef date(const char* t) { return makeRef<const model::LocalDateValue>(platform::iso::parseLocalDate(std::string_view(t))); }
  static model::ValueRef dateTime(const char* t) {
    return makeRef<const model::DateTimeValue>(platform::iso::parseZonedDateTime(std::string_view(t)));
  }
  static model::ValueRef localDateTime(const char* t) {
    return makeRef<const model::LocalDateTimeValue>(platform::iso::parseLocalDateTime(std::string_view(t)));
  }
  static model::ValueRef localTime(const char* t) {
    return makeRef<const model::LocalTimeValue>(platform::iso::parseLocalTime(std::string_view(t)));
  }
  static model::ValueRef time(const char* t) {
    return makeRef<const model::TimeValue>(platform::iso::parseOffsetTime(std::string_view(t)));
  }
  // A period literal: a duration when the text holds T.
  static model::ValueRef period(const char* t) {
    const std::string_view text(t);
    if (text.find('T') != std::string_view::npos) return makeRef<const model::PeriodValue>(platform::Duration::parse(text));
    return makeRef<const model::PeriodValue>(platform::Period::parse(text));
  }
  static model::ValueRef zone(const char16_t* t) { return model::TimeZoneValue::apply(t); }
  static bool isUnknown(const parser::LocationRef& location) {
    return location.get() == &parser::UnknownLocation::instance();
  }
  static model::ValueRef type(model::TypeKind kind) { return model::Types::typeValue(model::RuntimeTypes::ref(kind)); }
};

}  // namespace corvane::testing
