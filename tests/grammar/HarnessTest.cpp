/*
 * Drives the parse harness with tiny grammars whose values are plain ints, so that the value stack
 * can be compared as a list of numbers. A Fixture owns the text, its offset table and the context;
 * parse runs one entry rule on them and returns a failure, or nothing on success, which is why
 * ASSERT_FALSE stands for a successful parse. Rules push, fold and collect values while they
 * match, and the tests then read values and recoveries from the same context. Failing texts check
 * the report instead: its kind, its position, the list of what was expected and the length of the
 * mismatch.
 */
#include "grammar/Harness.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/ExprGrammar.h"

// The harness on small grammars written for each behaviour.

namespace corvane::grammar {
namespace {

namespace pg = tao::pegtl;

struct MiniContext final : ParseContext<int> {
  using ParseContext::ParseContext;
  // Counts the real executions of countedBody, so that a replay from the cache can be told from a
  // second run.
  int bodyRuns = 0;
};

// A text with its positions and a context over it.
struct Fixture {
  explicit Fixture(std::string_view text, ParseOptions options = {})
      : source(SourceText::fromUtf8(text)), table(source.text()), context(source, table, options) {}

  template <class Entry>
  std::optional<ParseFailure> parse() {
    // The qualified name is needed: a plain parse would find this member and not the harness
    // function.
    return grammar::parse<Entry>(context);
  }
  std::vector<int> values() {
    // Reads the stack from its bottom and copies it, so the result can be compared with a vector
    // literal.
    auto all = context.values().since(0);
    return {all.begin(), all.end()};
  }

