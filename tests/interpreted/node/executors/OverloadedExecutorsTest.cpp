/*
 * Checks how operator sites and overloaded calls choose an overload, remember the choice and drop
 * it when the operands no longer fit. A site is an executor made over a list or table of
 * overloads; sum() runs it in a new context and gives back the result or the failure as text. What
 * is remembered stays in the executor across those contexts, as the position of an exact match or
 * as a record of a conversion. Several tests therefore call one site repeatedly with changing
 * operands, or compare a used site with a newly made one. Others check where overloads made on
 * demand, their results and their failures are located, also when several threads ask first.
 */
#include <gtest/gtest.h>

#include <thread>

#include "core/exception/FunctionCallExceptions.h"
#include "interpreted/node/CallFixtures.h"
#include "interpreted/node/executors/OperatorExecutors.h"
#include "grammar/OpIdentifier.h"
#include "model/values/TemporalValues.h"
#include "parser/SafeStringBasedParserInput.h"
#include "parser/ast/CorvLocationCapable.h"
#include "platform/time/IsoText.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"
#include "runtime/core/operator/OperatorTables.h"

namespace corvane::interpreted {
namespace {

using calls::callsOf;
using calls::CallWorld;
using calls::CountingType;
using calls::failureOf;
using calls::kindType;
using calls::LambdaBinary;
using calls::LambdaUnary;
using calls::textOf;
using model::TypeKind;
using model::ValueRef;

// An operator at a site, its operands and the text of its result (or of its failure).
struct OperatorCase {
  const grammar::BinaryOpIdentifier* op;
  const char* name;
  ValueRef left, right;
  std::string expected;
};

// The helpers build overloads whose answers name them, so a test reads the chosen overload from
// the result text.
class OverloadedExecutorsTest : public testing::ValueTest {
 protected:
  static parser::CorvLocationRef at(int index) { return fixtures::spanOf("scripts::Main", index); }
  // The text of the numbers' sum or the strings' concatenation.
  static model::FunctionValueRef plus(TypeRef left, TypeRef right, const char* tag) {
    // The answer is the tag followed by both operands as the overload received them, for example
    // "number 1 2". The operands appear after conversion, but as text: a converted "2" and a plain
    // 2 look alike, so tests check the record to see what was converted.
    return makeRef<const LambdaBinary>(std::move(left), std::move(right),
                                       [tag](const ValueRef& a, const ValueRef& b, model::EvaluationContext& c) {
                                         return model::StringValue::fromUtf8(std::string(tag) + " " +
                                                                             a->evaluate(c).toString() + " " +
                                                                             b->evaluate(c).toString());
                                       });
  }
  // `+` of this test: numbers, then strings.
  static std::vector<model::FunctionValueRef> plusTable() {
    return {plus(kindType(TypeKind::Number), kindType(TypeKind::Number), "number"),
            plus(kindType(TypeKind::String), kindType(TypeKind::String), "string")};
  }
  std::string sum(const BinaryExecutor& executor, const ValueRef& a, const ValueRef& b) {
    // Each call runs in a new context, so anything that carries over from one call to the next
    // must be held by the executor.
    Ref<ExecutionContext> run = world.run(ctx());
    std::string shown;
    const std::string failed = failureOf([&] { shown = textOf(executor.executeBinary(a, b, *run), *run); });
    // shown is filled only if the call returned, so the failure text is the answer in the other
    // case. The outer quotes of a string result are part of shown, while a failure message has
    // none.
    return failed == "no failure" ? shown : failed;
  }

