/*
 * Evaluates the four ordering operators over a table of operand pairs and compares the outcome as
 * text, where a failure counts as an outcome just like true or false. The table covers values of
 * one kind, pairs of different kinds that can still be ordered, and pairs that must be refused. A
 * second test checks that both the result and the failure point at the operator's own place.
 */
#include "runtime/core/operator/relational/RelationalOperators.h"

#include "runtime/core/operator/OperatorTesting.h"

namespace corvane::testing {
namespace {

using grammar::GreaterOrEqualThanOpId;
using grammar::GreaterThanOpId;
using grammar::LessOrEqualThanOpId;
using grammar::LessThanOpId;

class RelationalOperatorsTest : public OperatorTest {};

// One row of the table. The operator is held by address, so it must refer to an identifier that
// outlives the row, as the grammar constants do.
struct RelationalCase {
  const char* name;
  const grammar::BinaryOpIdentifier* op;
  model::ValueRef left;
  model::ValueRef right;
  const char* expected;  // "true", "false", or the failure
};

// Two refusals are kept apart: operands of one kind that has no order, such as two nulls or two
// arrays, give UnableToCompareException, while kinds that cannot be brought together, such as null
// and a number, give InvalidComparisonException. A string against a number is compared as a
// number, so '10' > 9 holds although '10' < '9' holds between strings.
TEST_F(RelationalOperatorsTest, OrderWithinAndAcrossKinds) {
  // Values without an offset are read at UTC: local 10:00 equals 12:00+02:00, and a date stands
  // for its midnight. Times are ordered by moment first and by local time on a tie: 09:30 and
  // 10:30+01:00 are the same moment, so 09:30 is the smaller. Strings go by UTF-16 unit: U+FFFF is
  // not below U+1F600, whose first unit is D83D. Large numbers must keep their digits, or the row
  // that differs only in the ninth decimal would compare as equal.
  const RelationalCase cases[] = {
      {"1 < 2", &LessThanOpId, num(1), num(2), "true"},
      {"2 <= 2", &LessOrEqualThanOpId, num(2), num(2), "true"},
      {"2 >= 2", &GreaterOrEqualThanOpId, num(2), num(2), "true"},
      {"2 < 2", &LessThanOpId, num(2), num(2), "false"},
      {"2 > 2", &GreaterThanOpId, num(2), num(2), "false"},
      {"1 < 1.0", &LessThanOpId, num(1), dec("1.0"), "false"},
      {"1 <= 1.0", &LessOrEqualThanOpId, num(1), dec("1.0"), "true"},
      {"big and decimal", &LessThanOpId, dec("123456789012345678901234567890"),
       dec("123456789012345678901234567890.000000001"), "true"},
      {"'abc' < 'abd'", &LessThanOpId, str("abc"), str("abd"), "true"},
      {"'Z' < 'a'", &LessThanOpId, str("Z"), str("a"), "true"},
      {"'10' < '9'", &LessThanOpId, str("10"), str("9"), "true"},
      {"UTF-16 units", &LessThanOpId, str("\xef\xbf\xbf"), str("\xf0\x9f\x98\x80"), "false"},
      {"'10' > 9", &GreaterThanOpId, str("10"), num(9), "true"},
      {"9 < '10'", &LessThanOpId, num(9), str("10"), "true"},
      {"'abc' > 1", &GreaterThanOpId, str("abc"), num(1), "InvalidNumberException"},
      {"false < true", &LessThanOpId, boolean(false), boolean(true), "true"},
      {"1 < true", &LessThanOpId, num(1), boolean(true),
       "InvalidComparisonException: Types `Number` and `Boolean` can not be compared."},
      {"null < 1", &LessThanOpId, null(), num(1),
       "InvalidComparisonException: Types `Null` and `Number` can not be compared."},
      {"null < null", &LessThanOpId, null(), null(),
       "UnableToCompareException: You cannot compare a value of type :Null"},
      {"[1] < [2]", &LessThanOpId, array({num(1)}), array({num(2)}),
       "UnableToCompareException: You cannot compare a value of type :Array"},
      {"objects", &LessThanOpId, object({}), object({}),
       "UnableToCompareException: You cannot compare a value of type :Object"},
      {"periods", &LessThanOpId, period("P1D"), period("P2D"),
       "UnableToCompareException: You cannot compare a value of type :Period"},
      {"instants", &LessThanOpId, dateTime("2020-01-01T10:00:00+02:00"), dateTime("2020-01-01T09:00:00Z"), "true"},
      {"same instant <=", &LessOrEqualThanOpId, dateTime("2020-01-01T10:00:00+02:00"),
       dateTime("2020-01-01T08:00:00Z"), "true"},
      {"same instant >=", &GreaterOrEqualThanOpId, dateTime("2020-01-01T10:00:00+02:00"),
       dateTime("2020-01-01T08:00:00Z"), "true"},
      {"same instant <", &LessThanOpId, dateTime("2020-01-01T10:00:00+02:00"), dateTime("2020-01-01T08:00:00Z"),
       "false"},
      {"local in UTC", &GreaterThanOpId, localDateTime("2020-01-01T10:00:00"), dateTime("2020-01-01T09:30:00Z"), "true"},
      {"local in UTC >=", &GreaterOrEqualThanOpId, localDateTime("2020-01-01T10:00:00"),
       dateTime("2020-01-01T12:00:00+02:00"), "true"},
      {"local in UTC >", &GreaterThanOpId, localDateTime("2020-01-01T10:00:00"), dateTime("2020-01-01T12:00:00+02:00"),
       "false"},
      {"date at midnight >=", &GreaterOrEqualThanOpId, date("2020-01-01"), dateTime("2020-01-01T00:00:00Z"), "true"},
      {"date at midnight >", &GreaterThanOpId, date("2020-01-01"), dateTime("2020-01-01T00:00:00Z"), "false"},
      {"midnight UTC both", &GreaterThanOpId, date("2020-01-01"), dateTime("2019-12-31T23:00:00-01:00"), "false"},
      {"date before a local date-time", &LessThanOpId, date("2020-01-01"), localDateTime("2020-01-01T00:00:01"), "true"},
      {"date at a local midnight", &LessOrEqualThanOpId, date("2020-01-01"), localDateTime("2020-01-01T00:00:00"),
       "true"},
      {"mirror", &GreaterThanOpId, localDateTime("2020-01-01T00:00:01"), date("2020-01-01"), "true"},
      {"local time at offset zero", &LessThanOpId, localTime("10:00:00"), time("10:30:00+01:00"), "false"},
      {"then by local time", &LessThanOpId, localTime("09:30:00"), time("10:30:00+01:00"), "true"},
      {"then by local time >=", &GreaterOrEqualThanOpId, localTime("09:30:00"), time("10:30:00+01:00"), "false"},
      {"times of one moment", &GreaterThanOpId, time("10:00:00+01:00"), time("09:00:00Z"), "true"},
      {"equal times", &GreaterThanOpId, time("10:00:00+01:00"), time("10:00:00+01:00"), "false"},
      {"date and time", &LessThanOpId, date("2020-01-01"), time("10:00:00Z"),
       "InvalidComparisonException: Types `Date` and `Time` can not be compared."},
      {"local time and local date-time", &LessThanOpId, localTime("10:00:00"), localDateTime("2020-01-01T10:00:00"),
       "InvalidComparisonException: Types `LocalTime` and `LocalDateTime` can not be compared."},
      {"date-time and time", &LessThanOpId, dateTime("2020-01-01T10:00:00Z"), time("10:00:00Z"),
       "InvalidComparisonException: Types `DateTime` and `Time` can not be compared."},
      {"zones by offset, east first", &LessThanOpId, zone(u"+10:00"), zone(u"+09:00"), "true"},
  };
  for (const RelationalCase& c : cases) {
    // Names the row in a failure report, since the rows share one assertion.
    SCOPED_TRACE(c.name);
    // Only as many characters as the expected text has are compared, so a row may give just the
    // exception name, as 'abc' > 1 does, or add the start of the message. The full outcome is
    // printed when they differ.
    const std::string got = outcome(*c.op, c.left, c.right);
    EXPECT_EQ(got.substr(0, std::string(c.expected).size()), c.expected) << got;
  }
}

// Locations are compared by address: the result must hold the very location object the operator
// was given, not an equal one.
TEST_F(RelationalOperatorsTest, ResultsAndErrorsReportTheOperator) {
  EXPECT_EQ(binary(LessThanOpId, num(1), num(2))->location().get(), at.get());
  try {
    binary(LessThanOpId, num(1), boolean(true));
    // Reached only if the comparison returns normally; without it a missing failure would let the
    // test pass.
    FAIL() << "no failure";
  } catch (const parser::LocatableException& e) {
    EXPECT_EQ(e.location().get(), at.get());
  }
}

}  // namespace
}  // namespace corvane::testing
