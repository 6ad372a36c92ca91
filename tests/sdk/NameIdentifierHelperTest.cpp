#include "sdk/NameIdentifierHelper.h"

#include <gtest/gtest.h>

#include "grammar/Identifiers.h"

namespace corvane::sdk {
namespace {

TEST(NameIdentifierHelperTest, ValidIdentifiers) {
  for (const char* valid : {"abc", "a1_b", "Z", "If", "notAKeyword"}) EXPECT_TRUE(NameIdentifierHelper::isValidIdentifier(valid)) << valid;
  for (const char* invalid : {"", "_a", "1a", "a-b", "a b", "\xC3\xA9t\xC3\xA9", "fun", "if", "null", "async", "---"})
    EXPECT_FALSE(NameIdentifierHelper::isValidIdentifier(invalid)) << invalid;
  EXPECT_EQ(grammar::Identifiers::reservedWords.size(), 28u);
  EXPECT_EQ(grammar::Identifiers::reservedWords.front(), "if");
  EXPECT_EQ(grammar::Identifiers::reservedWords.back(), "async");
}

}  // namespace
}  // namespace corvane::sdk