  CallWorld world;
};

// x + 1 with x a number on one run and a string on the next: the remembered overload refuses the
// string and the site chooses again.
TEST_F(OverloadedExecutorsTest, AnOperatorSiteChoosesAgainWhenAnOperandTypeChanges) {
  // The two flags mark the left and right operand as of constant type. Both are false here, so
  // both operands must be tested again on each call; with true the change of type below would go
  // unnoticed.
  auto& add = world.unit.make<BinaryOpExecutor>(plusTable(), "+", at(4), false, false);
  EXPECT_EQ(sum(add, num(1), num(2)), R"("number 1 2")");
  EXPECT_EQ(add.exactIndexCache(), 0);
  EXPECT_EQ(sum(add, str("a"), str("b")), R"("string a b")");
  EXPECT_EQ(add.exactIndexCache(), 1);
  EXPECT_EQ(sum(add, num(3), num(4)), R"("number 3 4")");
  EXPECT_TRUE(add.target()->isOverloaded());
  EXPECT_EQ(add.target()->name(), std::optional<std::string>("+"));
}

// `x + |P1D|` over the engine's own `+` table: a Date on one run, a DateTime on the next, then a
// Date again; operands no overload takes name the operator.
TEST_F(OverloadedExecutorsTest, TheAdditionTableChoosesAgainForADateThenADateTime) {
  auto& add = world.unit.make<BinaryOpExecutor>(runtime::OperatorTables::binaryOverloads(grammar::AdditionOpId, at(4)),
                                                "+", at(4), false, true);
  const ValueRef day = makeRef<const model::PeriodValue>(platform::Period::parse("P1D"));
  // 2024 is a leap year, so one day after February 28 is February 29.
  const ValueRef date = makeRef<const model::LocalDateValue>(platform::iso::parseLocalDate("2024-02-28"));
  const ValueRef dateTime =
      makeRef<const model::DateTimeValue>(platform::iso::parseZonedDateTime("2024-02-28T10:00:00Z"));
  EXPECT_EQ(sum(add, date, day), "|2024-02-29|");
  // The position is noted rather than written out, because the order belongs to the engine's
  // table. What matters is that the DateTime call gives another position and that the second Date
  // call returns to the first one.
  const std::int32_t dateChoice = add.exactIndexCache();
  EXPECT_EQ(sum(add, dateTime, day), "|2024-02-29T10:00:00Z|");
  EXPECT_NE(add.exactIndexCache(), dateChoice);
  EXPECT_EQ(sum(add, date, day), "|2024-02-29|");
  EXPECT_EQ(add.exactIndexCache(), dateChoice);
  EXPECT_EQ(sum(add, boolean(true), day).rfind("You called the function '+' with these arguments: \n", 0), 0u);
}

// A site made over the table's site form holds the first overload alone until a search needs the
// others: they are made then, at the site's location, behind the very first one; the choices are
// those of the site made over every overload at once.
TEST_F(OverloadedExecutorsTest, ASiteMakesTheOverloadsBeyondTheFirstAtItsOwnPlaceOnTheFirstSearch) {
  const ValueRef day = makeRef<const model::PeriodValue>(platform::Period::parse("P1D"));
  const ValueRef date = makeRef<const model::LocalDateValue>(platform::iso::parseLocalDate("2024-02-28"));
  const OperatorCase cases[] = {
      {&grammar::AdditionOpId, "+", num(1), num(2), "3"},
      {&grammar::AdditionOpId, "+", date, day, "|2024-02-29|"},
      {&grammar::SubtractionOpId, "-", date, day, "|2024-02-27|"},
      {&grammar::SubtractionOpId, "-", num(1), num(2), "-1"},
      {&grammar::MultiplicationOpId, "*", num(2), num(3), "6"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.expected);
    const parser::CorvLocationRef place = at(4);
    // site gets the form that makes its further overloads later, whole gets them complete from the
    // start. Both stand at equal places and must agree in answers and positions.
    auto& site = world.unit.make<BinaryOpExecutor>(runtime::OperatorTables::binaryOverloadsAt(*c.op, place), c.name,
                                                   place, false, false);
    auto& whole = world.unit.make<BinaryOpExecutor>(runtime::OperatorTables::binaryOverloads(*c.op, at(4)), c.name,
                                                    at(4), false, false);
    // The pointer is taken before the first call, to show later that a search adds to this
    // overload and does not replace it.
    const model::FunctionValue* first = site.firstOverload();
    // What the classes answer alone (purity, parameters) is read from the same classes in order.
    const std::vector<model::FunctionValueRef>& classes = site.operatorClasses();
    ASSERT_EQ(classes.size(), whole.overloads().size());
    for (std::size_t k = 0; k < classes.size(); ++k) {
      // typeid of the dereferenced pointers compares the dynamic classes, so the order of the
      // overloads is checked without calling them. A different order would make positions
      // remembered by the two sites mean different overloads.
      EXPECT_EQ(typeid(*classes[k]), typeid(*whole.overloads()[k])) << k;
      EXPECT_EQ(classes[k]->parameterTypes().size(), 2u) << k;
    }
    EXPECT_EQ(sum(site, c.left, c.right), c.expected);
    EXPECT_EQ(sum(whole, c.left, c.right), c.expected);
    // The same answer could come from different positions, so the remembered positions are
    // compared as well.
    EXPECT_EQ(site.exactIndexCache(), whole.exactIndexCache());
    const std::vector<model::FunctionValueRef>& overloads = site.overloads();
    ASSERT_EQ(overloads.size(), whole.overloads().size());
    // Object identity, not equality: the overload that served before the search is still the one
    // at the front.
    EXPECT_EQ(overloads.front().get(), first);
    for (std::size_t k = 0; k < overloads.size(); ++k) {
      EXPECT_EQ(typeid(*overloads[k]), typeid(*whole.overloads()[k])) << k;
      // Each overload shares the very location object the site was made with, not merely an equal
      // one.
      EXPECT_EQ(overloads[k]->location().get(), place.get()) << k;
    }
    EXPECT_EQ(sum(site, boolean(true), day).rfind("You called the function '" + std::string(c.name) + "'", 0), 0u);
  }
}

// A site at a syntax node that stores a span makes one location object of it on the first read,
// whichever thread reads first, and its first overload when first needed: the site, its overloads,
// their results and failures all report that span, as a site made at the location object does.
TEST_F(OverloadedExecutorsTest, ASiteAtASpanLocatesWhatItMakesAtThatSpan) {
  // A bare syntax node with nothing but the ability to carry a location.
  struct Place final : parser::CorvLocationCapable {};
  const auto input = parser::SafeStringBasedParserInput::create("out = 12 / 0\n");
  const parser::ResourceIdentifier resource("scripts::Main");
  const parser::CorvLocationRef whole = parser::CorvLocation::over(input, 0, 0, resource);
  // In the input, the characters from 6 up to but not including 12 are the expression 12 / 0. This
  // location object is built independently of the sites and serves as the yardstick for what they
  // report.
  const parser::CorvLocationRef span = parser::CorvLocation::make(parser::IndexedParserPosition::make(6, input),
                                                                  parser::IndexedParserPosition::make(12, input), resource);
  const ValueRef day = makeRef<const model::PeriodValue>(platform::Period::parse("P1D"));
  const ValueRef date = makeRef<const model::LocalDateValue>(platform::iso::parseLocalDate("2024-02-28"));
  const OperatorCase cases[] = {
      {&grammar::AdditionOpId, "+", num(1), num(2), "3"},
      {&grammar::AdditionOpId, "+", date, day, "|2024-02-29|"},
      {&grammar::SubtractionOpId, "-", num(1), num(2), "-1"},
      {&grammar::MultiplicationOpId, "*", num(2), num(3), "6"},
      {&grammar::DivisionOpId, "/", num(12), num(0), "Division by zero"},
      {&grammar::GreaterThanOpId, ">", num(2), num(1), "true"},
  };
  // Whether the value, or the failure, reports the span.
  const auto atSpan = [&](auto&& call) {
    parser::LocationRef place;
    try {
      place = call()->location();
    } catch (const parser::LocatableException& e) {
      place = e.location();
    }
    return static_cast<const parser::CorvLocation&>(*place).equals(*span);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name) + " " + c.expected);
    Place place;
    // The node stores the offsets 6 and 12 on top of the location of the whole input; the location
    // object for the span is made later, on a read.
    place._locationSpan(whole, 6, 12);
    auto& site = world.unit.make<BinaryOpExecutor>(runtime::OperatorTables::binarySite(*c.op), c.name, place, false,
                                                   false);
    // The vector has its full size before the threads start, and each thread writes only its own
    // element, so the writes need no lock and no element moves.
    std::vector<const void*> seen(8);
    std::vector<std::thread> readers;
    for (std::size_t k = 0; k < seen.size(); ++k) {
      readers.emplace_back([&, k] {
        // Even threads ask for the location and odd ones for the first overload, so both things
        // made on demand are requested at the same time.
        seen[k] = k % 2 ? static_cast<const void*>(site.firstOverload()) : site.callLocation().get();
      });
    }
    // The results may be read only after the threads have ended; join also makes their writes
    // visible here.
    for (std::thread& reader : readers) reader.join();
    for (std::size_t k = 0; k < seen.size(); ++k) {
      // Had two threads made separate objects, at least one pointer would differ from what the
      // site hands out now.
      EXPECT_EQ(seen[k], k % 2 ? static_cast<const void*>(site.firstOverload()) : site.callLocation().get()) << k;
    }
    EXPECT_TRUE(site.callLocation()->equals(*span));
    // The first overload points to the site's own location object, whichever of the two was asked
    // for first.
    EXPECT_EQ(site.firstOverload()->location().get(), site.callLocation().get());
    EXPECT_EQ(sum(site, c.left, c.right), c.expected);
    Ref<ExecutionContext> run = world.run(ctx());
    EXPECT_TRUE(atSpan([&] { return site.executeBinary(c.left, c.right, *run); }));
    EXPECT_TRUE(atSpan([&] { return site.executeBinary(boolean(true), day, *run); }));
    // The overloads are checked after the calls above, so those made for a search are covered
    // along with the first.
    for (const model::FunctionValueRef& overload : site.overloads()) {
      EXPECT_EQ(overload->location().get(), site.callLocation().get());
    }
    EXPECT_EQ(site.overloads().front().get(), site.firstOverload());
  }
  Place place;
  place._locationSpan(whole, 6, 12);
  // The same holds for a site with one operand: its result and its first overload carry the span
  // of the node.
  auto& negation = world.unit.make<UnaryOpExecutor>(runtime::OperatorTables::unarySite(grammar::MinusOpId), "-", place,
                                                    false);
  Ref<ExecutionContext> run = world.run(ctx());
  const ValueRef negated = negation.executeUnary(num(3), *run);
  EXPECT_EQ(textOf(negated, *run), "-3");
  // The value was computed above; the lambda only hands it over, so this checks the location of
  // the result -3 itself.
  EXPECT_TRUE(atSpan([&] { return negated; }));
  EXPECT_EQ(negation.overloads().front()->location().get(), negation.callLocation().get());
}

