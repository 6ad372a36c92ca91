/*
 * Checks word inflection on two levels. The first tests call the inflector directly, with the case
 * rules passed in where they matter, and pin down its rules for plurals, singulars, ordinals and
 * case styles. The later ones go through the built-in functions, which add number conversion, a
 * shortcut for empty text, source locations and the host's default locale. The locale test changes
 * process-wide configuration and has to put it back before it ends.
 */
#include "runtime/core/functions/strings/InflectionFunctionValues.h"

#include "core/RuntimeConfigProperties.h"
#include "runtime/core/functions/strings/Inflector.h"
#include "support/ScopedProperty.h"
#include "runtime/core/functions/strings/StringFunctionTest.h"

namespace corvane::runtime {
namespace {

using platform::CaseRules;

// The views own nothing; the tables below fill them from literals, which live as long as the
// program.
struct WordCase {
  std::u16string_view word;
  std::u16string_view expected;
};

TEST(InflectorTest, Plurals) {
  // Rules match in any case, but the ending they add is lower case: BOX gives BOXes and CITY gives
  // CITies. An irregular word keeps only the case of its first letter, so PERSON gives People.
  // Words without a plural form count only as the whole text: sheep stays, black sheep gets an s.
  // A final line break does not hide the end of the word, and a text that no special rule fits,
  // even a single space, just gets an s.
  const WordCase cases[] = {
      {u"box", u"boxes"},        {u"boxes", u"boxes"},       {u"Person", u"People"},   {u"PERSON", u"People"},
      {u"BOX", u"BOXes"},        {u"CITY", u"CITies"},       {u"OX", u"OXen"},         {u"sheep", u"sheep"},
      {u"Sheep", u"Sheep"},      {u"black sheep", u"black sheeps"}, {u"goldfish", u"goldfishes"},
      {u"mouse", u"mice"},       {u"matrix", u"matrices"},   {u"index", u"indices"},   {u"knife", u"knives"},
      {u"wolf", u"wolves"},      {u"quiz", u"quizzes"},      {u"ox", u"oxen"},         {u"fly", u"flies"},
      {u"day", u"days"},         {u"human", u"humans"},      {u"woman", u"women"},     {u"matrix algebra", u"matrices algebra"},
      {u"box\n", u"boxes\n"},    {u" ", u" s"},              {u"child", u"children"},  {u"status", u"statuses"},
      {u"octopus", u"octopi"},   {u"analysis", u"analyses"}, {u"tomato", u"tomatoes"}, {u"bus", u"buses"},
      {u"cow", u"kine"},         {u"scow", u"scows"},        // a pair of different first letters acts on the whole word
      {u"\u212Aey", u"\u212Aeys"},                           // the Kelvin sign is no k: no irregular, no "ies" rule
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(Inflector::instance().pluralize(c.word), c.expected) << core::toUtf8(c.word);
  }
}

TEST(InflectorTest, Singulars) {
  // Words already singular have to survive: alias, news and series stay as they are, and a lone s
  // is not cut down to nothing. An ending is removed without touching the rest, so BOXES gives
  // BOX, while the irregular People again keeps its capital.
  const WordCase cases[] = {
      {u"boxes", u"box"},      {u"BOXES", u"BOX"},       {u"People", u"Person"},   {u"analyses", u"analysis"},
      {u"bases", u"basis"},    {u"theses", u"thesis"},   {u"buses", u"bus"},       {u"movies", u"movie"},
      {u"data", u"datum"},     {u"octopi", u"octopus"},  {u"aliases", u"alias"},   {u"alias", u"alias"},
      {u"series", u"series"},  {u"news", u"news"},       {u"s", u"s"},             {u"kine", u"cow"},
      {u"women", u"woman"},    {u"mice", u"mouse"},      {u"quizzes", u"quiz"},    {u"wolves", u"wolf"},
      {u"knives", u"knife"},   {u"oxen", u"ox"},         {u"matrices", u"matrix"}, {u"cities", u"city"},
  };
  for (const WordCase& c : cases) {
    EXPECT_EQ(Inflector::instance().singularize(c.word), c.expected) << core::toUtf8(c.word);
  }
}

TEST(InflectorTest, Ordinals) {
  // The last two digits decide before the last one: 111 ends in 11 and takes th, while 21 takes
  // st. Negative numbers take th even where the positive one would not, as -22 beside 22 shows.
  // The smallest value is written as a subtraction because 2147483648 does not fit an int before
  // the minus sign applies.
  const std::pair<std::int32_t, std::u16string_view> cases[] = {
      {1, u"1st"},     {2, u"2nd"},     {3, u"3rd"},       {4, u"4th"},     {11, u"11th"}, {12, u"12th"},
      {13, u"13th"},   {21, u"21st"},   {22, u"22nd"},     {103, u"103rd"}, {111, u"111th"}, {112, u"112th"},
      {0, u"0th"},     {-1, u"-1th"},   {-22, u"-22th"},   {-2147483647 - 1, u"-2147483648th"},
  };
  for (const auto& [number, expected] : cases) EXPECT_EQ(Inflector::instance().ordinalize(number), expected) << number;
}

// The case styles: underscore, dasherize, camelize, titleize (the capitalize built-in).
TEST(InflectorTest, CaseStyles) {
  const Inflector& inflector = Inflector::instance();
  // A break goes between a run of capitals and the word after it, and between a small letter or
  // digit and a capital: HTMLParserError splits into HTML, Parser and Error. Each white space
  // character or hyphen becomes an underscore of its own, so two spaces give two. The no-break
  // space is not replaced, and the accented letter before A makes no break.
  const WordCase underscores[] = {
      {u"HTMLParserError", u"html_parser_error"}, {u"helloWorld", u"hello_world"}, {u"Hello World", u"hello_world"},
      {u"abc123Def", u"abc123_def"},   {u"a  b", u"a__b"},      {u"customer-first-name", u"customer_first_name"},
      {u"customer NAME", u"customer_name"}, {u"ABCDef", u"abc_def"}, {u"ABC", u"abc"}, {u"A1b", u"a1b"},
      {u"a\tb\nc", u"a_b_c"},          {u"a\u00A0b", u"a\u00A0b"},  {u"\u00E9A", u"\u00E9a"}, {u"__x", u"__x"},
  };
  for (const WordCase& c : underscores) {
    EXPECT_EQ(inflector.underscore(c.word, CaseRules::Root), c.expected) << core::toUtf8(c.word);
  }
  EXPECT_EQ(inflector.dasherize(u"helloWorld", CaseRules::Root), u"hello-world");
  // Leading underscores are dropped, which leaves nothing of a text made only of them. Only the
  // first letter is lowered, so HELLO_world keeps ELLO in capitals. The first character of the
  // last case takes two code units and has to come through whole.
  const WordCase camels[] = {
      {u"customer_first_name", u"customerFirstName"}, {u"_name_starts_with_underscore", u"nameStartsWithUnderscore"},
      {u"___", u""}, {u"HELLO_world", u"hELLOWorld"}, {u"\U0001D400_x", u"\U0001D400X"},
  };
  for (const WordCase& c : camels) {
    EXPECT_EQ(inflector.camelize(c.word, CaseRules::Root), c.expected) << core::toUtf8(c.word);
  }
  // Titles go through the word splitting first, so customerName becomes two words and NAME loses
  // its capitals. Spaces are not merged. A letter after a star or a curly apostrophe also counts
  // as the start of a word.
  const WordCase titles[] = {
      {u"customerName", u"Customer Name"}, {u"customer NAME", u"Customer Name"}, {u"hello  world", u"Hello  World"},
      {u"a*s_b\u2019s", u"A*S B\u2019S"},   {u"customer_first_name", u"Customer First Name"},
  };
  for (const WordCase& c : titles) {
    EXPECT_EQ(inflector.titleize(c.word, CaseRules::Root), c.expected) << core::toUtf8(c.word);
  }
  // The default locale's rules where the inflector follows them, the root rules elsewhere.
  EXPECT_EQ(inflector.underscore(u"TITLE", CaseRules::Turkish), u"t\u0131tle");
  // In Turkish the capital of i keeps its dot, so the letter after the underscore becomes U+0130.
  EXPECT_EQ(inflector.camelize(u"ab_id", CaseRules::Turkish), u"ab\u0130d");
  EXPECT_EQ(inflector.camelize(u"id_x", CaseRules::Turkish), u"idX");
  // No case rules are passed here, and the i becomes a plain I.
  EXPECT_EQ(inflector.capitalize(u"iSTANBUL"), u"Istanbul");
}

class InflectionFunctionValuesTest : public StringFunctionTest {};

TEST_F(InflectionFunctionValuesTest, BuiltInsOverTheInflector) {
  EXPECT_EQ(utf8(StringPluralizeOperator::instance()->call(str("box"), ctx())), "boxes");
  EXPECT_EQ(utf8(StringSingularizeFunctionValue::instance()->call(str("boxes"), ctx())), "box");
  EXPECT_EQ(utf8(StringCamelizeFunctionValue::instance()->call(str("customer_first_name"), ctx())), "customerFirstName");
  EXPECT_EQ(utf8(StringCapitalizeFunctionValue::instance()->call(str("customer_first_name"), ctx())),
            "Customer First Name");
  EXPECT_EQ(utf8(StringDasherizeFunctionValue::instance()->call(str("customerFirstName"), ctx())),
            "customer-first-name");
  EXPECT_EQ(utf8(StringUnderscoreFunctionValue::instance()->call(str("customerName"), ctx())), "customer_name");
  // The number is cut toward zero and then to 32 bits before the suffix is chosen: 11.9 acts as 11
  // and -2.7 as -2. 4294967297 is 2^32 + 1 and acts as 1, while 2147483648 wraps to the smallest
  // negative value.
  const std::pair<ValueRef, const char*> ordinals[] = {
      {num(22), "22nd"}, {dec("2.7"), "2nd"}, {dec("11.9"), "11th"}, {dec("-2.7"), "-2th"},
      {num(4294967297), "1st"}, {num(2147483648), "-2147483648th"},
  };
  for (const auto& [number, expected] : ordinals) {
    EXPECT_EQ(utf8(NumberOrdinalizeFunctionValue::instance()->call(number, ctx())), expected) << expected;
  }
}

// The empty text is the shared empty String: no rule runs (the last plural rule would make "s").
TEST_F(InflectionFunctionValuesTest, EmptyTextStaysTheSharedEmptyString) {
  const core::BaseUnaryFunctionValue* builtIns[] = {
      StringPluralizeOperator::instance().get(),    StringSingularizeFunctionValue::instance().get(),
      StringCamelizeFunctionValue::instance().get(), StringCapitalizeFunctionValue::instance().get(),
      StringDasherizeFunctionValue::instance().get(), StringUnderscoreFunctionValue::instance().get(),
  };
  // The result is compared with the shared value itself, without evaluating it first.
  for (const auto* builtIn : builtIns) EXPECT_EQ(builtIn->call(str(""), ctx()), model::StringValue::empty());
}

// Inflected words report the place of the binding; the shared instance has none.
TEST_F(InflectionFunctionValuesTest, InflectedWordsReportTheBindingsPlace) {
  const parser::LocationRef place = parser::SimpleLocation::make("pluralize here");
  // Binding has to yield a function apart from the shared instance: if it wrote the place into
  // that instance, the last two checks would find it there.
  const core::FunctionValueRef bound = core::LocatedCopyCapable::bindAt(StringPluralizeOperator::instance(), place);
  EXPECT_EQ(bound->call(str("box"), ctx())->location()->locationString(), "pluralize here");
  EXPECT_TRUE(unknownPlace(StringPluralizeOperator::instance()->call(str("box"), ctx())->location()));
  EXPECT_TRUE(unknownPlace(StringPluralizeOperator::instance()->location()));
}

// The host's default locale decides the case rules of underscore and camelize; the process
// environment does not.
TEST_F(InflectionFunctionValuesTest, TheHostsLocaleSetsTheCaseRules) {
  {
    testing::ScopedProperty locale("com.ostrandel.cv.defaultLocale", "tr-TR");
    // The reset has to come after the property is set, so that the configuration is read again
    // with the Turkish locale.
    core::RuntimeConfigProperties::resetForTesting();
    EXPECT_EQ(units(StringUnderscoreFunctionValue::instance()->call(str("TITLE"), ctx())), u"t\u0131tle");
    EXPECT_EQ(units(StringCamelizeFunctionValue::instance()->call(str("a_id"), ctx())), u"a\u0130d");
  }
  // The block has ended, so the scoped property is gone; without this second reset the Turkish
  // rules would stay in force for the checks below and for later tests.
  core::RuntimeConfigProperties::resetForTesting();
  EXPECT_EQ(utf8(StringUnderscoreFunctionValue::instance()->call(str("TITLE"), ctx())), "title");
  EXPECT_EQ(utf8(StringCamelizeFunctionValue::instance()->call(str("a_id"), ctx())), "aId");
}

}  // namespace
}  // namespace corvane::runtime
