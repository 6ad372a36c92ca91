#include <gtest/gtest.h>

#include "parser/ast/header/directives/ImportDirective.h"
#include "support/ScopeEngine.h"

namespace corvane::scope {
namespace {

using testing::ScopeEngine;

std::string join(VariableScope::NameList names) {
  std::string out;
  for (auto* n : names) out += (out.empty() ? "" : " ") + n->name();
  return out;
}

// "<opening node kind><module name> d(declarations) r(references) i(imports) {children}".
std::string render(const VariableScope& scope) {
  std::string out = scope.astNode()->productPrefix();
  if (scope.name()) out += "<" + *scope.name() + ">";
  if (!scope.declarations().empty()) out += " d(" + join(scope.declarations()) + ")";
  if (!scope.references().empty()) out += " r(" + join(scope.references()) + ")";
  if (!scope.importedModules().empty()) {
    std::string modules;
    for (const auto& entry : scope.importedModules()) modules += (modules.empty() ? "" : " ") + entry.moduleScope->module().name();
    out += " i(" + modules + ")";
  }
  if (!scope.children().empty()) {
    out += " {";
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
    SCOPED_TRACE(c.script);
    parser::ScopeGraphResult scoped = engine.script(std::string("%cv 2.0\n") + c.script);
    EXPECT_EQ(render(scoped.scope()->rootScope()), c.scopes);
  }
  EXPECT_EQ(engine.host->resolveCalls(), 0);  // building loads no module
}

TEST(ScopeBuildingTest, AModuleRootCarriesItsNameAndASelfImportRecordsNothing) {
  ScopeEngine engine;
  engine.module("a::Self", "%cv 2.0\nimport a::Self\nimport * from a::Other\nfun f(x) = x\nvar v = 1\n");
  parser::ScopeGraphResult module = engine.scopedModule("a::Self");
  EXPECT_EQ(render(module.scope()->rootScope()),
            "ModuleNode<a::Self> d(f v) i(a::Other) {FunctionNode {VariableReferenceNode d(x) r(x)}}");
  EXPECT_EQ(module.scope()->rootScope().moduleName(), parser::ResourceIdentifier("a::Self"));
}

}  // namespace
}  // namespace corvane::scope