TEST_F(OverloadedExecutorsTest, ARememberedOperatorOverloadYieldsToAnEarlierOneThatAcceptsTheOperands) {
  auto& op = world.unit.make<BinaryOpExecutor>(
      std::vector<model::FunctionValueRef>{plus(kindType(TypeKind::String), kindType(TypeKind::Any), "string"),
                                           plus(kindType(TypeKind::Any), kindType(TypeKind::Any), "any")},
      "++", at(4), false, true);
  // The number fits only the second overload, at position 1. That one takes Any and would accept
  // "s" too, so the next call shows that the String overload before it is still asked first.
  EXPECT_EQ(sum(op, num(1), num(2)), R"("any 1 2")");
  EXPECT_EQ(sum(op, str("s"), num(2)), R"("string s 2")");
  EXPECT_EQ(sum(op, num(3), num(2)), R"("any 3 2")");
}

TEST_F(OverloadedExecutorsTest, NoOverloadOfAnOperatorNamesItByItsDisplayName) {
  auto& add = world.unit.make<BinaryOpExecutor>(plusTable(), "+", at(4), false, true);
  Ref<ExecutionContext> run = world.run(ctx());
  try {
    add.executeBinary(boolean(true), object({}), *run);
    FAIL() << "an overload was found";
  } catch (const core::UnexpectedFunctionCallTypesException& e) {
    // The message lists each operand with its type and its text, then the parameter types of each
    // overload in table order. It is compared in full, so blank lines and indents count.
    EXPECT_EQ(e.message(),
              "You called the function '+' with these arguments: \n"
              "  1: Boolean (true)\n  2: Object ({})\n\n"
              "But it expects one of these combinations:\n"
              "  (Number, Number)\n  (String, String)");
    EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*e.location()).equals(*at(4)));
  }
  // A search that found nothing must leave both memories as they were, or the next call would
  // start from a choice that was never made.
  EXPECT_EQ(add.exactIndexCache(), -1);
  EXPECT_EQ(add.coercedDispatchCache(), nullptr);
}

