/*
 * Checks how an exception's full text is put together from its message, the excerpt of its
 * location and an optional suffix. Whether an excerpt appears depends on the location's kind and
 * value. The second half fixes the message and the kind name of the individual exception classes.
 */
#include "parser/exception/LocatableException.h"

#include <gtest/gtest.h>

#include "parser/exception/CorvRuntimeException.h"
#include "parser/exception/ParseException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::parser {
namespace {

// Overrides the suffix but not the kind, so it also shows that the kind name falls back to the
// class name.
class WithSuffix final : public LocatableException {
 public:
  explicit WithSuffix(LocationRef location) : location_(std::move(location)) {}
  LocationRef location() const override { return location_; }
  std::string message() const override { return "boom"; }
  std::string messageSuffix() const override { return "\n  at f()"; }

 private:
  LocationRef location_;
};

TEST(LocatableExceptionTest, MessageCompositionRule) {
  auto input = SafeStringBasedParserInput::create("a = 1\nb = oops\n");
  CorvLocationRef known = CorvLocation::make(IndexedParserPosition::make(10, input),
                                             IndexedParserPosition::make(14, input), ResourceIdentifier("s"));
  // A separate object with the same value as the unknown location: the rule must compare by value
  // and not by identity.
  CorvLocationRef unknownLookalike =
      CorvLocation::make(UnknownPosition::ref(), UnknownPosition::ref(), ResourceIdentifier("anonymous"));
  struct Case {
    const char* what;
    LocationRef location;
    std::string expected;
  };
  // A usable location adds a line break and then its excerpt. A location without source has an
  // empty excerpt, so just the line break remains, while unknown, foreign and null locations leave
  // the message untouched.
  const Case cases[] = {
      {"unknown", UnknownLocation::ref(), "boom"},
      {"equal to unknown", unknownLookalike, "boom"},
      {"known", known, "boom\n\n2| b = oops\n       ^^^^"},
      {"no source", NoSourceLocation::fromLocation(known), "boom\n"},
      {"foreign location", SimpleLocation::make("line 3 of the input"), "boom"},
      {"no location", nullptr, "boom"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ParseException("boom", c.location).getMessage(), c.expected) << c.what;
    // The standard what() has to carry the same composed text as getMessage.
    EXPECT_EQ(std::string(CorvRuntimeException("boom", c.location).what()), c.expected) << c.what;
  }
  // The suffix comes after the excerpt, and it is kept when there is no excerpt, as the next check
  // shows.
  EXPECT_EQ(WithSuffix(known).getMessage(), "boom\n\n2| b = oops\n       ^^^^\n  at f()");
  EXPECT_EQ(WithSuffix(UnknownLocation::ref()).getMessage(), "boom\n  at f()");
}

TEST(LocatableExceptionTest, KindsAndTheirMessages) {
  LocationRef nowhere = UnknownLocation::ref();
  // The time taken comes first and the limit second.
  ParseTimeOutException timeout(1500, 1000, nowhere);
  EXPECT_EQ(timeout.message(), "Parsing took: 1500ms, which exceeds the max time: 1000ms");
  EXPECT_EQ(timeout.getKind(), "ParseTimeOutException");
  EXPECT_EQ(timeout.timeTaken(), 1500);
  EXPECT_EQ(InvalidDateLiteralException(nowhere, "2020-13-45").message(), "'2020-13-45' is not valid");
  EXPECT_EQ(InvalidDateLiteralException(nowhere, "x").getKind(), "InvalidDateLiteralException");
  EXPECT_EQ(InvalidEscapeException("Unicode", "\\u12", "a\\u12", nowhere).message(),
            "Invalid 'Unicode' escape expression `\\u12` at text `a\\u12`.");
  EXPECT_EQ(InvalidNamespacePrefixException(nowhere, "ns0").message(),
            "The prefix ns0 has not been previously declared using ns");
  EXPECT_EQ(RedefiningSchemaException(nowhere).message(),
            "Redefining schema for enclosed type expressions is not allowed.");
  EXPECT_EQ(ParseException("m", nowhere).getKind(), "ParseException");
  EXPECT_EQ(CorvRuntimeException("m", nowhere).getKind(), "CorvRuntimeException");
  EXPECT_EQ(WithSuffix(nowhere).getKind(), "WithSuffix");
}

}  // namespace
}  // namespace corvane::parser
