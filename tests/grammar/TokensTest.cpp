/*
 * Runs token rules on short texts and compares where they stop, which shows the blanks they take,
 * the longer operators they refuse and how a keyword has to end. stopsAt<Rule> is the common
 * runner: its instantiations sit as function pointers in the rows that check() goes through. An
 * end of -1 is a refusal, and any other end counts bytes from the start of the text, leading
 * blanks included. The version token is tested apart because it leaves a value, and the last test
 * looks at the failure reports of whole parses.
 */
#include "grammar/Tokens.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "parser/ast/AstNodeHelper.h"
#include "support/GrammarRun.h"

// Token rules: their blank sides, guards, keyword endings and how they show in error reports.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::whole;

// Where the token stops on the text (-1: no match); a token never changes the value stack.
template <class Rule>
std::int32_t stopsAt(std::string_view text) {
  // A run of its own for each call keeps one row from affecting the next.
  GrammarRun run(text);
  const std::int32_t end = run.consumed<Rule>();
  // This holds for refusals too, so a token that pushed a value and then failed would be caught
  // here.
  EXPECT_EQ(run.valueCount(), 0u) << text;
  return end;
}

// The function pointer does the work and the rule name merely labels a failure, so a new row has
// to name the same rule twice.
struct TokensCase {
  const char* rule;
  std::int32_t (*run)(std::string_view);
  const char* text;
  std::int32_t end;
};

void check(std::initializer_list<TokensCase> cases) {
  // EXPECT lets the remaining rows run after a mismatch. The message carries rule and text because
  // every row reports this same source line.
  for (const TokensCase& c : cases) EXPECT_EQ(c.run(c.text), c.end) << c.rule << " on \"" << c.text << "\"";
}

TEST(TokensTest, PunctuationOwnsTheBlanksOnItsSideOnly) {
  check({
      {"commaSep", &stopsAt<commaSep>, " , x", 3},
      {"commaSep", &stopsAt<commaSep>, ",x", 1},
      {"commaSep", &stopsAt<commaSep>, ", /* c */ x", 10},
      {"commaSep", &stopsAt<commaSep>, " x", -1},
      {"commaSep", &stopsAt<commaSep>, "  ", -1},
      {"parenStart", &stopsAt<parenStart>, "( x", 2},
      {"parenStart", &stopsAt<parenStart>, " (", -1},
      {"parenStart", &stopsAt<parenStart>, "", -1},
      {"parenEnd", &stopsAt<parenEnd>, "  )  ", 3},
      {"squareBracketOpen", &stopsAt<squareBracketOpen>, "[ 1", 2},
      {"squareBracketEnd", &stopsAt<squareBracketEnd>, " ] ", 2},
      {"curlyBracketsStart", &stopsAt<curlyBracketsStart>, "{}", 1},
      {"curlyBracketsEnd", &stopsAt<curlyBracketsEnd>, " }", 2},
      {"attributesStart", &stopsAt<attributesStart>, "@(x", 2},
      {"attributesStart", &stopsAt<attributesStart>, "@ (", -1},
      {"attributesEnd", &stopsAt<attributesEnd>, " ) ", 2},
      {"atToken", &stopsAt<atToken>, " @(", 2},
      {"starToken", &stopsAt<starToken>, " * ", 2},
      {"objFieldSep", &stopsAt<objFieldSep>, ": x", 2},
      {"objFieldSep", &stopsAt<objFieldSep>, " :", -1},
      {"lambdaMark", &stopsAt<lambdaMark>, " -> x", 4},
      {"lambdaMark", &stopsAt<lambdaMark>, "- >", -1},
      {"lambdaMark", &stopsAt<lambdaMark>, "->>", 2},
      {"tilde", &stopsAt<tilde>, "~=", 1},
      {"pipe", &stopsAt<pipe>, " | ", 3},
      {"amp", &stopsAt<amp>, " & x", 3},
      {"baseTypeKeyword", &stopsAt<baseTypeKeyword>, "<: x", 3},
      {"baseTypeKeyword", &stopsAt<baseTypeKeyword>, "< :", -1},
      {"metadataInjector", &stopsAt<metadataInjector>, "<~ {", 3},
      {"metadataInjector", &stopsAt<metadataInjector>, " <~", -1},
      {"prefixSeparatorKeyword", &stopsAt<prefixSeparatorKeyword>, " # ", 3},
      {"dot", &stopsAt<dot>, "..", 1},
      {"dot", &stopsAt<dot>, " .", -1},
      {"questionMark", &stopsAt<questionMark>, "? ", 1},
      {"exclamationMark", &stopsAt<exclamationMark>, "!=", 1},
      {"dollar", &stopsAt<dollar>, "$$", 1},
      {"dateSeparator", &stopsAt<dateSeparator>, "| ", 1},
      {"regexStart", &stopsAt<regexStart>, "/", 1},
      {"regexEnd", &stopsAt<regexEnd>, "/", 1},
  });
}

