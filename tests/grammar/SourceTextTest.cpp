#include "grammar/SourceText.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Utf.h"

namespace corvane::grammar {
namespace {

TEST(SourceTextTest, StripsOneLeadingByteOrderMark) {
  SourceText plain = SourceText::fromUtf8("abc");
  EXPECT_EQ(plain.text(), "abc");
  EXPECT_EQ(plain.bomBytes(), 0u);

  SourceText marked = SourceText::fromUtf8("\xEF\xBB\xBF" "abc");
  EXPECT_EQ(marked.text(), "abc");
  EXPECT_EQ(marked.bomBytes(), 3u);

  // Only the first mark goes; a second one is text.
  SourceText twice = SourceText::fromUtf8("\xEF\xBB\xBF\xEF\xBB\xBF" "a");
  EXPECT_EQ(twice.text(), "\xEF\xBB\xBF" "a");
  EXPECT_EQ(SourceText::fromUtf8("\xEF\xBB").text(), "\xEF\xBB");
}

// Every byte offset maps to the UTF-16 index of the character it lies in, counted as
// core::toUtf16 decodes the text (malformed sequences are one U+FFFD each).
void expectAgreesWithDecoder(const std::string& text) {
  Utf16OffsetTable table(text);
  EXPECT_EQ(table.utf16Length(), core::utf16Length(text));
  std::uint32_t index = 0;
  for (std::size_t pos = 0; pos < text.size();) {
    std::size_t next = pos;
    char32_t cp = core::decodeUtf8(text, next);
    for (std::size_t inside = pos; inside < next; ++inside) ASSERT_EQ(table.utf16Index(inside), index) << "offset " << inside;
    index += cp >= 0x10000 ? 2 : 1;
    pos = next;
  }
  EXPECT_EQ(table.utf16Index(text.size()), index);
  EXPECT_EQ(table.utf16Index(text.size() + 10), index);
}

TEST(SourceTextTest, MapsByteOffsetsToUtf16Indices) {
  expectAgreesWithDecoder("");
  expectAgreesWithDecoder("plain ascii text");
  expectAgreesWithDecoder("a\xC3\xA9z");                        // é: 2 bytes, 1 unit
  expectAgreesWithDecoder("\xE2\x82\xAC" "1");                  // €: 3 bytes, 1 unit
  expectAgreesWithDecoder("x\xF0\x9F\x98\x80y");                // 😀: 4 bytes, 2 units
  expectAgreesWithDecoder("a\xFF" "b\xE2\x82" "c\xED\xA0\x80"); // malformed runs
  // Long texts cross many blocks, with characters straddling block borders.
  std::string mixed;
  for (int i = 0; i < 500; ++i) mixed += (i % 7 == 0) ? "\xF0\x9F\x98\x80" : (i % 5 == 0) ? "\xC3\xA9" : "ab";
  expectAgreesWithDecoder(mixed);
  std::string mostlyAscii(1000, 'q');
  mostlyAscii.insert(700, "\xE2\x82\xAC");
  expectAgreesWithDecoder(mostlyAscii);
}

TEST(SourceTextTest, LinesEndAtLineFeedsAndColumnsCountUtf16Units) {
  // "ab\r\n" then "\xF0\x9F\x98\x80" "c" then "" (after a final "\n").
  std::string text = "ab\r\n\xF0\x9F\x98\x80" "c\n";
  Utf16OffsetTable table(text);
  EXPECT_EQ(table.lineColumn(0), (LineColumn{1, 1}));
  EXPECT_EQ(table.lineColumn(2), (LineColumn{1, 3}));  // the CR belongs to its line
  EXPECT_EQ(table.lineColumn(3), (LineColumn{1, 4}));  // the LF ends line 1
  EXPECT_EQ(table.lineColumn(4), (LineColumn{2, 1}));
  EXPECT_EQ(table.lineColumn(8), (LineColumn{2, 3}));  // after the surrogate pair
  EXPECT_EQ(table.lineColumn(9), (LineColumn{2, 4}));
  EXPECT_EQ(table.lineColumn(10), (LineColumn{3, 1}));  // the end of the text
  EXPECT_EQ(Utf16OffsetTable("").lineColumn(0), (LineColumn{1, 1}));
  EXPECT_EQ(Utf16OffsetTable("a\rb").lineColumn(2), (LineColumn{1, 3}));
}

}  // namespace
}  // namespace corvane::grammar
