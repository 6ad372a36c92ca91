/*
 * Checks lower and upper casing, trimming and the prefix and suffix tests on String values,
 * calling each built-in directly through its shared instance. The fixture's helpers wrap the input
 * as a value, call the function and read the result back as UTF-16, so the expectations compare
 * exact code units. Casing also depends on a process-wide locale setting, which one test changes
 * and must put back. Another test trims a streamed text and checks that it stays in its buffers.
 */
#include "runtime/core/functions/strings/TextFunctionValues.h"

#include "core/RuntimeConfigProperties.h"
#include "model/structure/ReaderBasedBufferedCharSequence.h"
#include "runtime/core/functions/strings/StringFunctionTest.h"
#include "support/ScopedProperty.h"
#include "support/TestTextReaders.h"

namespace corvane::runtime {
namespace {

class TextFunctionValuesTest : public StringFunctionTest {
 protected:
  std::u16string lower(std::u16string input) { return units(StringLowerFunctionValue::instance()->call(text(input), ctx())); }
  std::u16string upper(std::u16string input) { return units(StringUpperFunctionValue::instance()->call(text(input), ctx())); }
  std::u16string trim(std::u16string input) { return units(StringTrimFunctionValue::instance()->call(text(input), ctx())); }
};

// Casing need not map one unit to one unit, so the result can be longer than the input, and the
// mapping of a letter can depend on its neighbours.
TEST_F(TextFunctionValuesTest, CaseMappingUnderTheRootRules) {
  // In the second sigma row the first sigma starts a word and becomes U+03C3, while the one before
  // the blank ends the word and becomes U+03C2. U+10400 is mapped as one code point, although it
  // takes two units.
  const std::pair<std::u16string, std::u16string> lowers[] = {
      {u"ABC", u"abc"},
      {u"abc 1!", u"abc 1!"},
      {u"", u""},
      {u"\u0130", u"i\u0307"},                                // one unit longer
      {u"\u039F\u0394\u039F\u03A3", u"\u03BF\u03B4\u03BF\u03C2"},  // final sigma
      {u"\u03A3\u039F\u03A3 A", u"\u03C3\u03BF\u03C2 a"},
      {u"\U00010400", u"\U00010428"},
      {u"TITLE", u"title"},
  };
  for (const auto& [input, expected] : lowers) EXPECT_EQ(lower(input), expected) << core::toUtf8(input);
  // Each sharp s becomes two letters: the first input has 8 units and its result "STRASSE SS" has
  // 10.
  const std::pair<std::u16string, std::u16string> uppers[] = {
      {u"stra\u00DFe \u00DF", u"STRASSE SS"}, {u"a1-b", u"A1-B"}, {u"title", u"TITLE"}, {u"", u""},
  };
  for (const auto& [input, expected] : uppers) EXPECT_EQ(upper(input), expected) << core::toUtf8(input);
}

// The host's default locale (never the process environment) selects the Turkish rules.
TEST_F(TextFunctionValuesTest, TheHostsTurkishLocale) {
  {
    testing::ScopedProperty locale("com.ostrandel.cv.defaultLocale", "tr");
    // The property has to be set before the reset, so that the configuration is read again with
    // the Turkish locale in place.
    core::RuntimeConfigProperties::resetForTesting();
    EXPECT_EQ(lower(u"TITLE"), u"t\u0131tle");
    EXPECT_EQ(upper(u"title"), u"T\u0130TLE");
    // Under the Turkish rules U+0130 becomes a plain i of one unit, where the root rules above
    // give i and a combining dot.
    EXPECT_EQ(lower(u"\u0130"), u"i");
  }
  // This reset has to come after the block has ended the property's scope. The check that follows
  // proves that the root rules are back for later tests.
  core::RuntimeConfigProperties::resetForTesting();
  EXPECT_EQ(upper(u"title"), u"TITLE");
}

// Every unit from U+0000 to U+0020 goes from both ends, control characters included, while blanks
// inside the text stay. U+00A0 lies above that limit and is kept.
TEST_F(TextFunctionValuesTest, TrimRemovesUnitsUpToBlank) {
  const std::pair<std::u16string, std::u16string> cases[] = {
      {u"    abc    ", u"abc"},        {u"abc", u"abc"}, {u"", u""}, {u"     ", u""},
      {u"\t\n\x01 a b \r\x1F", u"a b"}, {u"\u00A0a\u00A0", u"\u00A0a\u00A0"},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(trim(input), expected) << core::toUtf8(input);
}

// A streamed text of 8 M units trims to a view over its buffers: nothing is flattened.
TEST_F(TextFunctionValuesTest, TrimKeepsAStreamedTextInItsBuffers) {
  constexpr std::int64_t kLength = 8 << 20;
  // Three blanks lead and two trail, so the trimmed length is kLength - 5. Its last index, kLength
  // - 6, is unit kLength - 3 of the source, the last letter before the trailing blanks.
  const auto at = [](std::int64_t i) { return i < 3 || i >= kLength - 2 ? u' ' : testing::generatedLetter(i); };
  auto counts = std::make_shared<testing::ReaderCounts>();
  const auto streamed = model::ReaderBasedBufferedCharSequence::make(
      std::make_unique<testing::GeneratedTextReader>(kLength, 4096, at, counts));
  const ValueRef result =
      StringTrimFunctionValue::instance()->call(makeRef<const model::CharSequenceValue>(streamed), ctx());
  const model::TextRef trimmed = result->evaluate(ctx()).asText();
  EXPECT_EQ(trimmed->length(), kLength - 5);
  EXPECT_EQ(trimmed->unitAt(0), testing::generatedLetter(3));
  EXPECT_EQ(trimmed->unitAt(static_cast<std::int32_t>(kLength - 6)), testing::generatedLetter(kLength - 3));
  // These checks come after units at both ends were read, so they also show that reading through
  // the view does not flatten the text.
  EXPECT_FALSE(streamed->isMaterialized());
  EXPECT_EQ(counts->readAlls, 0);
  EXPECT_EQ(trimmed->heldText(), nullptr);
}

// The comparison is case-sensitive. An empty affix matches any text, the empty one included, and
// an affix longer than the text answers false, as "xab" does on "ab".
TEST_F(TextFunctionValuesTest, AffixTestsCompareUnitsExactly) {
  struct Row {
    const char* text;
    const char* affix;
    bool starts, ends;
  };
  const Row rows[] = {
      {"Mari", "Mar", true, false},       {"Mari", "Em", false, false},  {"", "", true, true},
      {"Mari", "mar", false, false},      {"report.csv", ".csv", false, true},
      {"report.CSV", ".csv", false, false}, {"abc", "", true, true},     {"", "a", false, false},
      {"ab", "xab", false, false},
  };
  for (const Row& row : rows) {
    EXPECT_EQ(truth(StringStartsWithFunctionValue::instance()->call(str(row.text), str(row.affix), ctx())), row.starts)
        << row.text << " " << row.affix;
    EXPECT_EQ(truth(StringEndsWithFunctionValue::instance()->call(str(row.text), str(row.affix), ctx())), row.ends)
        << row.text << " " << row.affix;
  }
}

}  // namespace
}  // namespace corvane::runtime