TEST(TokensTest, AssignmentIsNeverTheStartOfEquality) {
  // The guard looks at the very next byte: "==" is refused, but "= =" and "=>" match and end at 1.
  // Blanks before the sign are taken and those behind it are left, so " = 1" ends at 2. At the end
  // of the text there is no further "=", and a lone "=" matches.
  check({
      {"assignment", &stopsAt<assignment>, " = 1", 2},
      {"assignment", &stopsAt<assignment>, "==", -1},
      {"assignment", &stopsAt<assignment>, " ==", -1},
      {"assignment", &stopsAt<assignment>, "=>", 1},
      {"assignment", &stopsAt<assignment>, "= =", 1},
      {"assignment", &stopsAt<assignment>, "=", 1},
  });
}

TEST(TokensTest, OperatorGuardsRefuseTheStartOfLongerOperators) {
  // A blank lifts the guard: "-- b" is refused, but "- -1" matches the first sign and ends at 2,
  // leaving "-1". "<" gives way to "<~", "<=" and "<<", and ">" to ">=" and ">>", yet "><" matches
  // its first byte, as that pair is no operator. The end of the text satisfies the guards too.
  // equals has no guard of this kind: "===" ends at 2 and leaves an "=".
  check({
      {"plus", &stopsAt<plus>, "+2", 1},
      {"plus", &stopsAt<plus>, "+ 2", 2},
      {"plus", &stopsAt<plus>, "++ b", -1},
      {"minus", &stopsAt<minus>, "-- b", -1},
      {"minus", &stopsAt<minus>, "-> b", -1},
      {"minus", &stopsAt<minus>, "- -1", 2},
      {"minus", &stopsAt<minus>, "-1", 1},
      {"lessThan", &stopsAt<lessThan>, "<~ b", -1},
      {"lessThan", &stopsAt<lessThan>, "<= b", -1},
      {"lessThan", &stopsAt<lessThan>, "<< b", -1},
      {"lessThan", &stopsAt<lessThan>, "<", 1},
      {"lessThan", &stopsAt<lessThan>, "< b", 2},
      {"greaterThan", &stopsAt<greaterThan>, ">= b", -1},
      {"greaterThan", &stopsAt<greaterThan>, ">> b", -1},
      {"greaterThan", &stopsAt<greaterThan>, "><", 1},
      {"greaterThan", &stopsAt<greaterThan>, ">", 1},
      {"equals", &stopsAt<equals>, "=== b", 2},
      {"notEquals", &stopsAt<notEquals>, "!= b", 3},
      {"similar", &stopsAt<similar>, "~= b", 3},
      {"similar", &stopsAt<similar>, "~ b", -1},
      {"lessOrEqualThan", &stopsAt<lessOrEqualThan>, "<=b", 2},
      {"greaterOrEqualThan", &stopsAt<greaterOrEqualThan>, ">= b", 3},
      {"rightShift", &stopsAt<rightShift>, ">> 1", 3},
      {"leftShift", &stopsAt<leftShift>, "<<1", 2},
      {"multiply", &stopsAt<multiply>, "* 2", 2},
      {"divide", &stopsAt<divide>, "/ 2", 2},
  });
}

