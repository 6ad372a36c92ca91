/*
 * Tests plain and chained function call nodes with executors that count their calls and functions
 * that return their arguments as an array, so the result text shows the nesting of the calls.
 * Argument nodes write their name to a shared list when evaluated, which gives the evaluation
 * order. Failures are caught and their call entries inspected: a failing call contributes its own
 * name, a failing argument none. A further check of the order comes from the listener log.
 */
#include "interpreted/node/functions/FunctionCallNodes.h"

#include "interpreted/node/CallFixtures.h"
#include "interpreted/node/ExpressionFixtures.h"

namespace corvane::interpreted {
namespace {

using calls::callsOf;
using fixtures::CallingExecutor;
using model::ValueRef;

// A function that answers its arguments as an array, or fails with "f failed" when asked to.
class ArgumentsFunction final : public model::FunctionValue {
 public:
  explicit ArgumentsFunction(bool fails = false) : fails_(fails) {}
  using model::FunctionValue::call;
  using model::FunctionValue::callInline;
  ValueRef call(const model::Arguments& arguments, model::EvaluationContext&) const override {
    if (fails_) throw core::UserException(parser::UnknownLocation::ref(), "f failed");
    return model::ArrayValues::of(arguments);
  }
  // Inlined calls go through call(), so result and failure are the same on both paths.
  ValueRef callInline(const model::Arguments& arguments, model::EvaluationContext& ctx) const override {
    return call(arguments, ctx);
  }
  // Any count from 0 to 8 is declared acceptable, which leaves room for the call with five
  // arguments below.
  std::int32_t maxParams() const override { return 8; }
  std::int32_t minParams() const override { return 0; }
  const std::vector<model::FunctionParameter>& parameters() const override { return parameters_; }
  parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }

 private:
  bool fails_;
  std::vector<model::FunctionParameter> parameters_;
};

class FunctionCallNodesTest : public fixtures::ExpressionTest {
 protected:
  // Every executor gets a function of its own, so making one fail leaves the others working.
  CallingExecutor& executor(const char* name, int at, bool fails = false) {
    return *unit.nodes->make<CallingExecutor>(name, makeRef<const ArgumentsFunction>(fails), fixtures::spanOf("scripts::Main", at));
  }
  // A node that records its evaluation in order.
  const ValueNode& recorded(const char* name, ValueRef value) {
    // The lambda runs at evaluation, not when the tree is built, so order holds only nodes that
    // were really reached.
    return unit.lambda([this, name, value](ExecutionContext&) {
      order.push_back(name);
      return value;
    }, name);
  }
  std::vector<std::string> order;
};

TEST_F(FunctionCallNodesTest, ArgumentsAreEvaluatedFirstAndTheirFailureAddsNoEntry) {
  auto& f = executor("f", 1);
  auto& call = unit.make<DefaultFunctionCallNode>(f, std::vector<const ValueNode*>{&recorded("g", num(1)), &recorded("h", num(2))});
  EXPECT_EQ(text(call.execute(run())), "[1, 2]");
  EXPECT_EQ(order, (std::vector<std::string>{"g", "h"}));
  // g is evaluated, h throws, and f is never entered: f.calls stays at 1 from the successful call
  // above, and the failure has no call entry.
  auto& failingArgument = unit.make<DefaultFunctionCallNode>(f, std::vector<const ValueNode*>{&recorded("g", num(1)), &failing("h")});
  try {
    failingArgument.execute(run());
    FAIL() << "no failure";
  } catch (const core::ExecutionException& failure) {
    EXPECT_TRUE(callsOf(failure).empty());
  }
  EXPECT_EQ(f.calls, 1);
  // A longer list than the two-argument case goes through the same node type.
  std::vector<const ValueNode*> five;
  for (int i = 1; i <= 5; ++i) five.push_back(&unit.constant(num(i)));
  auto& fiveArguments = unit.make<DefaultFunctionCallNode>(f, five);
  EXPECT_EQ(text(fiveArguments.execute(run())), "[1, 2, 3, 4, 5]");
  EXPECT_EQ(fiveArguments.functionName(run()), "f");
}

TEST_F(FunctionCallNodesTest, ChainedCallsFoldFromTheLeftAndAFailingLinkCarriesOneEntry) {
  // a f b g c
  auto& f = executor("f", 2);
  auto& g = executor("g", 6);
  auto& chain = unit.make<ChainedFunctionCallNode>(std::vector<const FunctionExecutor*>{&f, &g},
                                                   std::vector<const ValueNode*>{&recorded("a", num(1)), &recorded("b", num(2)),
                                                                                 &recorded("c", num(3))});
  // f(1, 2) gives [1, 2], which becomes the left argument of g together with 3.
  EXPECT_EQ(text(chain.execute(run())), "[[1, 2], 3]");
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b", "c"}));
  // The chain answers to the name of its last link, the outermost call.
  EXPECT_EQ(chain.functionName(run()), "g");

  // Link 1 of three fails in its call: its executor's entry only; link 2's argument is not read.
  auto& failingF = executor("f", 2, true);
  auto& h = executor("h", 10);
  // Drops the a, b, c left by the first chain, which would otherwise hide what this one evaluates.
  order.clear();
  auto& failingChain = unit.make<ChainedFunctionCallNode>(
      std::vector<const FunctionExecutor*>{&failingF, &g, &h},
      std::vector<const ValueNode*>{&recorded("a", num(1)), &recorded("b", num(2)), &recorded("c", num(3)), &recorded("d", num(4))});
  try {
    failingChain.execute(run());
    FAIL() << "no failure";
  } catch (const core::ExecutionException& failure) {
    EXPECT_EQ(callsOf(failure), std::vector<std::string>{"f"});
  }
  // c and d are never reached, and g.calls is still the 1 from the first chain.
  EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(g.calls, 1);

  // The first argument fails: no call was made, no entry.
  auto& failingFirst = unit.make<ChainedFunctionCallNode>(std::vector<const FunctionExecutor*>{&f, &g},
                                                          std::vector<const ValueNode*>{&failing("a"), &recorded("b", num(2)),
                                                                                        &recorded("c", num(3))});
  try {
    failingFirst.execute(run());
    FAIL() << "no failure";
  } catch (const core::ExecutionException& failure) {
    EXPECT_TRUE(callsOf(failure).empty());
  }
}

TEST_F(FunctionCallNodesTest, ListenersHearEachLinkAsACallOfItsOwn) {
  auto log = listen();
  auto& f = executor("f", 2);
  auto& g = executor("g", 6);
  auto& chain = unit.make<ChainedFunctionCallNode>(std::vector<const FunctionExecutor*>{&f, &g},
                                                   std::vector<const ValueNode*>{&unit.constant(num(1), "A"),
                                                                                 &unit.constant(num(2), "B"),
                                                                                 &unit.constant(num(3), "C")});
  chain.execute(run());
  // The inner link reports as a BinaryFunctionCallNode within the chain, while the last link has
  // no event pair of its own and is covered by the chain's. C is read only after the inner link
  // has closed.
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L pre ChainedFunctionCallNode", "L pre BinaryFunctionCallNode", "L pre A",
                                                   "L post A", "L pre B", "L post B", "L post BinaryFunctionCallNode",
                                                   "L pre C", "L post C", "L post ChainedFunctionCallNode"}));
  const auto& link = dynamic_cast<const FunctionCallNode&>(chain.link(0));
  EXPECT_EQ(link.functionName(run()), "f");
  EXPECT_TRUE(fixtures::sameLocation(chain.link(0).location(), fixtures::spanOf("scripts::Main", 2)));
}

}  // namespace
}  // namespace corvane::interpreted
