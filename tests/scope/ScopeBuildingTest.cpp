/*
 * Parses small scripts and checks the scope trees built from them. The first two tests turn a
 * whole tree into one line of text with render, which walks the scopes recursively and uses join
 * for the name lists, and compare it with the expected line. A name recorded in the wrong scope, a
 * missing child or an extra import therefore shows up as a text difference. The last test compares
 * two tallies of the same syntax tree instead: the factory's census and the lists of an
 * AstNavigator.
 */
#include <gtest/gtest.h>

#include "parser/ast/header/directives/ImportDirective.h"
#include "scope/AstNavigator.h"
#include "scope/VariableScopeFactory.h"
#include "support/ScopeEngine.h"

namespace corvane::scope {
namespace {

using testing::ScopeEngine;

// Keeps the order and the duplicates of the list, so a variable declared twice reads "x x".
std::string join(VariableScope::NameList names) {
  std::string out;
  for (auto* n : names) out += (out.empty() ? "" : " ") + n->name();
  return out;
}

// "<opening node kind><module name> d(declarations) r(references) i(imports) {children}".
std::string render(const VariableScope& scope) {
  // The node kind is written for every scope and the other parts only when they hold something, so
  // a scope without names or children is its kind alone.
  std::string out = scope.astNode()->productPrefix();
  if (scope.name()) out += "<" + *scope.name() + ">";
  if (!scope.declarations().empty()) out += " d(" + join(scope.declarations()) + ")";
  if (!scope.references().empty()) out += " r(" + join(scope.references()) + ")";
  if (!scope.importedModules().empty()) {
    std::string modules;
    // One name is written per recorded entry, repeats included: three import directives of a::B
    // give "a::B a::B a::B", and the one naming both x and y counts once.
    for (const auto& entry : scope.importedModules()) modules += (modules.empty() ? "" : " ") + entry.moduleScope->module().name();
    out += " i(" + modules + ")";
  }
  if (!scope.children().empty()) {
    out += " {";
    // Children follow in their stored order, so the expected texts fix that order as well.
    for (std::size_t i = 0; i < scope.children().size(); ++i) out += (i ? "; " : "") + render(*scope.children()[i]);
    out += "}";
  }
  return out;
}

TEST(ScopeBuildingTest, WhereNamesLand) {
  struct Case {
    const char* script;
    const char* scopes;
  };
  // The braces show which node opens a scope. In f<T>(a: T, b = a) = a the type parameter T lies
  // in the function's scope, while a and b lie in a child scope opened at the body; the default's
  // a is recorded in the outer of the two, the body's a in the inner. Each assignment of a using
  // opens a scope inside the previous one, so the value of b is recorded below the scope that
  // declares a.
  const Case cases[] = {
      {"---\n1", "DocumentNode"},
      {"import * from a::B\nimport x, y from a::B\nimport a::B\n---\n1", "DocumentNode r(x y) i(a::B a::B a::B)"},
      {"var x = 1\nvar x = y\n---\nx", "DocumentNode d(x x) r(y x)"},
      {"---\n() -> 1", "DocumentNode {FunctionNode {NumberNode}}"},
      {"fun f<T>(a: T, b = a) = a\n---\nf(1)",
       "DocumentNode d(f) r(f) {FunctionNode d(T) r(T a) {VariableReferenceNode d(a b) r(a)}}"},
      {"---\nusing (a = 1, b = a) b + c",
       "DocumentNode {UsingVariableAssignment d(a) {UsingVariableAssignment d(b) r(a) {BinaryOpNode r(b c)}}}"},
      {"---\nx match {\n case s is String -> s\n case n: 1 -> n\n else -> z\n}",
       "DocumentNode r(x) {TypePatternNode d(s) r(String s); LiteralPatternNode d(n) r(n); DefaultPatternNode d($) r(z)}"},
      {"---\nx match {\n case [h ~ t] -> h\n case {k: v ~ rest} -> v\n}",
       "DocumentNode r(x) {DeconstructArrayPatternNode d(h t) r(h); DeconstructObjectPatternNode d(k v rest) r(v)}"},
      {"type Pair<A> = {first: A, second: B}\n---\n1",
       "DocumentNode d(Pair) {ObjectTypeNode d(A) r(A B)}"},
      {"---\ndo {\n var inner = 1\n ---\n inner + outer\n}", "DocumentNode {DoBlockNode d(inner) r(inner outer)}"},
      {"ns p http://x\n---\n{p#a: 1}", "DocumentNode d(p) r(p)"},
      {"%cv 2.0\n---\npayload update {\n case x at .a -> x + 1\n}",
       "DocumentNode r(payload) {UpdateExpressionNode d(x $$) r(x)}"},
  };
  ScopeEngine engine;
  for (const Case& c : cases) {
    // Names the script in a failure, as all cases share the same assertion.
    SCOPED_TRACE(c.script);
    parser::ScopeGraphResult scoped = engine.script(std::string("%cv 2.0\n") + c.script);
    EXPECT_EQ(render(scoped.scope()->rootScope()), c.scopes);
  }
  EXPECT_EQ(engine.host->resolveCalls(), 0);  // building loads no module
}

// The module a::Other is imported but never given to the engine: its entry is recorded by name,
// without its source. The parameter x appears in the child scope at the body of f, not among the
// root's declarations.
TEST(ScopeBuildingTest, AModuleRootCarriesItsNameAndASelfImportRecordsNothing) {
  ScopeEngine engine;
  engine.module("a::Self", "%cv 2.0\nimport a::Self\nimport * from a::Other\nfun f(x) = x\nvar v = 1\n");
  parser::ScopeGraphResult module = engine.scopedModule("a::Self");
  EXPECT_EQ(render(module.scope()->rootScope()),
            "ModuleNode<a::Self> d(f v) i(a::Other) {FunctionNode {VariableReferenceNode d(x) r(x)}}");
  EXPECT_EQ(module.scope()->rootScope().moduleName(), parser::ResourceIdentifier("a::Self"));
}

// The census of the scope walk sizes the kind index's lists: every kind the index lists, the
// nodes the walk passes over among them (the version's and an import's parts, a directive's
// scope node), is counted at least as often as listed (names apart: counted as logged).
TEST(ScopeBuildingTest, TheCensusCountsEveryKindTheIndexLists) {
  const char* scripts[] = {
      "%cv 2.0\nfun f(x, y) = if (x > y) x * 2 + y else { a: x, b: [y, 1] }\n---\n[f(1, 2)]",
      "%cv 2.0\nimport a, b as c from x::Y\nimport * from x::Z\n---\na",
      "%cv 2.0\nvar v = 1\ntype T = String\ntype P<A> = Array<A>\nns p http://p.org\n---\n{ (v): using (w = v, u = w) u } as T",
      "%cv 2.0\nfun g<T>(t: T, n = 1): T = do { var z = t\n---\nz }\n---\n[1] map g($, $$)",
  };
  for (const char* script : scripts) {
    ScopeEngine engine;
    parser::ScopeGraphResult scoped = engine.script(script);
    core::Arena arena;
    // The tree is walked again by a factory made here, since the census is read from the factory
    // itself, and only after create has run.
    VariableScopeFactory factory(scoped.scope()->parsingContext(), arena);
    factory.create(scoped.astNode());
    // Starts at zero, so a kind the census does not mention passes only if the index lists no node
    // of it.
    std::array<std::uint32_t, parser::kAstKindCount> counted{};
    for (const auto& [kind, count] : factory.census().kinds) counted[static_cast<std::size_t>(kind)] = count;
    AstNavigator index(scoped.astNode());
    for (std::size_t kind = 0; kind < parser::kAstKindCount; ++kind) {
      const auto k = static_cast<parser::AstKind>(kind);
      if (k == parser::AstKind::NameIdentifier || k == parser::AstKind::Other) continue;
      EXPECT_GE(counted[kind], index.allWithKind(k).size()) << parser::astKindName(k) << " in " << script;
    }
  }
}

}  // namespace
}  // namespace corvane::scope