  // Members are initialised in the order of their declaration. The table is built from the source
  // and the context from both, so this order has to stay.
  SourceText source;
  Utf16OffsetTable table;
  MiniContext context;
};

int one(MiniContext&) { return 1; }
int two(MiniContext&) { return 2; }
int three(MiniContext&) { return 3; }
// The value pushed for a recovery. As the other reducers here yield no negative number, -1 in a
// result shows where a placeholder was made.
int placeholder(MiniContext&, std::string_view, Span) { return -1; }
int sum(MiniContext&, int a, int b) { return a + b; }
int count(MiniContext&, std::span<int> items) { return static_cast<int>(items.size()); }

// The values 1, 2 and -1 and one recovery are in place before the letter is tested, so a mismatch
// has four things to undo.
struct pushes_then_fails : pg::seq<push<&one>, push<&two>, recover<"gap", &placeholder>, pg::one<'x'>> {};
struct pushes_and_matches : pg::seq<push<&three>, pg::one<'y'>> {};
struct alternatives : pg::seq<pg::sor<pushes_then_fails, pushes_and_matches>, pg::eof> {};
// Both loops push before they test. On "aac" the third round pushes 1 and fails at 'c', then the
// option pushes 2 and fails there too, which leaves only the two values of the rounds that
// matched.
struct repeated : pg::seq<pg::star<push<&one>, pg::one<'a'>>, pg::opt<push<&two>, pg::one<'b'>>, pg::one<'c'>, pg::eof> {};

TEST(HarnessTest, FailedAlternativesLeaveNoValuesOrRecoveriesBehind) {
  Fixture y("y");
  ASSERT_FALSE(y.parse<alternatives>());
  EXPECT_EQ(y.values(), std::vector<int>{3});
  EXPECT_TRUE(y.context.recoveries().empty());

  Fixture x("x");
  ASSERT_FALSE(x.parse<alternatives>());
  EXPECT_EQ(x.values(), (std::vector<int>{1, 2, -1}));
  ASSERT_EQ(x.context.recoveries().size(), 1u);
  EXPECT_EQ(x.context.recoveries()[0], (Recovery{"gap", {0, 0}}));

  // The last, failed iteration of a repetition and a failed option are undone too.
  Fixture loops("aac");
  ASSERT_FALSE(loops.parse<repeated>());
  EXPECT_EQ(loops.values(), (std::vector<int>{1, 1}));
}

// Each fold replaces the top two values by their sum: 1, 2, 3 becomes 1, 5 and then 6.
struct folded : pg::seq<push<&one>, push<&two>, push<&three>, fold<&sum>, fold<&sum>, pg::eof> {};
// The 3 is pushed before collect begins and must survive it: only values pushed inside the
// collected rule are handed to count, so "aaaa" gives 3 and 4.
struct counted : pg::seq<push<&three>, collect<pg::star<pg::one<'a'>, push<&one>>, &count>, pg::eof> {};
// Each opt_child leaves exactly one value whether its rule matched or not, so later reducers can
// rely on a fixed number of children.
struct optional_children : pg::seq<opt_child<pg::seq<pg::one<'a'>, push<&one>>>, opt_child<pg::seq<pg::one<'b'>, push<&two>>>, pg::eof> {};

TEST(HarnessTest, FoldsCollectsAndFillsAbsentChildren) {
  Fixture f("");
  ASSERT_FALSE(f.parse<folded>());
  EXPECT_EQ(f.values(), std::vector<int>{6});

  Fixture c("aaaa");
  ASSERT_FALSE(c.parse<counted>());
  EXPECT_EQ(c.values(), (std::vector<int>{3, 4}));

  Fixture o("b");
  ASSERT_FALSE(o.parse<optional_children>());
  EXPECT_EQ(o.values(), (std::vector<int>{0, 2}));  // the absent child is a default value
}

struct abc : TAO_PEGTL_STRING("abc") {};
struct as_unit : pg::seq<atomic<"keyword", abc, pg::one<'!'>>, pg::eof> {};
struct as_named : pg::seq<named<"keyword", abc, pg::one<'!'>>, pg::eof> {};
struct nested_labels : pg::seq<named<"outer", named<"inner", pg::one<'x'>>>, pg::eof> {};
struct labelled_and_plain : pg::seq<pg::sor<named<"first", pg::one<'a'>>, pg::one<'b'>>, pg::eof> {};

// The atomic and the named rule read the same "abc?" and both fail at the '?'. The atomic one
// moves the report back to 0 under its label, while the named one lets the inner report at 3
// through, since it did not fail at its own start.
TEST(HarnessTest, AtomicUnitsReportAtTheirStartNamedRulesOnlyWhenFailingThere) {
  Fixture unit("abc?");
  auto failure = unit.parse<as_unit>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::Syntax);
  EXPECT_EQ(failure->position.index, 0u);
  // The principal position keeps the place where matching really stopped. The mismatch length is
  // counted from the reported position, so it runs from 0 to the end of the '?', which is 4.
  EXPECT_EQ(failure->principal.index, 3u);
  EXPECT_EQ(failure->mismatchLength, 4u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"keyword"});

  Fixture inside("abc?");
  failure = inside.parse<as_named>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 3u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"'!'"});

  Fixture atStart("xyz");
  failure = atStart.parse<as_named>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 0u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"keyword"});

  Fixture outer("y");
  failure = outer.parse<nested_labels>();
  ASSERT_TRUE(failure);
  // When labels nest at the same start, the outermost one is reported.
  EXPECT_EQ(failure->expected, std::vector<std::string>{"outer"});

  Fixture mixed("c");
  failure = mixed.parse<labelled_and_plain>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->expected, (std::vector<std::string>{"first", "'b'"}));
}

struct blank : quiet<pg::star<pg::one<' '>>> {};
struct spaced : pg::seq<blank, pg::one<'x'>, blank, pg::eof> {};
struct quiet_group : pg::seq<pg::one<'x'>, quiet<pg::one<'('>, pg::star<pg::not_at<pg::one<')'>>, any_char>, pg::one<')'>>, pg::eof> {};
struct unit_around_quiet : pg::seq<atomic<"ab", pg::one<'a'>, quiet<pg::one<'b'>>>, pg::eof> {};
struct boundary : pg::seq<pg::one<'a'>, pg::not_at<pg::one<'b'>>, pg::one<'c'>, pg::eof> {};