// The four groups differ in what may follow the word. On the word alone, "and" and "if" match
// while "not" and "case" are refused for want of a blank. Before a bracket, "and(b)" and "if("
// match and "not(x)" is refused. A two-way keyword takes the blanks it finds ("and b" ends at 4),
// whereas a boundary keyword leaves them ("if x" ends at 2), so a rule that follows the latter has
// to deal with them itself.
TEST(TokensTest, KeywordsEndAtANameBoundaryOrRequiredBlanks) {
  check({
      // Two-way: required blanks, else no name character next.
      {"andKeyword", &stopsAt<andKeyword>, "and b", 4},
      {"andKeyword", &stopsAt<andKeyword>, "and(b)", 3},
      {"andKeyword", &stopsAt<andKeyword>, "and", 3},
      {"andKeyword", &stopsAt<andKeyword>, "andy", -1},
      {"andKeyword", &stopsAt<andKeyword>, "and_b", -1},
      {"andKeyword", &stopsAt<andKeyword>, "and2", -1},
      {"andKeyword", &stopsAt<andKeyword>, "and /* c */ b", 12},
      {"andKeyword", &stopsAt<andKeyword>, "and/* c */b", 3},
      {"orKeyword", &stopsAt<orKeyword>, "or", 2},
      {"elseKeyword", &stopsAt<elseKeyword>, "else x", 5},
      {"elseKeyword", &stopsAt<elseKeyword>, "else/* c */", 4},
      {"elseKeyword", &stopsAt<elseKeyword>, "else /* c */", 12},
      {"elseKeyword", &stopsAt<elseKeyword>, "elk", -1},
      {"elseKeyword", &stopsAt<elseKeyword>, "elsewhere", -1},
      {"elseKeyword", &stopsAt<elseKeyword>, "Else", -1},
      {"defaultKeyword", &stopsAt<defaultKeyword>, "default(", 7},
      {"defaultKeyword", &stopsAt<defaultKeyword>, "defaultValue", -1},
      {"doBlockKeyword", &stopsAt<doBlockKeyword>, "do{", 2},
      {"doBlockKeyword", &stopsAt<doBlockKeyword>, "do {", 3},
      {"doBlockKeyword", &stopsAt<doBlockKeyword>, "done", -1},
      {"usingKeyword", &stopsAt<usingKeyword>, "using(", 5},
      {"usingKeyword", &stopsAt<usingKeyword>, "usingTemp", -1},
      {"matchKeyword", &stopsAt<matchKeyword>, "match {", 6},
      {"matchKeyword", &stopsAt<matchKeyword>, "match{", 5},
      {"matchKeyword", &stopsAt<matchKeyword>, "match", 5},
      {"matchKeyword", &stopsAt<matchKeyword>, "matches /a/", -1},
      {"matchKeyword", &stopsAt<matchKeyword>, "matched", -1},
      {"matchKeyword", &stopsAt<matchKeyword>, "match_1", -1},
      {"matchKeyword", &stopsAt<matchKeyword>, "Match {", -1},
      {"matchKeyword", &stopsAt<matchKeyword>, "match\xC3\xA9", 5},  // é is no name character
      {"matchesKeyword", &stopsAt<matchesKeyword>, "matches/a/", 7},
      {"updateKeyword", &stopsAt<updateKeyword>, "update {", 7},
      {"updateKeyword", &stopsAt<updateKeyword>, "updated", -1},
      // The boundary alone: blanks after the word stay.
      {"ifKeyword", &stopsAt<ifKeyword>, "if(", 2},
      {"ifKeyword", &stopsAt<ifKeyword>, "if x", 2},
      {"ifKeyword", &stopsAt<ifKeyword>, "if", 2},
      {"ifKeyword", &stopsAt<ifKeyword>, "if/* c */", 2},
      {"ifKeyword", &stopsAt<ifKeyword>, "iffy", -1},
      {"ifKeyword", &stopsAt<ifKeyword>, "if2", -1},
      {"ifKeyword", &stopsAt<ifKeyword>, "if_x", -1},
      {"ifKeyword", &stopsAt<ifKeyword>, "IF", -1},
      {"ifKeyword", &stopsAt<ifKeyword>, "if\xC3\xA9", 2},
      {"unlessKeyword", &stopsAt<unlessKeyword>, "unless (", 6},
      {"trueKeyword", &stopsAt<trueKeyword>, "true", 4},
      {"trueKeyword", &stopsAt<trueKeyword>, "true,", 4},
      {"trueKeyword", &stopsAt<trueKeyword>, "true)", 4},
      {"trueKeyword", &stopsAt<trueKeyword>, "true ", 4},
      {"trueKeyword", &stopsAt<trueKeyword>, "trueish", -1},
      {"trueKeyword", &stopsAt<trueKeyword>, "true_1", -1},
      {"trueKeyword", &stopsAt<trueKeyword>, "true2", -1},
      {"trueKeyword", &stopsAt<trueKeyword>, "True", -1},
      {"trueKeyword", &stopsAt<trueKeyword>, " true", -1},
      {"trueKeyword", &stopsAt<trueKeyword>, "true\xC3\xA9", 4},
      {"falseKeyword", &stopsAt<falseKeyword>, "falsey", -1},
      {"falseKeyword", &stopsAt<falseKeyword>, "fals", -1},
      {"nullKeyword", &stopsAt<nullKeyword>, "nullable", -1},
      {"nullKeyword", &stopsAt<nullKeyword>, "null.a", 4},
      {"nullKeyword", &stopsAt<nullKeyword>, "null?", 4},
      // Required blanks: a comment alone is not enough.
      {"notKeyword", &stopsAt<notKeyword>, "not x", 4},
      {"notKeyword", &stopsAt<notKeyword>, "not(x)", -1},
      {"notKeyword", &stopsAt<notKeyword>, "not/* c */x", -1},
      {"notKeyword", &stopsAt<notKeyword>, "not", -1},
      {"isKeyword", &stopsAt<isKeyword>, "is String", 3},
      {"isKeyword", &stopsAt<isKeyword>, "is(String)", -1},
      {"isKeyword", &stopsAt<isKeyword>, "isString", -1},
      {"asKeyword", &stopsAt<asKeyword>, "as Number", 3},
      {"asKeyword", &stopsAt<asKeyword>, "as(Number)", -1},
      {"caseKeyword", &stopsAt<caseKeyword>, "  case x", 7},
      {"caseKeyword", &stopsAt<caseKeyword>, "case{a: 1}", -1},
      {"caseKeyword", &stopsAt<caseKeyword>, "case(", -1},
      {"caseKeyword", &stopsAt<caseKeyword>, "cases", -1},
      {"caseKeyword", &stopsAt<caseKeyword>, "case", -1},
      {"privateKeyword", &stopsAt<privateKeyword>, "private fun", 8},
      {"privateKeyword", &stopsAt<privateKeyword>, "privatefun", -1},
      {"privateKeyword", &stopsAt<privateKeyword>, "private(", -1},
      {"internalKeyword", &stopsAt<internalKeyword>, "internal\nvar", 9},
      {"inputDirectiveName", &stopsAt<inputDirectiveName>, "input x", 6},
      {"inputDirectiveName", &stopsAt<inputDirectiveName>, "input(", -1},
      {"inputDirectiveName", &stopsAt<inputDirectiveName>, "inputs", -1},
      {"outputDirectiveName", &stopsAt<outputDirectiveName>, "output application/json", 7},
      {"varDirectiveName", &stopsAt<varDirectiveName>, "var=", -1},
      {"varDirectiveName", &stopsAt<varDirectiveName>, "variable", -1},
      {"varDirectiveName", &stopsAt<varDirectiveName>, "var/* c */ x", -1},
      {"varDirectiveName", &stopsAt<varDirectiveName>, "var /* c */ x", 12},
      {"functionDirectiveName", &stopsAt<functionDirectiveName>, "fun f", 4},
      {"typeDirectiveName", &stopsAt<typeDirectiveName>, "types", -1},
      {"importDirectiveName", &stopsAt<importDirectiveName>, "imports", -1},
      {"namespaceDirectiveName", &stopsAt<namespaceDirectiveName>, "nsx", -1},
      {"namespaceDirectiveName", &stopsAt<namespaceDirectiveName>, "ns a", 3},
      {"annotationDirectiveName", &stopsAt<annotationDirectiveName>, "annotation A", 11},
      // No boundary at all.
      {"fromKeyword", &stopsAt<fromKeyword>, "fromage", 4},
      {"atKeyword", &stopsAt<atKeyword>, " at .a", 4},
      {"atKeyword", &stopsAt<atKeyword>, "at.a", 2},
      {"atKeyword", &stopsAt<atKeyword>, "atx", 2},
      {"withKeyword", &stopsAt<withKeyword>, " with json", 6},
      {"withKeyword", &stopsAt<withKeyword>, "with json", -1},
      {"withKeyword", &stopsAt<withKeyword>, " withjson", -1},
      {"headerSeparator", &stopsAt<headerSeparator>, "----", 3},
      {"headerSeparator", &stopsAt<headerSeparator>, "--", -1},
  });
}