TEST_F(OverloadedExecutorsTest, ConstantOperandsAreNotTestedOnceAChoiceIsRemembered) {
  // Both sites share these two types and so the same counters. Resetting once after the warm-up is
  // enough, since the first measured call is expected to leave them at 0.
  auto left = makeRef<const CountingType>(TypeKind::Number);
  auto right = makeRef<const CountingType>(TypeKind::Number);
  auto& both = world.unit.make<BinaryOpExecutor>(std::vector<model::FunctionValueRef>{plus(left, right, "n")}, "+",
                                                 at(4), true, true);
  auto& leftOnly = world.unit.make<BinaryOpExecutor>(std::vector<model::FunctionValueRef>{plus(left, right, "n")}, "+",
                                                     at(4), false, true);
  // The first call on each site has no choice to rely on and must test its operands, so it is made
  // before the counting starts.
  sum(both, num(1), num(2));
  sum(leftOnly, num(1), num(2));
  left->tests = 0;
  right->tests = 0;
  EXPECT_EQ(sum(both, num(1), num(2)), R"("n 1 2")");
  EXPECT_EQ(left->tests.load() + right->tests.load(), 0);
  EXPECT_EQ(sum(leftOnly, num(5), num(2)), R"("n 5 2")");
  // In leftOnly just the right operand is marked constant. The left one is tested once, because
  // its value may have another type than on the call before.
  EXPECT_EQ(left->tests.load(), 1);
  EXPECT_EQ(right->tests.load(), 0);
}

