#include "platform/regex/AsciiClasses.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Utf.h"
#include "platform/regex/Regex.h"

namespace corvane::platform {
namespace {

// Whether the pattern matches the whole text.
bool matches(std::u16string_view pattern, std::u16string_view text) { return Regex::compile(pattern)->matches(text); }

// A pattern, a text and the expected answer.
struct AsciiClassesCase {
  std::u16string_view pattern;
  std::u16string_view text;
  bool expected;
};

// The classes are ASCII, as the pattern dialect defines them, in and outside brackets; the
// Unicode properties keep their meaning.
TEST(AsciiClassesTest, ClassesMatchTheirAsciiMembersOnly) {
  struct Members {
    std::u16string_view pattern;
    std::u16string_view members;     // each matches
    std::u16string_view nonMembers;  // none matches
  };
  const Members cases[] = {
      {u"\\d", u"0589", u"\u0660\u0669\uFF10a /"},
      {u"\\D", u"a /\u0660\u00E9", u"09"},
      {u"\\s", u" \t\n\u000B\f\r", u"\u00A0\u2003\u0085x"},
      {u"\\S", u"x\u00A0\u2003", u" \t\n\u000B\f\r"},
      {u"\\w", u"azAZ09_", u"\u00E9\u00DF\u0660- "},
      {u"\\W", u"\u00E9\u00DF- ", u"aZ0_"},
      {u"[\\d]", u"07", u"\u0660a"},
      {u"[^\\d]", u"a\u0660", u"07"},
      {u"[\\w-]", u"a_9-", u"\u00E9 "},
      {u"[^\\W]", u"a_9", u"\u00E9 -"},
      {u"[\\s\\d]", u" 5\t", u"\u00A0\u0665"},
      {u"[\\S&&[\\D]]", u"a\u00A0", u" 7"},
      {u"\\p{Lower}", u"az", u"A\u00E9\u00DF"},
      {u"\\p{Upper}", u"AZ", u"a\u00C9"},
      {u"\\P{Upper}", u"a\u00C9", u"AZ"},
      {u"\\p{Alpha}", u"aZ", u"\u00E9\u00AA1"},
      {u"\\p{Digit}", u"09", u"\u0660"},
      {u"\\p{Alnum}", u"a9Z", u"\u00E9\u0660_"},
      {u"\\p{Punct}", u"!/:@[`{~\"'", u"a \u00A1\u00BF\u2014"},
      {u"\\p{Graph}", u"a!~", u" \u00E9\u00A0"},
      {u"\\p{Print}", u" a~", u"\t\u00E9\u007F"},
      {u"\\p{Blank}", u" \t", u"\n\u00A0"},
      {u"\\p{Cntrl}", u"\u0000\u001F\u007F", u" \u0085"},
      {u"\\p{XDigit}", u"09afAF", u"gG\uFF10"},
      {u"\\p{Space}", u" \t\n\u000B\f\r", u"\u00A0\u0085"},
      {u"\\p{ASCII}", u"\u0000a\u007F", u"\u0080\u00E9"},
      {u"[\\p{Lower}\\p{Digit}]", u"a5", u"A\u00E9"},
      {u"[^\\p{Alpha}]", u"1\u00E9", u"aZ"},
      {u"\\p{L}", u"a\u00E9\u00DF", u"1_"},  // a Unicode property is left alone
  };
  for (const Members& c : cases) {
    for (char16_t member : c.members) {
      EXPECT_TRUE(matches(c.pattern, std::u16string(1, member)))
          << core::toUtf8(c.pattern) << " U+" << std::hex << static_cast<int>(member);
    }
    for (char16_t other : c.nonMembers) {
      EXPECT_FALSE(matches(c.pattern, std::u16string(1, other)))
          << core::toUtf8(c.pattern) << " U+" << std::hex << static_cast<int>(other);
    }
  }
}

// A word boundary stands between an ASCII word character and anything else, é included.
TEST(AsciiClassesTest, WordBoundariesFollowTheAsciiWordClass) {
  const AsciiClassesCase cases[] = {
      {u"\u00E9\\ba", u"\u00E9a", true},   // é is no word character
      {u"a\\b\u00E9", u"a\u00E9", true},
      {u"\u00E9\\Ba", u"\u00E9a", false},
      {u"\\bcaf\\b", u"caf\u00E9", true},
      {u"\\bcaf\u00E9\\b", u"caf\u00E9", false},
      {u"\\bab\\b", u"x ab y", true},
      {u"\\bab\\b", u"xab", false},
      {u"a\\Bb", u"ab", true},
      {u"^\\b", u"", false},
      {u"\\B", u"", true},
  };
  for (const AsciiClassesCase& c : cases) {
    EXPECT_EQ(Regex::compile(c.pattern)->find(c.text), c.expected) << core::toUtf8(c.pattern);
  }
}

// Escaped backslashes, quoted text and other escapes are not classes.
TEST(AsciiClassesTest, EscapesAndQuotingStayAsWritten) {
  const AsciiClassesCase cases[] = {
      {u"\\\\d", u"\\d", true},
      {u"\\\\\\d", u"\\7", true},
      {u"\\Q\\d\\E", u"\\d", true},
      {u"\\Q\\d\\E", u"7", false},
      {u"\\Q\\w", u"\\w", true},  // the quote runs to the end
      {u"\\Q[\\s]\\E\\s", u"[\\s] ", true},
      {u"[]\\d]", u"]", true},
      {u"[]\\d]", u"4", true},
      {u"[\\]\\d]+", u"]4", true},
      {u"\\x{41}\\d", u"A1", true},
      {u"\\u00e9\\w", u"\u00E9a", true},
      {u"\\cJ\\s", u"\n ", true},
      {u"[\\[\\w\\]]+", u"[a]", true},
      {u"\\p{Lower", u"", false},  // not a class name: the engine reports it
  };
  for (const AsciiClassesCase& c : cases) {
    SCOPED_TRACE(core::toUtf8(c.pattern));
    if (c.pattern == u"\\p{Lower") {
      EXPECT_THROW(Regex::compile(c.pattern), RegexSyntaxError);
      continue;
    }
    EXPECT_EQ(matches(c.pattern, c.text), c.expected);
  }
}

// The pattern keeps its text, and a syntax error names the place in the text the user wrote.
TEST(AsciiClassesTest, ThePatternAndItsErrorsReferToTheWrittenText) {
  EXPECT_EQ(Regex::compile(u"\\w+\\b")->pattern(), u"\\w+\\b");
  try {
    Regex::compile(u"\\d\\s\\w(");
    ADD_FAILURE();
  } catch (const RegexSyntaxError& e) {
    const std::string message = e.what();
    EXPECT_NE(message.find("\n\\d\\s\\w("), std::string::npos) << message;
    EXPECT_EQ(message.find("0-9"), std::string::npos) << message;
    EXPECT_GE(e.index(), 6);
    EXPECT_LE(e.index(), 7);
  }
  const AsciiClasses::Translation t = AsciiClasses::translate(u"a\\dz");
  EXPECT_EQ(t.pattern, u"a[0-9]z");
  ASSERT_EQ(t.origin.size(), t.pattern.size() + 1);
  EXPECT_EQ(t.origin.front(), 0);
  EXPECT_EQ(t.origin[1], 1);
  EXPECT_EQ(t.origin[6], 3);
  EXPECT_EQ(t.origin.back(), 4);
}

}  // namespace
}  // namespace corvane::platform