// In "  y" a further blank was also tried at 2, yet only 'x' is listed, because the blank rule is
// quiet and something else was expected at that place.
TEST(HarnessTest, QuietRulesAreListedOnlyWhenNothingElseWasExpected) {
  Fixture before("  y");
  auto failure = before.parse<spaced>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 2u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"'x'"});

  Fixture after("x  ?");
  failure = after.parse<spaced>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 3u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"end of input"});

  // Only quiet rules reached the end of the text: what they expected is reported there.
  Fixture open("x(abc");
  failure = open.parse<quiet_group>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 5u);
  // At the end of the text there is no character to cover, so the length is 0.
  EXPECT_EQ(failure->mismatchLength, 0u);
  EXPECT_EQ(failure->expected, (std::vector<std::string>{"any character", "')'"}));

  // A unit around a quiet part is one unit all the same.
  Fixture unit("ac");
  failure = unit.parse<unit_around_quiet>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 0u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"ab"});
}

// In "ab" the test itself fails at 1 and is listed with an exclamation mark. In "ad" it succeeds
// because 'b' does not match there, and that inner mismatch must not show up beside 'c'.
TEST(HarnessTest, NotFollowedByTestsReportThemselvesButNotTheirInsides) {
  Fixture refused("ab");
  auto failure = refused.parse<boundary>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 1u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"!'b'"});

  Fixture passed("ad");
  failure = passed.parse<boundary>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"'c'"});
}

// The cut takes effect once '(' has matched: if the committed part then fails, the enclosing
// choice may not go on to its next alternative.
struct cut_form : pg::seq<pg::one<'('>, commit<pg::one<'x'>, pg::one<')'>>> {};
struct with_cut : pg::seq<pg::sor<cut_form, pg::seq<pg::one<'('>, pg::one<'y'>>>, pg::eof> {};
struct with_must : pg::seq<pg::sor<pg::seq<pg::one<'('>, pg::must<pg::one<'x'>>>, pg::seq<pg::one<'('>, pg::one<'y'>>>, pg::eof> {};
struct with_fatal : pg::seq<pg::one<'('>, pg::one<'x'>, expect<"')' to close the group", pg::one<')'>>, pg::eof> {};

TEST(HarnessTest, ACutEndsTheParseAndTheTracedRunDescribesIt) {
  Fixture ok("(x)");
  EXPECT_FALSE(ok.parse<with_cut>());

  Fixture y("(y");  // the second alternative would match, but the cut forbids trying it
  // A single untraced run yields only the status and the offset. The parse call below runs the
  // text again with tracing on, and that run finds the expected 'x'; tracing() is still true
  // afterwards.
  EXPECT_EQ(runOnce<with_cut>(y.context, false), (RunOutcome{RunStatus::Cut, 1, {}}));
  auto failure = y.parse<with_cut>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::Syntax);
  EXPECT_EQ(failure->position.index, 1u);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"'x'"});
  EXPECT_TRUE(y.context.tracing());

  Fixture must("(y");
  // PEGTL's own must ends in the same status as commit.
  EXPECT_EQ(runOnce<with_must>(must.context, false).status, RunStatus::Cut);
}

TEST(HarnessTest, AFatalRuleStopsWithItsTextWhereTheRuleBegan) {
  Fixture f("(x ]");
  auto failure = f.parse<with_fatal>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::Fatal);
  EXPECT_EQ(failure->expected, std::vector<std::string>{"')' to close the group"});
  // The fields are byte offset, UTF-16 index, line and column, the last two counted from one. The
  // rule began at the blank at 2, in front of the ']', so the mismatch is that single blank.
  EXPECT_EQ(failure->position, (TextPosition{2, 2, 1, 3}));
  EXPECT_EQ(failure->principal, failure->position);
  EXPECT_EQ(failure->mismatchLength, 1u);
  EXPECT_FALSE(f.context.tracing());  // no traced run was needed
}

// Pushes the number of the run. If the body ran twice, the value would be 2 and not 1.
int countedBody(MiniContext& c) { return ++c.bodyRuns; }
struct memo_body : pg::seq<push<&countedBody>, recover<"r", &placeholder>, pg::one<'x'>> {};
// On "xb" the first alternative matches the memoised body and then fails on 'a', which undoes its
// values. The second asks for the same body at the same place and gets 1, -1 and the recovery back
// from the cache.
struct memo_twice : pg::seq<pg::sor<named<"A", memo<memo_body>, pg::one<'a'>>, named<"B", memo<memo_body>, pg::one<'b'>>>, pg::eof> {};

