/*
 * Checks that ParserInputPositions and Utf16OffsetTable give the same UTF-16 index and line and
 * column for the offsets of several texts, and that a parse gives the same result with either.
 */
#include "grammar/ParserInputPositions.h"

#include <gtest/gtest.h>

#include <string>

#include "grammar/Harness.h"
#include "support/ExprGrammar.h"

namespace corvane::grammar {
namespace {

// The same parse, positioned by the front end's parser input and by the harness's own table.
TEST(ParserInputPositionsTest, AgreesWithTheOffsetTable) {
  // Literals are split after "\xBF" because a hex escape runs on over any hex digits that follow,
  // as the "1" would.
  const std::string texts[] = {
      "1 2",
      "/*\xF0\x9F\x98\x80\n*/ 1 2",
      "\xEF\xBB\xBF" "x +\n  \xC3\xA9",
      "\xEF\xBB\xBF" "1 + 2 3",
      "f(1,\n\n  [",
  };
  for (const std::string& text : texts) {
    auto input = parser::SafeStringBasedParserInput::create(text);
    SourceText source = SourceText::fromUtf8(input->content());
    ParserInputPositions real(*input, source);
    Utf16OffsetTable own(source.text());
    // The end offset is included, since a parse can also fail behind the last byte.
    for (std::size_t offset = 0; offset <= source.size(); ++offset) {
      ASSERT_EQ(real.utf16Index(offset), own.utf16Index(offset)) << text << " @" << offset;
      ASSERT_EQ(real.lineColumn(offset), own.lineColumn(offset)) << text << " @" << offset;
    }
    testgrammar::ExprContext a(source, real), b(source, own);
    EXPECT_EQ(parse<testgrammar::document>(a), parse<testgrammar::document>(b)) << text;
  }
}

}  // namespace
}  // namespace corvane::grammar
