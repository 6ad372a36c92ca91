/*
 * Checks how function call executors find a callee, choose among its overloads, fill in defaults,
 * convert arguments and report failures. Most tests put a function value into slot "f", make an
 * executor over the node reading that slot, open an execution context and call the executor
 * directly. State lives in two places: the context holds the slot values and the active call site,
 * while the executor keeps what it remembered from earlier calls. Repeated calls on one executor
 * are therefore the point of many tests, as the first call searches and the later ones may reuse
 * its choice. The slot must be filled before the executor runs.
 */
#include <gtest/gtest.h>

#include "core/exception/FunctionCallExceptions.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "interpreted/node/CallFixtures.h"
#include "interpreted/node/executors/DefaultFunctionCallExecutor.h"
#include "interpreted/node/executors/FunctionExecutors.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"

namespace corvane::interpreted {
namespace {

using calls::callsOf;
using calls::CallWorld;
using calls::CountingType;
using calls::failureOf;
using calls::LambdaBinary;
using calls::LambdaUnary;
using calls::SlotNode;
using calls::textOf;
using calls::kindType;
using model::TypeKind;
using model::ValueRef;

// Call callee() before run(): callee() only notes the function and returns the node that reads the
// slot, and run() copies the function into the new context's stack. Changing the callee after
// run() has no effect on the context already made.
class CallExecutorsTest : public testing::ValueTest {
 protected:
  // A callee held in slot "f".
  SlotNode& callee(const ValueRef& function) {
    f_ = function;
    return world.read("f");
  }
  Ref<ExecutionContext> run() {
    Ref<ExecutionContext> made = world.run(ctx());
    // Tests whose callees are constants or lambdas leave f_ null, and then the slot stays unset.
    if (f_) made->executionStack().setVariable(world.slot("f").slot, f_);
    return made;
  }
  static parser::CorvLocationRef at(int index) { return fixtures::spanOf("scripts::Main", index); }
  // A function node (a, b) answering [a, b], the defaults as asked.
  static DynamicFunctionNode& pairFunction(CallWorld& in, const ValueNode* aDefault, const ValueNode* bDefault) {
    SlotNode& a = in.read("a");
    SlotNode& b = in.read("b");
    // The body captures the two slot nodes by reference, so it reads whatever the call bound to a
    // and b. The answered array thus shows which parameter received which argument or default.
    auto& body = in.unit.lambda([&a, &b](ExecutionContext& r) { return array({a.execute(r), b.execute(r)}); });
    return in.function({&in.param("a", TypeKind::Any, aDefault), &in.param("b", TypeKind::Any, bDefault)}, body, "f");
  }
  // The empty filter list stands for overloads without any filter. The cacheable flag decides
  // whether an executor may remember a choice made among them.
  static Ref<const runtime::OverloadedFunctionValue> overloads(std::vector<model::FunctionValueRef> all,
                                                               bool cacheable = true) {
    return makeRef<const runtime::OverloadedFunctionValue>(std::move(all), std::vector<runtime::FunctionFilterRef>{},
                                                           "f", parser::UnknownLocation::ref(), cacheable);
  }
  // The function answers its own tag rather than its argument, so the result text names the
  // overload that ran. The lambda keeps the bare pointer, so tag must outlive the function, as the
  // string literals passed here do.
  static model::FunctionValueRef tagged(const char* tag, TypeKind kind) {
    return makeRef<const LambdaUnary>(kindType(kind), [tag](const ValueRef&, model::EvaluationContext&) {
      return model::StringValue::fromUtf8(tag);
    });
  }

