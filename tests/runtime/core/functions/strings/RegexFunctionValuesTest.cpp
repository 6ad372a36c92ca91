/*
 * Checks the built-ins that match, scan, split and replace text, by regular expression or by
 * literal text. The helpers call a built-in and show its result as text, so most tests are tables
 * of input, pattern and expected output. Replace works in two steps: the built-in returns a
 * function, and applying that to a replacer does the search. The last tests look past the results,
 * at whether split pieces share memory with their source and whether a runaway pattern is stopped.
 */
#include "runtime/core/functions/strings/RegexFunctionValues.h"

#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "runtime/core/functions/strings/StringFunctionTest.h"

namespace corvane::runtime {
namespace {

class RegexFunctionValuesTest : public StringFunctionTest {
 protected:
  using Ctx = model::EvaluationContext&;
  std::string matchOf(const char* input, const char16_t* pattern) {
    return shown(StringRegexMatchFunctionValue::instance()->call(str(input), regex(pattern), ctx()));
  }
  std::string scanOf(const char* input, const char16_t* pattern) {
    return shown(StringScanFunctionValue::instance()->call(str(input), regex(pattern), ctx()));
  }
  std::string splitByRegex(const char* input, const char16_t* pattern) {
    return shown(StringSplitRegexFunctionValue::instance()->call(str(input), regex(pattern), ctx()));
  }
  std::string splitByText(std::u16string input, std::u16string separator) {
    return shown(StringSplitStringFunctionValue::instance()->call(text(input), text(separator), ctx()));
  }
  // The replacement that applies the replacer to the function replace returns.
  std::string replaced(const ValueRef& replacement, const ValueRef& replacer) {
    // The search happens in this second call, so a failing replacer shows up here and not where
    // the replacement was made.
    return utf8(callbackOf(replacement, ctx())->call(replacer, ctx()));
  }
  ValueRef replaceText(const char* input, const char* matcher) {
    return ReplaceStringStringFunctionValue::instance()->call(str(input), str(matcher), ctx());
  }
  ValueRef replaceRegex(const char* input, const char16_t* pattern) {
    return ReplaceStringRegexFunctionValue::instance()->call(str(input), regex(pattern), ctx());
  }
  // The answer is captured by value, so the callback can outlive this call. It declares one
  // parameter, though replace can also hand over an index.
  static Ref<const NativeCallback> constant(ValueRef answer) {
    return fn({"groups"}, [answer](const model::Arguments&, Ctx) { return answer; });
  }
};

TEST_F(RegexFunctionValuesTest, MatchesTheWholeText) {
  // A match on part of the text is not enough: abc is found inside xabc, yet the answer is false.
  const std::tuple<const char*, const char16_t*, bool> cases[] = {
      {"abc123", u"[a-z]+\\d+", true}, {"abc123x", u"[a-z]+\\d+", false}, {"xabc", u"abc", false},
      {"", u"a*", true},               {"b", u"a*", false},                {"A", u"(?i)a", true},
  };
  for (const auto& [input, pattern, expected] : cases) {
    EXPECT_EQ(truth(StringMatchesFunctionValue::instance()->call(str(input), regex(pattern), ctx())), expected)
        << input;
  }
}

TEST_F(RegexFunctionValuesTest, MatchAndScanGiveTheGroups) {
  EXPECT_EQ(matchOf("2024-05-17", u"(\\d+)-(\\d+)-(\\d+)"), R"(["2024-05-17", "2024", "05", "17"])");
  EXPECT_EQ(matchOf("abc", u"abc"), R"(["abc"])");
  // The pattern has to cover the whole text here too, so b in abc gives an empty array, while the
  // scan for the same b below finds it.
  EXPECT_EQ(matchOf("abc", u"b"), "[]");
  // A group that took no part in the match is null, while one that matched nothing, as in the next
  // check, is an empty string.
  EXPECT_EQ(matchOf("ab", u"(a)(x)?b"), R"(["ab", "a", null])");
  EXPECT_EQ(matchOf("ab", u"a(x*)b"), R"(["ab", ""])");
  EXPECT_EQ(matchOf("b", u"(a)|(b)"), R"(["b", null, "b"])");
  EXPECT_EQ(matchOf("a-1", u"(\\w)-(\\d)"), R"(["a-1", "a", "1"])");
  EXPECT_EQ(scanOf("abc", u"b"), R"([["b"]])");
  EXPECT_EQ(scanOf("ab", u"(a)|(b)"), R"([["a", "a", null], ["b", null, "b"]])");
  EXPECT_EQ(scanOf("a1b22", u"\\d+"), R"([["1"], ["22"]])");
  EXPECT_EQ(scanOf("", u"x"), "[]");
  // The first match takes all three letters, and the search then finds one more, empty, at the end
  // of the text.
  EXPECT_EQ(scanOf("aaa", u"a*"), R"([["aaa"], [""]])");
  // Empty matches move the search on by one character: positions 0, 1, 2 and 3 each give one.
  EXPECT_EQ(scanOf("abc", u"x*"), R"([[""], [""], [""], [""]])");
}

TEST_F(RegexFunctionValuesTest, SplitByARegex) {
  // Empty pieces at the end are dropped, while those at the start or in the middle stay. Three
  // commas therefore leave nothing, but an empty text has no match and comes back as its own
  // single piece. An empty match at the very start adds no piece, so abc cut by x* gives just its
  // letters, and what a group captured is not put among the pieces.
  const std::tuple<const char*, const char16_t*, const char*> cases[] = {
      {"192.88.99.0/24", u"[./]", R"(["192", "88", "99", "0", "24"])"},
      {"no match", u"^s", R"(["no match"])"},
      {"no match", u"^n..", R"(["", "match"])"},
      {"a1b2c3d4A1B2C3D", u"[0-9A-Z]", R"(["a", "b", "c", "d"])"},
      {"a-b-c", u".b.", R"(["a", "c"])"},
      {"a,,b", u",", R"(["a", "", "b"])"},
      {",a", u",", R"(["", "a"])"},
      {",,,", u",", "[]"},
      {"", u",", R"([""])"},
      {"abc", u"x*", R"(["a", "b", "c"])"},
      {"a1b", u"(\\d)", R"(["a", "b"])"},
  };
  for (const auto& [input, pattern, expected] : cases) EXPECT_EQ(splitByRegex(input, pattern), expected) << input;
}

TEST_F(RegexFunctionValuesTest, SplitByALiteralText) {
  // The separator is plain text, so a dot or a bar has no special meaning, and even \E, which ends
  // a quoted section in a pattern, is only two characters. Matches do not overlap: aaa cut by aa
  // leaves an empty piece and one a, while aaaa leaves only empty pieces, all dropped. An empty
  // separator cuts between the units.
  const std::tuple<std::u16string, std::u16string, const char*> cases[] = {
      {u"192.88.99.0", u".", R"(["192", "88", "99", "0"])"},
      {u"first,middle,last", u",", R"(["first", "middle", "last"])"},
      {u"no split", u"NO", R"(["no split"])"},
      {u"hello world", u"", R"(["h", "e", "l", "l", "o", " ", "w", "o", "r", "l", "d"])"},
      {u"-a--b--", u"-", R"(["", "a", "", "b"])"},
      {u"--", u"-", "[]"},
      {u"", u"", R"([""])"},
      {u"aaaa", u"aa", "[]"},
      {u"aaa", u"aa", R"(["", "a"])"},
      {u"a.*|\\$\\Eb\\E", u"\\E", R"(["a.*|\$", "b"])"},
      {u"a.b|c", u".b|", R"(["a", "c"])"},
  };
  for (const auto& [input, separator, expected] : cases) {
    EXPECT_EQ(splitByText(input, separator), expected) << core::toUtf8(input);
  }
  // A supplementary character is cut into its two code units.
  const ValueRef halves = StringSplitStringFunctionValue::instance()->call(text(u"\U0001F600"), str(""), ctx());
  EXPECT_EQ(halves->evaluate(ctx()).as<model::ArraySeqRef>()->size(), 2);
}

// The pieces of a text held in memory are runs of its units, not copies (lines of a large input
// each took a text of their own beside it), and the pieces of a piece stand in the same text.
TEST_F(RegexFunctionValuesTest, SplitPiecesShareTheHeldTextsUnits) {
  const ValueRef whole = text(u"first line\r\nsecond \U0001F600 line\n\nlast");
  // The view points into units that the text owns, so whole has to stay alive for as long as held
  // is used.
  const std::u16string_view held = *whole->evaluate(ctx()).asText()->heldUnits();
  const auto inHeld = [&](const ValueRef& piece) {
    const model::TextRef units = piece->evaluate(ctx()).asText();
    const std::optional<std::u16string_view> run = units->heldUnits();
    // The piece must be held, not empty, and lie between the first and the last unit of the whole
    // text. An empty piece fails this test, so the empty third line is checked by its content
    // only.
    return run && !run->empty() && run->data() >= held.data() && run->data() + run->size() <= held.data() + held.size();
  };
  // The pair \r\n has to come first among the alternatives. If \r stood before it, the first line
  // break would count twice and add an empty line, making five lines instead of four.
  const model::ArraySeqRef lines =
      StringSplitRegexFunctionValue::instance()->call(whole, regex(u"\r\n|\r|\n"), ctx())->evaluate(ctx()).as<model::ArraySeqRef>();
  ASSERT_EQ(lines->size(), 4);
  const ValueRef second = lines->apply(1, ctx());
  EXPECT_EQ(units(second), u"second \U0001F600 line");
  EXPECT_TRUE(inHeld(lines->apply(0, ctx())));
  EXPECT_TRUE(inHeld(second));
  EXPECT_TRUE(inHeld(lines->apply(3, ctx())));
  EXPECT_EQ(units(lines->apply(2, ctx())), u"");
  // The input is itself a piece, so its offsets have to be taken from its own start and still land
  // in the units of the whole text.
  const model::ArraySeqRef words =
      StringSplitStringFunctionValue::instance()->call(second, str(" "), ctx())->evaluate(ctx()).as<model::ArraySeqRef>();
  ASSERT_EQ(words->size(), 3);
  EXPECT_EQ(units(words->apply(1, ctx())), u"\U0001F600");
  EXPECT_TRUE(inHeld(words->apply(1, ctx())));
}

TEST_F(RegexFunctionValuesTest, ReplaceInsertsTheReplacersAnswers) {
  EXPECT_EQ(replaced(replaceText("admin123", "123"), constant(str("ID"))), "adminID");
  EXPECT_EQ(replaced(replaceText("a.b.c", "."), constant(str("-"))), "a-b-c");
  // The search goes from left to right and resumes after each match, so the first two letters are
  // replaced and the last one is left over.
  EXPECT_EQ(replaced(replaceText("aaa", "aa"), constant(str("x"))), "xa");
  // The pattern matches only the empty text, before a, before b and at the end, so three answers
  // are inserted and no letter is lost.
  EXPECT_EQ(replaced(replaceRegex("ab", u"x*"), constant(str("-"))), "-a-b-");
  EXPECT_EQ(replaced(replaceRegex("", u"x*"), constant(str("only"))), "only");
  // The answer goes in as it stands: $1 is not read as a group and the backslash escapes nothing.
  EXPECT_EQ(replaced(replaceRegex("a1", u"(\\d)"), constant(str("$1\\"))), "a$1\\");
  EXPECT_EQ(replaced(replaceRegex("a1", u"\\d"), constant(num(7))), "a7");
  // The empty matcher: before every unit and at the end, the index counted from 0.
  std::vector<std::string> seen;
  const auto dash = fn({"groups", "index"}, [&](const model::Arguments& a, Ctx c) {
    seen.push_back(corvane::testing::valueText(a[0], c) + corvane::testing::valueText(a[1], c));
    return str("-");
  });
  EXPECT_EQ(replaced(replaceText("abc", ""), dash), "-a-b-c-");
  EXPECT_EQ(seen, (std::vector<std::string>{R"([""]0)", R"([""]1)", R"([""]2)", R"([""]3)"}));
  // The index counts matches, not positions: the digits stand at 1 and 3, but the replacer gets 0
  // and 1.
  const auto index = fn({"groups", "index"}, [](const model::Arguments& a, Ctx) { return a[1]; });
  EXPECT_EQ(replaced(replaceRegex("a1b2", u"\\d"), index), "a0b1");
}

TEST_F(RegexFunctionValuesTest, ReplaceWithoutAMatchOrAppliedTwice) {
  const auto replacer = constant(str("X"));
  // A literal matcher minds the case, so B is not found in abc, and without a match the replacer
  // is never called.
  EXPECT_EQ(replaced(replaceText("abc", "B"), replacer), "abc");
  EXPECT_EQ(replacer->calls(), 0);
  // Each application searches from the start of the text.
  const ValueRef once = replaceText("a-b", "-");
  EXPECT_EQ(replaced(once, replacer), "aXb");
  EXPECT_EQ(replaced(once, replacer), "aXb");
  // One match in each of the two applications makes two calls; nothing is remembered from the
  // first.
  EXPECT_EQ(replacer->calls(), 2);
  // A replacer whose third parameter has no default fails at the first match.
  const auto three = fn({"groups", "index", "more"}, [](const model::Arguments&, Ctx) { return str("?"); });
  EXPECT_NE(failure([&] { replaced(replaceText("abc", "b"), three); }), "no failure");
  // The same replacer does no harm where nothing matches, because its parameters only matter once
  // it is called.
  EXPECT_EQ(replaced(replaceText("abc", "x"), three), "abc");
}

// A catastrophic pattern stops at the execution's time limit, failing at the built-in.
TEST_F(RegexFunctionValuesTest, TheTimeLimitStopsACatastrophicPattern) {
  // The watchdog is set to false and the CPU-limited pattern service installed, so this run covers
  // stopping the match without the watchdog.
  testing::TestContext limited({{"com.ostrandel.cv.cpulimit.watchdog", "false"}},
                               {model::UserDefinedServicesProvider::entry<model::PatternService>(
                                   model::CpuLimitedPatternService::instance())});
  // The cast to a reference throws if the manager supplies another kind of service, so the test
  // cannot go on without a limit.
  auto& limit = dynamic_cast<model::DefaultCpuLimitService&>(*limited.manager->cpuLimitService());
  // The limit has to be started before the match; it belongs to this context, which is why the
  // call below is given the same one.
  limit.executionStarted(nullptr, 500, *limited.context);
  const parser::LocationRef place = parser::SimpleLocation::make("matches here");
  const core::FunctionValueRef bound = core::LocatedCopyCapable::bindAt(StringMatchesFunctionValue::instance(), place);
  // With no b in the input the pattern can never match, and a backtracking search would try every
  // way to divide the 40 letters among the repeats, 2^39 for the full run alone.
  const ValueRef input = text(std::u16string(40, u'a') + u"c");
  try {
    bound->call(input, regex(u"(a+)+b"), *limited.context);
    // Reached when the match returns at all, whatever its answer. A failure of another type is not
    // caught and fails the test as well.
    FAIL() << "the match ended";
  } catch (const core::ExecutionTimeOutException& e) {
    EXPECT_EQ(e.location()->locationString(), "matches here");
  }
}

}  // namespace
}  // namespace corvane::runtime
