#include <gtest/gtest.h>

#include <set>

#include "parser/annotation/AccessAstNodeAnnotation.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "scope/AstNavigator.h"
#include "support/ScopeEngine.h"

namespace corvane::scope {
namespace {

using parser::NameIdentifier;
using parser::ResourceIdentifier;
using testing::named;
using testing::ScopeEngine;
using testing::use;

constexpr const char* kStrings = "%cv 2.0\nfun camelize(s) = s\nfun dasherize(s) = s\nvar secret = 1\n";

// The declaring name of a top-level declaration of a cached module.
NameIdentifier* declarationIn(ScopeEngine& engine, const std::string& module, const std::string& name) {
  parser::ScopeGraphResult scoped = engine.scopedModule(module);
  for (NameIdentifier* candidate : named(scoped.astNode(), name))
    if (scoped.scope()->astNavigator().parentOf(candidate) != nullptr &&
        scoped.scope()->rootScope().resolveLocalVariableAt(candidate->identifier(), Visibility::Any))
      return scoped.scope()->rootScope().resolveLocalVariableAt(candidate->identifier(), Visibility::Any)->referencedNode();
  ADD_FAILURE() << name << " not declared in " << module;
  return nullptr;
}

TEST(NameResolutionTest, ImportedNamesResolveToTheModulesDeclarations) {
  struct Case {
    const char* script;
    const char* useName;
    const char* declared;  // top-level name of a::Strings, or null for unresolved
  };
  const Case cases[] = {
      {"%cv 2.0\nimport * from a::Strings\n---\ncamelize(1)", "camelize", "camelize"},
      {"%cv 2.0\nimport a::Strings as S\n---\nS::camelize(1)", "S::camelize", "camelize"},
      {"%cv 2.0\nimport a::Strings as S\n---\nStrings::camelize(1)", "Strings::camelize", nullptr},
      {"%cv 2.0\nimport a::Strings\n---\nStrings::dasherize(1)", "Strings::dasherize", "dasherize"},
      {"%cv 2.0\nimport a::Strings\n---\ncamelize(1)", "camelize", nullptr},
      {"%cv 2.0\nimport camelize, dasherize from a::Strings\n---\ndasherize(1)", "dasherize", "dasherize"},
      {"%cv 2.0\nimport dasherize as dash from a::Strings\n---\ndash(1)", "dash", "dasherize"},
      {"%cv 2.0\nimport dasherize as dash from a::Strings\n---\ndasherize(1)", "dasherize", nullptr},
      {"%cv 2.0\n---\na::Strings::camelize(1)", "a::Strings::camelize", "camelize"},
      {"%cv 2.0\nimport a::Strings\n---\na::Strings::camelize(1)", "a::Strings::camelize", "camelize"},
      // Visibility is judged elsewhere: a private declaration still resolves.
      {"%cv 2.0\nimport secret from a::Strings\n---\nsecret", "secret", "secret"},
      {"%cv 2.0\n---\nno::Such::thing(1)", "no::Such::thing", nullptr},
  };
  ScopeEngine engine;
  engine.module("a::Strings", kStrings);
  declarationIn(engine, "a::Strings", "secret")
      ->annotate(engine.scopedModule("a::Strings").arena().make<parser::AccessAstNodeAnnotation>(
          parser::Visibility::Private()));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    parser::ScopeGraphResult scoped = engine.script(c.script);
    parser::VariableReferenceNode* ref = use(scoped.astNode(), c.useName);
    ASSERT_NE(ref, nullptr);
    std::optional<Reference> found = scoped.scope()->resolveVariable(*ref->variable());
    if (!c.declared) {
      EXPECT_FALSE(found);
      continue;
    }
    ASSERT_TRUE(found);
    EXPECT_EQ(found->referencedNode(), declarationIn(engine, "a::Strings", c.declared));
    EXPECT_EQ(found->moduleSource(), ResourceIdentifier("a::Strings"));
    EXPECT_EQ(found->fqnReferenceName(), ResourceIdentifier(std::string("a::Strings::") + c.declared));
    EXPECT_EQ(scoped.scope()->resolveReference(*ref), found->referencedNode());
  }
  // a::Strings once; the qualified-name step also asked for "Strings" and "no::Such".
  EXPECT_EQ(engine.host->resolveCalls(), 3);
}

TEST(NameResolutionTest, InnerDeclarationsShadowOuterOnesAndTheFirstDuplicateWins) {
  ScopeEngine engine;
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nvar x = 1\nvar y = 1\nvar y = 2\nfun f(x) = x + y + later\nvar later = 3\n---\nf(x)");
  ScopesNavigator& navigator = *scoped.scope();
  VariableScope& root = navigator.rootScope();
  NameIdentifier* outerX = root.resolveLocalVariableAt(ResourceIdentifier("x"), Visibility::Any)->referencedNode();
  NameIdentifier* firstY = root.declarations()[1];
  EXPECT_EQ(root.resolveLocalVariableAt(ResourceIdentifier("y"), Visibility::Any)->referencedNode(), firstY);

  auto uses = parser::AstNodeHelper::collectChildrenWith<parser::VariableReferenceNode>(scoped.astNode());
  for (parser::VariableReferenceNode* ref : uses) {
    const std::string& name = ref->variable()->name();
    NameIdentifier* target = navigator.resolveReference(*ref);
    ASSERT_NE(target, nullptr) << name;
    if (name == "y") {
      EXPECT_EQ(target, firstY);
    }
    if (name == "later") {
      EXPECT_EQ(target, root.declarations()[4]);  // declared after its use
    }
    if (name == "x") {
      // The use in the body sees the parameter; the one in the body of the script the variable.
      VariableScope* scope = navigator.scopeOf(ref);
      EXPECT_EQ(target == outerX, scope == &root);
    }
  }
  // The body scope's parameter shadows the outer x.
  VariableScope* body = navigator.scopeOf(use(scoped.astNode(), "later"));
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->shadowedVariables(), std::vector<NameIdentifier*>{outerX});
  EXPECT_TRUE(root.shadowedVariables().empty());
}