  CallWorld world;
  ValueRef f_;
};

// expected holds either the text of the result or the failure message, depending on whether the
// call is meant to succeed.
struct CountCase {
  const char* what;
  bool aDefault;
  bool bDefault;
  std::vector<ValueRef> arguments;
  std::string expected;
};

TEST_F(CallExecutorsTest, TheGeneralExecutorChecksCountsAndFillsDefaults) {
  const ValueRef x = str("x");
  // A single argument goes to the last parameter as soon as the first one has a default: f(a = 1,
  // b = 2) called with "x" gives [1, "x"], not ["x", 2]. Only when a has no default does "x" bind
  // to a and b take its 2.
  const CountCase cases[] = {
      {"f(a, b = 2) with one argument", false, true, {x}, R"(["x", 2])"},
      {"f(a = 1, b) with one argument", true, false, {x}, R"([1, "x"])"},
      {"f(a = 1, b = 2) with one argument", true, true, {x}, R"([1, "x"])"},
      {"f(a, b) with both", false, false, {x, str("y")}, R"(["x", "y"])"},
      {"f(a, b) with three", false, false, {x, x, x}, "Too many arguments (3) for function with parameters (a, b)."},
      {"f(a, b) with one", false, false, {x}, "Not enough arguments (1) for function with parameters (a, b)."},
  };
  for (const CountCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets a world of its own, so that the parameters and slots named a, b and f are
    // declared afresh and no case sees those of the one before.
    CallWorld local;
    auto& one = local.unit.constant(num(1));
    auto& two = local.unit.constant(num(2));
    auto& node = pairFunction(local, c.aDefault ? &one : nullptr, c.bDefault ? &two : nullptr);
    SlotNode& f = local.read("f");
    auto& executor = local.unit.make<DefaultFunctionCallExecutor>(f, true, at(2));
    Ref<ExecutionContext> r = local.run(ctx());
    // Executing the function node yields the function value, which must be in the slot before the
    // executor reads f in the call below.
    r->executionStack().setVariable(f.variable().slot, node.execute(*r));
    std::string shown;
    // When the call throws, shown stays empty and failed carries the message; otherwise failed is
    // the text "no failure" and shown is compared instead.
    const std::string failed = failureOf([&] { shown = textOf(executor.execute(c.arguments, *r), *r); });
    EXPECT_EQ(failed == "no failure" ? shown : failed, c.expected);
    EXPECT_EQ(r->executionStack().activeCallSite(), nullptr);
  }
}

TEST_F(CallExecutorsTest, CallingAStringFailsWithTheFunctionCoercionBeforeAnyCountCheck) {
  // Three arguments are passed on purpose: the failure still has to be about the type of the
  // callee. The callee node gets location 5 and the executor location 2, so the location check
  // below tells which of the two the exception reports.
  SlotNode& f = callee(str("not a function"));
  f._location(at(5));
  auto& executor = world.unit.make<DefaultFunctionCallExecutor>(f, true, at(2));
  Ref<ExecutionContext> r = run();
  try {
    executor.execute({num(1), num(2), num(3)}, *r);
    FAIL() << "a string was called";
  } catch (const core::UnsupportedTypeCoercionException& e) {
    EXPECT_EQ(e.targetType()->name(), "Function");
    EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*e.location()).equals(*at(5)));
  }
  EXPECT_EQ(r->executionStack().activeCallSite(), nullptr);
}

TEST_F(CallExecutorsTest, TheFirstOverloadThatAcceptsTheValuesWins) {
  // The order of the overloads decides, not how specific they are: "s" fits the String overload
  // too, but the Any overload stands at position 0.
  SlotNode& f = callee(overloads({tagged("any", TypeKind::Any), tagged("string", TypeKind::String)}));
  auto& executor = world.unit.make<DefaultFunctionCallExecutor>(f, true, at(2));
  Ref<ExecutionContext> r = run();
  EXPECT_EQ(textOf(executor.execute({str("s")}, *r), *r), R"("any")");
  EXPECT_EQ(executor.exactIndexCache(), 0);
  EXPECT_EQ(textOf(executor.execute({str("t")}, *r), *r), R"("any")");
}

// A remembered choice serves only while it is still the first overload accepting the values: a
// number chose the Any overload, a string then takes the String overload before it.
TEST_F(CallExecutorsTest, ARememberedChoiceYieldsToAnEarlierOverloadThatAcceptsTheValues) {
  SlotNode& f = callee(overloads({tagged("string", TypeKind::String), tagged("any", TypeKind::Any)}));
  auto& executor = world.unit.make<DefaultFunctionCallExecutor>(f, true, at(2));
  Ref<ExecutionContext> r = run();
  EXPECT_EQ(textOf(executor.execute({num(1)}, *r), *r), R"("any")");
  EXPECT_EQ(executor.exactIndexCache(), 1);
  // The remembered position 1 takes Any and would accept "s" as well. The answer "string" shows
  // that position 0 is asked first, before the remembered one is used.
  EXPECT_EQ(textOf(executor.execute({str("s")}, *r), *r), R"("string")");
  EXPECT_EQ(textOf(executor.execute({num(2)}, *r), *r), R"("any")");
}

