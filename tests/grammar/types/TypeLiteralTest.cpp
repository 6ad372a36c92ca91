/*
 * Checks which names TypeLiteral accepts as system types, matching case and blanks exactly.
 */
#include "grammar/literals/TypeLiteral.h"

#include <gtest/gtest.h>

// The system type names.

namespace corvane::grammar {
namespace {

TEST(TypeLiteralTest, SystemTypeNamesAreExactWholeNames) {
  for (const char* name : {"String", "Date", "Function", "SchemaProperty", "Nothing", "Null", "DateTime",
                           "LocalDateTime", "LocalTime", "TimeZone", "KeyValuePair", "Any"}) {
    EXPECT_TRUE(TypeLiteral::isSystemType(name)) << name;
  }
  for (const char* name : {"Trait", "LocalDate", "string", "STRING", " String", "String ", ""}) {
    EXPECT_FALSE(TypeLiteral::isSystemType(name)) << name;
  }
  EXPECT_EQ(TypeLiteral::systemTypes().size(), 29u);
  EXPECT_EQ(TypeLiteral::DATE_TIME, "DateTime");
  // A name constant does not imply a system type: "Trait" has one, yet isSystemType refuses it
  // above.
  EXPECT_EQ(TypeLiteral::TRAIT, "Trait");
}

}  // namespace
}  // namespace corvane::grammar
