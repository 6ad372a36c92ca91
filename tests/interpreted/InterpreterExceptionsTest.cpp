/*
 * Pins the message texts and the kind name of the interpreter's errors, including how a long value
 * is shortened inside a message.
 */
#include "interpreted/exception/InterpreterExceptions.h"

#include <gtest/gtest.h>

#include "support/ValueFixtures.h"

namespace corvane::interpreted {
namespace {

class InterpreterExceptionsTest : public testing::ValueTest {};

TEST_F(InterpreterExceptionsTest, MessagesOfTheInterpreterErrors) {
  const parser::LocationRef here = parser::UnknownLocation::ref();
  EXPECT_EQ(InvalidIfConditionException(*str("abc"), here, ctx()).message(),
            "Invalid if condition type. Expecting type `Boolean` but got `String(\"abc\")`");
  // The value's text is shortened to error_value_length (80): 77 characters and "...".
  const std::string quoted = "\"" + std::string(100, 'x') + "\"";
  // The quoted text is 102 characters long. Its first 77 are the opening quote and 76 of the `x`,
  // and the three dots bring it to 80, so the closing quote is cut off.
  EXPECT_EQ(InvalidIfConditionException(*model::StringValue::fromUtf8(std::string(100, 'x')), here, ctx()).message(),
            "Invalid if condition type. Expecting type `Boolean` but got `String(" + quoted.substr(0, 77) + "...)`");
  EXPECT_EQ(InvalidUriException("ht tp://x", "Illegal character in scheme name at index 2", here).message(),
            "Invalid URI `ht tp://x`. Illegal character in scheme name at index 2");
  // The kind is the bare class name, without its namespace.
  EXPECT_EQ(InvalidUriException("a", "b", here).getKind(), "InvalidUriException");
}

}  // namespace
}  // namespace corvane::interpreted