TEST(TokensTest, TheVersionTokenRepairsMissingLetters) {
  struct VersionCase {
    const char* text;
    std::int32_t end;
    const char* token;  // of the missing-token node, or null when the token was complete
    const char* span;
  };
  // In "%c 2.0" the missing "v" is placed at [2, 2), right behind the "c", and the match runs on
  // over the blank to 3. In "% 2.0" both letters are missing, so the token is "cv" at [1, 1) and
  // the end is 2. The spans are empty because the letters take up no bytes of the source.
  const VersionCase cases[] = {
      {"%cv 2.0", 4, nullptr, ""},
      {"%cv\n2.0", 4, nullptr, ""},
      {"%c 2.0", 3, "v", "[2, 2)"},
      {"% 2.0", 2, "cv", "[1, 1)"},
  };
  for (const VersionCase& c : cases) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<versionDirectiveName>(), c.end) << c.text;
    // A match leaves one value whether or not it was repaired: an empty one for a complete token,
    // the error node otherwise. The number of values on the stack therefore does not depend on the
    // repair.
    ASSERT_EQ(run.valueCount(), 1u) << c.text;
    if (!c.token) {
      EXPECT_TRUE(std::holds_alternative<std::monostate>(run.value(0))) << c.text;
      continue;
    }
    auto* missing = dynamic_cast<parser::MissingTokenErrorAstNode*>(run.node(0));
    ASSERT_NE(missing, nullptr) << c.text;
    EXPECT_EQ(missing->token(), c.token);
    EXPECT_EQ(missing->errorMessage(), "Missing version token i.e. %cv");
    EXPECT_EQ(testgrammar::spanOf(*missing), c.span) << c.text;
    EXPECT_TRUE(parser::AstNodeHelper::isInjectedNode(*missing));
  }
  // The repair covers absent letters and nothing else. A blank is still required, so "%cv2.0" and
  // a bare "%cv" are refused, as are a wrong letter in "%x 2.0" and a text without "%". The check
  // on the stack makes sure that a refusal leaves no value behind.
  for (const char* refused : {"%cv2.0", "%x 2.0", "cv 2.0", "%cv"}) {
    GrammarRun run(refused);
    EXPECT_EQ(run.consumed<versionDirectiveName>(), -1) << refused;
    EXPECT_EQ(run.valueCount(), 0u) << refused;
  }
}

