/*
 * Runs the name rules on short texts and checks how far they read, what they leave on the value
 * stack and which node class they build. A GrammarRun holds one source text: consumed<Rule>() runs
 * a rule and gives its end offset or -1, and valueCount(), value(i) and node(i) then read what the
 * rule left, so the order of these calls matters. The tests go from plain names and the
 * reserved-word check to the shared names behind nameOf, then to qualified names and located
 * nodes, and end with the error nodes that stand in for malformed names.
 */
#include "grammar/Names.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "grammar/Identifiers.h"
#include "parser/location/ResourceIdentifier.h"
#include "support/GrammarRun.h"

// Names, qualified names, declared names, "$" runs and the recovery of malformed names.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;
using testgrammar::whole;

TEST(NamesTest, ANameIsAnAsciiWordOrAnOperatorNameThatIsNotReserved) {
  struct Case {
    const char* text;
    const char* name;  // null: no name
  };
  // A name in a row also fixes the end, since the rule must stop after exactly that many bytes: "a
  // b" ends at 1, and "+++" ends at 2 and leaves a "+". "--x" is one name, an operator followed by
  // a word, while "---" is a reserved word and gives none. "If" and "iff" are names because
  // reserved words count with their exact case and length.
  const Case cases[] = {
      {"iff", "iff"},   {"If", "If"},     {"x1", "x1"},       {"a_b", "a_b"},     {"ABC", "ABC"},
      {"not", "not"},   {"match", "match"}, {"update", "update"}, {"from", "from"}, {"with", "with"},
      {"a b", "a"},     {"a.b", "a"},     {"++", "++"},       {"--", "--"},       {"+++", "++"},
      {"--x", "--x"},   {"++y_1", "++y_1"},
      {"if", nullptr},  {"null", nullptr}, {"fun", nullptr},  {"async", nullptr}, {"_a", nullptr},
      {"1a", nullptr},  {"---", nullptr}, {"\xC3\xA9t\xC3\xA9", nullptr},        {"", nullptr},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    const std::int32_t end = run.consumed<nameIdentifier>();
    if (!c.name) {
      EXPECT_EQ(end, -1) << c.text;
      continue;
    }
    // The end is compared as a signed number because -1 is a possible result. The two ASSERTs stop
    // the test before value(0) is read from a stack that may be empty.
    ASSERT_EQ(end, static_cast<std::int32_t>(std::string_view(c.name).size())) << c.text;
    ASSERT_EQ(run.valueCount(), 1u);
    EXPECT_EQ(textOf(run.value(0)), c.name);
  }
}

TEST(NamesTest, ReservedWordsAreTheListedTextsExactly) {
  // Every reserved word, each with one byte changed, cut short or run on, viewed inside a longer
  // text (a word is read from the middle of the source): a text is reserved where it equals a
  // listed word, whatever surrounds it.
  auto listed = [](std::string_view text) {
    // A linear search for an equal text is the reference answer that isReservedWord is measured
    // against.
    return std::find(Identifiers::reservedWords.begin(), Identifiers::reservedWords.end(), text) !=
           Identifiers::reservedWords.end();
  };
  for (std::string_view word : Identifiers::reservedWords) {
    // For "if" these are "if", "ifs", "f" and "i". The unchanged word is among them, so the
    // expected answer has to come from listed() and cannot be a fixed false.
    std::vector<std::string> texts = {std::string(word), std::string(word) + "s", std::string(word.substr(1)),
                                      std::string(word.substr(0, word.size() - 1))};
    for (std::size_t i = 0; i < word.size(); ++i) {
      // XOR with 0x20 flips the case of an ASCII letter ('i' becomes 'I'), and setting 0x80 gives
      // a byte outside ASCII with the same low seven bits. Both would slip through a comparison
      // that ignored those bits.
      for (char c : {'x', static_cast<char>(word[i] ^ 0x20), static_cast<char>(0x80 | word[i])}) {
        std::string changed(word);
        changed[i] = c;
        texts.push_back(changed);
      }
    }
    for (const std::string& text : texts) {
      // The neighbours are reserved words themselves, so a check that read past either end of the
      // view would meet more letters. For "null" the buffer is "ifnullelse", and the view starts
      // at 2, the length of "if". The view points into the buffer, which therefore has to live
      // until the check is done.
      const std::string around = "if" + text + "else";
      const std::string_view inside = std::string_view(around).substr(2, text.size());
      EXPECT_EQ(Identifiers::isReservedWord(inside), listed(text)) << text;
    }
  }
}