// A scope of more than eight declarations looks names up in an index of its own: there too the
// first declaration of a text wins, wherever its duplicates stand, and a text it lacks finds none.
TEST(NameResolutionTest, TheFirstDuplicateWinsInAScopeOfManyDeclarations) {
  ScopeEngine engine;
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nvar m = 0\nvar c = 1\nvar a = 2\nvar b = 3\nvar c = 4\nvar z = 5\nvar a = 6\nvar y = 7\n"
      "var c = 8\nvar aa = 9\nvar b = 10\n---\n[m, a, b, c, z, y, aa]");
  VariableScope& root = scoped.scope()->rootScope();
  ASSERT_GT(root.declarations().size(), 8u);
  const struct {
    const char* name;
    int first;  // the place of its first declaration, -1 for none
  } cases[] = {{"m", 0}, {"c", 1}, {"a", 2}, {"b", 3}, {"z", 5}, {"y", 7}, {"aa", 9}, {"x", -1}, {"cc", -1}};
  for (const auto& c : cases) {
    std::optional<Reference> found = root.resolveLocalVariableAt(ResourceIdentifier(c.name), Visibility::Any);
    if (c.first < 0) {
      EXPECT_FALSE(found) << c.name;
      continue;
    }
    ASSERT_TRUE(found) << c.name;
    EXPECT_EQ(found->referencedNode(), root.declarations()[static_cast<std::size_t>(c.first)]) << c.name;
  }
}