// Puts something before the token under test, so that the token starts at index 2 in texts such as
// "a ~ b". A report at the token's start can then be told from one at the start of the text.
struct letterA : pegtl::seq<pegtl::one<'a'>, ws> {};

TEST(TokensTest, ErrorReportsListTokensAsUnitsAtTheirStartOrWhereTheyFailed) {
  struct ReportCase {
    const char* what;
    // The rule is a template argument, so each row brings its own lambda; without captures it
    // converts to this plain pointer. The failure is returned by value and outlives the temporary
    // GrammarRun.
    std::optional<ParseFailure> (*parse)(std::string_view);
    const char* text;
    std::uint32_t index;
    std::vector<std::string> expected;
  };
  // "a andy" is reported at 2, where the keyword starts, although "and" itself was read. "  - >"
  // is reported at 0, because the leading blanks belong to lambdaMark's unit, but "  x" at 2 for
  // curlyBracketsEnd. caseKeyword shows both forms: "  cise" fails behind the "c" at 3 and lists
  // the quoted literal, while "x" fails at 0, where the rule itself starts, and lists the plain
  // word.
  const ReportCase cases[] = {
      // One unit: reported at its start as its text.
      {"similar", [](std::string_view t) { return GrammarRun(t).parse<whole<letterA, similar>>(); }, "a ~ b", 2, {"~="}},
      {"isKeyword", [](std::string_view t) { return GrammarRun(t).parse<whole<letterA, isKeyword>>(); }, "a is", 2,
       {"is"}},
      {"andKeyword", [](std::string_view t) { return GrammarRun(t).parse<whole<letterA, andKeyword>>(); }, "a andy",
       2, {"and"}},
      {"lambdaMark", [](std::string_view t) { return GrammarRun(t).parse<whole<lambdaMark>>(); }, "  - >", 0, {"->"}},
      {"baseTypeKeyword", [](std::string_view t) { return GrammarRun(t).parse<whole<baseTypeKeyword>>(); }, "<", 0,
       {"baseType"}},
      // Units that begin after their leading blanks.
      {"curlyBracketsEnd", [](std::string_view t) { return GrammarRun(t).parse<whole<curlyBracketsEnd>>(); }, "  x", 2,
       {"}"}},
      {"assignment", [](std::string_view t) { return GrammarRun(t).parse<whole<assignment>>(); }, " ==", 1, {"="}},
      // Named rules that are not one unit: reported where they failed.
      {"commaSep", [](std::string_view t) { return GrammarRun(t).parse<whole<commaSep>>(); }, "  x", 2, {"','"}},
      {"caseKeyword", [](std::string_view t) { return GrammarRun(t).parse<whole<caseKeyword>>(); }, "  cise", 3,
       {"\"case\""}},
      {"caseKeyword", [](std::string_view t) { return GrammarRun(t).parse<whole<caseKeyword>>(); }, "x", 0, {"case"}},
      {"attributesStart", [](std::string_view t) { return GrammarRun(t).parse<whole<attributesStart>>(); }, "@ (", 1,
       {"\"@(\""}},
      // Only quiet rules failed at the furthest position: they are listed under their names.
      {"versionDirectiveName", [](std::string_view t) { return GrammarRun(t).parse<whole<versionDirectiveName>>(); },
       "%cv2.0", 3, {"whiteSpaceOrNewLineChar"}},
  };
  for (const ReportCase& c : cases) {
    auto failure = c.parse(c.text);
    // The failure is dereferenced below, so a text that parses without one has to end the test
    // here.
    ASSERT_TRUE(failure) << c.what << " on " << c.text;
    EXPECT_EQ(failure->position.index, c.index) << c.what << " on " << c.text;
    // The whole list is compared in order, so an additional expected entry at the same position
    // fails the row just as a missing one does.
    EXPECT_EQ(failure->expected, c.expected) << c.what << " on " << c.text;
  }
}

}  // namespace
}  // namespace corvane::grammar