TEST(NamesTest, EachDistinctNameTextGivesOneSharedName) {
  // Enough texts for the table to grow several times; texts of the input and copies, of every
  // length around the eight-byte steps of the hash, with and without "::".
  GrammarRun run("a");
  Grammar& grammar = run.grammar();
  std::vector<std::string> texts;
  for (int i = 0; i < 3000; ++i) {
    // The remainder gives 0 to 18 leading x's and the number keeps the texts distinct: 20 gives
    // "x20", and 21, a multiple of 7, gives "m::xx21".
    std::string text = std::string(static_cast<std::size_t>(i % 19), 'x') + std::to_string(i);
    if (i % 7 == 0) text = "m::" + text;
    texts.push_back(text);
  }
  // Texts not in canonical form share a name too; it equals the canonical one's, as an object of
  // its own. Texts of one byte, ASCII or not, each have their own name.
  for (std::string text : {"a:b", "m:::y", "::x", "q::", "a::b", "m::y", "x", "$", ":", "y", "\x7F", "\xC3", "z"}) {
    texts.push_back(text);
  }
  texts.push_back("");
  std::vector<const parser::ResourceIdentifier*> first;
  // The addresses are collected for all texts before any is looked up again. A name that moved
  // while later texts were added would come back at another address in the loop below.
  for (const std::string& text : texts) first.push_back(&grammar.nameOf(text));
  for (std::size_t i = 0; i < texts.size(); ++i) {
    // The copy has its own buffer, so finding the same name shows that the lookup goes by the
    // bytes of the text and not by where they lie.
    const std::string copy = texts[i];
    const parser::ResourceIdentifier& again = grammar.nameOf(copy);
    EXPECT_EQ(&again, first[i]) << texts[i];
    // Equality by value is checked apart from identity: "a:b" and "a::b" compare equal as
    // identifiers but are two objects.
    EXPECT_EQ(again, parser::ResourceIdentifier(texts[i])) << texts[i];
  }
  // Neighbouring texts differ all along the list, so neighbouring pointers must differ too.
  // Comparing pointers and not names matters here, as names of different texts can be equal.
  for (std::size_t i = 1; i < texts.size(); ++i) EXPECT_NE(first[i], first[i - 1]);
}

// Once the parse's tables are given back, names are made and shared again.
TEST(NamesTest, NamesAreSharedAgainAfterTheTablesAreReleased) {
  GrammarRun run("a");
  Grammar& grammar = run.grammar();
  // Puts names in the table so that the release has something to give back. The returned
  // references are dropped, and no reference from before the release is used after it.
  for (const char* text : {"m::x", "a:b", "x"}) grammar.nameOf(text);
  grammar.releaseParseTables();
  for (const char* text : {"m::x", "a:b", "x"}) {
    const parser::ResourceIdentifier& name = grammar.nameOf(text);
    EXPECT_EQ(name, parser::ResourceIdentifier(text)) << text;
    // The second lookup must give the object made just above, which shows that names are shared
    // again and not merely built anew.
    EXPECT_EQ(&grammar.nameOf(text), &name) << text;
  }
}

TEST(NamesTest, AReservedWordIsReportedWithTheListOfReservedWords) {
  GrammarRun run("if");
  auto failure = run.parse<whole<nameIdentifier>>();
  ASSERT_TRUE(failure);
  // The report stands at 2, behind the word, because "if" is read in full before it is refused.
  // The list below has a fixed order, so adding or moving a reserved word changes this
  // expectation.
  EXPECT_EQ(failure->position.index, 2u);
  EXPECT_EQ(failure->expected,
            std::vector<std::string>{"Not being any of: if, else, unless, using, ---, as, is, null, true, false, "
                                     "default, case, fun, input, output, ns, type, import, var, and, or, throw, do, "
                                     "for, yield, enum, private, async"});
}