TEST_F(OverloadedExecutorsTest, AFailureInsideAnOperatorPassesWithoutAStackEntry) {
  auto failing = makeRef<const LambdaBinary>(kindType(TypeKind::Any), kindType(TypeKind::Any),
                                             [](const ValueRef&, const ValueRef&, model::EvaluationContext&) -> ValueRef {
                                               // The exception has a location of its own, 7, and
                                               // passes through the site at 4. An operator is not a
                                               // call the user made by name, so no entry is
                                               // expected in the list.
                                               throw core::InvalidParameterException("rhs", "refused", at(7));
                                             });
  auto& op = world.unit.make<BinaryOpExecutor>(std::vector<model::FunctionValueRef>{failing}, "+", at(4), false, false);
  Ref<ExecutionContext> run = world.run(ctx());
  try {
    op.executeBinary(num(1), num(2), *run);
    FAIL();
  } catch (const core::ExecutionException& e) {
    EXPECT_EQ(callsOf(e), std::vector<std::string>{});
  }
}

// The remembered path hands the overload the fully read value its parameter asks for, as the
// first choice did; so does the first overload taking Any, which accepts every value unread.
TEST_F(OverloadedExecutorsTest, TheRememberedPathReadsTheValueAsTheSearchDoes) {
  // Four combinations run: a type that must be tested and one that accepts everything, each with a
  // varying and a constant operand. The shortcuts for Any and for constants skip tests, and the
  // reading asked for by the parameter must not be skipped with them.
  for (TypeKind kind : {TypeKind::String, TypeKind::Any}) {
    for (bool constant : {false, true}) {
      auto whole = makeRef<const LambdaUnary>(
          kindType(kind), [](const ValueRef& v, model::EvaluationContext&) { return v; }, true);
      auto& op = world.unit.make<UnaryOpExecutor>(std::vector<model::FunctionValueRef>{whole}, "-", at(4), constant);
      Ref<ExecutionContext> run = world.run(ctx());
      // The first call searches, the second uses position 0 that the first left behind; both must
      // deliver "read".
      for (int call = 0; call < 2; ++call) {
        EXPECT_EQ(textOf(op.executeUnary(makeRef<const calls::UnreadValue>(str("streamed"), str("read")), *run), *run),
                  R"("read")");
        EXPECT_EQ(op.exactIndexCache(), 0);
      }
    }
  }
}

// f(1, "2") of f(Number, Number): the first value fits, the second is converted; the next call
// with values of the same types replays the conversion without a search.
TEST_F(OverloadedExecutorsTest, AConversionIsRememberedWithTheConvertedPositions) {
  auto set = makeRef<const runtime::OverloadedFunctionValue>(
      std::vector<model::FunctionValueRef>{plus(kindType(TypeKind::Boolean), kindType(TypeKind::Boolean), "boolean"),
                                           plus(kindType(TypeKind::Number), kindType(TypeKind::Number), "number")},
      std::vector<runtime::FunctionFilterRef>{}, "f", parser::UnknownLocation::ref(), true);
  auto& f = world.unit.constant(set);
  auto& call = world.unit.make<BinaryStaticOverloadedFunctionExecutor>(f, "f", false, false, true, at(2));
  // The pair (1, "2") fits neither overload as it stands. Converted, it reaches (Number, Number)
  // at position 1, and only the second value needs the conversion.
  EXPECT_EQ(sum(call, num(1), str("2")), R"("number 1 2")");
  const auto record = call.coercedDispatchCache();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->index, 1);
  EXPECT_FALSE(record->coerced[0]);
  EXPECT_TRUE(record->coerced[1]);
  EXPECT_EQ(sum(call, num(3), str("4")), R"("number 3 4")");
  // It is the same record object, so the second call replayed it and did not search and store an
  // equal one.
  EXPECT_EQ(call.coercedDispatchCache().get(), record.get());
  EXPECT_EQ(call.exactIndexCache(), -1);
  // Values the remembered types refuse go through the searches again.
  EXPECT_EQ(sum(call, num(5), num(6)), R"("number 5 6")");
  EXPECT_EQ(call.exactIndexCache(), 1);
}

