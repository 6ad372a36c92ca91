/*
 * Exercises tail recursion on small hand-built functions: a body node repeats its step while the
 * tail call node supplies new parameter values. The functions count n or k down to zero through an
 * if, apart from one whose argument fails in its first step. The tests check the result, the stack
 * depth, the order in which parameters are rebound and the events that listeners get. The last
 * constructor argument of the body node selects between fresh frames and rebinding in place, which
 * matters once a closure has captured a parameter.
 */
#include "interpreted/node/expressions/TailRecNodes.h"

#include "interpreted/node/ExpressionFixtures.h"
#include "interpreted/node/logical/LogicalNodes.h"
#include "interpreted/node/operators/OperatorNodes.h"

namespace corvane::interpreted {
namespace {

using model::ValueRef;

class TailRecNodesTest : public fixtures::ExpressionTest {
 protected:
  // The slot number is looked up while the tree is built; the lambda then reads whatever the
  // current frame holds there, so the condition follows each rebinding.
  const ValueNode& isZero(const std::string& name) {
    const std::int32_t at = slot(name).slot;
    return unit.lambda([at](ExecutionContext& ctx) {
      return model::BooleanValue::apply(ctx.executionStack().getVariable(at)->evaluate(ctx).as<model::Number>() == model::Number(0));
    }, "IsZero");
  }
  const ValueNode& minusOne(const std::string& name) {
    return unit.make<BinaryOpNode>(minus_, ref(name), unit.constant(num(1)));
  }
  // Calls the function the node makes in the root frame.
  ValueRef call(const ValueNode& function, model::Arguments arguments) {
    // Executing the node gives a function value; the cast to a reference throws std::bad_cast if
    // it is anything else.
    const ValueRef value = function.execute(run());
    return dynamic_cast<const model::FunctionValue&>(*value).call(arguments, run());
  }
  fixtures::NumberOperator minus_ = fixtures::minusOperator();
};

TEST_F(TailRecNodesTest, ACountdownFarBeyondTheFrameLimitRunsAsALoop) {
  const NameSlot n = slot("n");
  auto& tail = unit.make<InlineTailRecFunctionCall>(std::vector<TailCallArgument>{{n, &minusOne("n"), false}});
  auto& body = unit.make<TailRecFunctionBodyNode>(unit.make<IfNode>(unit.constant(str("done")), isZero("n"), tail), false);
  auto& function = unit.make<fixtures::HandFunctionNode>(std::vector<std::int32_t>{n.slot}, body);
  EXPECT_EQ(text(call(function, {num(100000)})), "\"done\"");
  EXPECT_EQ(run().executionStack().depth(), 1);
}

TEST_F(TailRecNodesTest, EveryNewArgumentIsComputedBeforeAnyParameterIsRebound) {
  // f(a, b, k) = if (k == 0) [a, b] else f(b, a, k - 1)
  const NameSlot a = slot("a");
  const NameSlot b = slot("b");
  const NameSlot k = slot("k");
  auto& pair = unit.lambda([a, b](ExecutionContext& ctx) {
    return model::ArrayValues::of({ctx.executionStack().getVariable(a.slot), ctx.executionStack().getVariable(b.slot)});
  });
  // The swap shows the order: from x, y one step must give y, x. Storing b into a before reading a
  // for b would leave y in both.
  auto& tail = unit.make<InlineTailRecFunctionCall>(
      std::vector<TailCallArgument>{{a, &ref("b"), false}, {b, &ref("a"), false}, {k, &minusOne("k"), false}});
  auto& body = unit.make<TailRecFunctionBodyNode>(unit.make<IfNode>(pair, isZero("k"), tail), false);
  auto& function = unit.make<fixtures::HandFunctionNode>(std::vector<std::int32_t>{a.slot, b.slot, k.slot}, body);
  EXPECT_EQ(text(call(function, {str("x"), str("y"), num(1)})), "[\"y\", \"x\"]");
  // Four swaps are an even number, so the pair is back where it began.
  EXPECT_EQ(text(call(function, {str("x"), str("y"), num(4)})), "[\"x\", \"y\"]");
}

TEST_F(TailRecNodesTest, WhatAnIterationCapturedKeepsItsValuesInFreshFrames) {
  // f(n) = if (n == 0) "done" else do { keep(() -> n); f(n - 1) }
  for (bool fresh : {true, false}) {
    SCOPED_TRACE(fresh ? "fresh frames" : "in place");
    const NameSlot n = slot("n");
    std::vector<ValueRef> kept;
    // Takes no parameters, so its n comes from the frame in which the closure was made.
    auto& closure = unit.make<fixtures::HandFunctionNode>(std::vector<std::int32_t>{}, ref("n"));
    auto& tail = unit.make<InlineTailRecFunctionCall>(std::vector<TailCallArgument>{{n, &minusOne("n"), false}});
    auto& keepThenRecur = unit.lambda([&](ExecutionContext& ctx) {
      kept.push_back(closure.execute(ctx));
      return tail.execute(ctx);
    });
    auto& body = unit.make<TailRecFunctionBodyNode>(unit.make<IfNode>(unit.constant(str("done")), isZero("n"), keepThenRecur), fresh);
    auto& function = unit.make<fixtures::HandFunctionNode>(std::vector<std::int32_t>{n.slot}, body);
    EXPECT_EQ(text(call(function, {num(3)})), "\"done\"");
    std::vector<std::string> seen;
    // The closures run after the loop has ended, so they show what their frame holds by then. The
    // step with n = 0 takes the other branch and keeps nothing, hence three closures for a start
    // of 3.
    for (const ValueRef& f : kept) seen.push_back(text(dynamic_cast<const model::FunctionValue&>(*f).call(model::Arguments{}, run())));
    // Rebinding in place changes what the earlier closures read: the fault fresh frames mend.
    const std::vector<std::string> expected = fresh ? std::vector<std::string>{"3", "2", "1"} : std::vector<std::string>{"0", "0", "0"};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(run().executionStack().depth(), 1);
  }
}

TEST_F(TailRecNodesTest, AFailingArgumentRebindsNothing) {
  const NameSlot n = slot("n");
  const NameSlot m = slot("m");
  int iterations = 0;
  // The first argument would succeed with 4; the second throws, and the count of 1 shows that no
  // further step began.
  auto& tail = unit.make<InlineTailRecFunctionCall>(
      std::vector<TailCallArgument>{{n, &minusOne("n"), false}, {m, &failing("second argument"), false}});
  auto& counted = unit.lambda([&](ExecutionContext& ctx) {
    ++iterations;
    return tail.execute(ctx);
  });
  auto& body = unit.make<TailRecFunctionBodyNode>(counted, false);
  auto& function = unit.make<fixtures::HandFunctionNode>(std::vector<std::int32_t>{n.slot, m.slot}, body);
  EXPECT_EQ(fixtures::failureText([&] { call(function, {num(5), num(0)}); }), "second argument");
  EXPECT_EQ(iterations, 1);
}

TEST_F(TailRecNodesTest, ListenersHearTheIfAndTheTailCallOfEveryStep) {
  // Without listeners the loop walks the if itself; with them each step is the if's evaluation.
  auto log = listen();
  const NameSlot n = slot("n");
  auto& tail = unit.make<InlineTailRecFunctionCall>(std::vector<TailCallArgument>{{n, &minusOne("n"), false}});
  auto& body = unit.make<TailRecFunctionBodyNode>(unit.make<IfNode>(unit.constant(str("done"), "Done"), isZero("n"), tail), false);
  auto& function = unit.make<fixtures::HandFunctionNode>(std::vector<std::int32_t>{n.slot}, body);
  EXPECT_EQ(text(call(function, {num(1)})), "\"done\"");
  // With n = 1 the if runs twice: first it ends in the tail call, then in Done. The tail call and
  // its if are both closed before the second if opens, so steps follow one another instead of
  // nesting, inside a single event pair of the body node.
  const std::vector<std::string> expected{
      "L pre TailRecFunctionBodyNode", "L pre IfNode", "L pre IsZero", "L post IsZero", "L pre InlineTailRecFunctionCall",
      "L pre BinaryOpNode", "L pre VariableReferenceNode", "L post VariableReferenceNode", "L pre ConstantNode",
      "L post ConstantNode", "L post BinaryOpNode", "L post InlineTailRecFunctionCall", "L post IfNode", "L pre IfNode",
      "L pre IsZero", "L post IsZero", "L pre Done", "L post Done", "L post IfNode", "L post TailRecFunctionBodyNode"};
  EXPECT_EQ(log->take(), expected);
}

}  // namespace
}  // namespace corvane::interpreted