// The navigator keeps its answers; uses in a row that resolve alike share one. Every use, asked
// first and again, still gets its own declaration: the shadowing inner f, the outer f, g, none.
TEST(NameResolutionTest, KeptAnswersGiveEveryUseItsOwnDeclaration) {
  ScopeEngine engine;
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nfun f(x) = x\nfun g(x) = do {\n  fun f(z) = z\n  ---\n  f(x) ++ f(x)\n}\n---\n"
      "[f(1), f(2), g(3), nope(4), f(5)]");
  ScopesNavigator& navigator = *scoped.scope();
  std::vector<parser::VariableReferenceNode*> uses = named<parser::VariableReferenceNode>(scoped.astNode(), "f");
  ASSERT_EQ(uses.size(), 5u);
  uses.push_back(use(scoped.astNode(), "g"));
  uses.push_back(use(scoped.astNode(), "nope"));
  auto direct = [&](parser::VariableReferenceNode* ref) -> NameIdentifier* {
    std::optional<Reference> found = navigator.scopeOf(ref)->resolveVariable(*ref->variable());
    return found ? found->referencedNode() : nullptr;
  };
  std::vector<NameIdentifier*> declared;
  for (parser::VariableReferenceNode* ref : uses) declared.push_back(direct(ref));
  for (int round = 0; round < 2; ++round) {
    for (std::size_t i = 0; i < uses.size(); ++i) {
      SCOPED_TRACE(i);
      std::optional<Reference> found = navigator.resolveVariable(*uses[i]->variable());
      EXPECT_EQ(found ? found->referencedNode() : nullptr, declared[i]);
      if (found) {
        EXPECT_EQ(found->scope(), navigator.scopeOf(uses[i])->resolveVariable(*uses[i]->variable())->scope());
      }
    }
  }
  std::set<NameIdentifier*> fs(declared.begin(), declared.begin() + 5);
  EXPECT_EQ(fs.size(), 2u);  // the inner and the outer f
  EXPECT_NE(declared[5], nullptr);
  EXPECT_EQ(declared[6], nullptr);
}

TEST(NameResolutionTest, LocalDeclarationsComeBeforeImportsAndTheFirstImportWins) {
  ScopeEngine engine;
  engine.module("a::One", "%cv 2.0\nfun f(x) = 1\nfun g(x) = 1\n").module("a::Two", "%cv 2.0\nfun g(x) = 2\n");
  parser::ScopeGraphResult scoped = engine.script(
      "%cv 2.0\nimport * from a::One\nimport * from a::Two\nimport * from a::Missing\nfun f(x) = x\n---\n[f(1), g(2)]");
  ScopesNavigator& navigator = *scoped.scope();
  std::optional<Reference> f = navigator.resolveVariable(*use(scoped.astNode(), "f")->variable());
  ASSERT_TRUE(f);
  EXPECT_TRUE(f->isLocalReference());
  std::optional<Reference> g = navigator.resolveVariable(*use(scoped.astNode(), "g")->variable());
  ASSERT_TRUE(g);
  EXPECT_EQ(g->moduleSource(), ResourceIdentifier("a::One"));
  // a::Two and a::Missing were never needed, so never loaded.
  EXPECT_EQ(engine.manager->cachedModules(), 1u);
  // A name only a later import provides is found past the first.
  EXPECT_FALSE(navigator.rootScope().resolveVariable(ResourceIdentifier("h")));
  EXPECT_EQ(engine.manager->cachedModules(), 3u);
}

TEST(NameResolutionTest, AQualifiedNameWithTheUnitsOwnNameResolvesLocally) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context("my::Unit");
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\nvar x = 1\n---\nmy::Unit::x", &context);
  std::optional<Reference> found = scoped.scope()->resolveVariable(*use(scoped.astNode(), "my::Unit::x")->variable());
  ASSERT_TRUE(found);
  EXPECT_TRUE(found->isLocalReference());
  EXPECT_EQ(found->fqnReferenceName(), ResourceIdentifier("my::Unit::x"));
  EXPECT_EQ(engine.host->resolveCalls(), 0);
}

}  // namespace
}  // namespace corvane::scope
