// Which script functions count as pure, and that orderBy with a pure one answers what the same
// criteria written so that it is not pure answers.

#include "interpreted/node/structure/function/PureExpressions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "interpreted/node/structure/function/FunctionNodes.h"
#include "interpreted/transform/TranslatedScript.h"
#include "support/LoggingFixtures.h"

namespace corvane::interpreted {
namespace {

class PureExpressionsTest : public TranslatedScriptTest {
 protected:
  // The first function declaration met walking the node's components in order.
  static const FunctionDeclaration* firstFunction(const ValueNode& node) {
    if (const auto* declaration = dynamic_cast<const FunctionDeclaration*>(&node)) return declaration;
    for (std::size_t i = 0; i < node.productArity(); ++i) {
      const ValueNode* child = node.productElement(i).node();
      if (const FunctionDeclaration* found = child ? firstFunction(*child) : nullptr) return found;
    }
    return nullptr;
  }
};

TEST_F(PureExpressionsTest, OnlyParametersLiteralsStaticSelectionsAndPureOperatorsArePure) {
  struct Case {
    const char* declarations;
    const char* body;
    bool pure;
  };
  const Case cases[] = {
      {"", "[1] orderBy -$.age", true},
      {"", "(x) -> x.name", true},
      {"", "(x) -> x[\"a b\"]", true},
      {"", "(x, i) -> x.a + x.b * 2 - i / 3", true},
      {"", "(x) -> if (x.a > 1 and x.b != null) x.c else 'none'", true},
      {"", "(x) -> x.a default 0", true},
      {"", "(x) -> not x.a? or x.c == x.d.e", true},
      {"", "(x, i = 1) -> x", true},
      {"", "[1] orderBy log($)", false},
      {"", "(x) -> sizeOf(x)", false},
      {"", "(x) -> x[x.i]", false},
      // A binary receiver seeks its stream.
      {"", "(x) -> x[0]", false},
      // x.b twice: the common-subexpression reduction makes a do block.
      {"", "(x) -> if (x.a) x.b else x.b", false},
      {"", "(x) -> x..a", false},
      {"", "(x) -> [x.a]", false},
      {"", "(x) -> {a: x}", false},
      {"", "(x) -> x as String", false},
      {"", "(x) -> (y) -> x", false},
      {"", "(x) -> do { var y = x --- y }", false},
      {"", "(x: Number) -> x", false},
      {"", "(x): Number -> x", false},
      {"var k = 1\n", "(x) -> x + k", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile(c.declarations, c.body);
    ASSERT_TRUE(executable);
    const FunctionDeclaration* function = firstFunction(document(*executable).body());
    ASSERT_NE(function, nullptr);
    corvane::testing::TestContext context;
    EXPECT_EQ(function->bodyIsPure(*context.context), c.pure);
    EXPECT_EQ(function->bodyIsPure(*context.context), c.pure) << "the kept answer";
  }
}

// Each criteria as a pure lambda and as its impure twin (a do block): same output, same error.
TEST_F(PureExpressionsTest, OrderByAnswersWhatTheObservableSortAnswers) {
  struct Case {
    const char* items;
    const char* criteria;
    const char* expected;
  };
  const Case cases[] = {
      {"[{a: 1, n: 'x'}, {a: 0, n: 'y'}, {a: 1, n: 'z'}, {a: 1.0, n: 'w'}]", "-x.a",
       R"([{"a":1,"n":"x"},{"a":1,"n":"z"},{"a":1,"n":"w"},{"a":0,"n":"y"}])"},
      {"[3, 1, 2, 1.0, 2]", "x", "[1,1,2,2,3]"},
      {"[{a: 'b'}, {a: 'a'}, {}]", "x.a default 'c'", R"([{"a":"a"},{"a":"b"},{}])"},
      // The sort asks for the second item's criteria first: its failure is the one reported.
      {"[{a: 'p'}, {a: 'q'}, {a: 1}]", "-x.a", nullptr},
      {"{b: 2, a: 3, c: 1}", "-x", R"({"a":3,"b":2,"c":1})"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.items) + " by " + c.criteria);
    const std::string sorted = std::string(c.items) + " orderBy ";
    std::shared_ptr<InterpretedExecutable> pure = compile("", sorted + "(x) -> " + c.criteria);
    std::shared_ptr<InterpretedExecutable> observable =
        compile("", sorted + "(x) -> do { var k = " + c.criteria + " --- k }");
    ASSERT_TRUE(pure && observable);
    ASSERT_TRUE(firstFunction(document(*pure).body()));
    corvane::testing::TestContext context;
    EXPECT_TRUE(firstFunction(document(*pure).body())->bodyIsPure(*context.context));
    const corvane::testing::ScriptPipeline::Outcome fromPure = runCompact(*pure, {});
    const corvane::testing::ScriptPipeline::Outcome fromObservable = runCompact(*observable, {});
    EXPECT_EQ(fromPure.ok, fromObservable.ok);
    // The failures differ only in the place shown: the scripts' texts differ.
    EXPECT_EQ(fromPure.text.substr(0, fromPure.text.find("\n4| ")),
              fromObservable.text.substr(0, fromObservable.text.find("\n4| ")));
    if (c.expected) {
      EXPECT_EQ(fromPure.text, c.expected);
    } else {
      EXPECT_FALSE(fromPure.ok);
      EXPECT_NE(fromPure.text.find("\"q\""), std::string::npos) << fromPure.text;
    }
  }
}

// A criteria that logs is called for both operands of every comparison, the first operand first.
TEST_F(PureExpressionsTest, ALoggingCriteriaShowsEveryComparison) {
  std::shared_ptr<InterpretedExecutable> executable = compile("", "[5, 1, \"10\"] orderBy log($)");
  ASSERT_TRUE(executable);
  auto logging = makeRef<corvane::testing::RecordingLoggingService>();
  const corvane::testing::ScriptPipeline::Outcome outcome = pipeline_.run(*executable, {}, {}, logging);
  // stableOrderBy is on for the language level: the second comparison fails.
  EXPECT_FALSE(outcome.ok);
  EXPECT_EQ(outcome.text.rfind("Types `String` and `Number` can not be compared.", 0), 0u) << outcome.text;
  std::vector<std::string> lines = logging->taken();
  std::erase_if(lines, [](const std::string& line) { return line.rfind("Info: ", 0) != 0; });
  EXPECT_EQ(lines, (std::vector<std::string>{"Info: 1", "Info: 5", "Info: \"10\"", "Info: 1"}));
}

}  // namespace
}  // namespace corvane::interpreted