TEST_F(OverloadedExecutorsTest, AChosenOverloadMayForbidRememberingAConversion) {
  // The last argument, false, is how the overload forbids remembering. The string "1" still gets
  // converted and the call answers, but a later call with the same types has to search again.
  auto refusing = makeRef<const LambdaBinary>(
      kindType(TypeKind::Number), kindType(TypeKind::Number),
      [](const ValueRef&, const ValueRef&, model::EvaluationContext&) { return str("converted"); }, false);
  auto& op = world.unit.make<BinaryOpExecutor>(std::vector<model::FunctionValueRef>{refusing}, "-", at(4), false, false);
  EXPECT_EQ(sum(op, str("1"), num(2)), R"("converted")");
  EXPECT_EQ(op.coercedDispatchCache(), nullptr);
}

TEST_F(OverloadedExecutorsTest, AnOverloadedCallRecordsItsSiteAndGainsAStackEntry) {
  auto failing = makeRef<const LambdaUnary>(kindType(TypeKind::Any), [](const ValueRef&, model::EvaluationContext&) -> ValueRef {
    throw core::InvalidParameterException("value", "refused", at(7));
  });
  const ValueNode* seenSite = nullptr;
  // The callee node looks at the stack while it is being evaluated. It finds itself as the active
  // call site, so the call must record the site before it evaluates the callee.
  auto& function = world.unit.lambda([&](ExecutionContext& run) -> ValueRef {
    seenSite = run.executionStack().activeCallSite();
    return makeRef<const runtime::OverloadedFunctionValue>(std::vector<model::FunctionValueRef>{failing},
                                                           std::vector<runtime::FunctionFilterRef>{}, "g",
                                                           parser::UnknownLocation::ref(), false);
  });
  auto& call = world.unit.make<UnaryOverloadedFunctionExecutor>(function, "g", false, true, at(2));
  Ref<ExecutionContext> run = world.run(ctx());
  try {
    call.executeUnary(num(1), *run);
    FAIL();
  } catch (const core::ExecutionException& e) {
    EXPECT_EQ(callsOf(e), std::vector<std::string>{"g"});
  }
  EXPECT_EQ(seenSite, &function);
  // The site is cleared on the way out of a failing call too, so that later failures in this
  // context are not tied to a call that has ended.
  EXPECT_EQ(run->executionStack().activeCallSite(), nullptr);
  // The set may not be cached: nothing was remembered.
  EXPECT_EQ(call.exactIndexCache(), -1);
}

