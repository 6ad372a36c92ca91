#include "platform/regex/RegexDialect.h"

#include <gtest/gtest.h>

#include <string>

#include "core/Utf.h"
#include "platform/regex/Regex.h"

namespace corvane::platform {
namespace {

// Whether the pattern matches the whole text.
bool matches(std::u16string_view pattern, std::u16string_view text) { return Regex::compile(pattern)->matches(text); }

// A pattern, a text and the expected answer.
struct DialectCase {
  std::u16string_view pattern;
  std::u16string_view text;
  bool expected;
};

// The classes are ASCII, as the pattern dialect defines them, in and outside brackets; the
// Unicode properties keep their meaning.
TEST(RegexDialectTest, ClassesMatchTheirAsciiMembersOnly) {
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
TEST(RegexDialectTest, WordBoundariesFollowTheAsciiWordClass) {
  const DialectCase cases[] = {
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
  for (const DialectCase& c : cases) {
    EXPECT_EQ(Regex::compile(c.pattern)->find(c.text), c.expected) << core::toUtf8(c.pattern);
  }
}

// Escaped backslashes, quoted text and other escapes are not classes.
TEST(RegexDialectTest, EscapesAndQuotingStayAsWritten) {
  const DialectCase cases[] = {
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
  for (const DialectCase& c : cases) {
    SCOPED_TRACE(core::toUtf8(c.pattern));
    if (c.pattern == u"\\p{Lower") {
      EXPECT_THROW(Regex::compile(c.pattern), RegexSyntaxError);
      continue;
    }
    EXPECT_EQ(matches(c.pattern, c.text), c.expected);
  }
}

// The pattern keeps its text, and a syntax error names the place in the text the user wrote.
TEST(RegexDialectTest, ThePatternAndItsErrorsReferToTheWrittenText) {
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
  const RegexDialect::Translation t = RegexDialect::translate(u"a\\dz");
  EXPECT_EQ(t.pattern, u"a[0-9]z");
  ASSERT_EQ(t.origin.size(), t.pattern.size() + 1);
  EXPECT_EQ(t.origin.front(), 0);
  EXPECT_EQ(t.origin[1], 1);
  EXPECT_EQ(t.origin[6], 3);
  EXPECT_EQ(t.origin.back(), 4);
}

// The points of the dialect that the string functions rely on, each pinned against the engine's
// own behaviour where the two differ.
TEST(RegexDialectTest, DialectTable) {
  struct Case {
    std::u16string_view pattern;
    std::u16string_view text;
    bool whole;     // matches the whole text (else: some part)
    bool expected;
  };
  const Case cases[] = {
      // (?i) folds the ASCII letters only.
      {u"(?i)abc", u"aBC", true, true},
      {u"(?i)k", u"\u212A", true, false},          // Kelvin sign
      {u"(?i)s", u"\u017F", true, false},          // long s
      {u"(?i)ss", u"\u00DF", true, false},         // sharp s
      {u"(?i)\u00E9", u"\u00C9", true, false},     // no folding outside ASCII
      {u"(?i)[a-c]+", u"AbC", true, true},
      {u"(?i)[^aeiouy]", u"E", true, false},       // a negated class folds before it negates
      {u"(?i)[^aeiouy]", u"B", true, true},
      {u"(?i)[m|l]ouse", u"MOUSE", true, true},
      {u"(?i)[X-c]", u"x", true, true},             // a range across letters and marks
      {u"(?i)[X-c]", u"C", true, true},
      {u"(?i)[X-c]", u"D", true, false},
      {u"(?i)[a-]", u"-", true, true},
      {u"(?i)[a-\\x{63}]", u"A", true, true},        // a letter before a range keeps the range
      {u"(?i)[a-\\x{63}]", u"Z", true, false},
      {u"(?i)[\\x{41}-c]", u"D", true, true},
      {u"(?i)[a-z&&[^aeiou]]", u"E", true, false},
      {u"(?i)[a-z&&[^aeiou]]", u"T", true, true},
      {u"(?i)\\Qa.b\\E", u"A.B", true, true},
      {u"(?i)\\Qa.b\\E", u"AxB", true, false},
      {u"(?i:ab)c", u"ABc", true, true},
      {u"(?i:ab)c", u"ABC", true, false},          // the flag ends with its group
      {u"(a(?i)b)c", u"aBc", true, true},
      {u"(a(?i)b)c", u"aBC", true, false},
      {u"(?i)a(?-i)b", u"Ab", true, true},
      {u"(?i)a(?-i)b", u"AB", true, false},
      {u"(?im)^ab$", u"x\nAB\ny", false, true},     // the other flags stay with the engine
      {u"(?i)(?<word>ab)\\k<word>", u"ABAB", true, true},
      {u"(?i)\\x{61}", u"A", true, false},         // a letter written as an escape does not fold
      {u"(?i)\\p{L}", u"A", true, true},
      {u"(?i)\\pL", u"a", true, true},               // a one-letter property
      {u"\\PL", u"1", true, true},
      {u"(?ix) a b # c (d", u"AB", true, true},   // a comment in the comments mode stays a comment
      // $ is the end, or before one final line terminator.
      {u"a$", u"a", false, true},
      {u"a$", u"a\n", false, true},
      {u"a$", u"a\r\n", false, true},
      {u"a$", u"a\r", false, true},
      {u"a$", u"a\u0085", false, true},
      {u"a$", u"a\u2028", false, true},
      {u"a$", u"a\u000B", false, false},           // the engine's own $ takes VT and FF as well
      {u"a$", u"a\f", false, false},
      {u"a$", u"a\n\n", false, false},
      {u"a$\\n", u"a\n", true, true},
      {u"a\\r$", u"a\r\n", false, false},           // never between \r and \n
      {u"(?m)a$", u"a\nb", false, true},
      {u"(?m)a$", u"a\u000Bb", false, false},
      {u"[$]", u"$", true, true},
      {u"\\$", u"$", true, true},
  };
  for (const Case& c : cases) {
    const RegexRef regex = Regex::compile(c.pattern);
    EXPECT_EQ(c.whole ? regex->matches(c.text) : regex->find(c.text), c.expected) << core::toUtf8(c.pattern);
  }
}

// Replacements: $n stands for group n (the longest number the groups allow), a group that took
// no part adds nothing, a backslash takes the next character; successive matches move on by one
// code unit after an empty match.
TEST(RegexDialectTest, ReplacementTable) {
  struct Case {
    std::u16string_view pattern;
    std::u16string_view text;
    std::u16string_view replacement;
    std::u16string_view expected;
  };
  const Case cases[] = {
      {u"(quiz)$", u"quiz", u"$1zes", u"quizzes"},
      {u"(?:([^f])fe|([lr])f)$", u"knife", u"$1$2ves", u"knives"},
      {u"(?:([^f])fe|([lr])f)$", u"wolf", u"$1$2ves", u"wolves"},
      {u"(a)", u"a", u"$10", u"a0"},
      {u"(a)(b)(c)(d)(e)(f)(g)(h)(i)(j)", u"abcdefghij", u"$10$1", u"ja"},
      {u"b", u"abc", u"\\$1", u"a$1c"},
      {u"x*", u"ab", u"-", u"-a-b-"},
      {u"x*", u"", u"-", u"-"},
      {u"x*", u"\U0001F600", u"-", u"-\xD83D-\xDE00-"},  // by code unit, inside the pair too
      {u"aa", u"aaa", u"b", u"ba"},
      {u"$", u"box\n", u"s", u"boxs\ns"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Regex::compile(c.pattern)->replaceAll(c.text, c.replacement), c.expected) << core::toUtf8(c.pattern);
  }
  EXPECT_THROW(Regex::compile(u"a")->replaceAll(u"a", u"$2"), std::invalid_argument);
  EXPECT_THROW(Regex::compile(u"a")->replaceAll(u"a", u"$x"), std::invalid_argument);
  EXPECT_THROW(Regex::compile(u"a")->replaceAll(u"a", u"\\"), std::invalid_argument);
  EXPECT_EQ(Regex::compile(u"a")->replaceAll(u"b", u"$9"), u"b");  // checked only at a match
}

// A literal pattern matches its text only, whatever characters it holds.
TEST(RegexDialectTest, LiteralPatterns) {
  for (std::u16string_view text : {u".", u"a|b", u"\\E", u"x\\Ey\\Q", u"$1", u"(?i)a", u"[", u""}) {
    const RegexRef literal = Regex::literal(text);
    EXPECT_TRUE(literal->matches(text)) << core::toUtf8(text);
    EXPECT_TRUE(Regex::compile(literal->pattern())->matches(text)) << core::toUtf8(literal->pattern());
  }
  EXPECT_FALSE(Regex::literal(u".")->matches(u"x"));
  EXPECT_FALSE(Regex::literal(u"a")->matches(u"A"));
  EXPECT_EQ(Regex::quote(u"a\\Eb"), u"\\Qa\\E\\\\E\\Qb\\E");
  EXPECT_EQ(Regex::literal(u"(a)")->groupCount(), 0);
  EXPECT_EQ(Regex::compile(u"(a)(?<n>b)(?:c)")->groupCount(), 2);
}

}  // namespace
}  // namespace corvane::platform