TEST(HarnessTest, MemoisedRulesReplayTheirValuesRecoveriesAndExpectations) {
  Fixture f("xb");
  ASSERT_FALSE(f.parse<memo_twice>());
  EXPECT_EQ(f.context.bodyRuns, 1);
  EXPECT_EQ(f.values(), (std::vector<int>{1, -1}));
  EXPECT_EQ(f.context.recoveries().size(), 1u);

  // The same rule at the same place under two labels: each label is reported, with and without
  // the cache.
  for (bool memoise : {true, false}) {
    ParseOptions options;
    options.memoise = memoise;
    Fixture z("z", options);
    auto failure = z.parse<memo_twice>();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->expected, (std::vector<std::string>{"A", "B"})) << memoise;
  }
}

// A memoised rule may not take values pushed before it began, since a cached result can only
// restore what the rule itself pushed. Here the fold reaches below that line.
struct pops_below : pg::seq<push<&one>, push<&two>, memo<fold<&sum>>> {};
struct two_children : pg::seq<opt_child<pg::seq<push<&one>, push<&two>>>> {};
struct too_few : pg::seq<push<&one>, fold<&sum>> {};

// Each misuse throws and is not returned as a failure, because the grammar is at fault and not the
// text. The three parses share one context, so too_few also relies on a parse starting with an
// empty stack: a leftover value would give its fold a second operand.
TEST(HarnessTest, ValueStackMisuseIsAGrammarDefect) {
  Fixture f("");
  EXPECT_THROW(f.parse<pops_below>(), GrammarDefect);
  EXPECT_THROW(f.parse<two_children>(), GrammarDefect);
  EXPECT_THROW(f.parse<too_few>(), GrammarDefect);
}

// Reads to the end first, so each span ends at the length of the text and only its begin depends
// on the walk back.
struct to_end : pg::seq<pg::star<any_char>, recover<"end", &placeholder>> {};

TEST(HarnessTest, ErrorSpansStepBackOverWhiteSpaceButNotNoBreakSpaces) {
  struct Case {
    std::string text;
    Span span;
  };
  // Spans count UTF-16 units, not bytes: U+3000 and U+2028 take three bytes each but one unit, so
  // with the blank the span is 1 to 4.
  const Case cases[] = {
      {"", {0, 0}},
      {"abc", {3, 3}},
      {"a \t\r\n", {1, 5}},
      {"a\xC2\xA0 \t", {2, 4}},             // U+00A0 stops the walk
      {"a\xE3\x80\x80\xE2\x80\xA8 ", {1, 4}},  // U+3000 and U+2028 are white space
      {"a\xE2\x80\xAF ", {2, 3}},             // U+202F is not
  };
  for (const Case& c : cases) {
    Fixture f(c.text);
    ASSERT_FALSE(f.parse<to_end>());
    ASSERT_EQ(f.context.recoveries().size(), 1u);
    EXPECT_EQ(f.context.recoveries()[0].span, c.span) << c.text;
  }
}

bool never(MiniContext&) { return false; }
// Two tests that fail, one with a text and one without; the latter leaves no trace in the expected
// list.
struct tests_and_terminals : pg::seq<pg::sor<test<&never, "a named test">, test<&never>, pg::one<'a'>, pg::one<'b'>, pg::one<'c'>>, pg::eof> {};
struct unit_over_two_units : pg::seq<atomic<"unit", pg::one<'x'>, pg::one<'y'>>, pg::eof> {};

