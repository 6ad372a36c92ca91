/*
 * Builds pattern case nodes by hand, runs them through a PatternMatcherNode and compares the
 * rendered answer, or the failure's message, with a text. A case carries a function whose slots
 * receive the names its pattern binds, and the function's body then reads those slots. The tests
 * cover what the patterns bind, the order in which cases are tried, how often a subject is
 * materialised, and which service regex cases use. Nodes come from the shared `unit`, and `match`
 * runs them under the fixture's own run.
 */
#include "interpreted/node/patterns/PatternNodes.h"

#include "interpreted/node/ExpressionFixtures.h"
#include "model/service/PatternService.h"
#include "model/types/Types.h"
#include "model/values/TypeValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "support/TestContexts.h"

namespace corvane::interpreted {
namespace {

using fixtures::HandFunctionNode;
using model::ValueRef;

class PatternNodesTest : public fixtures::ExpressionTest {
 public:
  // A case function of the names, answering the value of `result` (a name, or a constant).
  const HandFunctionNode& caseFunction(std::vector<std::string> names, const ValueNode& body) {
    // Slots are looked up by name, so a body made with `ref("tail")` reads the slot this function
    // fills. The order of the names is the order of the pattern's arguments: {"k", "v", "rest"}
    // takes the key, the value and the remaining object.
    std::vector<std::int32_t> slots;
    for (const std::string& name : names) slots.push_back(slot(name).slot);
    return unit.make<HandFunctionNode>(slots, body);
  }
  // Gives back the rendered answer, or the failure's message if the run failed, so both kinds of
  // outcome fit one EXPECT_EQ. Rendered strings keep their quotes, which tells an answer
  // "\"other\"" from a message. An empty failure text counts as success.
  std::string match(ValueRef subject, std::vector<const PatternNode*> cases) {
    auto& subjectNode = unit.constant(std::move(subject));
    subjectNode._location(fixtures::spanOf("scripts::Main", 1));
    auto& matcher = unit.make<PatternMatcherNode>(subjectNode, std::move(cases));
    std::string answer;
    const std::string failure = fixtures::failureText([&] { answer = text(matcher.execute(run())); });
    return failure.empty() ? answer : failure;
  }
};

TEST_F(PatternNodesTest, CasesBindTheirNamesAsArgumentsOfTheirFunction) {
  // The names go through `slot` before any body is made: in `caseFunction({...}, ref("tail"))` the
  // argument `ref("tail")` is evaluated before `caseFunction` itself asks for the slots.
  for (const char* name : {"head", "tail", "k", "v", "rest", "m", "$"}) slot(name);
  // Pairs of nodes with the same pattern differ only in the body, so that one match shows one
  // bound name.
  auto& headTail = unit.make<DeconstructArrayPatternNode>(caseFunction({"head", "tail"}, ref("tail")));
  auto& headOnly = unit.make<DeconstructArrayPatternNode>(caseFunction({"head", "tail"}, ref("head")));
  auto& objectRest = unit.make<DeconstructObjectPatternNode>(caseFunction({"k", "v", "rest"}, ref("rest")));
  auto& objectKey = unit.make<DeconstructObjectPatternNode>(caseFunction({"k", "v", "rest"}, ref("k")));
  auto& objectValue = unit.make<DeconstructObjectPatternNode>(caseFunction({"k", "v", "rest"}, ref("v")));
  // The last group is optional. For "ab-12" it takes no part in the match, yet it keeps its place
  // in the answer as null.
  auto& regex = unit.constant(model::RegexValue::apply(u"([a-z]+)-([0-9]+)(x)?"));
  auto& groups = unit.make<RegexPatternNode>(regex, caseFunction({"m"}, ref("m")));
  auto& otherwise = unit.make<DefaultPatternNode>(caseFunction({"$"}, unit.constant(str("other"))));
  auto& emptyArray = unit.make<EmptyArrayPatternNode>(caseFunction({}, unit.constant(str("empty array"))));
  auto& emptyObject = unit.make<EmptyObjectPatternNode>(caseFunction({}, unit.constant(str("empty object"))));

  // One element is enough to split an array: the head takes 1 and the tail is bound to an empty
  // array.
  EXPECT_EQ(match(array({num(1)}), {&headTail}), "[]");
  EXPECT_EQ(match(array({num(1), num(2)}), {&headOnly}), "1");
  // An empty array has no head, so the case is passed over and the default case answers.
  EXPECT_EQ(match(array({}), {&headTail, &otherwise}), "\"other\"");
  // The first pair is split off: k is "a", v is 1 and rest is {b: 2}.
  EXPECT_EQ(match(object({{"a", num(1)}, {"b", num(2)}}), {&objectRest}), "{b: 2}");
  EXPECT_EQ(match(object({{"a", num(1)}, {"b", num(2)}}), {&objectKey}), "\"a\"");
  EXPECT_EQ(match(object({{"a", num(1)}, {"b", num(2)}}), {&objectValue}), "1");
  EXPECT_EQ(match(str("ab-12"), {&groups}), "[\"ab-12\", \"ab\", \"12\", null]");
  EXPECT_EQ(match(str("ab-12y"), {&groups, &otherwise}), "\"other\"");  // the whole text must match
  EXPECT_EQ(match(str("ab"), {&emptyArray, &emptyObject, &otherwise}), "\"other\"");
  // The case that cannot match stands first here and in the next check: an empty array is no empty
  // object, nor the other way round.
  EXPECT_EQ(match(array({}), {&emptyObject, &emptyArray}), "\"empty array\"");
  EXPECT_EQ(match(object({}), {&emptyArray, &emptyObject}), "\"empty object\"");
  // A regex case fails on a value that is no text, and later cases are not tried.
  EXPECT_NE(match(object({}), {&groups, &otherwise}), "\"other\"");
  // Running out of cases is a failure, and its message shows the subject with its type.
  EXPECT_EQ(match(str("x"), {&headTail}),
            "None of the match cases matched: `String(\"x\")`.\nTIP: Use `else -> <expression>` to match other cases.");
}

TEST_F(PatternNodesTest, CasesAreTriedInOrderAndOnlyLiteralAndGuardCasesMaterialise) {
  slot("$");
  auto& numberType = unit.constant(model::Types::typeValue(model::RuntimeTypes::ref(model::TypeKind::Number)));
  auto& typeCase = unit.make<TypePatternNode>(numberType, caseFunction({"$"}, unit.constant(str("type"))), false);
  auto& literalCase = unit.make<LiteralPatternNode>(unit.constant(num(1)), caseFunction({"$"}, unit.constant(str("literal"))));
  // The guard reads `$` from its slot when it runs. The guard and the answer's function are both
  // made over that same slot.
  auto& guardBody = unit.lambda([this](ExecutionContext& ctx) {
    return model::BooleanValue::apply(ctx.executionStack().getVariable(slot("$").slot)->evaluate(ctx).is<model::Number>());
  });
  auto& guardCase = unit.make<ExpressionPatternNode>(caseFunction({"$"}, guardBody), caseFunction({"$"}, ref("$")));
  // Both cases accept 1, so swapping them changes the answer and shows that the first match wins.
  EXPECT_EQ(match(num(1), {&typeCase, &literalCase}), "\"type\"");
  EXPECT_EQ(match(num(1), {&literalCase, &typeCase}), "\"literal\"");
  EXPECT_EQ(match(num(5), {&guardCase}), "5");

  // A subject that counts its materialisations.
  int materialised = 0;
  // `value` hands out the inner value without counting and `materialize` counts, so the counter
  // tells the two apart.
  class Counting final : public model::DelegateValue {
   public:
    Counting(ValueRef value, int& count) : value_(std::move(value)), count_(&count) {}
    ValueRef value(model::EvaluationContext&) const override { return value_; }
    ValueRef materialize(model::EvaluationContext&) const override {
      ++*count_;
      return value_;
    }
    parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }

   private:
    ValueRef value_;
    // Points at the test's local counter, which must outlive this value; it is declared before
    // `subject` for that.
    int* count_;
  };
  const ValueRef subject = makeRef<const Counting>(num(2), materialised);
  EXPECT_EQ(match(subject, {&typeCase}), "\"type\"");
  EXPECT_EQ(materialised, 0);
  // The counter is not reset between the checks. The literal 1 is compared with 2 at the cost of
  // one materialisation, and the type case after it adds none.
  EXPECT_EQ(match(subject, {&literalCase, &typeCase}), "\"type\"");
  EXPECT_EQ(materialised, 1);
  // One more materialisation serves both the guard and the answer, though each reads `$`.
  EXPECT_EQ(match(subject, {&guardCase}), "2");
  EXPECT_EQ(materialised, 2);
}

// Regex cases test and take their groups through the run's pattern service (the one that keeps
// to the run's time limit), as the regex built-ins do.
TEST_F(PatternNodesTest, RegexCasesMatchThroughTheRunsPatternService) {
  // Counts the requests and leaves the matching to the default service, so answers stay the same
  // as without it.
  class CountingPatternService final : public model::PatternService {
   public:
    std::unique_ptr<model::PatternMatcher> matcher(const platform::Regex& pattern, std::u16string_view text,
                                                   const parser::LocationCapable& locationSource,
                                                   model::EvaluationContext& context) const override {
      ++calls;
      return model::DefaultPatternService::instance()->matcher(pattern, text, locationSource, context);
    }
    // Mutable because `matcher` is const.
    mutable int calls = 0;
  };
  const auto counting = makeRef<CountingPatternService>();
  testing::TestContext own({}, {model::UserDefinedServicesProvider::entry<model::PatternService>(counting)});
  auto& regex = unit.constant(model::RegexValue::apply(u"([a-z]+)-([0-9]+)"));
  auto& groups = unit.make<RegexPatternNode>(regex, caseFunction({"m"}, ref("m")));
  auto& otherwise = unit.make<DefaultPatternNode>(caseFunction({"$"}, unit.constant(str("other"))));
  auto& matcher = unit.make<PatternMatcherNode>(unit.constant(str("ab-12")), std::vector<const PatternNode*>{&groups});
  auto& missing =
      unit.make<PatternMatcherNode>(unit.constant(str("ab")), std::vector<const PatternNode*>{&groups, &otherwise});
  // `match` runs under the fixture's own run, which lacks the counting service, so this test
  // executes its matchers itself.
  const Ref<ExecutionContext> counted = runUnder(*own.context);
  EXPECT_EQ(text(matcher.execute(*counted)), "[\"ab-12\", \"ab\", \"12\"]");
  EXPECT_EQ(counting->calls, 2);  // the test and the groups
  // A miss ends after the test, with no groups to take: one more call, 2 + 1 = 3.
  EXPECT_EQ(text(missing.execute(*counted)), "\"other\"");
  EXPECT_EQ(counting->calls, 3);
}

}  // namespace
}  // namespace corvane::interpreted
