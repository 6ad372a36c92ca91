#include "parser/phase/LocalUses.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scope/ScopesNavigator.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

using scope::testing::ScopeEngine;

// Every declaration of the graph, scope by scope.
std::vector<NameIdentifier*> declarationsBelow(scope::VariableScope& root) {
  std::vector<NameIdentifier*> found;
  std::vector<scope::VariableScope*> stack{&root};
  while (!stack.empty()) {
    scope::VariableScope* scope = stack.back();
    stack.pop_back();
    found.insert(found.end(), scope->declarations().begin(), scope->declarations().end());
    stack.insert(stack.end(), scope->children().begin(), scope->children().end());
  }
  return found;
}

// The index answers, for every declaration and from every scope it is built over, the uses that
// the walk finds, in its order; so does the walk resolving through the navigator's kept answers.
void expectAsTheWalk(scope::VariableScope& root, const scope::ScopesNavigator& kept, const std::string& what) {
  std::vector<const NameIdentifier*> names;
  std::vector<scope::VariableScope*> work;
  std::vector<scope::VariableScope*> stack{&root};
  const std::vector<NameIdentifier*> declarations = declarationsBelow(root);
  while (!stack.empty()) {
    scope::VariableScope* from = stack.back();
    stack.pop_back();
    const LocalUseIndex index(*from);
    for (NameIdentifier* declaration : declarations) {
      const std::vector<scope::Reference> walked = localUsesOf(*from, *declaration);
      const std::vector<scope::Reference> filed = index.usesOf(*declaration);
      ASSERT_EQ(filed.size(), walked.size()) << what << ": " << declaration->name();
      for (std::size_t k = 0; k < walked.size(); ++k) {
        EXPECT_EQ(filed[k].referencedNode(), walked[k].referencedNode()) << what << ": " << declaration->name();
        EXPECT_EQ(filed[k].scope(), walked[k].scope()) << what << ": " << declaration->name();
      }
      names.clear();
      appendLocalUseNames(*from, *declaration, names, work, &kept);
      ASSERT_EQ(names.size(), walked.size()) << what << " (kept answers): " << declaration->name();
      for (std::size_t k = 0; k < walked.size(); ++k) EXPECT_EQ(names[k], walked[k].referencedNode()) << what;
    }
    stack.insert(stack.end(), from->children().begin(), from->children().end());
  }
}

TEST(LocalUsesTest, TheIndexFindsWhatTheWalkFinds) {
  const char* scripts[] = {
      // Shadowing in nested scopes, a name used in several scopes, parameters of lambdas.
      "%cv 2.0\nvar a = 1\nvar b = a\nfun f(a) = a + b\n---\n"
      "[a, f(a), do { var a = 2 --- a + b }, (x) -> x + a, (a) -> a.b.c, b]",
      // Uses of functions, qualified names and names of other modules; a name never used.
      "%cv 2.0\nimport a::Strings\nfun camelize(s) = s\nvar unused = 1\n---\n"
      "[camelize(1), Strings::camelize(2), a::Strings::camelize(3), camelize]",
      // Pattern cases and using blocks declare names of their own.
      "%cv 2.0\nvar v = 1\n---\nv match {\n case e if e > v -> e\n case [h ~ t] -> using (z = h) z ++ t ++ v\n}",
      // Defaults of parameters read names of the enclosing scope and earlier parameters.
      "%cv 2.0\nvar d = 1\nfun g(a, b = a + d, c = (x = b) -> x + d) = c(a)\n---\n"
      "[g(d), ((p, q = p) -> do { var d = q --- d + p })(d), payload map (d, i = d) -> d + i]",
      // Names of one length that share their first characters, or differ only there.
      "%cv 2.0\nvar ab = 1\nvar ac = 2\nvar bc = 3\nfun ad(ae, bd) = ae + ab + bd\n---\n"
      "[ab, ac, ad(ac, bc), (ab) -> ab + ac + bc, do { var ac = ab --- ac + bc }]",
  };
  ScopeEngine engine;
  engine.module("a::Strings", "%cv 2.0\nfun camelize(s) = s\n");
  for (const char* script : scripts) {
    ScopeGraphResult scoped = engine.script(script);
    ASSERT_TRUE(scoped.scope());
    expectAsTheWalk(scoped.scope()->rootScope(), *scoped.scope(), script);
  }
  ScopeGraphResult core = engine.scopedModule("a::Strings");
  expectAsTheWalk(core.scope()->rootScope(), *core.scope(), "a::Strings");
}

}  // namespace
}  // namespace corvane::parser
