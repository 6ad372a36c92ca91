#include "core/Utf.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

TEST(UtfTest, RoundTripsEveryPlane) {
  const std::string text = "a\xC3\xA9\xE2\x82\xAC\xF0\x9F\x98\x80z";  // a é € 😀 z
  std::u16string wide = toUtf16(text);
  EXPECT_EQ(wide, std::u16string(u"a\u00E9\u20AC\U0001F600z"));
  EXPECT_EQ(wide.size(), 6u);
  EXPECT_EQ(utf16Length(text), 6u);
  EXPECT_EQ(toUtf8(wide), text);
  EXPECT_TRUE(isValidUtf8(text));
}

TEST(UtfTest, MalformedInputBecomesReplacementCharacters) {
  struct Case {
    std::string bytes;
    std::u16string expected;
  } cases[] = {
      {"\xFF", u"\uFFFD"},
      {"a\xC3", u"a\uFFFD"},                 // truncated sequence
      {"\xC3\x28", u"\uFFFD("},              // bad continuation starts the next character
      {"\xC0\xAF", u"\uFFFD\uFFFD"},         // overlong
      {"\xED\xA0\x80", u"\uFFFD\uFFFD\uFFFD"},  // encoded surrogate
      {"\xF4\x90\x80\x80", u"\uFFFD\uFFFD\uFFFD\uFFFD"},  // above U+10FFFF
      {"\xEF\xBF\xBD", u"\uFFFD"},           // a real replacement character
  };
  for (const auto& c : cases) {
    EXPECT_EQ(toUtf16(c.bytes), c.expected) << c.bytes.size();
    EXPECT_EQ(utf16Length(c.bytes), c.expected.size());
  }
  EXPECT_FALSE(isValidUtf8("\xC3\x28"));
  EXPECT_TRUE(isValidUtf8("\xEF\xBF\xBD"));
}

TEST(UtfTest, ValidityHoldsWhereverASequenceStandsInAsciiText) {
  // Valid exactly when decoding and encoding again gives the same bytes; the sequences stand at
  // every place around the eight-byte steps over ASCII, at the end too (cut short there).
  const std::string pieces[] = {"\xC3\xA9", "\xE2\x82\xAC", "\xF0\x9F\x98\x80", "\xEF\xBF\xBD", "\xFF",
                                "\xC3",     "\xC3\x28",     "\xC0\xAF",         "\xED\xA0\x80", "\x80"};
  for (const std::string& piece : pieces) {
    for (std::size_t before = 0; before < 18; ++before) {
      for (std::size_t after : {0, 1, 7, 8, 9}) {
        const std::string text = std::string(before, 'a') + piece + std::string(after, 'b');
        EXPECT_EQ(isValidUtf8(text), toUtf8(toUtf16(text)) == text) << before << " " << after;
      }
    }
  }
  EXPECT_TRUE(isValidUtf8(std::string(40, 'x')));
  EXPECT_TRUE(isValidUtf8(""));
}

TEST(UtfTest, LoneSurrogatesEncodeAsReplacement) {
  EXPECT_EQ(toUtf8(std::u16string(1, char16_t(0xD800))), "\xEF\xBF\xBD");
  EXPECT_EQ(toUtf8(std::u16string{char16_t(0xDC00), u'a'}), "\xEF\xBF\xBD" "a");
}

}  // namespace
}  // namespace corvane::core
