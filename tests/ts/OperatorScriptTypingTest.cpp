#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "parser/ast/header/directives/VarDirective.h"
#include "support/ScopeEngine.h"
#include "support/TypeCheckedScript.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeGraph.h"
#include "ts/graph/TypeNode.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

// A script through the type check: its error and warning texts and the printed types of named variables.
struct Typed {
  std::vector<std::string> errors;
  std::vector<std::string> warnings;
  std::vector<std::pair<std::string, std::string>> types;
};

Typed typed(const std::string& header, const std::vector<std::string>& names) {
  ScopeEngine engine;
  const corvane::testing::TypeCheckedScript checked = corvane::testing::typeCheckScript(engine, header + "\n---\nnull");
  Typed out{checked.errors, checked.warnings, {}};
  for (const std::string& name : names) out.types.emplace_back(name, checked.typeOf(name));
  return out;
}

// Operator expressions in scripts, typed through their built-in signatures; declared operands keep
// their types.
TEST(OperatorScriptTypingTest, OperatorsInScriptsTakeTheTypesOfTheirSignatures) {
  struct Case {
    const char* header;
    std::vector<std::pair<std::string, std::string>> types;
    std::vector<std::string> warnings;
  };
  const Case cases[] = {
      {"var r = |2020-01-01| + |P1D|", {{"r", "Date"}}, {}},
      {"var r = |P1D| - |10:00|", {{"r", "LocalTime"}}, {}},
      {"var r = [1] + \"a\"", {{"r", "Array<1 | \"a\">"}}, {}},
      {"var r = |P1D| + |P2D|", {{"r", "Number"}}, {"Auto-Coercing type from: `Period` to: `Number`."}},
      {"var x = \"s\"\nvar r = x <~ {a: 1}", {{"r", "\"s\""}}, {}},
      {"var r = 1 >> [2]", {{"r", "Array<1 | 2>"}}, {}},
      {"var o: {|a: Number, b: String|} = {a: 1, b: \"x\"}\nvar r = o - \"a\"",
       {{"r", "{| b: String |}"}, {"o", "{|a: Number, b: String|}"}},
       {}},
      // The negated test narrows the else branch to String.
      {"var x: String | Number = 1\nvar r = if (not (x is String)) 0 else x", {{"r", "0 | String"}}, {}},
      {"var x: String | Number = 1\nvar r = if (x is String) 0 else x", {{"r", "Number"}}, {}},
      // Twice negated, the facts are back in their own roles.
      {"var x: String | Number = 1\nvar r = if (not not (x is String)) x else \"n\"", {{"r", "String"}},
       {"Unnecessary double negation can be simplified."}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> names;
    for (const auto& [name, type] : c.types) names.push_back(name);
    Typed t = typed(c.header, names);
    EXPECT_EQ(t.errors, std::vector<std::string>{}) << c.header;
    EXPECT_EQ(t.warnings, c.warnings) << c.header;
    EXPECT_EQ(t.types, c.types) << c.header;
  }
}

}  // namespace
}  // namespace corvane::ts
