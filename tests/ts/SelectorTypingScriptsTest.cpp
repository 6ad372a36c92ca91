// Selections in real scripts through the type check: the types of the variables that hold them and
// the warnings the selector rules report.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser/ast/header/directives/VarDirective.h"
#include "support/ScopeEngine.h"
#include "support/TypeCheckedScript.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeNode.h"

namespace corvane::ts {
namespace selector_scripts_test {

using scope::testing::ScopeEngine;

struct Case {
  const char* script;
  const char* type;  // of the variable r, "?" when marked optional
  std::vector<std::string> warnings = {};  // PropertyNotDefined texts
};

TEST(SelectorTypingScriptsTest, SelectionsTypeTheirVariables) {
  const Case cases[] = {
      {"var x: {a: String} = {a: \"s\"}\nvar r = x.a\n---\nr", "String"},
      {"var x: {a: String} = {a: \"s\"}\nvar r = x.b\n---\nr", "Any"},
      {"var x: {| a: String |} = {a: \"s\"}\nvar r = x.b\n---\nr", "Null",
       {"Property: `b` was not found in: `{| a: String |}`. Similar options are: \n\t- a"}},
      {"var xs: Array<{a: String}> = []\nvar r = xs.*a\n---\nr", "Array<String>"},
      {"var d: {a @(id: Number): String} = {a @(id: 1): \"x\"}\nvar r = d.a.@id\n---\nr", "Number"},
      {"var d: {a @(id: Number): String} = {a @(id: 1): \"x\"}\nvar r = d.a.@\n---\nr", "{ id: Number }"},
      {"var d: {a @(id: Number): String} = {a @(id: 1): \"x\"}\nvar r = d.a.*@id\n---\nr", "Array<Number>"},
      {"var d: {a @(id: Number): String} = {a @(id: 1): \"x\"}\nvar r = d.a.@x\n---\nr", "Any"},
      {"var x: {| a: String |} = {a: \"s\"}\nvar r = x.*b\n---\nr", "Null"},
      // From 2.11 a value selected from an optional object is optional.
      {"%cv 2.10\nvar x: {a?: {b: String}} = {}\nvar r = x.a.b\n---\nr", "String"},
      {"%cv 2.11\nvar x: {a?: {b: String}} = {}\nvar r = x.a.b\n---\nr", "String | Null"},
      {"var x: {a: String, b: Number} = {a: \"s\", b: 1}\nvar r = x.&a\n---\nr", "{ a: String }"},
      {"type Node = {name: String, children: Array<Node>}\nvar n: Node = {name: \"a\", children: []}\nvar r = n..name\n---\nr",
       "Array<String>"},
      {"var x: {a: String, b: Number} = {a: \"s\", b: 1}\nvar r = x[0]\n---\nr", "Any"},
      {"var r = now().timezone\n---\nr", "TimeZone"},
      {"var r = now().year\n---\nr", "Number"},
      // A tested selection is narrowed inside the branch where the test holds.
      {"var x: {a: String | Number} = {a: 1}\nvar r = if (x.a is String) x.a else \"n\"\n---\nr", "String"},
      {"var x: {a: String | Number} = {a: 1}\nvar r = if (x.a is String) true else x.a\n---\nr", "true | Number"},
      {"var x: {a: {b: String | Null}} = {a: {b: null}}\nvar r = if (x.a.b != null) x.a.b else \"\"\n---\nr",
       "String"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.script);
    ScopeEngine engine;
    engine.implicitImports = true;
    engine.cache(corvane::testing::typeCheckingPhaseStages());
    const corvane::testing::TypeCheckedScript checked = corvane::testing::typeCheckScript(engine, c.script);
    ASSERT_TRUE(checked.graph);
    const CorvType* selected = checked.type("r");
    const std::string type =
        selected ? selected->toString(false, true) + (selected->isOptional() ? "?" : "") : "<untyped>";
    EXPECT_EQ(type, c.type);
    std::vector<std::string> warnings;
    // The selector rules' own warnings (the core module's check may report others).
    for (const std::string& warning : checked.warnings) {
      if (warning.rfind("Property: ", 0) == 0) warnings.push_back(warning);
    }
    EXPECT_EQ(warnings, c.warnings);
    EXPECT_TRUE(checked.errors.empty()) << checked.errors.front();
  }
}

}  // namespace selector_scripts_test
}  // namespace corvane::ts
