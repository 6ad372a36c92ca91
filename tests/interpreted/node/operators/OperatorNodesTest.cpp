#include "interpreted/node/operators/OperatorNodes.h"

#include "grammar/OpIdentifier.h"
#include "interpreted/node/ExpressionFixtures.h"
#include "interpreted/node/executors/OperatorExecutors.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/service/MathService.h"
#include "support/TestContexts.h"
#include "runtime/core/operator/OperatorTables.h"

namespace corvane::interpreted {
namespace {

using fixtures::NumberOperator;
using model::Number;

// A product that differs from the number's own.
class DoublingMathService final : public model::MathService {
 public:
  Number pow(const Number& b, const Number&) const override { return b; }
  Number pow(const Number& b, const Number&, const platform::MathContext&) const override { return b; }
  Number multiply(const Number& l, const Number& r) const override { return l * r * Number(2); }
};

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
  // The operator of the engine's own table of overloads, at the given place.
  BinaryOpExecutor& tableOperator(const grammar::BinaryOpIdentifier& id, const char* name,
                                  const parser::CorvLocationRef& at) {
    return unit.make<BinaryOpExecutor>(runtime::OperatorTables::binaryOverloads(id, at), name, at, false, false);
  }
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

// a + b and a - 1 over the engine's own tables, with variable and literal operands: whatever the
// operands' forms, the node answers what the chosen overload answers, located at the operator
// (64-bit results are made at the node, the rest through the call); an empty slot fails as its
// read does, and listeners still hear each operand.
TEST_F(OperatorNodesTest, SumsAndDifferencesOfVariablesAnswerWhatTheOverloadsAnswer) {
  const parser::CorvLocationRef plusAt = fixtures::spanOf("scripts::Main", 4);
  const parser::CorvLocationRef minusAt = fixtures::spanOf("scripts::Main", 9);
  BinaryOpExecutor& add = tableOperator(grammar::AdditionOpId, "+", plusAt);
  BinaryOpExecutor& subtract = tableOperator(grammar::SubtractionOpId, "-", minusAt);
  auto& sum = unit.make<BinaryOpNode>(add, ref("a"), ref("b"));
  auto& less = unit.make<BinaryOpNode>(subtract, ref("a"), unit.constant(num(1)));
  const model::ValueRef one = num(1);
  struct Case {
    const char* a;
    const char* b;
    const char* sum;
    const char* less;
  };
  for (const Case& c : std::vector<Case>{{"1", "2", "3", "0"},
                                         {"9223372036854775807", "1", "9223372036854775808", "9223372036854775806"},
                                         {"-9223372036854775808", "-1", "-9223372036854775809", "-9223372036854775809"},
                                         {"9223372036854775807", "-9223372036854775808", "-1", "9223372036854775806"},
                                         {"1.50", "2", "3.5", "0.5"},
                                         {"18446744073709551616", "-1", "18446744073709551615", "18446744073709551615"}}) {
    SCOPED_TRACE(std::string(c.a) + ", " + c.b);
    const model::ValueRef a = model::NumberValue::apply(Number::parse(c.a));
    const model::ValueRef b = model::NumberValue::apply(Number::parse(c.b));
    set("a", a);
    set("b", b);
    const model::ValueRef total = sum.execute(run());
    const model::ValueRef difference = less.execute(run());
    EXPECT_EQ(text(total), c.sum);
    EXPECT_EQ(text(difference), c.less);
    EXPECT_EQ(text(total), text(add.executeBinary(a, b, run())));
    EXPECT_EQ(text(difference), text(subtract.executeBinary(a, one, run())));
    EXPECT_TRUE(fixtures::sameLocation(total->location(), plusAt));
    EXPECT_TRUE(fixtures::sameLocation(difference->location(), minusAt));
  }
  EXPECT_EQ(add.exactIndexCache(), 0);
  EXPECT_EQ(subtract.exactIndexCache(), 0);
  auto& unset = unit.make<BinaryOpNode>(add, ref("c"), ref("a"));
  const std::string readFailure = fixtures::failureText([&] { ref("c").execute(run()); });
  EXPECT_NE(readFailure, "");
  EXPECT_EQ(fixtures::failureText([&] { unset.execute(run()); }), readFailure);

  auto log = listen();
  set("a", num(5));
  set("b", num(6));
  EXPECT_EQ(text(sum.execute(run())), "11");
  EXPECT_EQ(log->take(), (std::vector<std::string>{"L pre BinaryOpNode", "L pre VariableReferenceNode",
                                                   "L post VariableReferenceNode", "L pre VariableReferenceNode",
                                                   "L post VariableReferenceNode", "L post BinaryOpNode"}));
}

// A number operation answered without the call: over a table of operands (64-bit and big
// integers, inline and payload decimals, negative, fractional and exponent forms, overflow of
// either) each of + - * / gives what its first overload's call gives: the same form, digits,
// scale, context and place, or the same failure. A product under a replaced math service, and
// operands that are not both numbers, are left to the call.
TEST_F(OperatorNodesTest, ANumberResultIsWhatTheOperatorsCallAnswers) {
  const parser::CorvLocationRef at = fixtures::spanOf("scripts::Main", 6);
  const std::vector<BinaryOpExecutor*> operators = {
      &tableOperator(grammar::AdditionOpId, "+", at), &tableOperator(grammar::SubtractionOpId, "-", at),
      &tableOperator(grammar::MultiplicationOpId, "*", at), &tableOperator(grammar::DivisionOpId, "/", at)};
  const auto shown = [&](auto make) {
    try {
      const model::ValueRef value = make();
      if (!value) return std::string("none");
      const Number n = static_cast<const model::NumberValue&>(*value).number();
      EXPECT_TRUE(fixtures::sameLocation(value->location(), at));
      EXPECT_FALSE(value->schema(run()));
      return std::to_string(static_cast<int>(n.form())) + " " + n.toString() + " " + n.toCanonicalString(true) + " " +
             std::to_string(n.mathContext().precision) + " " + text(value);
    } catch (const std::exception& failure) {
      return std::string("fails: ") + failure.what();
    }
  };
  const char* texts[] = {"12", "-12", "0", "1", "3037000500", "9223372036854775807", "-9223372036854775808",
                         "18446744073709551616", "1200.09", "-6413.6", "0.5", "2.0", "100.00", "0.0", "1.5E+3",
                         "1E+3", "1.23E-7", "922337203685477580.7", "12345678901234567890123456789012345.6",
                         "1E-2147483647", "1E+2147483648"};
  std::vector<model::ValueRef> values;
  for (const char* t : texts) values.push_back(model::NumberValue::apply(Number::parse(t)));
  values.push_back(model::NumberValue::apply(Number(platform::BigDecimal::parse("1.25"),
                                                    platform::MathContext(5, platform::RoundingMode::HalfUp))));
  for (const BinaryOpExecutor* op : operators) {
    ASSERT_TRUE(op->computesNumbers());
    for (const model::ValueRef& a : values) {
      for (const model::ValueRef& b : values) {
        SCOPED_TRACE(a->toString() + " " + op->name(run()) + " " + b->toString());
        EXPECT_EQ(shown([&] { return op->numberResult(*a, *b, run()); }),
                  shown([&] { return op->overloads().front()->call(a, b, run()); }));
      }
    }
  }
  EXPECT_FALSE(operators[2]->numberResult(*num(3), *model::NullValue::instance(), run()));
  EXPECT_FALSE(tableOperator(grammar::EqOpId, "==", at).computesNumbers());

  // Under a replaced math service the product is the service's, through the call.
  testing::TestContext custom({}, {model::UserDefinedServicesProvider::entry<model::MathService>(
                                      makeRef<DoublingMathService>())});
  const Ref<ExecutionContext> doubled = runUnder(*custom.context);
  EXPECT_FALSE(operators[2]->numberResult(*num(3), *num(4), *doubled));
  EXPECT_EQ(text(operators[2]->executeBinary(num(3), num(4), *doubled)), "24");
  EXPECT_EQ(text(operators[0]->numberResult(*num(3), *num(4), *doubled)), "7");
  auto& product = unit.make<BinaryOpNode>(*operators[2], ref("a"), ref("b"));
  set("a", num(3));
  set("b", model::NumberValue::apply(Number::parse("1.5")));
  EXPECT_EQ(text(product.execute(run())), "4.5");
  doubled->executionStack().setVariable(slot("a").slot, num(3));
  doubled->executionStack().setVariable(slot("b").slot, num(4));
  EXPECT_EQ(text(product.execute(*doubled)), "24");
}

// The slot store of a loop's integer step: the value in the holder takes the new number in place
// only when the holder's handle is its one handle and the same operator made it as a 64-bit
// integer; every other holder gets a fresh value. Either way the holder then answers what
// integerResult answers, located at the operator.
TEST_F(OperatorNodesTest, AnIntegerResultTakesTheRoomOfTheValueOnlyItsHolderHolds) {
  const parser::CorvLocationRef plusAt = fixtures::spanOf("scripts::Main", 4);
  const parser::CorvLocationRef minusAt = fixtures::spanOf("scripts::Main", 9);
  BinaryOpExecutor& add = tableOperator(grammar::AdditionOpId, "+", plusAt);
  BinaryOpExecutor& subtract = tableOperator(grammar::SubtractionOpId, "-", minusAt);
  const auto stored = [&](model::ValueRef holder, std::int64_t result, bool inPlace) {
    const model::Value* before = holder.get();
    add.storeIntegerResult(holder, result);
    EXPECT_EQ(holder.get() == before, inPlace);
    EXPECT_EQ(text(holder), std::to_string(result));
    EXPECT_TRUE(fixtures::sameLocation(holder->location(), plusAt));
    EXPECT_FALSE(holder->schema(run()));
    return holder;
  };
  // Made by this operator and held once: the same value, with the new number.
  stored(add.integerResult(*num(3), *num(4)), 12, true);
  stored(stored(add.integerResult(*num(3), *num(4)), -5, true), 6, true);
  // A second handle keeps the number it saw.
  const model::ValueRef shared = add.integerResult(*num(3), *num(4));
  stored(shared, 8, false);
  EXPECT_EQ(text(shared), "7");
  // Made elsewhere: by another operator, without a place, as a decimal, not a number, or none.
  stored(subtract.integerResult(*num(3), *num(4)), 9, false);
  stored(num(10), 10, false);
  stored(add.executeBinary(num(1), model::NumberValue::apply(Number::parse("0.5")), run()), 11, false);
  stored(model::NullValue::instance(), 12, false);
  stored(nullptr, 13, false);
  EXPECT_EQ(add.exactIndexCache(), 0);
}

// An if reads a comparison of literal and variable operands where they stand: its flag, when both are
// number values, is the flag the operator's Boolean holds; anything else (a text, an empty slot, a
// module's variable with no module bound) is left to the node, which fails as its read does.
TEST_F(OperatorNodesTest, AComparisonReadInPlaceHoldsTheFlagTheOperatorAnswers) {
  const NameSlot module = moduleSlot("m");  // before the run sizes its module table
  const parser::CorvLocationRef at = fixtures::spanOf("scripts::Main", 2);
  BinaryOpExecutor& atMost = tableOperator(grammar::LessOrEqualThanOpId, "<=", at);
  auto& literal = unit.make<NumberNode>(Number(2));
  auto& slotFirst = unit.make<BinaryOpNode>(atMost, ref("a"), literal);
  auto& literalFirst = unit.make<BinaryOpNode>(atMost, literal, ref("a"));
  auto& twoSlots = unit.make<BinaryOpNode>(atMost, ref("a"), ref("b"));
  struct Case {
    model::ValueRef a;
    model::ValueRef b;
    bool inPlace;
  };
  for (const Case& c : std::vector<Case>{{num(1), num(1), true},
                                         {num(3), num(-4), true},
                                         {model::NumberValue::apply(Number::parse("2.00")), num(2), true},
                                         {model::NumberValue::apply(Number::parse("18446744073709551616")), num(1), true},
                                         {str("1"), num(2), false}}) {
    SCOPED_TRACE(text(c.a) + ", " + text(c.b));
    set("a", c.a);
    set("b", c.b);
    for (const BinaryOpNode* node : {&slotFirst, &literalFirst, &twoSlots}) {
      const model::ValueRef lhs = node->lhs().execute(run());
      const model::ValueRef rhs = node->rhs().execute(run());
      const bool expected = text(atMost.executeBinary(lhs, rhs, run())) == "true";
      bool truth = !expected;
      EXPECT_EQ(node->standingTruth(run().executionStack().activeFrame(), truth), c.inPlace);
      if (c.inPlace) {
        EXPECT_EQ(truth, expected);
      }
      std::optional<bool> flag = !expected;
      const model::ValueRef value = node->executeForTruth(run(), flag);
      if (c.inPlace) {
        EXPECT_EQ(flag, expected);
      } else {
        EXPECT_FALSE(flag);
        EXPECT_EQ(text(value), expected ? "true" : "false");
      }
    }
  }
  auto& unset = unit.make<BinaryOpNode>(atMost, ref("c"), literal);
  auto& crossModule = unit.make<BinaryOpNode>(atMost, unit.make<VariableReferenceNode>(NameSlot{"m::v", 0, module.slot}), literal);
  for (const BinaryOpNode* node : {&unset, &crossModule}) {
    bool truth = false;
    EXPECT_FALSE(node->standingTruth(run().executionStack().activeFrame(), truth));
    std::optional<bool> flag;
    EXPECT_EQ(fixtures::failureText([&] { node->executeForTruth(run(), flag); }),
              fixtures::failureText([&] { node->lhs().execute(run()); }));
  }
}

}  // namespace
}  // namespace corvane::interpreted