// The engine's arithmetic at one site over operands whose kinds change from call to call: each
// answer, failures included, is the one a fresh site gives, and a number that is no plain number
// value is read, not materialised.
TEST_F(OverloadedExecutorsTest, AWarmArithmeticSiteAnswersAsAFreshOne) {
  struct Case {
    const grammar::BinaryOpIdentifier* op;
    ValueRef left;
    ValueRef right;
    const char* expected;
  };
  // Read as a number this value is 7, materialised it is 99. An answer of 21 for the product with
  // 3 shows the first; materialising would give 297.
  const ValueRef unread = makeRef<const calls::UnreadValue>(num(7), num(99));
  const ValueRef day = makeRef<const model::PeriodValue>(platform::Period::parse("P1D"));
  const ValueRef date = makeRef<const model::LocalDateValue>(platform::iso::parseLocalDate("2024-02-28"));
  // Neighbouring cases differ in kind, so that the used site keeps meeting operands its last
  // choice does not fit. Some results leave the range of 64-bit integers, such as
  // 9223372036854775807 * 2 = 18446744073709551614, which shows that no wrapped result is
  // accepted.
  const Case cases[] = {
      {&grammar::MultiplicationOpId, dec("5986.54"), num(12), "71838.48"},
      {&grammar::MultiplicationOpId, num(9223372036854775807), num(2), "18446744073709551614"},
      {&grammar::MultiplicationOpId, unread, num(3), "21"},
      {&grammar::MultiplicationOpId, num(3), unread, "21"},
      {&grammar::MultiplicationOpId, str("4"), num(2), "8"},
      {&grammar::MultiplicationOpId, null(), num(2),
       "You called the function '*' with these arguments: \n  1: Null (null)\n  2: Number (2)\n\n"
       "But it expects arguments of these types:\n  1: Number\n  2: Number\n"},
      {&grammar::MultiplicationOpId, dec("1.5"), dec("0.2"), "0.3"},
      {&grammar::SubtractionOpId, num(10), num(3), "7"},
      {&grammar::SubtractionOpId, unread, num(10), "-3"},
      {&grammar::SubtractionOpId, date, day, "|2024-02-27|"},
      {&grammar::SubtractionOpId, num(10), dec("0.25"), "9.75"},
      {&grammar::SubtractionOpId, object({{"a", num(1)}, {"b", num(2)}}), str("a"), "{b: 2}"},
      {&grammar::SubtractionOpId, num(4), num(1), "3"},
      {&grammar::SubtractionOpId, object({{"a", num(1)}}), str("c"), "{a: 1}"},
      {&grammar::AdditionOpId, num(1), num(2), "3"},
      {&grammar::AdditionOpId, date, day, "|2024-02-29|"},
      {&grammar::AdditionOpId, str("2"), num(1), "3"},
      {&grammar::AdditionOpId, num(9223372036854775807), num(1), "9223372036854775808"},
      {&grammar::DivisionOpId, num(7), num(2), "3.5"},
      {&grammar::DivisionOpId, num(1), num(0), "Division by zero"},
      {&grammar::DivisionOpId, num(8), unread, "1.142857142857142857142857142857143"},
  };
  for (const auto* op : {&grammar::MultiplicationOpId, &grammar::SubtractionOpId, &grammar::AdditionOpId,
                         &grammar::DivisionOpId}) {
    auto& warm = world.unit.make<BinaryOpExecutor>(runtime::OperatorTables::binaryOverloads(*op, at(4)),
                                                   std::string(op->name()), at(4), false, false);
    // In the second round even the first case starts from what the last case of the round before
    // left in the site.
    for (int round = 0; round < 2; ++round) {
      for (const Case& c : cases) {
        if (c.op != op) continue;
        SCOPED_TRACE(std::string(op->name()) + " " + c.expected);
        // A new site for each case has nothing remembered, so its answer comes from the search
        // alone.
        auto& fresh = world.unit.make<BinaryOpExecutor>(runtime::OperatorTables::binaryOverloads(*op, at(4)),
                                                        std::string(op->name()), at(4), false, false);
        const std::string expected = sum(fresh, c.left, c.right);
        // The fresh site is checked against the written text and the used one against the fresh,
        // so an error tells whether the operation or the memory is at fault.
        EXPECT_EQ(expected, c.expected);
        EXPECT_EQ(sum(warm, c.left, c.right), expected);
      }
    }
  }
}

// A site over overloads that decide by the operands' classes meets more combinations of classes
// than it remembers, in turns, with operands no class decides among them: each call answers what a
// fresh site answers.
TEST_F(OverloadedExecutorsTest, ASiteDecidingByClassAnswersAsAFreshOne) {
  // A function rather than a shared list: each site receives overload objects of its own.
  const auto table = [] {
    return std::vector<model::FunctionValueRef>{
        plus(kindType(TypeKind::String), kindType(TypeKind::String), "string"),
        plus(kindType(TypeKind::Number), kindType(TypeKind::Number), "number"),
        plus(kindType(TypeKind::Boolean), model::AnyType::instance().self(), "boolean"),
        plus(kindType(TypeKind::LocalDate), kindType(TypeKind::Number), "date"),
        plus(model::AnyType::instance().self(), kindType(TypeKind::String), "any")};
  };
  const ValueRef date = makeRef<const model::LocalDateValue>(platform::iso::parseLocalDate("2024-02-28"));
  const ValueRef unread = makeRef<const calls::UnreadValue>(num(7), num(99));
  // Some pairs fit an overload as they are: (date, 3) the fourth, and (date, "x") only the last.
  // Others, such as ("a", 1), fit none exactly. Pairs near the end repeat the first two, after the
  // site has met other combinations in between.
  const std::vector<std::pair<ValueRef, ValueRef>> pairs = {
      {str("a"), str("b")}, {num(1), num(2)}, {str("a"), num(1)},   {boolean(true), num(1)},
      {num(1), str("a")},   {date, num(3)},   {date, str("x")},     {array({}), str("y")},
      {unread, num(2)},     {null(), num(1)}, {boolean(false), date}, {str("a"), str("b")},
      {num(1), num(2)},     {dec("1.5"), str("z")}, {key("k"), str("v")}};
  auto& warm = world.unit.make<BinaryOpExecutor>(table(), "+", at(4), false, false);
  for (int round = 0; round < 2; ++round) {
    for (const auto& [left, right] : pairs) {
      auto& fresh = world.unit.make<BinaryOpExecutor>(table(), "+", at(4), false, false);
      const std::string expected = sum(fresh, left, right);
      SCOPED_TRACE(expected);
      EXPECT_EQ(sum(warm, left, right), expected);
    }
  }
  // The rounds compare two sites only with each other, so one answer is checked against fixed
  // text. true is neither String nor Number, and the third overload takes a Boolean with anything.
  EXPECT_EQ(sum(warm, boolean(true), num(1)), R"("boolean true 1")");
}