TEST(NamesTest, AQualifiedNameLeavesLoaderSegmentsAndLastName) {
  struct Case {
    const char* text;
    std::int32_t end;  // -1: no match
    std::optional<std::string> loader;
    std::vector<std::string> segments;
    std::string last;
  };
  const Case cases[] = {
      {"a::b::c", 7, std::nullopt, {"a", "b"}, "c"},
      {"x!a::b", 6, "x", {"a"}, "b"},
      {"a", 1, std::nullopt, {}, "a"},
      {"a :: b", 1, std::nullopt, {}, "a"},  // no blanks around "::"
      {"a::if", -1, {}, {}, ""},
      {"a::", -1, {}, {}, ""},
      {"if!a", -1, {}, {}, ""},            // a reserved word is no loader, and no name either
      {"::a", -1, {}, {}, ""},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<fullQualifiedName>(), c.end) << c.text;
    // The other columns of a -1 row are fillers and are not compared.
    if (c.end < 0) continue;
    // A match leaves three values whatever the text holds, in the order loader, segments, last
    // name. For plain "a" they are an absent loader, an empty list and "a", so code that uses the
    // rule can count on fixed places.
    ASSERT_EQ(run.valueCount(), 3u);
    EXPECT_EQ(optionalTextOf(run.value(0)), c.loader) << c.text;
    EXPECT_EQ(textsOf(run.value(1)), c.segments) << c.text;
    EXPECT_EQ(textOf(run.value(2)), c.last) << c.text;
  }
}

// Runs Rule and returns its single value as a name node, or null if the number of values is not
// one or the node has another class. A wrong end is recorded without stopping, as ASSERT cannot be
// used in a function that returns a value, so callers check the pointer themselves.
template <class Rule>
parser::NameIdentifier* readName(GrammarRun& run, std::int32_t end) {
  EXPECT_EQ(run.consumed<Rule>(), end);
  if (run.valueCount() != 1) return nullptr;
  return dynamic_cast<parser::NameIdentifier*>(run.node(0));
}

TEST(NamesTest, NameRulesBuildLocatedNameNodes) {
  struct Case {
    const char* rule;
    // An instantiation of readName, so that rows for different rule types fit in one table. The
    // rule text beside it serves the failure messages and has to be kept in step by hand.
    parser::NameIdentifier* (*read)(GrammarRun&, std::int32_t);
    const char* text;
    std::int32_t end;
    const char* name;
    std::optional<std::string> loader;
    const char* span;
  };
  const Case cases[] = {
      {"nameIdentifierNode", &readName<nameIdentifierNode>, "abc ", 3, "abc", std::nullopt, "[0, 3)"},
      {"namedVariable", &readName<namedVariable>, "x1 = 2", 2, "x1", std::nullopt, "[0, 2)"},
      {"variableDeclaration", &readName<variableDeclaration>, "++: String", 2, "++", std::nullopt, "[0, 2)"},
      {"namedRef", &readName<namedRef>, "a::b::c", 7, "a::b::c", std::nullopt, "[0, 7)"},
      {"namedRef", &readName<namedRef>, "x!a::b", 6, "a::b", "x", "[0, 6)"},
      {"validFQN", &readName<validFQN>, "cv::Core", 8, "cv::Core", std::nullopt, "[0, 0)"},  // placed by namedRef
      {"dollarNameIdentifier", &readName<dollarNameIdentifier>, "$", 1, "$", std::nullopt, "[0, 1)"},
      {"dollarNameIdentifier", &readName<dollarNameIdentifier>, "$$$x", 3, "$$$", std::nullopt, "[0, 3)"},
      {"dollarNameIdentifier", &readName<dollarNameIdentifier>, "$ $", 1, "$", std::nullopt, "[0, 1)"},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    parser::NameIdentifier* name = c.read(run, c.end);
    ASSERT_NE(name, nullptr) << c.rule << " on " << c.text;
    EXPECT_EQ(name->name(), c.name) << c.rule << " on " << c.text;
    EXPECT_EQ(name->loader(), c.loader) << c.rule << " on " << c.text;
    // "[0, 0)" marks a row whose span is not compared.
    if (std::string_view(c.span) != "[0, 0)") {
      EXPECT_EQ(spanOf(*name), c.span) << c.rule << " on " << c.text;
    }
    // Error names are NameIdentifier nodes as well, as the tests below show, so the cast in
    // readName alone would not tell a recovered name from a proper one.
    EXPECT_EQ(dynamic_cast<parser::ErrorAstNode*>(name), nullptr);
  }
  for (const char* noName : {"::a", "1", "if"}) {
    GrammarRun run(noName);
    EXPECT_EQ(run.consumed<namedRef>(), -1) << noName;
    EXPECT_EQ(run.consumed<namedVariable>(), -1) << noName;
  }
}