TEST(HarnessTest, ExpectedListsRespectTheLimitAndSilentTests) {
  Fixture all("z");
  auto failure = all.parse<tests_and_terminals>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->expected, (std::vector<std::string>{"a named test", "'a'", "'b'", "'c'"}));

  ParseOptions options;
  options.expectedLimit = 2;
  Fixture limited("z", options);
  failure = limited.parse<tests_and_terminals>();
  ASSERT_TRUE(failure);
  // The limit keeps the first entries in the order in which they were tried.
  EXPECT_EQ(failure->expected, (std::vector<std::string>{"a named test", "'a'"}));

  // The mismatch runs to the end of the character at the principal position, in UTF-16 units.
  Fixture wide("x\xF0\x9F\x98\x80");
  failure = wide.parse<unit_over_two_units>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->position.index, 0u);
  EXPECT_EQ(failure->principal.index, 1u);
  // One unit for the 'x' and two for the emoji, counted from the start of the atomic unit at 0.
  EXPECT_EQ(failure->mismatchLength, 3u);
}

// A PEGTL action that records the span it matched, once directly and once in a rule compiled
// apart; neither runs inside a look-ahead.
struct digits : pg::plus<pg::digit> {};
// Rules have no action unless a specialisation below gives them one.
template <class Rule>
struct MiniActions : pg::nothing<Rule> {};
template <>
struct MiniActions<digits> {
  template <class ActionInput>
  static void apply(const ActionInput& in, MiniContext& c) {
    const Span span = c.spanOf(in);
    // Packs the span into one number, begin times 100 plus end, which stays readable while the end
    // is below 100: [2, 5) becomes 205.
    c.values().push(static_cast<int>(span.begin * 100 + span.end));
  }
};
CORVANE_GRAMMAR_RULE(separate_digits, MiniContext);
// The actions are bound here, where the rule is defined, so through_rule runs them although its
// parse call names no action class.
CORVANE_GRAMMAR_DEFINE(separate_digits, MiniContext, MiniActions, digits)
struct direct : pg::seq<pg::star<pg::one<' '>>, pg::at<digits>, digits, pg::eof> {};
// The doubled not_at succeeds when digits follow and consumes nothing. The rule is thus read in
// three places, and only the last may push.
struct through_rule : pg::seq<pg::star<pg::one<' '>>, pg::at<separate_digits>, pg::not_at<labelled<"", pg::not_at<labelled<"digits", separate_digits>>>>,
                              separate_digits, pg::eof> {};

TEST(HarnessTest, ActionsSeeTheirSpanAndDoNotRunInLookAheads) {
  Fixture direct_("  123");
  ASSERT_FALSE((grammar::parse<direct, MiniActions>(direct_.context)));
  EXPECT_EQ(direct_.values(), std::vector<int>{205});

  Fixture separate(" 12");
  ASSERT_FALSE(separate.parse<through_rule>());
  // A single 103, for the span [1, 3), shows that none of the look-aheads left a value.
  EXPECT_EQ(separate.values(), std::vector<int>{103});
}

// These texts end up in the expected lists. One character gets single quotes, a string double
// quotes, and a set or range square brackets; control characters are escaped, and other characters
// appear as UTF-8.
TEST(HarnessTest, DescribesTerminals) {
  EXPECT_EQ(describe<pg::one<'a'>>(), "'a'");
  EXPECT_EQ((describe<pg::one<'a', 'b'>>()), "[ab]");
  EXPECT_EQ(describe<pg::one<'\n'>>(), "'\\n'");
  EXPECT_EQ(describe<pg::not_one<'a'>>(), "[^a]");
  EXPECT_EQ((describe<pg::range<'a', 'z'>>()), "[a-z]");
  // An odd last argument to ranges is a single character, so '_' is written without a dash.
  EXPECT_EQ((describe<pg::ranges<'a', 'z', '0', '9', '_'>>()), "[a-z0-9_]");
  EXPECT_EQ(describe<pg::digit>(), "[0-9]");
  EXPECT_EQ((describe<TAO_PEGTL_STRING("abc")>()), "\"abc\"");
  EXPECT_EQ(describe<pg::utf8::one<0x20AC>>(), "'\xE2\x82\xAC'");
  EXPECT_EQ(describe<pg::eof>(), "end of input");
  EXPECT_EQ(describe<pg::any>(), "any character");
  EXPECT_EQ(describe<any_char>(), "any character");
  EXPECT_EQ((describe<atomic<"label", pg::one<'a'>>>()), "label");
}

}  // namespace
}  // namespace corvane::grammar
