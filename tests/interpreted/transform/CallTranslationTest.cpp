// Which call node and executor a call site compiles to, and that each runs to the right value.

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>

#include "TranslatedScript.h"
#include "interpreted/node/executors/DefaultFunctionCallExecutor.h"
#include "interpreted/node/executors/FunctionExecutors.h"
#include "interpreted/node/executors/OverloadedStaticExecutors.h"
#include "interpreted/node/functions/FunctionCallNodes.h"
#include "interpreted/node/structure/OverloadedFunctionNodes.h"
#include "runtime/core/functions/FunctionFilter.h"

namespace corvane::interpreted {
namespace {

// Names the executor by the first cast that succeeds, so the order of the tests matters: a class
// derived from one tested earlier would be reported under the earlier name. An executor of none of
// these types gives its implementation-defined type name, which then shows up in the failed
// comparison of the test below.
std::string executorKind(const FunctionExecutor& executor) {
  if (dynamic_cast<const EmptyFunctionExecutor*>(&executor)) return "Empty";
  if (dynamic_cast<const UnaryFunctionExecutor*>(&executor)) return "Unary";
  if (dynamic_cast<const BinaryFunctionExecutor*>(&executor)) return "Binary";
  if (dynamic_cast<const TernaryFunctionExecutor*>(&executor)) return "Ternary";
  if (dynamic_cast<const UnaryOverloadedFunctionExecutor*>(&executor)) return "UnaryOverloaded";
  if (dynamic_cast<const BinaryStaticOverloadedFunctionExecutor*>(&executor)) return "BinaryOverloaded";
  if (dynamic_cast<const TernaryOverloadedStaticExecutor*>(&executor)) return "TernaryOverloaded";
  if (dynamic_cast<const DefaultFunctionCallExecutor*>(&executor)) return "General";
  return typeid(executor).name();
}

// "Node(executor)" of a call node; a chain lists its executors and its number of arguments.
std::string callKind(const ValueNode& node) {
  if (const auto* call = dynamic_cast<const EmptyFunctionCallNode*>(&node)) return "Empty(" + executorKind(call->executor()) + ")";
  if (const auto* call = dynamic_cast<const UnaryFunctionCallNode*>(&node)) return "Unary(" + executorKind(call->executor()) + ")";
  if (const auto* call = dynamic_cast<const BinaryFunctionCallNode*>(&node)) return "Binary(" + executorKind(call->executor()) + ")";
  if (const auto* call = dynamic_cast<const TernaryFunctionCallNode*>(&node)) {
    return "Ternary(" + executorKind(call->executor()) + ")";
  }
  if (const auto* call = dynamic_cast<const DefaultFunctionCallNode*>(&node)) {
    // The number counts the arguments written at the call site, not the callee's parameters:
    // `f(1)` on `fun f(x, y = 2)` gives "Default(General, 1)".
    return "Default(" + executorKind(call->executor()) + ", " + std::to_string(call->args().size()) + ")";
  }
  if (const auto* chain = dynamic_cast<const ChainedFunctionCallNode*>(&node)) {
    std::string text = "Chained(";
    // Each link adds its own comma, the last one too, so two binary links over three arguments
    // read "Chained(Binary,Binary, 3)".
    for (const FunctionExecutor* link : chain->functions()) text += executorKind(*link) + ",";
    return text + " " + std::to_string(chain->args().size()) + ")";
  }
  return typeid(node).name();
}

using CallTranslationTest = TranslatedScriptTest;

TEST_F(CallTranslationTest, TheExecutorFollowsWhatIsKnownOfTheCallee) {
  struct Case {
    const char* declarations;
    const char* body;
    const char* kind;
    // Searched for within the outcome, not compared with the whole of it, so a short text such as
    // "1" also matches a longer answer that contains it.
    const char* output;  // compact JSON, or a part of the failure
  };
  // Overloads that all take the number of arguments given get the overloaded executor of that
  // arity; overloads of differing counts, or a call with too few arguments, stay with the general
  // one. A call nested as the first argument is folded into a chain, whose arguments are those of
  // the innermost call plus one for each call around it: `g(g(g(1, 2), 3), 4)` has 2 + 1 + 1 = 4.
  // A nested call in second place, or a three-argument one in first place, leaves the outer node
  // an ordinary binary call.
  const Case cases[] = {
      {"fun f() = 1\n", "f()", "Empty(Empty)", "1"},
      {"var g = () -> 2\n", "g()", "Default(General, 0)", "2"},
      {"fun f(x) = [x]\n", "f(1)", "Unary(Unary)", "[1]"},
      {"fun f(x, y) = [x, y]\n", "f(1, 2)", "Binary(Binary)", "[1,2]"},
      {"fun f(x, y, z) = z\n", "f(1, 2, 3)", "Ternary(Ternary)", "3"},
      {"fun f(a, b, c, d) = d\n", "f(1, 2, 3, 4)", "Default(General, 4)", "4"},
      {"fun f(x, y = 2) = [x, y]\n", "f(1)", "Default(General, 1)", "[1,2]"},
      {"fun f(x) = 1\nfun f(x, y) = 2\n", "f(1)", "Default(General, 1)", "1"},
      {"fun f(x: String) = 's'\nfun f(x: Number) = 'n'\n", "f(1)", "Unary(UnaryOverloaded)", "\"n\""},
      {"fun f(x: String, y) = 's'\nfun f(x: Number, y) = 'n'\n", "f(1, 2)", "Binary(BinaryOverloaded)", "\"n\""},
      {"fun f(x: String, y) = 's'\nfun f(x: Number, y) = 'n'\n", "f(1)", "Default(General, 1)", "Not enough arguments"},
      {"fun f(x: String, y, z) = 's'\nfun f(x: Number, y, z) = 'n'\n", "f('a', 2, 3)", "Ternary(TernaryOverloaded)",
       "\"s\""},
      {"", "((x) -> x + 1)(2)", "Default(General, 1)", "3"},
      {"fun f(x) = x\n", "f(1, 2)", "Default(General, 2)", "Too many arguments (2) for function with parameters (x)."},
      // The built-in's own parameters govern a native body declared with another count.
      {"fun m(xs) = native('system::ArrayMapFunctionValue')\n", "m([1])", "Unary(Unary)", "Not enough arguments (1)"},
      {"", "upper('a')", "Unary(UnaryOverloaded)", "\"A\""},
      {"", "sizeOf([1, 2])", "Unary(UnaryOverloaded)", "2"},
      {"", "cv::Core::randomInt(1)", "Unary(Unary)", "0"},
      {"fun g(a, b) = [a, b]\n", "g(g(g(1, 2), 3), 4)", "Chained(Binary,Binary,Binary, 4)", "[[[1,2],3],4]"},
      {"fun g(a, b) = [a, b]\nfun h(x, y) = x ++ y\n", "h(g(1, 2), [3])", "Chained(Binary,Binary, 3)", "[1,2,3]"},
      {"fun g(a, b) = [a, b]\nfun t(a, b, c) = a\n", "g(t(1, 2, 3), 4)", "Binary(Binary)", "[1,4]"},
      {"fun g(a, b) = [a, b]\n", "g(1, g(2, 3))", "Binary(Binary)", "[1,[2,3]]"},
      {"fun g(a, b) = [a, b]\n", "g(1 + 1, 3)", "Binary(Binary)", "[2,3]"},
      {"var k = (a, b) -> [a, b]\n", "k(k(1, 2), 3)", "Chained(General,General, 3)", "[[1,2],3]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.declarations) + "--- " + c.body);
    std::shared_ptr<InterpretedExecutable> executable = compile(c.declarations, c.body);
    // A fatal assertion leaves the whole test, so the cases after one that does not compile are
    // not tried; the expectations below let the loop go on.
    ASSERT_TRUE(executable);
    // Only the outermost node of the body is named, so calls nested in its arguments show up just
    // when they became links of a chain.
    EXPECT_EQ(callKind(document(*executable).body()), c.kind);
    const std::string outcome = runCompact(*executable);
    EXPECT_NE(outcome.find(c.output), std::string::npos) << outcome;
  }
}

// In a function calling itself, an argument passing on the function's own parameter at its own
// position counts as fixed (as a constant does).
TEST_F(CallTranslationTest, SelfCallsFixTheParametersPassedOnAtTheirOwnPosition) {
  // The script's body is the constant 1, and the test only inspects the compiled tree: `p` calls
  // itself with no condition to stop it, so it must not be run.
  std::shared_ptr<InterpretedExecutable> executable =
      compile("fun id(v) = v\nfun p(x, y) = id(p(y, y))\n", "1");
  ASSERT_TRUE(executable);
  // The self call is reached as the argument of `id`. The casts are to references, so a node or
  // executor of another type throws std::bad_cast and fails the test instead of yielding null.
  const auto& outer = dynamic_cast<const UnaryFunctionCallNode&>(functionBody(*executable, "p"));
  const auto& self = dynamic_cast<const BinaryFunctionExecutor&>(
      dynamic_cast<const BinaryFunctionCallNode&>(outer.first()).executor());
  // In `p(y, y)` position 0 receives `y`, which is parameter 1, so it is not fixed; position 1
  // receives `y` at its own place, so it is.
  EXPECT_FALSE(self.argConstantType(0));
  EXPECT_TRUE(self.argConstantType(1));
}

}  // namespace
}  // namespace corvane::interpreted

namespace corvane::interpreted {
namespace {

// An overload existing since a version is hidden below it: by the language level, or by its
// component's level for a module of another component.
TEST_F(CallTranslationTest, AnOverloadSinceAVersionGetsItsFilter) {
  std::shared_ptr<InterpretedExecutable> executable =
      compile("fun f(x: String) = 's'\n@Since(version = \"2.5.0\")\nfun f(x: Number) = 'n'\n", "f(1)");
  ASSERT_TRUE(executable);
  const FilteredOverloadedFunctionNode* group = nullptr;
  for (const DirectiveNode* directive : document(*executable).header().directives()) {
    // Each function directive overwrites `group`, with null if its function is not a filtered
    // group, so the last one decides. The script must therefore declare no other function after
    // the overloads of `f`.
    if (const auto* function = dynamic_cast<const FunctionDirective*>(directive))
      group = dynamic_cast<const FilteredOverloadedFunctionNode*>(&function->function());
  }
  ASSERT_NE(group, nullptr);
  // The filters stand in the order of the declarations: index 0 belongs to the String overload and
  // index 1 to the annotated Number one.
  ASSERT_EQ(group->filters().size(), 2u);
  // Compares pointers: an overload without the annotation holds the shared instance, not an equal
  // object of its own.
  EXPECT_EQ(group->filters()[0].get(), runtime::NoFilter::instance().get());
  const auto* since = dynamic_cast<const runtime::VersionFilter*>(group->filters()[1].get());
  ASSERT_NE(since, nullptr);
  EXPECT_EQ(since->version(), *versioncheck::SVersion::fromString("2.5.0"));
  // The answer "n" comes from the annotated overload, so this also shows that its filter lets it
  // through at the language level of the run.
  EXPECT_EQ(runCompact(*executable), "\"n\"");
}

}  // namespace
}  // namespace corvane::interpreted
