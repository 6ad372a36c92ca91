/*
 * Checks the rules that pick a function for a set of arguments: whether the arguments fit a
 * parameter list, whether a remembered candidate index still holds, and when arguments can be
 * converted to fit. The tests build parameters and one-parameter functions from type kinds, so
 * outcomes turn on kinds, defaults and positions. Argument lists are wrapped in a PlainArguments
 * local, whose view the matching calls take.
 */
#include "interpreted/node/FunctionDispatchingHelper.h"

#include <gtest/gtest.h>

#include "interpreted/node/CallFixtures.h"

namespace corvane::interpreted {
namespace {

using calls::kindType;
using calls::LambdaUnary;
using model::FunctionParameter;
using model::TypeKind;
using model::ValueRef;

class FunctionDispatchingHelperTest : public testing::ValueTest {
 protected:
  // A default is a constant null whatever the kind, and nullptr stands for none, so the cases vary
  // only whether a default is present, not what it yields.
  static FunctionParameter param(const char* name, TypeKind kind, bool withDefault = false) {
    return FunctionParameter{name, kindType(kind),
                             withDefault ? model::ValueProvider::constant(model::NullValue::instance()) : nullptr, false};
  }
  bool matches(const std::vector<FunctionParameter>& parameters, const model::Arguments& arguments) {
    const PlainArguments plain(arguments);
    return FunctionDispatchingHelper::matchesParameters(parameters, plain.view(), ctx());
  }
  // Each call makes a separate function object, even for the same kind; the lookup of an unlisted
  // function below relies on this.
  static model::FunctionValueRef unary(TypeKind kind) {
    return makeRef<const LambdaUnary>(kindType(kind), [](const ValueRef& v, model::EvaluationContext&) { return v; });
  }
};

struct ReadingCase {
  const char* what;
  std::vector<FunctionParameter> parameters;
  model::Arguments arguments;
  bool matches;
};

// Which parameters a shorter argument list lines up with: the trailing ones when the first
// parameter has a default (even where the leading reading would also fit), else the leading ones
// when the last has one.
TEST_F(FunctionDispatchingHelperTest, DefaultsDecideWhichParametersTheArgumentsMeet) {
  using K = TypeKind;
  // With both parameters defaulted, a single argument meets b: "x" fits its String, while 1 fails
  // there although a would take it. In f(a, b = 2, c) neither end has a default, so two arguments
  // are refused even though every kind is Any.
  const ReadingCase cases[] = {
      {"f(a = 1, b) tests the argument against b", {param("a", K::Number, true), param("b", K::String)}, {str("x")}, true},
      {"f(a = 1, b) refuses what only a accepts", {param("a", K::Number, true), param("b", K::String)}, {num(1)}, false},
      {"f(a, b = 2) tests the argument against a", {param("a", K::Number), param("b", K::String, true)}, {num(1)}, true},
      {"f(a, b = 2) refuses what only b accepts", {param("a", K::Number), param("b", K::String, true)}, {str("x")}, false},
      {"f(a = 1, b = 2) takes the leading reading",
       {param("a", K::Number, true), param("b", K::String, true)}, {str("x")}, true},
      {"f(a = 1, b = 2) even where the trailing one would fit",
       {param("a", K::Number, true), param("b", K::String, true)}, {num(1)}, false},
      {"f(a, b = 2, c) with two arguments", {param("a", K::Any), param("b", K::Any, true), param("c", K::Any)},
       {num(1), num(2)}, false},
      {"more arguments than parameters", {param("a", K::Any)}, {num(1), num(2)}, false},
      {"no parameters and no arguments", {}, {}, true},
  };
  for (const ReadingCase& c : cases) EXPECT_EQ(matches(c.parameters, c.arguments), c.matches) << c.what;
}

TEST_F(FunctionDispatchingHelperTest, RememberedChoicesAreTestedWithinBounds) {
  // Both candidates accept a text, so only index 0 is the first match: 1 is refused because 0 fits
  // before it, and 2 and -1 lie outside the list and give false.
  const std::vector<model::FunctionValueRef> candidates{unary(TypeKind::String), unary(TypeKind::Any)};
  const model::Arguments text{str("s")};
  const PlainArguments plain(text);
  EXPECT_TRUE(FunctionDispatchingHelper::isFirstMatch(candidates, 0, plain.view(), ctx()));
  EXPECT_FALSE(FunctionDispatchingHelper::isFirstMatch(candidates, 1, plain.view(), ctx()));
  EXPECT_FALSE(FunctionDispatchingHelper::isFirstMatch(candidates, 2, plain.view(), ctx()));
  EXPECT_FALSE(FunctionDispatchingHelper::isFirstMatch(candidates, -1, plain.view(), ctx()));
  EXPECT_EQ(FunctionDispatchingHelper::indexOfFunction(candidates, *candidates[1]), 1);
  // A new function of the same kind as candidates[1] is another object, so it is not found.
  EXPECT_EQ(FunctionDispatchingHelper::indexOfFunction(candidates, *unary(TypeKind::Any)), -1);

  const model::FunctionValueRef number = unary(TypeKind::Number);
  const model::Arguments digits{str("5")};
  // No listed position: an unchanged copy; a listed one converted; one outside the values or the
  // parameters gives nothing.
  EXPECT_EQ(FunctionDispatchingHelper::tryToCoerceOnly(digits, *number, {}, *number, ctx())->front().get(),
            digits.front().get());
  EXPECT_EQ(calls::textOf(FunctionDispatchingHelper::tryToCoerceOnly(digits, *number, {0}, *number, ctx())->front(), ctx()),
            "5");
  EXPECT_FALSE(FunctionDispatchingHelper::tryToCoerceOnly(digits, *number, {1}, *number, ctx()));
  EXPECT_FALSE(FunctionDispatchingHelper::tryToCoerceOnly(digits, *number, {-1}, *number, ctx()));
  // Without a position list the arguments are tried as a whole: an object does not convert to a
  // Number, and an empty list leaves the one parameter unfilled.
  EXPECT_FALSE(FunctionDispatchingHelper::tryToCoerce({object({})}, *number, *number, ctx()));
  EXPECT_FALSE(FunctionDispatchingHelper::tryToCoerce({}, *number, *number, ctx()));
}

}  // namespace
}  // namespace corvane::interpreted