TEST_F(CallExecutorsTest, NothingIsRememberedForASetThatMayNotBeCached) {
  SlotNode& f = callee(overloads({tagged("number", TypeKind::Number), tagged("string", TypeKind::String)}, false));
  auto& executor = world.unit.make<DefaultFunctionCallExecutor>(f, true, at(2));
  Ref<ExecutionContext> r = run();
  EXPECT_EQ(textOf(executor.execute({str("s")}, *r), *r), R"("string")");
  // The text "5" could be converted for the Number overload at position 0, yet the String overload
  // at position 1 takes it as it is. An exact match anywhere in the set goes before a conversion.
  EXPECT_EQ(textOf(executor.execute({str("5")}, *r), *r), R"("string")");
  // A position of -1 and a null record are the states of an executor that has remembered nothing.
  EXPECT_EQ(executor.exactIndexCache(), -1);
  EXPECT_EQ(executor.coercedDispatchCache(), nullptr);
}

TEST_F(CallExecutorsTest, AChoiceByConversionIsRememberedByItsPositionInTheUnsortedOverloads) {
  SlotNode& f = callee(overloads({tagged("boolean", TypeKind::Boolean), tagged("number", TypeKind::Number)}));
  auto& executor = world.unit.make<DefaultFunctionCallExecutor>(f, true, at(2));
  Ref<ExecutionContext> r = run();
  // Neither overload accepts a string as it is, so the exact search finds nothing and the
  // converting search settles on Number at position 1.
  EXPECT_EQ(textOf(executor.execute({str("5")}, *r), *r), R"("number")");
  const auto record = executor.coercedDispatchCache();
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->index, 1);
  // The record keeps the type of the value that was passed, String, and not the Number it was
  // converted to; that is what the next call's values are compared with. The converted positions
  // count from 0.
  EXPECT_EQ(record->argumentTypes[0].get(), kindType(TypeKind::String).get());
  EXPECT_EQ(record->convertedPositions, std::vector<std::int32_t>{0});
  EXPECT_EQ(textOf(executor.execute({str("7")}, *r), *r), R"("number")");
  EXPECT_EQ(executor.exactIndexCache(), -1);
  // No overload reachable: the values and one signature per overload, in weight order.
  const std::string failed = failureOf([&] { executor.execute({object({})}, *r); });
  // rfind with a start of 0 can match only at the beginning, so this is a prefix test that leaves
  // the rest of the message open.
  EXPECT_EQ(failed.rfind("You called the function 'f' with these arguments: \n", 0), 0u) << failed;
  EXPECT_NE(failed.find("But it expects one of these combinations:\n  "), std::string::npos) << failed;
}

