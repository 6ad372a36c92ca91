/*
 * Checks the questions about functions that need name resolution: whether calls are in tail
 * position, which function a call names, whether it is recursive, and whether an expression is a
 * parameter. The scope engine turns a script into a tree and a navigator over its scopes. The
 * helpers pick declarations and calls out of that tree, and those nodes go back in together with
 * the navigator of the same script.
 */
#include <gtest/gtest.h>

#include <map>

#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

using scope::testing::ScopeEngine;

// The declaring name of the script's function directive `name`.
NameIdentifier* functionNamed(AstNode* root, const std::string& name) {
  // The first directive with the name wins, and null means there is none. The tests dereference
  // the result, so their scripts have to declare the name.
  for (auto* directive : AstNodeHelper::collectChildrenWith<FunctionDirectiveNode>(root))
    if (directive->variable()->name() == name) return directive->variable();
  return nullptr;
}

// The body of the function directive `name`.
AstNode* bodyOf(AstNode* root, const std::string& name) {
  // The cast relies on the directive's literal being a function node, as it is for the fun
  // declarations in these scripts.
  for (auto* directive : AstNodeHelper::collectChildrenWith<FunctionDirectiveNode>(root))
    if (directive->variable()->name() == name) return static_cast<FunctionNode*>(directive->literal())->body();
  return nullptr;
}

TEST(AstNodeHelperScopesTest, TailRecursiveCalls) {
  struct Case {
    const char* body;
    bool tail;
  };
  // A call is in tail position when its value becomes the result of the function unchanged. In 0
  // default f(n) the call comes last, but in f(n) default 0 its result must still be examined. A
  // condition, an addition and an array also use the result afterwards. g(n) is in tail position
  // but does not call f.
  const Case cases[] = {
      {"if (n > 0) f(n - 1) else 0", true},
      {"if (f(n)) 1 else 0", false},
      {"f(n - 1) + 1", false},
      {"f(n) default 0", false},
      {"0 default f(n)", true},
      {"n match {\n case 0 -> 0\n else -> f(n - 1)\n}", true},
      {"using (m = n) f(m)", true},
      {"do {\n var m = n\n ---\n f(m)\n}", true},
      {"g(n)", false},
      {"[f(n)]", false},
  };
  ScopeEngine engine;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.body);
    // g is declared in each script so that the g(n) case resolves to a real function other than f.
    ScopeGraphResult scoped = engine.script(std::string("%cv 2.0\nfun g(x) = x\nfun f(n) = ") + c.body + "\n---\nf(1)");
    NameIdentifier* f = functionNamed(scoped.astNode(), "f");
    EXPECT_EQ(AstNodeHelper::isTailRecursiveCallExpression(*f, *bodyOf(scoped.astNode(), "f"), *scoped.scope()),
              c.tail);
  }
}

TEST(AstNodeHelperScopesTest, CalledFunctionNamesRecursionAndParameters) {
  ScopeEngine engine;
  // The module is registered before the script that imports from it is run.
  engine.module("h::Lib", "%cv 2.0\nfun libFun(x) = x\n");
  // The body of f holds five calls, one for each way a callee can be named: itself, a variable, an
  // import, an unknown name and a lambda called on the spot.
  ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nimport libFun from h::Lib\nvar alias = (x) -> x\nfun f(p, q) = [f(p), alias(q), libFun(p), nobody(1), "
      "((y) -> y)(2)]\n---\nf(1, 2)");
  const scope::ScopesNavigator& navigator = *scoped.scope();
  NameIdentifier* f = functionNamed(scoped.astNode(), "f");
  std::map<std::string, FunctionCallNode*> calls;
  for (auto* call : AstNodeHelper::collectChildrenWith<FunctionCallNode>(scoped.astNode())) {
    std::string name = AstNodeHelper::functionRefName(*call->function(), navigator);
    // Both calls of f have the same key, and the argument count keeps the outer one from replacing
    // the inner one.
    if (name != "f" || call->args()->args().size() == 1) calls[name] = call;  // f(p), not f(1, 2)
  }
  EXPECT_TRUE(calls.count("f"));
  // The variable's name is used although its value is a lambda, which has no name itself.
  EXPECT_TRUE(calls.count("alias"));
  EXPECT_TRUE(calls.count("libFun"));  // the module's function directive
  EXPECT_TRUE(calls.count("nobody"));  // unresolved: its own name
  EXPECT_TRUE(calls.count(std::string(AstNodeHelper::ANONYMOUS_FUNCTION)));

  // The call f(p) in f's body is recursive; a call of alias or of another node named f is not.
  EXPECT_TRUE(AstNodeHelper::isRecursiveFunctionCall(*f, *calls["f"], navigator));
  EXPECT_FALSE(AstNodeHelper::isRecursiveFunctionCall(*f, *calls["alias"], navigator));
  core::Arena arena;
  // The text is the same, so this shows that declarations are matched by node and not by spelling.
  EXPECT_FALSE(AstNodeHelper::isRecursiveFunctionCall(*arena.make<NameIdentifier>("f"), *calls["f"], navigator));

  auto* function = static_cast<FunctionNode*>(
      AstNodeHelper::collectChildrenWith<FunctionDirectiveNode>(scoped.astNode()).back()->literal());
  FunctionNode* lambda = nullptr;
  // Two lambdas qualify and the last one found is kept. Either would do, since neither declares p.
  for (auto* candidate : AstNodeHelper::collectChildrenWith<FunctionNode>(scoped.astNode()))
    if (candidate != function) lambda = candidate;
  auto args = calls["f"]->args()->args();  // f(p)
  EXPECT_TRUE(AstNodeHelper::isFunctionParameter(*args[0], navigator, *function));
  // p is a parameter of f, so asking about another function has to fail.
  EXPECT_FALSE(AstNodeHelper::isFunctionParameter(*args[0], navigator, *lambda));
  EXPECT_FALSE(AstNodeHelper::isFunctionParameter(*calls["libFun"]->function(), navigator, *function));
  // The call as a whole is not a reference to a name, even though its argument is one.
  EXPECT_FALSE(AstNodeHelper::isFunctionParameter(*calls["f"], navigator, *function));
}

}  // namespace
}  // namespace corvane::parser
