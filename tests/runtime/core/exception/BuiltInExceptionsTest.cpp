/*
 * Raises built-in runtime exceptions and checks the kind, the message and the full text that each
 * one reports. Every case is a callable that throws, and one handler catches them all through
 * core::ExecutionException, so a type that no longer derives from it would fail. A second test
 * checks how much of the read content ReadExecutionException quotes.
 */
#include "runtime/core/exception/BuiltInExceptions.h"

#include <gtest/gtest.h>

#include "model/structure/CharSequence.h"
#include "model/types/RuntimeTypes.h"
#include "runtime/core/operator/math/exception/TemporalArithmeticExceptions.h"
#include "support/TestRuntimeTypes.h"

namespace corvane::runtime {
namespace {

using parser::UnknownLocation;

// The expected strings are exact, down to backticks, final periods and the line break in the read
// message, so a change of wording in an exception must be matched here.
TEST(BuiltInExceptionsTest, MessagesAndKinds) {
  // Done first, because the comparison case below asks RuntimeTypes for its String and Number
  // types.
  testing::installTestRuntimeTypes();
  const auto unknown = UnknownLocation::ref();
  // Two rows lie just outside the range of Unicode code points, 0 to 1114111: 1114112 is one too
  // high and -1 one too low, and both numbers must appear in decimal.
  const struct {
    // A std::function lets rows that throw different types share one table. Nothing is thrown
    // while the table is built; each exception is constructed when its row is called. The lambdas
    // hold unknown by reference, so they must run within this test.
    std::function<void()> raise;
    const char* kind;
    const char* message;
  } cases[] = {
      {[&] { throw AdditionExecutionException("1", "2", "ArithmeticError: why", unknown); }, "AdditionExecutionException",
       "Unable to resolve addition operation: `1 + 2`. Reason: ArithmeticError: why"},
      {[&] { throw SubtractionExecutionException("1", "2", "why", unknown); }, "SubtractionExecutionException",
       "Unable to resolve subtraction operation: `1 - 2`. Reason: why"},
      {[&] { throw MultiplicationExecutionException("1", "2", "why", unknown); }, "MultiplicationExecutionException",
       "Unable to resolve multiplication operation: `1 * 2`. Reason: why"},
      {[&] { throw DivisionByZeroException(unknown); }, "DivisionByZeroException", "Division by zero"},
      {[&] { throw UnboundDecimalExpansionException(unknown); }, "UnboundDecimalExpansionException",
       "Non-terminating decimal expansion; no exact representable decimal result."},
      {[&] { throw NegativeExponentException("-2", unknown); }, "NegativeExponentException", "Negative exponent: -2."},
      {[&] { throw ExponentOutOfBoundsException("100000000", unknown); }, "ExponentOutOfBoundsException",
       "Exponent: `100000000` is out of bound max value is: `99999999` and min value is `0`."},
      {[&] {
         // The types are passed as type references, and the message shows their names.
         throw InvalidComparisonException(model::RuntimeTypes::ref(model::TypeKind::String),
                                          model::RuntimeTypes::ref(model::TypeKind::Number), unknown);
       },
       "InvalidComparisonException", "Types `String` and `Number` can not be compared."},
      {[&] { throw EmptyStringException(unknown); }, "EmptyStringException", "Unexpected empty string."},
      {[&] { throw InvalidUnicodeCodePointException(1114112, unknown); }, "InvalidUnicodeCodePointException",
       "Unable to convert to character from invalid unicode code point. Code point: `1114112`."},
      {[&] { throw InvalidUnicodeCodePointException(-1, unknown); }, "InvalidUnicodeCodePointException",
       "Unable to convert to character from invalid unicode code point. Code point: `-1`."},
      {[&] { throw SleepInterruptedException(unknown); }, "SleepInterruptedException",
       "Sleep was interrupted by other Thread."},
      {[&] { throw ReadExecutionException::apply(unknown, *model::StringCharSequence::make(u"a,b"), "application/csv", "bad"); },
       "ReadExecutionException", "Exception while reading 'a,b' as 'application/csv' cause by:\nbad"},
      {[&] { throw ReadLinesExecutionException(unknown, "closed"); }, "ReadLinesExecutionException",
       "Exception while reading lines. Caused by: closed"},
      {[&] { throw InvalidTemporalAddition(unknown, "integer overflow"); }, "InvalidTemporalAddition",
       "Invalid temporal addition. Reason: integer overflow"},
      {[&] { throw InvalidTemporalSubtraction(unknown, "long overflow"); }, "InvalidTemporalSubtraction",
       "Invalid temporal subtraction. Reason: long overflow"},
  };
  for (const auto& c : cases) {
    // Adds the kind to any failure reported in this pass of the loop, since the checks below do
    // not name the row.
    SCOPED_TRACE(c.kind);
    try {
      c.raise();
      // FAIL returns from the test, so a row that raises nothing also ends the rows after it.
      FAIL() << "nothing raised";
    } catch (const core::ExecutionException& e) {
      EXPECT_EQ(e.getKind(), c.kind);
      EXPECT_EQ(e.message(), c.message);
      // Without a place the full text is the message and the trace.
      EXPECT_EQ(e.getMessage(), e.message() + e.messageSuffix());
    }
  }
}

// Up to 25 characters are quoted whole. Longer content is cut to 23 characters plus three dots, so
// 26 characters give a text of 26 again, not of 25.
TEST(BuiltInExceptionsTest, ReadContentIsCutAfterTwentyFiveCharacters) {
  const auto unknown = UnknownLocation::ref();
  // The parentheses are needed: braces would make a string of two characters, code 25 and "x".
  const std::u16string exact(25, u'x');
  EXPECT_EQ(ReadExecutionException::apply(unknown, *model::StringCharSequence::make(exact), "t", "r").content(),
            std::string(25, 'x'));
  // One more character is the smallest input that triggers the cut.
  EXPECT_EQ(ReadExecutionException::apply(unknown, *model::StringCharSequence::make(exact + u"y"), "t", "r").content(),
            std::string(23, 'x') + "...");
}

}  // namespace
}  // namespace corvane::runtime
