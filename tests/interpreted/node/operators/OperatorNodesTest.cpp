#include "interpreted/node/operators/OperatorNodes.h"

#include "interpreted/node/ExpressionFixtures.h"

namespace corvane::interpreted {
namespace {

using fixtures::NumberOperator;
using model::Number;

class OperatorNodesTest : public fixtures::ExpressionTest {
 protected:
  OperatorNodesTest() {
    for (const char* name : {"a", "b", "c", "d"}) slot(name);
  }
  NumberOperator& op(const char* name, NumberOperator::Apply apply, int at) {
    return *unit.nodes->make<NumberOperator>(name, std::move(apply), fixtures::spanOf("scripts::Main", at));
  }
  NumberOperator& minus(int at) { return op("-", [](const Number& x, const Number& y) { return x - y; }, at); }
  NumberOperator& plus(int at) { return op("+", [](const Number& x, const Number& y) { return x + y; }, at); }
  NumberOperator& times(int at) { return op("*", [](const Number& x, const Number& y) { return x * y; }, at); }
};

TEST_F(OperatorNodesTest, ChainsFoldFromTheLeftWithEachLinksOwnOperator) {
  set("a", num(1));
  set("b", num(2));
  set("c", num(3));
  // a - b - c: one chain of two links; a - (b - c): nested binary nodes.
  auto& chain = unit.make<ChainedBinaryOpNode>(std::vector<const BinaryExecutor*>{&minus(2), &minus(6)},
                                               std::vector<const ValueNode*>{&ref("a"), &ref("b"), &ref("c")});
  EXPECT_EQ(text(chain.execute(run())), "-4");
  auto& nested = unit.make<BinaryOpNode>(minus(2), ref("a"), unit.make<BinaryOpNode>(minus(7), ref("b"), ref("c")));
  EXPECT_EQ(text(nested.execute(run())), "2");
  // a - b + c * d with 10, 4, 2, 3.
  set("a", num(10));
  set("b", num(4));
  set("c", num(2));
  set("d", num(3));
  auto& mixed = unit.make<ChainedBinaryOpNode>(
      std::vector<const BinaryExecutor*>{&minus(2), &plus(6)},
      std::vector<const ValueNode*>{&ref("a"), &ref("b"), &unit.make<BinaryOpNode>(times(10), ref("c"), ref("d"))});
  EXPECT_EQ(text(mixed.execute(run())), "12");
  EXPECT_EQ(text(unit.make<ChainedBinaryOpNode>(std::vector<const BinaryExecutor*>{}, std::vector<const ValueNode*>{})
                     .execute(run())),
            "null");
  EXPECT_EQ(text(unit.make<ChainedBinaryOpNode>(std::vector<const BinaryExecutor*>{}, std::vector<const ValueNode*>{&ref("a")})
                     .execute(run())),
            "10");
}

TEST_F(OperatorNodesTest, AFailingLinkEndsTheChain) {
  NumberOperator& first = minus(2);
  NumberOperator& second = minus(6);
  NumberOperator& third = minus(10);
  auto& chain = unit.make<ChainedBinaryOpNode>(
      std::vector<const BinaryExecutor*>{&first, &second, &third},
      std::vector<const ValueNode*>{&unit.constant(num(1)), &unit.constant(num(2)), &failing("operand of link 2"),
                                    &unit.constant(num(4))});
  EXPECT_EQ(fixtures::failureText([&] { chain.execute(run()); }), "operand of link 2");
  EXPECT_EQ(first.calls, 1);
  EXPECT_EQ(second.calls, 0);
  EXPECT_EQ(third.calls, 0);
}

TEST_F(OperatorNodesTest, ListenersHearEachLinkWithItsOperandsAndResult) {
  auto log = listen();
  auto& a = unit.constant(num(1), "A");
  auto& b = unit.constant(num(2), "B");
  auto& c = unit.constant(num(3), "C");
  auto& chain = unit.make<ChainedBinaryOpNode>(std::vector<const BinaryExecutor*>{&minus(2), &minus(6)},
                                               std::vector<const ValueNode*>{&a, &b, &c});
  // The order the nested tree (a - b) - c reports; the chain itself is the outer link.
  EXPECT_EQ(text(chain.execute(run())), "-4");
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L pre ChainedBinaryOpNode", "L pre BinaryOpNode", "L pre A", "L post A",
                                                   "L pre B", "L post B", "L post BinaryOpNode", "L pre C", "L post C",
                                                   "L post ChainedBinaryOpNode"}));
  const BinaryOpNode& link = chain.link(0);
  EXPECT_EQ(&link.lhs(), &a);
  EXPECT_EQ(&link.rhs(), &b);
  EXPECT_TRUE(fixtures::sameLocation(link.location(), fixtures::spanOf("scripts::Main", 2)));
  // The link's own result is -1: an evaluation of the link node alone agrees.
  EXPECT_EQ(text(link.doExecute(run())), "-1");
  log->take();
  // A failing operand of link 2 closes link 1's node too.
  auto& failingChain = unit.make<ChainedBinaryOpNode>(std::vector<const BinaryExecutor*>{&minus(2), &minus(6)},
                                                      std::vector<const ValueNode*>{&a, &failing("b"), &c});
  EXPECT_EQ(fixtures::failureText([&] { failingChain.execute(run()); }), "b");
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L pre ChainedBinaryOpNode", "L pre BinaryOpNode", "L pre A", "L post A",
                                                   "L pre Failing", "L failed Failing", "L failed BinaryOpNode",
                                                   "L failed ChainedBinaryOpNode"}));
}

}  // namespace
}  // namespace corvane::interpreted
