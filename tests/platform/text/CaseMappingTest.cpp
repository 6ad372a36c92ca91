/*
 * Checks lower and upper casing of UTF-16 text under a chosen rule set, and the choice of that
 * rule set from a language tag. The rules are passed in explicitly, so the same text can be mapped
 * under several languages. Expected results may differ in length from their input.
 */
#include "platform/text/CaseMapping.h"

#include <gtest/gtest.h>

#include "core/Utf.h"

namespace corvane::platform {
namespace {

TEST(CaseMappingTest, FullMappingsByCodePoint) {
  struct Case {
    std::u16string_view text;
    CaseRules rules;
    std::u16string_view lower;
    std::u16string_view upper;
  };
  // Sigma depends on its neighbours: in the text of three letters, a space and a lone sigma, the
  // first becomes U+03C3, the one ending the word U+03C2, and the lone one U+03C3 again, as no
  // letter precedes it.
  const Case cases[] = {
      {u"ABC abc 123", CaseRules::Root, u"abc abc 123", u"ABC ABC 123"},
      {u"", CaseRules::Root, u"", u""},
      {u"\u0130", CaseRules::Root, u"i\u0307", u"\u0130"},                     // one unit longer
      {u"stra\u00DFe", CaseRules::Root, u"stra\u00DFe", u"STRASSE"},
      {u"\u039F\u0394\u039F\u03A3", CaseRules::Root, u"\u03BF\u03B4\u03BF\u03C2", u"\u039F\u0394\u039F\u03A3"},
      {u"\u03A3\u039F\u03A3 \u03A3", CaseRules::Root, u"\u03C3\u03BF\u03C2 \u03C3", u"\u03A3\u039F\u03A3 \u03A3"},
      {u"\U00010400", CaseRules::Root, u"\U00010428", u"\U00010400"},          // two units in, two out
      {u"a\xD800z", CaseRules::Root, u"a\xD800z", u"A\xD800Z"},               // an unpaired surrogate stays
      {u"TITLE", CaseRules::Root, u"title", u"TITLE"},
      {u"TITLE", CaseRules::Turkish, u"t\u0131tle", u"TITLE"},
      {u"title", CaseRules::Turkish, u"title", u"T\u0130TLE"},
      {u"I\u0307", CaseRules::Turkish, u"i", u"I\u0307"},
      {u"\u0130", CaseRules::Azerbaijani, u"i", u"\u0130"},
      {u"I\u0300", CaseRules::Lithuanian, u"i\u0307\u0300", u"I\u0300"},
      {u"\u00CC", CaseRules::Lithuanian, u"i\u0307\u0300", u"\u00CC"},
      {u"\u00CC", CaseRules::Root, u"\u00EC", u"\u00CC"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(toLowerCase(c.text, c.rules), c.lower) << core::toUtf8(c.text);
    EXPECT_EQ(toUpperCase(c.text, c.rules), c.upper) << core::toUtf8(c.text);
  }
}

TEST(CaseMappingTest, RulesOfALanguageTag) {
  EXPECT_EQ(caseRulesOf("tr"), CaseRules::Turkish);
  EXPECT_EQ(caseRulesOf("tr-TR"), CaseRules::Turkish);
  // Neither the letter case of the tag nor the kind of separator matters.
  EXPECT_EQ(caseRulesOf("TR_tr"), CaseRules::Turkish);
  EXPECT_EQ(caseRulesOf("az_Latn_AZ"), CaseRules::Azerbaijani);
  EXPECT_EQ(caseRulesOf("lt"), CaseRules::Lithuanian);
  // The whole first subtag has to match, so "tur" and "t" do not count as "tr".
  for (const char* other : {"", "en", "en-US", "el", "nl", "tur", "t", "root"}) {
    EXPECT_EQ(caseRulesOf(other), CaseRules::Root) << other;
  }
}

}  // namespace
}  // namespace corvane::platform