TEST(NamesTest, AQualifiedNameWithoutItsLastSegmentBecomesAnErrorName) {
  GrammarRun run("a::b:: 1");
  // The match ends at 6, right behind the second "::", and leaves the blank and the "1" to
  // whatever comes next.
  auto* name = readName<namedRef>(run, 6);
  auto* error = dynamic_cast<parser::InvalidNameIdentifierError*>(name);
  ASSERT_NE(error, nullptr);
  EXPECT_EQ(error->errorMessage(), "Missing Name Segment");
  EXPECT_EQ(error->prefix(), (std::vector<std::string>{"a", "b"}));
  // The name is the prefix joined by "::" with a placeholder as its last segment. It is longer
  // than the source, while the span still covers just the six bytes that were read.
  EXPECT_EQ(error->name(), "a::b::inserted_Corv_Fake_Variable_______");
  EXPECT_EQ(spanOf(*error), "[0, 6)");
  EXPECT_EQ(error->message()->kind(), "InvalidNameIdentifier");

  GrammarRun loader("x!a::");  // a loader is not accepted in an incomplete name
  EXPECT_EQ(loader.consumed<namedRef>(), -1);
}

TEST(NamesTest, MalformedDeclaredAndFieldNamesBecomeErrorNamesWithTheirReasons) {
  const std::string rule =
      "` violates Corvane naming rules. It should start with a `Alpha` Character followed by zero or more "
      "`AlphaNumeric` or `_`";
  GrammarRun digit("1abc = 1");
  auto* variable = dynamic_cast<parser::InvalidVariableNameIdentifierError*>(readName<invalidNameDeclaration>(digit, 4));
  ASSERT_NE(variable, nullptr);
  EXPECT_EQ(variable->name(), "1abc");
  EXPECT_EQ(spanOf(*variable), "[0, 4)");
  EXPECT_EQ(variable->message()->kind(), "InvalidVariableNameIdentifier");
  EXPECT_EQ(variable->message()->message(), "Invalid variable name identifier. Reason: The name `1abc" + rule);

  GrammarRun underscore("_tmp");
  EXPECT_NE(readName<invalidNameDeclaration>(underscore, 4), nullptr);

  GrammarRun reserved("if = 1");  // left to the caller's next alternative
  EXPECT_EQ(reserved.consumed<invalidNameDeclaration>(), -1);

  GrammarRun field("if.x");  // field names are not checked against the reserved words
  auto* fieldName = dynamic_cast<parser::InvalidFieldNameIdentifierError*>(readName<invalidFieldNameDeclaration>(field, 2));
  ASSERT_NE(fieldName, nullptr);
  EXPECT_EQ(fieldName->message()->kind(), "InvalidFieldNameIdentifier");
  // rfind with position 0 can match at the start alone, so it returns 0 exactly when the message
  // begins with this text. The rest of the word list is not compared.
  EXPECT_EQ(fieldName->message()->message().rfind(
                "Invalid field name identifier. Reason: The name `if` is a reserved word. List of reserved words: \n"
                " - if\n - else\n",
                0),
            0u);

  // A text that begins with an operator character is not turned into an error name.
  GrammarRun none("-x");
  EXPECT_EQ(none.consumed<invalidFieldNameDeclaration>(), -1);
}

}  // namespace
}  // namespace corvane::grammar