// An overload hidden under one language level and shown under another: the remembered position
// holds another overload then, and the identity test sends the call to the search.
TEST_F(CallExecutorsTest, ARememberedPositionIsUsedOnlyWhileItHoldsTheSameOverload) {
  // The filter reads the flag through a pointer at each question, so the test can hide the
  // overload while the set is already held by an executor.
  class Hideable final : public runtime::FunctionFilter {
   public:
    explicit Hideable(const std::atomic<bool>& hidden) : hidden_(&hidden) {}
    bool accept(const model::FunctionValue&, model::EvaluationContext&) const override { return !hidden_->load(); }

   private:
    const std::atomic<bool>* hidden_;
  };
  std::atomic<bool> hidden{false};
  const auto firstHideable = [&](std::vector<model::FunctionValueRef> all) -> const ValueNode& {
    // Filters pair with overloads by position: the first overload gets the one that can hide it,
    // the others get one that lets them through.
    std::vector<runtime::FunctionFilterRef> filters(all.size(), runtime::NoFilter::instance());
    filters[0] = makeRef<const Hideable>(hidden);
    return world.unit.constant(makeRef<const runtime::OverloadedFunctionValue>(
        std::move(all), std::move(filters), "f", parser::UnknownLocation::ref(), true));
  };
  auto& exact = world.unit.make<DefaultFunctionCallExecutor>(
      firstHideable({tagged("number", TypeKind::Number), tagged("any", TypeKind::Any), tagged("string", TypeKind::String)}),
      true, at(2));
  auto& converting = world.unit.make<DefaultFunctionCallExecutor>(
      firstHideable({tagged("boolean", TypeKind::Boolean), tagged("y", TypeKind::Number), tagged("z", TypeKind::Number)}),
      true, at(2));
  Ref<ExecutionContext> r = run();
  EXPECT_EQ(textOf(exact.execute({str("s")}, *r), *r), R"("any")");
  EXPECT_EQ(exact.exactIndexCache(), 1);
  EXPECT_EQ(textOf(converting.execute({str("5")}, *r), *r), R"("y")");
  EXPECT_EQ(converting.coercedDispatchCache()->index, 1);
  // With the first overload hidden the rest move down by one. For exact, position 1 now holds the
  // String overload, which would also accept "s"; for converting it holds "z", which would also
  // take a converted "5". Trusting the position alone would answer "string" and "z".
  hidden = true;
  EXPECT_EQ(textOf(exact.execute({str("s")}, *r), *r), R"("any")");
  EXPECT_EQ(exact.exactIndexCache(), 0);
  EXPECT_EQ(textOf(converting.execute({str("5")}, *r), *r), R"("y")");
  EXPECT_EQ(converting.coercedDispatchCache()->index, 0);
}

TEST_F(CallExecutorsTest, ACalleeFailureGainsOneStackEntryNamedByTheVariable) {
  auto failing = makeRef<const LambdaUnary>(kindType(TypeKind::Any), [](const ValueRef&, model::EvaluationContext&) -> ValueRef {
    throw core::InvalidParameterException("value", "refused", fixtures::spanOf("scripts::Builtin", 1));
  });
  SlotNode& f = callee(failing);
  auto& general = world.unit.make<DefaultFunctionCallExecutor>(f, true, at(2));
  auto& hidden = world.unit.make<DefaultFunctionCallExecutor>(f, false, at(2));
  // The executor is given the name "g" although the variable is called f, which shows that the
  // stack entry takes the given name here.
  auto& unary = world.unit.make<UnaryFunctionExecutor>(f, "g", false, true, at(3));
  auto& anonymous = world.unit.make<DefaultFunctionCallExecutor>(world.unit.constant(failing), true, at(4));
  Ref<ExecutionContext> r = run();
  const auto namesOf = [&](auto&& call) {
    try {
      call();
    } catch (const core::ExecutionException& e) {
      EXPECT_EQ(r->executionStack().activeCallSite(), nullptr);
      return callsOf(e);
    }
    // A call that does not throw must not look like one that throws without stack entries, so it
    // returns a list that differs from the empty one expected for the hidden executor.
    return std::vector<std::string>{"no failure"};
  };
  EXPECT_EQ(namesOf([&] { general.execute({num(1)}, *r); }), std::vector<std::string>{"f"});
  EXPECT_EQ(namesOf([&] { hidden.execute({num(1)}, *r); }), std::vector<std::string>{});
  EXPECT_EQ(namesOf([&] { unary.executeUnary(num(1), *r); }), std::vector<std::string>{"g"});
  EXPECT_EQ(namesOf([&] { anonymous.execute({num(1)}, *r); }), std::vector<std::string>{"AnonymousFunction"});
  EXPECT_EQ(general.name(*r), "f");
  EXPECT_EQ(anonymous.name(*r), "AnonymousFunction");
}

TEST_F(CallExecutorsTest, AnEmptyCallGainsTheEntryAlsoWhenItsCalleeFails) {
  // The failure comes while the callee itself is evaluated, before there is a function to call.
  // The entry is still expected, so evaluating the callee has to lie inside the part that adds it.
  auto& failingCallee = world.unit.lambda([](ExecutionContext&) -> ValueRef {
    throw core::InvalidParameterException("f", "no callee", fixtures::spanOf("scripts::Main", 1));
  });
  auto& executor = world.unit.make<EmptyFunctionExecutor>(failingCallee, "f", at(2));
  Ref<ExecutionContext> r = run();
  try {
    executor.executeEmpty(*r);
    FAIL();
  } catch (const core::ExecutionException& e) {
    EXPECT_EQ(callsOf(e), std::vector<std::string>{"f"});
  }
}

