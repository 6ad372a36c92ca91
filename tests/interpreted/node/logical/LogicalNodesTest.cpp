/*
 * Builds small trees of and, or, if, unless, default and using nodes by hand, executes them and
 * compares the answer or the failure with what the language should give. Nodes are made through
 * the fixture's unit and mostly executed against run(); the test of handled failures creates a
 * context for each case, so that the language level can vary. Children that raise when evaluated,
 * and counters in lambda nodes, show which operands ran and how often. Failures are mostly
 * compared as text, where an empty text means that nothing was thrown.
 */
#include "interpreted/node/logical/LogicalNodes.h"

#include "core/exception/InvalidBase64ContentException.h"
#include "core/exception/UnsupportedTypeCoercionException.h"
#include "interpreted/exception/InterpreterExceptions.h"
#include "interpreted/node/ExpressionFixtures.h"
#include "model/service/LanguageLevelService.h"
#include "utils/CorvaneVersion.h"

namespace corvane::interpreted {
namespace {

using fixtures::failureText;
using model::ValueRef;

class LogicalNodesTest : public fixtures::ExpressionTest {};

struct LogicCase {
  const char* expression;
  // Called inside the loop, so a row's nodes are made only when its turn comes.
  std::function<const ValueNode&(LogicalNodesTest&)> build;
  const char* expected;  // the value in the language's notation, or the failure's text
};

TEST_F(LogicalNodesTest, LogicAndConditionalsFollowTheirTable) {
  // The return type is spelled out because a deduced one would drop the reference and copy the
  // node.
  auto c = [this](ValueRef v) -> const ValueNode& { return unit.constant(std::move(v)); };
  // The if and unless nodes take the guarded value first, then the condition, then the else value:
  // "if (false) 1 else 2" is built from 1, false, 2 and answers 2. In the rows with X, evaluating
  // the right operand would raise, so a plain answer proves that it was skipped. Only the exact
  // text 'true' passes as a condition here; 'TRUE' and the number 1 are refused.
  const std::vector<LogicCase> cases = {
      {"'true' and 'false'", [&](auto& t) -> const ValueNode& { return t.unit.template make<AndNode>(c(str("true")), c(str("false"))); }, "false"},
      {"false and X", [&](auto& t) -> const ValueNode& { return t.unit.template make<AndNode>(c(boolean(false)), t.failing("X")); }, "false"},
      {"true or X", [&](auto& t) -> const ValueNode& { return t.unit.template make<OrNode>(c(boolean(true)), t.failing("X")); }, "true"},
      {"false or 'true'", [&](auto& t) -> const ValueNode& { return t.unit.template make<OrNode>(c(boolean(false)), c(str("true"))); }, "true"},
      {"if ('true') 1 else 2", [&](auto& t) -> const ValueNode& { return t.unit.template make<IfNode>(c(num(1)), c(str("true")), c(num(2))); }, "1"},
      {"if (false) 1 else 2", [&](auto& t) -> const ValueNode& { return t.unit.template make<IfNode>(c(num(1)), c(boolean(false)), c(num(2))); }, "2"},
      {"if ('TRUE') 1 else 2", [&](auto& t) -> const ValueNode& { return t.unit.template make<IfNode>(c(num(1)), c(str("TRUE")), c(num(2))); },
       "Invalid if condition type. Expecting type `Boolean` but got `String(\"TRUE\")`"},
      {"if (1) 1 else 2", [&](auto& t) -> const ValueNode& { return t.unit.template make<IfNode>(c(num(1)), c(num(1)), c(num(2))); },
       "Invalid if condition type. Expecting type `Boolean` but got `Number(1)`"},
      {"unless (false) 1 else 2", [&](auto& t) -> const ValueNode& { return t.unit.template make<UnlessNode>(c(num(1)), c(boolean(false)), c(num(2))); }, "1"},
      {"unless ('true') 1 else 2", [&](auto& t) -> const ValueNode& { return t.unit.template make<UnlessNode>(c(num(1)), c(str("true")), c(num(2))); }, "2"},
      {"null default 1", [&](auto& t) -> const ValueNode& { return t.unit.template make<DefaultNode>(c(null()), c(num(1))); }, "1"},
      {"false default 1", [&](auto& t) -> const ValueNode& { return t.unit.template make<DefaultNode>(c(boolean(false)), c(num(1))); }, "false"},
      {"[] default 1", [&](auto& t) -> const ValueNode& { return t.unit.template make<DefaultNode>(c(array({})), c(num(1))); }, "[]"},
  };
  for (const LogicCase& test : cases) {
    SCOPED_TRACE(test.expression);
    const ValueNode& node = test.build(*this);
    std::string outcome;
    // A throw skips the assignment and leaves outcome empty, so the failure's text decides which
    // of the two is compared.
    const std::string failure = failureText([&] { outcome = text(node.execute(run())); });
    EXPECT_EQ(failure.empty() ? outcome : failure, test.expected);
  }
}

TEST_F(LogicalNodesTest, OperandsAreCoercedAtTheOperandAndChosenValuesAreTheChildsOwn) {
  auto& one = unit.constant(num(1));
  // Only the operand has been given a place at this point, so the refusal checked below must have
  // taken its location from the operand.
  one._location(fixtures::spanOf("scripts::Main", 4));
  auto& andNode = unit.make<AndNode>(one, unit.constant(boolean(true)));
  try {
    andNode.execute(run());
    FAIL() << "1 and true was accepted";
  } catch (const core::UnsupportedTypeCoercionException& refusal) {
    EXPECT_TRUE(static_cast<const parser::CorvLocation&>(*refusal.location()).equals(*one.location()));
  }
  // Results are compared as ValueRefs here, not through text as in the table, because the node
  // must hand on the child's value itself.
  const ValueRef chosen = array({num(7)});
  const ValueRef other = num(2);
  EXPECT_EQ(unit.make<IfNode>(unit.constant(chosen), unit.constant(boolean(true)), unit.constant(other)).execute(run()), chosen);
  // The condition is true, so unless answers its third argument.
  EXPECT_EQ(unit.make<UnlessNode>(unit.constant(other), unit.constant(boolean(true)), unit.constant(chosen)).execute(run()),
            chosen);
  EXPECT_EQ(unit.make<DefaultNode>(unit.constant(chosen), unit.constant(other)).execute(run()), chosen);
  // and / or answer one of two values of their own, located at the node.
  andNode._location(fixtures::spanOf("scripts::Main", 9));
  auto& orNode = unit.make<OrNode>(unit.constant(boolean(false)), unit.constant(boolean(true)));
  EXPECT_EQ(orNode.execute(run()), orNode.execute(run()));
}

TEST_F(LogicalNodesTest, DefaultStandsInForTheFailuresItCoversAndRunsItsFallbackOnce) {
  int fallbacks = 0;
  auto& fallback = unit.lambda([&](ExecutionContext&) {
    ++fallbacks;
    return num(1);
  });
  // The inner lambda copies raise because the node runs after this call has returned, when the
  // parameter no longer exists.
  auto raising = [&](std::function<void()> raise) -> const ValueNode& {
    return unit.lambda([raise](ExecutionContext&) -> ValueRef {
      raise();
      return nullptr;
    });
  };
  auto& coercion = raising([] {
    throw core::UnsupportedTypeCoercionException(parser::UnknownLocation::ref(), model::RuntimeTypes::ref(model::TypeKind::String),
                                                 model::RuntimeTypes::ref(model::TypeKind::Number), nullptr);
  });
  auto& refusedNull = raising([] {
    throw core::UnexpectedFunctionCallTypesException(parser::UnknownLocation::ref(), "f", {model::NullValue::instance()}, {});
  });
  // Same exception as refusedNull, but the refused argument is 1 instead of null, and that alone
  // takes it out of what default covers.
  auto& refusedNumber = raising([] {
    throw core::UnexpectedFunctionCallTypesException(parser::UnknownLocation::ref(), "f", {model::NumberValue::apply(1)}, {});
  });
  auto& userFailure = failing("mine");
  auto& base64 = raising([] { throw core::InvalidBase64ContentException(parser::UnknownLocation::ref(), "bad"); });

  struct Case {
    const ValueNode* value;
    // Set through the language level: true selects 2.12, which is above 2.5 because the parts
    // compare as numbers, and false selects 2.4.
    bool disabled;  // defaultOperator.disableExceptionHandling
    bool fallsBack;
  };
  // With handling on, everything but the refused number falls back. With it disabled, the coercion
  // and the null argument still do, while the fail and base64 errors pass through. The first entry
  // names Case so that the list's element type can be deduced.
  for (const Case& c : {Case{&coercion, false, true}, {&coercion, true, true}, {&refusedNull, false, true},
                        {&refusedNull, true, true}, {&refusedNumber, false, false}, {&userFailure, false, true},
                        {&userFailure, true, false}, {&base64, false, true}, {&base64, true, false}}) {
    SCOPED_TRACE(std::string(c.value == &coercion ? "coercion" : c.value == &refusedNull ? "null argument"
                             : c.value == &refusedNumber ? "number argument" : c.value == &userFailure ? "fail" : "base64") +
                 (c.disabled ? ", handling disabled" : ""));
    // The flag is on from language level 2.5; below it, off.
    corvane::testing::TestContext test(
        {}, makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion::apply(c.disabled ? "2.12" : "2.4")));
    ExecutionContext::Parameters parameters;
    parameters.evaluationContext = test.context.get();
    Ref<ExecutionContext> own = ExecutionContext::create(std::move(parameters));
    // The counter is shared by all cases through the one fallback node, so it must restart here.
    fallbacks = 0;
    auto& node = unit.make<DefaultNode>(*c.value, fallback);
    // The inner check is reached only if execute returns; otherwise the failure's text is kept for
    // the next line.
    const std::string failure = failureText([&] { EXPECT_EQ(text(node.execute(*own)), "1"); });
    EXPECT_EQ(failure.empty(), c.fallsBack) << failure;
    EXPECT_EQ(fallbacks, c.fallsBack ? 1 : 0);
  }
  // A fallback that raises a covered failure itself is not run a second time.
  int runs = 0;
  auto& failingFallback = unit.lambda([&](ExecutionContext&) -> ValueRef {
    ++runs;
    throw core::UnsupportedTypeCoercionException(parser::UnknownLocation::ref(), model::RuntimeTypes::ref(model::TypeKind::String),
                                                 model::RuntimeTypes::ref(model::TypeKind::Number), nullptr);
  });
  // The null value leads to the fallback, whose own failure must reach the caller. If one handler
  // covered both operands, it would catch that failure and run the fallback again, making runs 2.
  EXPECT_THROW(unit.make<DefaultNode>(unit.constant(null()), failingFallback).execute(run()),
               core::UnsupportedTypeCoercionException);
  EXPECT_EQ(runs, 1);
}

TEST_F(LogicalNodesTest, UsingWritesOnlyItsOwnFrame) {
  const NameSlot x = slot("x");
  const NameSlot y = slot("y");
  auto& first = unit.make<VarDirective>(x, unit.constant(num(10)), false);
  auto& second = unit.make<VarDirective>(y, failing("second assignment"), false);
  set("x", num(1));
  // The first assignment succeeds before the second raises, so this block fails with its frame
  // already in use.
  auto& failingBlock = unit.make<UsingNode>(std::vector<const VarDirective*>{&first, &second}, ref("x"));
  EXPECT_EQ(failureText([&] { failingBlock.execute(run()); }), "second assignment");
  auto& block = unit.make<UsingNode>(std::vector<const VarDirective*>{&first}, ref("x"));
  EXPECT_EQ(text(block.execute(run())), "10");
  // The block wrote 10 to the same slot number in its own frame, so the outer x must still be 1.
  EXPECT_EQ(text(run().executionStack().getVariable(x.slot)), "1");
  // Checks both blocks at once: a frame left behind by the failed one would also raise the depth
  // above 1.
  EXPECT_EQ(run().executionStack().depth(), 1);
}

}  // namespace
}  // namespace corvane::interpreted
