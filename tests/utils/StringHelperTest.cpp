#include "utils/StringHelper.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "core/Utf.h"

namespace corvane::utils {
namespace {

using core::toUtf16;

// Each case runs on both representations; lengths and widths count UTF-16 code units, so the
// UTF-8 form of a text with "é" or "😀" has more bytes than units.
struct TextCase {
  std::string text;
  int width;
  std::string expected;
};

template <class F>
void expectBothForms(const TextCase& c, F&& f) {
  SCOPED_TRACE("\"" + c.text + "\" " + std::to_string(c.width));
  EXPECT_EQ(f(std::string_view(c.text), c.width), c.expected);
  EXPECT_EQ(f(std::u16string_view(toUtf16(c.text)), c.width), toUtf16(c.expected));
}

TEST(StringHelperTest, AbbreviateCountsCodeUnits) {
  const TextCase cases[] = {
      {"abcdefgh", 5, "ab..."},
      {"abcdefgh", 8, "abcdefgh"},
      {"abcdefgh", 4, "a..."},
      {"", 4, ""},
      {"ééééé", 5, "ééééé"},
      {"ééééé", 4, "é..."},
      {"a😀bcdef", 8, "a😀bcdef"},  // 8 units, 10 bytes
      {"a😀bcdef", 7, "a😀b..."},
      {"a😀bcdef", 5, "a..."},  // the cut would split the pair
  };
  for (const auto& c : cases) expectBothForms(c, [](auto text, int w) { return StringHelper::abbreviate(text, w); });
  for (int width : {3, 0, -1}) {
    try {
      StringHelper::abbreviate("abcdefgh", width);
      ADD_FAILURE() << "width " << width << " accepted";
    } catch (const std::invalid_argument& e) {
      EXPECT_STREQ(e.what(), "Minimum abbreviation width is 4");
    }
  }
  EXPECT_THROW(StringHelper::abbreviate(u"", 3), std::invalid_argument);
}

TEST(StringHelperTest, ShortenKeepsBothEndsAndClampsTheLength) {
  const std::string twenty = "abcdefghijklmnopqrst";
  const TextCase cases[] = {
      {twenty, 10, "abcde...pqrst"},
      {twenty, 11, "abcde...pqrst"},  // an odd length loses its remainder
      {twenty, 17, twenty},
      {twenty, 16, "abcdefgh...mnopqrst"},
      {twenty, 2, "abcd...qrst"},    // below the minimum of 8: clamped, never refused
      {twenty, -40, "abcd...qrst"},
      {"abcdefghijk", 0, "abcdefghijk"},
      {"😀😀😀😀😀😀😀", 8, "😀😀...😀😀"},
      {"a😀😀😀😀😀😀", 8, "a😀...😀😀"},
      {"😀😀😀😀😀😀a", 8, "😀😀...😀a"},
  };
  for (const auto& c : cases) expectBothForms(c, [](auto text, int m) { return StringHelper::shorten(text, m); });
}

TEST(StringHelperTest, RightPadFillsToTheWidth) {
  const TextCase cases[] = {
      {"ab", 5, "ab   "}, {"abcdef", 3, "abcdef"}, {"abc", 3, "abc"}, {"", 2, "  "},
      {"é", 3, "é  "},    {"😀", 4, "😀  "},        {"x", -5, "x"},
  };
  for (const auto& c : cases) expectBothForms(c, [](auto text, int w) { return StringHelper::rightPad(text, w); });
}

TEST(StringHelperTest, IndentPutsATabAtEveryLineStart) {
  const TextCase cases[] = {
      {"", 0, "\t"}, {"a", 0, "\ta"}, {"a\nb", 0, "\ta\n\tb"}, {"a\r\nb\n", 0, "\ta\r\n\tb\n\t"}, {"é\n😀", 0, "\té\n\t😀"},
  };
  for (const auto& c : cases) expectBothForms(c, [](auto text, int) { return StringHelper::indent(text); });
}

TEST(StringHelperTest, LevenshteinComparesCodeUnits) {
  struct Case {
    std::string a, b;
    int distance;
  } cases[] = {
      {"kitten", "sitting", 3}, {"", "abc", 3}, {"abc", "", 3}, {"abc", "ABC", 3}, {"flaw", "lawn", 2},
      {"same", "same", 0},      {"é", "e", 1},  {"😀", "😁", 1},  // one shared high surrogate
      {"a😀", "a", 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.a + " / " + c.b);
    EXPECT_EQ(StringHelper::levenshtein(c.a, c.b), c.distance);
    EXPECT_EQ(StringHelper::levenshtein(toUtf16(c.a), toUtf16(c.b)), c.distance);
  }
}

TEST(StringHelperTest, MinOfIntegers) {
  EXPECT_EQ(StringHelper::min({3, -1, 2}), -1);
  EXPECT_EQ(StringHelper::min({5}), 5);
  EXPECT_THROW(StringHelper::min({}), std::invalid_argument);
}

}  // namespace
}  // namespace corvane::utils