// f(x, y) of (Number, String): the accepted path tests only what may change; a conversion is
// remembered by the base types of the values and replayed without a search.
TEST_F(CallExecutorsTest, FixedArityCallsRememberAcceptanceAndConversions) {
  auto left = makeRef<const CountingType>(TypeKind::Number);
  auto right = makeRef<const CountingType>(TypeKind::String);
  auto function = makeRef<const LambdaBinary>(left, right, [](const ValueRef& a, const ValueRef& b,
                                                               model::EvaluationContext& c) {
    return model::StringValue::fromUtf8(a->evaluate(c).toString() + "|" + b->evaluate(c).toString());
  });
  SlotNode& f = callee(function);
  // The first flag marks the first argument as of constant type, the second says the second
  // argument may change. After acceptance only the second is tested again, hence 0 tests on the
  // left and 1 on the right below.
  auto& executor = world.unit.make<BinaryFunctionExecutor>(f, "f", true, false, true, at(2));
  Ref<ExecutionContext> r = run();
  EXPECT_EQ(textOf(executor.executeBinary(num(1), str("a"), *r), *r), R"("1|a")");
  EXPECT_TRUE(executor.typesAccepted());
  // The first call has to test both types, so the counters are cleared to count the second call
  // alone.
  left->tests = 0;
  right->tests = 0;
  EXPECT_EQ(textOf(executor.executeBinary(num(2), str("b"), *r), *r), R"("2|b")");
  EXPECT_EQ(left->tests.load(), 0);
  EXPECT_EQ(right->tests.load(), 1);
  // A number where the String is declared is converted, and the types are remembered.
  EXPECT_EQ(textOf(executor.executeBinary(num(3), num(4), *r), *r), R"("3|4")");
  ASSERT_NE(executor.coercedTypes(), nullptr);
  // The remembered type at position 1 is Number, that of the value passed, while the parameter
  // declares String.
  EXPECT_EQ((*executor.coercedTypes())[1].get(), kindType(TypeKind::Number).get());
  EXPECT_EQ(textOf(executor.executeBinary(num(5), num(6), *r), *r), R"("5|6")");
  // Neither accepted nor convertible: the call's name and one signature.
  const std::string failed = failureOf([&] { executor.executeBinary(num(1), object({}), *r); });
  EXPECT_EQ(failed.rfind("You called the function 'f' with these arguments: \n", 0), 0u) << failed;
  EXPECT_NE(failed.find("But it expects arguments of these types:\n"), std::string::npos) << failed;
  EXPECT_EQ(r->executionStack().activeCallSite(), nullptr);
}

// A parameter that needs a fully read argument gets it on the remembered path too, also when the
// argument is marked as of constant type.
TEST_F(CallExecutorsTest, TheAcceptedPathMaterializesWhatTheParameterAsksFor) {
  // The last argument makes the function ask for a materialized value. The test value shows
  // "streamed" until it is read and "read" afterwards, so the result tells which form reached the
  // function.
  auto function = makeRef<const LambdaUnary>(
      kindType(TypeKind::String), [](const ValueRef& v, model::EvaluationContext&) { return v; }, true);
  SlotNode& f = callee(function);
  auto& executor = world.unit.make<UnaryFunctionExecutor>(f, "f", true, true, at(2));
  Ref<ExecutionContext> r = run();
  // The first round goes through the type checks and the second through the remembered acceptance.
  // Each makes a new unread value, so the second cannot profit from the reading done in the first.
  for (int i = 0; i < 2; ++i) {
    EXPECT_EQ(textOf(executor.executeUnary(makeRef<const calls::UnreadValue>(str("streamed"), str("read")), *r), *r), R"("read")");
  }
  EXPECT_TRUE(executor.typesAccepted());
}

}  // namespace
}  // namespace corvane::interpreted