// An executor class outside the listed kinds.
class UnlistedBinaryExecutor final : public BinaryExecutor {
 public:
  explicit UnlistedBinaryExecutor(parser::CorvLocationRef location) : BinaryExecutor(std::move(location)) {}
  model::ValueRef executeBinary(const model::ValueRef& first, const model::ValueRef&,
                                ExecutionContext&) const override {
    // The answers do not matter for the kind tests; the first operand is merely the simplest value
    // to return.
    return first;
  }
  model::ValueRef execute(const model::Arguments& arguments, ExecutionContext&) const override {
    // Needs at least one argument, as front() of an empty list is undefined.
    return arguments.front();
  }
  std::string name(ExecutionContext&) const override { return "unlisted"; }
};

// The kind tests of the executors answer as their classes do, for the listed classes and one that
// is not (its kind is Other: a test for a listed class is false, one for the group asks its class).
TEST_F(OverloadedExecutorsTest, ExecutorKindTestsAnswerAsTheClassesDo) {
  auto set = makeRef<const runtime::OverloadedFunctionValue>(plusTable(), std::vector<runtime::FunctionFilterRef>{},
                                                             "f", parser::UnknownLocation::ref(), true);
  auto whole = makeRef<const LambdaUnary>(
      kindType(TypeKind::Any), [](const ValueRef& v, model::EvaluationContext&) { return v; }, true);
  // The order matters for the last check, which picks the unlisted executor by its position 3.
  const std::vector<const FunctionExecutor*> executors{
      &world.unit.make<BinaryOpExecutor>(plusTable(), "+", at(4), false, false),
      &world.unit.make<UnaryOpExecutor>(std::vector<model::FunctionValueRef>{whole}, "-", at(4), false),
      &world.unit.make<BinaryStaticOverloadedFunctionExecutor>(world.unit.constant(set), "f", false, false, true, at(2)),
      &world.unit.make<UnlistedBinaryExecutor>(at(4)),
  };
  for (const FunctionExecutor* executor : executors) {
    // Each executor goes through each cast, so the casts that must give null are compared too, not
    // only the one that fits.
    EXPECT_EQ(core::dynCast<BinaryOpExecutor>(executor), dynamic_cast<const BinaryOpExecutor*>(executor));
    EXPECT_EQ(core::dynCast<UnaryOpExecutor>(executor), dynamic_cast<const UnaryOpExecutor*>(executor));
    EXPECT_EQ(core::dynCast<BinaryStaticOverloadedFunctionExecutor>(executor),
              dynamic_cast<const BinaryStaticOverloadedFunctionExecutor*>(executor));
    // This target is a group of classes, not a single kind, so for the executor of kind Other the
    // answer cannot be read from the tag.
    EXPECT_EQ(core::dynCast<BinaryOverloadedStaticExecutor>(executor),
              dynamic_cast<const BinaryOverloadedStaticExecutor*>(executor));
  }
  // A class that names no kind gets Other. If the unlisted class carried the tag of a listed one,
  // the comparisons above would no longer cover the fallback.
  EXPECT_EQ(executors[3]->classTag(), static_cast<std::uint8_t>(ExecutorKind::Other));
}

}  // namespace
}  // namespace corvane::interpreted
