/*
 * Pins down how a parser input reports positions: indexes count UTF-16 units while the content is
 * UTF-8 bytes, and lines and columns start at 1. Short texts are checked against tables worked out
 * by hand. Longer generated texts put characters around internal step and block boundaries, and
 * there the input is compared with a plain count or with a second input over nearly the same text.
 * The last cases cover malformed bytes and equality by content.
 */
#include "parser/SafeStringBasedParserInput.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <utility>

namespace corvane::parser {
namespace {

using Input = Ref<const SafeStringBasedParserInput>;

Input input(std::string_view text) { return SafeStringBasedParserInput::create(text); }

TEST(SafeStringBasedParserInputTest, LinesAndColumnsOfAShortText) {
  Input in = input("ab\ncd");
  struct Case {
    int index, line, column;
  };
  for (Case c : {Case{0, 1, 1}, Case{1, 1, 2}, Case{2, 1, 3}, Case{3, 2, 1}, Case{4, 2, 2}, Case{5, 2, 3}}) {
    EXPECT_EQ(in->getLineAndColumn(c.index), std::make_pair(c.line, c.column)) << c.index;
    EXPECT_EQ(in->lineForIndex(c.index), c.line) << c.index;
  }
  EXPECT_EQ(in->lineForIndex(-5), 1);
  for (int bad : {6, -1}) {
    try {
      in->getLineAndColumn(bad);
      ADD_FAILURE() << bad;
    } catch (const std::out_of_range& e) {
      EXPECT_EQ(std::string(e.what()), "Invalid index: " + std::to_string(bad));
    }
  }
  // A line keeps its line feed, so the lines joined together give back the whole text.
  EXPECT_EQ(in->getLine(1), "ab\n");
  EXPECT_EQ(in->getLine(2), "cd");
  // Line numbers outside 1 to 2 are no error: getLine answers with an empty string and
  // getLineIndex with -1.
  EXPECT_EQ(in->getLine(0), "");
  EXPECT_EQ(in->getLine(3), "");
  EXPECT_EQ(in->getLineIndex(1), 0);
  EXPECT_EQ(in->getLineIndex(2), 3);
  EXPECT_EQ(in->getLineIndex(0), -1);
  EXPECT_EQ(in->getLineIndex(3), -1);
  EXPECT_EQ(in->charAt(4), u'd');
  EXPECT_EQ(in->charAt(5), SafeStringBasedParserInput::kEndOfInput);
  EXPECT_EQ(in->charAt(100), SafeStringBasedParserInput::kEndOfInput);
  // An end past the text is cut to its length, 5. A negative start, or a start after the end as in
  // (4, 2), throws instead.
  EXPECT_EQ(in->sliceString(3, 100), "cd");
  EXPECT_EQ(in->sliceString(1, 3), "b\n");
  EXPECT_THROW(in->sliceString(-1, 2), std::out_of_range);
  EXPECT_THROW(in->sliceString(4, 2), std::out_of_range);
}

TEST(SafeStringBasedParserInputTest, AsciiIsFoundWhereverAByteAbove127Stands) {
  // Around the eight-byte steps the check takes.
  for (std::size_t before = 0; before < 18; ++before) {
    for (std::size_t after : {0, 1, 7, 8, 9}) {
      // 0x7F is the highest ASCII value, so it must not count as non-ASCII.
      EXPECT_TRUE(input(std::string(before, 'a') + std::string(after, '\x7F'))->isAscii());
      // Sequences of two, three and four bytes, each moved through the offsets 0 to 17.
      for (const char* high : {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80"}) {
        const Input in = input(std::string(before, 'a') + high + std::string(after, 'b'));
        EXPECT_FALSE(in->isAscii()) << before << " " << after;
        // The four-byte character takes a surrogate pair, so it adds 2 units where the others add
        // 1.
        EXPECT_EQ(in->length(), static_cast<std::int32_t>(before + after + (high[0] == '\xF0' ? 2 : 1)));
      }
    }
  }
}

TEST(SafeStringBasedParserInputTest, AsciiAndOtherTextsFindTheSameLines) {
  // An ASCII text's lines are found by its line ends alone; the same text with a non-ASCII
  // character at its end is read character by character: lines before it agree.
  const std::string text = "a\n\nbc\r\ndefghijkl\n" + std::string(70, 'x') + "\n\n";
  Input ascii = input(text), other = input(text + "\xC3\xA9");
  ASSERT_TRUE(ascii->isAscii());
  ASSERT_FALSE(other->isAscii());
  for (int index = 0; index <= ascii->length(); ++index) {
    EXPECT_EQ(ascii->getLineAndColumn(index), other->getLineAndColumn(index)) << index;
  }
  // Six line feeds make seven lines, so 0 and 8 test the numbers just outside the range.
  for (int line = 0; line <= 8; ++line) {
    EXPECT_EQ(ascii->getLineIndex(line), other->getLineIndex(line)) << line;
    if (line < 7) {
      EXPECT_EQ(ascii->getLine(line), other->getLine(line)) << line;
    }
  }
}

TEST(SafeStringBasedParserInputTest, EmptyTextTrailingLineFeedAndCarriageReturns) {
  Input empty = input("");
  EXPECT_EQ(empty->getLineAndColumn(0), std::make_pair(1, 1));
  EXPECT_EQ(empty->getLine(1), "");
  EXPECT_EQ(empty->charAt(0), SafeStringBasedParserInput::kEndOfInput);

  Input trailing = input("ab\n");
  // A final line feed opens one more, empty line, which starts at the end index 3.
  EXPECT_EQ(trailing->getLineAndColumn(3), std::make_pair(2, 1));
  EXPECT_EQ(trailing->getLine(2), "");

  Input crlf = input("a\r\nb");
  EXPECT_EQ(crlf->getLineAndColumn(1), std::make_pair(1, 2));  // the CR is a column of line 1
  EXPECT_EQ(crlf->getLineAndColumn(3), std::make_pair(2, 1));
  EXPECT_EQ(crlf->getLine(1), "a\r\n");
}

TEST(SafeStringBasedParserInputTest, CountsUtf16UnitsOverUtf8Text) {
  // é: 2 bytes, 1 unit; €: 3 bytes, 1 unit; 😀: 4 bytes, 2 units.
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\n\xF0\x9F\x98\x80z";
  Input in = input(text);
  EXPECT_EQ(in->length(), 7);
  struct Case {
    std::size_t byte;
    int index;
  };
  // A byte inside a character maps to that character's first unit: byte 4, within the euro sign at
  // 3 to 5, gives 2. Byte 50 is past the 12 bytes and gives the length, 7.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{2, 1}, Case{3, 2}, Case{4, 2}, Case{6, 3}, Case{7, 4}, Case{9, 4},
                 Case{11, 6}, Case{12, 7}, Case{50, 7}}) {
    EXPECT_EQ(in->utf16IndexOf(c.byte), c.index) << c.byte;
  }
  // Both halves of the surrogate pair, 4 and 5, map to byte 7, where the character starts.
  for (Case c : {Case{0, 0}, Case{1, 1}, Case{3, 2}, Case{6, 3}, Case{7, 4}, Case{7, 5}, Case{11, 6}, Case{12, 7}}) {
    EXPECT_EQ(in->byteOffsetOf(c.index), c.byte) << c.index;
  }
  EXPECT_EQ(in->charAt(2), u'\u20AC');
  // Hex escapes are needed because a universal character name may not stand for a surrogate.
  EXPECT_EQ(in->charAt(4), u'\xD83D');
  EXPECT_EQ(in->charAt(5), u'\xDE00');
  EXPECT_EQ(in->getLineAndColumn(6), std::make_pair(2, 3));  // the z after the pair
  EXPECT_EQ(in->getLine(1), "a\xC3\xA9\xE2\x82\xAC\n");
  EXPECT_EQ(in->sliceString(1, 3), "\xC3\xA9\xE2\x82\xAC");
}

TEST(SafeStringBasedParserInputTest, OffsetTableAcrossManyBlocks) {
  // Mixed text long enough to span many blocks of the offset table; check every byte offset
  // against a straight count.
  std::string text;
  // Multiples of 7 win over multiples of 3, so i = 21 adds the four-byte character.
  for (int i = 0; i < 300; ++i) text += i % 7 == 0 ? "\xF0\x9F\x98\x80" : (i % 3 == 0 ? "\xC3\xA9" : "x");
  Input in = input(text);
  int index = 0;
  for (std::size_t byte = 0; byte < text.size();) {
    unsigned char lead = static_cast<unsigned char>(text[byte]);
    // Enough for this text, which has characters of one, two and four bytes but none of three.
    std::size_t len = lead < 0x80 ? 1 : (lead < 0xE0 ? 2 : 4);
    for (std::size_t k = 0; k < len; ++k) ASSERT_EQ(in->utf16IndexOf(byte + k), index) << byte + k;
    ASSERT_EQ(in->byteOffsetOf(index), byte);
    index += len == 4 ? 2 : 1;
    byte += len;
  }
  EXPECT_EQ(in->length(), index);
}

TEST(SafeStringBasedParserInputTest, MalformedUtf8BecomesReplacementCharacters) {
  // The literal is split because a hex escape takes every hex digit after it, and b is one.
  Input in = input("a\xFF" "b");
  // The one bad byte becomes three, yet counts as a single unit, so the length is 3.
  EXPECT_EQ(in->content(), "a\xEF\xBF\xBD" "b");
  EXPECT_EQ(in->length(), 3);
  EXPECT_EQ(in->charAt(1), u'\uFFFD');
}

TEST(SafeStringBasedParserInputTest, EqualTextsAreEqualInputs) {
  EXPECT_TRUE(input("x = 1")->equals(*input("x = 1")));
  EXPECT_EQ(input("x = 1")->hashCode(), input("x = 1")->hashCode());
  EXPECT_FALSE(input("x = 1")->equals(*input("x = 2")));
}

}  // namespace
}  // namespace corvane::parser
