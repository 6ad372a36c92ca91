#include "utils/StringEscapeHelper.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Utf.h"
#include "parser/SafeStringBasedParserInput.h"
#include "parser/exception/ParseException.h"

namespace corvane::utils {
namespace {

using core::toUtf16;
using core::toUtf8;
using namespace std::string_literals;

struct EscapeCase {
  std::u16string text;
  std::u16string escaped;  // with the double quotes
};

const EscapeCase kEscapes[] = {
    {u"", u"\"\""},
    {u"plain text", u"\"plain text\""},
    {u"say \"hi\"", u"\"say \\\"hi\\\"\""},
    {u"it's", u"\"it's\""},
    {u"\b\t\n\f\r", u"\"\\b\\t\\n\\f\\r\""},
    {u"$name and ${x}", u"\"\\$name and \\${x}\""},
    {u"C:\\dir", u"\"C:\\\\dir\""},
    {u"\\x", u"\"\\\\x\""},
    {u"\\u0041", u"\"\\\\u0041\""},  // an escape-shaped text stays text
    {u"\\\\u00e9", u"\"\\\\\\\\u00e9\""},
    {u"\\", u"\"\\\\\""},
    {u"/", u"\"/\""},
    {u"\u0000\u0007\u001B\u007F\u009F"s, u"\"\\u0000\\u0007\\u001b\\u007f\\u009f\""},
    {u"\u00AD\u0600\u070F\u17B4\u200D\u2060\u206F\uFEFF", u"\"\\u00ad\\u0600\\u070f\\u17b4\\u200d\\u2060\\u206f\\ufeff\""},
    {u"\uFFF0\uFFFD\uFFFF", u"\"\\ufff0\\ufffd\\uffff\""},
    {u"\u00A0\u00E9\u20AC\u2070", u"\"\u00A0\u00E9\u20AC\u2070\""},
    {u"\U0001F600 smile", u"\"\U0001F600 smile\""},
};

bool hasLoneSurrogate(std::u16string_view s) { return toUtf16(toUtf8(s)) != s; }

TEST(StringEscapeHelperTest, EscapesAndReadsBackInBothForms) {
  for (const auto& c : kEscapes) {
    SCOPED_TRACE(toUtf8(c.text));
    EXPECT_EQ(StringEscapeHelper::escapeString(c.text), c.escaped);
    std::u16string body = c.escaped.substr(1, c.escaped.size() - 2);
    EXPECT_EQ(StringEscapeHelper::escapeString(c.text, u'"', false), body);
    EXPECT_EQ(StringEscapeHelper::unescapeString(body, u'"'), c.text);

    EXPECT_EQ(StringEscapeHelper::escapeString(toUtf8(c.text)), toUtf8(c.escaped));
    EXPECT_EQ(StringEscapeHelper::unescapeString(toUtf8(body), '"'), toUtf8(c.text));
  }
}

TEST(StringEscapeHelperTest, LoneSurrogatesRoundTripInUtf16) {
  for (std::u16string text : {std::u16string(1, char16_t(0xD800)), std::u16string{u'a', char16_t(0xDC00)},
                              std::u16string{char16_t(0xDBFF), u'\\', char16_t(0xDFFF)}}) {
    ASSERT_TRUE(hasLoneSurrogate(text));
    auto escaped = StringEscapeHelper::escapeString(text, u'"', false);
    EXPECT_EQ(StringEscapeHelper::unescapeString(escaped, u'"'), text);
  }
}

TEST(StringEscapeHelperTest, OtherQuoteCharacters) {
  EXPECT_EQ(StringEscapeHelper::escapeString("it's \"x\"", '\''), "'it\\'s \"x\"'");
  EXPECT_EQ(StringEscapeHelper::escapeString(u"a`b", u'`'), u"`a\\`b`");
  EXPECT_EQ(StringEscapeHelper::unescapeString("it\\'s", '\''), "it's");
  EXPECT_EQ(StringEscapeHelper::unescapeString("it\\'s", '"'), "it\\'s");  // not this literal's quote
  EXPECT_EQ(StringEscapeHelper::unescapeString(u"a\\`b", u'`'), u"a`b");
}

TEST(StringEscapeHelperTest, MalformedUtf8IsEscapedAsReplacement) {
  EXPECT_EQ(StringEscapeHelper::escapeString("a\xFF" "b", '"', false), "a\\ufffdb");
}

TEST(StringEscapeHelperTest, Unescapes) {
  struct Case {
    std::u16string body;
    std::u16string utf16;  // result in UTF-16
    std::string utf8;      // result in UTF-8
  } cases[] = {
      {u"\\u0041", u"A", "A"},
      {u"\\u00e9\\u00C9", u"\u00E9\u00C9", "\u00E9\u00C9"},
      {u"\\uD83D\\uDE00", u"\U0001F600", "\U0001F600"},
      {u"\\ud83d", std::u16string(1, char16_t(0xD83D)), "\uFFFD"},
      {u"\\uDE00\\uD83D", std::u16string{char16_t(0xDE00), char16_t(0xD83D)}, "\uFFFD\uFFFD"},
      {u"\\uD83Dx", std::u16string{char16_t(0xD83D), u'x'}, "\uFFFDx"},
      {u"\\u00410", u"A0", "A0"},
      // Fewer than four digits at the end of the text are read too.
      {u"x\\u41", u"xA", "xA"},
      {u"\\u7", u"\u0007", "\u0007"},
      {u"\\q\\'", u"\\q\\'", "\\q\\'"},
      {u"\\\u00E9", u"\\\u00E9", "\\\u00E9"},
      {u"\\/\\$\\\\", u"/$\\", "/$\\"},
      {u"\\\\u0041", u"\\u0041", "\\u0041"},
      {u"end\\", u"end\\", "end\\"},
      {u"\\", u"\\", "\\"},
      {u"\U0001F600\\n", u"\U0001F600\n", "\U0001F600\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(toUtf8(c.body));
    EXPECT_EQ(StringEscapeHelper::unescapeString(c.body, u'"'), c.utf16);
    EXPECT_EQ(StringEscapeHelper::unescapeString(toUtf8(c.body), '"'), c.utf8);
  }
}

TEST(StringEscapeHelperTest, RefusesMalformedUnicodeEscapes) {
  struct Case {
    std::string body;
    std::string expression;
  } cases[] = {
      {"\\uZZZZ", "\\uZZZZ"},
      {"x\\u41yz", "\\u41yz"},  // four characters are taken where the text has them
      {"\\u-001", "\\u-001"},  // no sign
      {"\\u+041", "\\u+041"},
      {"\\u-", "\\u-"},
      {"\\u", "\\u"},
      {"a\\u12G4b", "\\u12G4"},
      {"\\u 123", "\\u 123"},
      {"\\u12\u00E9\u00E9", "\\u12\u00E9\u00E9"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    const std::string message =
        "Invalid 'Unicode' escape expression `" + c.expression + "` at text `" + c.body + "`.";
    try {
      StringEscapeHelper::unescapeString(c.body, '"');
      ADD_FAILURE() << "accepted";
    } catch (const parser::InvalidEscapeException& e) {
      EXPECT_EQ(e.message(), message);
      EXPECT_EQ(std::string(e.what()), message);  // the unknown location adds no excerpt
      EXPECT_EQ(e.getKind(), "InvalidEscapeException");
    }
    try {
      StringEscapeHelper::unescapeString(toUtf16(c.body), u'"');
      ADD_FAILURE() << "accepted";
    } catch (const parser::InvalidEscapeException& e) {
      EXPECT_EQ(e.message(), message);
    }
  }
}

TEST(StringEscapeHelperTest, TheEscapeErrorCarriesTheGivenLocation) {
  auto input = parser::SafeStringBasedParserInput::create("a = \"\\uZZZZ\"\n");
  parser::CorvLocationRef literal = parser::CorvLocation::make(
      parser::IndexedParserPosition::make(4, input), parser::IndexedParserPosition::make(12, input),
      parser::ResourceIdentifier("script"));
  ASSERT_NE(literal->locationString().find("1| a = "), std::string::npos);
  for (bool wide : {false, true}) {
    try {
      if (wide)
        StringEscapeHelper::unescapeString(u"\\uZZZZ", u'"', literal);
      else
        StringEscapeHelper::unescapeString("\\uZZZZ", '"', literal);
      ADD_FAILURE() << "accepted";
    } catch (const parser::InvalidEscapeException& e) {
      EXPECT_EQ(e.location(), parser::LocationRef(literal));
      EXPECT_EQ(e.getMessage(), "Invalid 'Unicode' escape expression `\\uZZZZ` at text `\\uZZZZ`.\n" +
                                    literal->locationString());
    }
  }
}

TEST(StringEscapeHelperTest, KeysNeedQuotesUnlessBareIdentifiers) {
  for (const char* key : {"name", "a_1", "Name1", "x", "iff", "nulls"}) {
    EXPECT_FALSE(StringEscapeHelper::keyRequiresQuotes(key)) << key;
    EXPECT_FALSE(StringEscapeHelper::keyRequiresQuotes(toUtf16(key))) << key;
  }
  for (const char* key : {"if", "null", "async", "private", "---", "_id", "first-name", "1st", "", "a b", "caf\u00E9"}) {
    EXPECT_TRUE(StringEscapeHelper::keyRequiresQuotes(key)) << key;
    EXPECT_TRUE(StringEscapeHelper::keyRequiresQuotes(toUtf16(key))) << key;
  }
}

}  // namespace
}  // namespace corvane::utils
