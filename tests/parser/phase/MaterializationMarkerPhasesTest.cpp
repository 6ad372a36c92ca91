/*
 * Checks the marks that tell whether a variable or a value met by a type has to be materialized.
 * The engine compiles a script or module, and the tests read the annotations off the resulting
 * tree; one test also runs the variable phase a second time by hand. Variable marks are turned
 * into a short text by markOf and decision, so that a case can state the answer, the kind of each
 * reason and its number of places in one string. Other tests compare the cited places with offsets
 * in the source text, and the last one collects type marks in a fixed order.
 */
#include <gtest/gtest.h>

#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/MaterializationMarkerPhases.h"
#include "support/ScopeEngine.h"

namespace corvane::parser {
namespace {

using scope::testing::named;
using scope::testing::ScopeEngine;

// The mark of the declaring name (the one name of that text that carries one).
MaterializeVariableAnnotation* markOf(AstNode* root, const std::string& name) {
  // A name occurs at its uses too, and those carry no mark, so the search goes on until an
  // annotated node turns up.
  for (NameIdentifier* n : named(root, name))
    if (auto* mark = n->annotation<MaterializeVariableAnnotation>()) return mark;
  return nullptr;
}

// "true"/"false", then the kind of each reason with the number of locations it lists.
std::string decision(const MaterializeVariableAnnotation* mark) {
  // A missing mark gets a text of its own, so a name the phase never reached can't pass for one
  // decided as false.
  if (!mark) return "unmarked";
  std::string out = mark->needMaterialize() ? "true" : "false";
  for (const Reason& reason : mark->reasons()) {
    out += " " + reason.message->kind();
    // Only these two kinds list places; a reason of another kind is printed without a number, as
    // in "true VariableModuleOpenAccess".
    if (auto* more = dynamic_cast<const VariableReferencedMoreThanOnce*>(reason.message.get()))
      out += "(" + std::to_string(more->locations().size()) + ")";
    if (auto* other = dynamic_cast<const VariableReferencedInOtherScope*>(reason.message.get()))
      out += "(" + std::to_string(other->locations().size()) + ")";
  }
  return out;
}

// What counts is how many references one run can meet. In x ++ x both are met, so the answer is
// true with two places; in if (c) x else x each branch meets one, so it is false. A single use
// inside a function is still true, for the other scope; two uses there, as in () -> x + x, give
// the reason of more than one reference alone.
TEST(MaterializeVariableMarkerPhaseTest, CountsReferencesPerPathOfExecution) {
  struct Case {
    const char* header;  // declares x (the name checked) unless it says otherwise
    const char* body;
    const char* expected;
  };
  const Case cases[] = {
      {"var x = 1", "x", "false"},
      {"var x = 1", "1", "false"},
      {"var x = 1", "x ++ x", "true VariableReferencedMoreThanOnce(2)"},
      {"var x = 1", "if (c) x else x", "false"},
      {"var x = 1", "if (x) x else 1", "true VariableReferencedMoreThanOnce(1)"},
      {"var x = 1", "unless (c) x else x", "false"},
      {"var x = 1", "c match {\n case a: 1 -> x\n case b: 2 -> x\n}", "false"},
      {"var x = 1", "x match {\n case a: 1 -> x\n}", "true VariableReferencedMoreThanOnce(1)"},
      {"var x = 1", "c match {\n case a if x -> x\n}", "false"},
      {"var x = 1", "() -> x", "true VariableReferencedInOtherScope(1)"},
      {"var x = 1", "() -> x + x", "true VariableReferencedMoreThanOnce(2)"},
      {"var x = 1\nfun f() = x", "f()", "true VariableReferencedInOtherScope(1)"},
      // Only the references of a branch that holds two count as listed (the condition's and the
      // matched value's above, the first one here).
      {"var x = 1", "x ++ (if (c) x else 1)", "true VariableReferencedMoreThanOnce(1)"},
      {"input x application/json", "x.a ++ x.b", "true VariableReferencedMoreThanOnce(2)"},
      {"fun f(x) = x", "1", "false"},
      {"fun f(x) = g((i) -> x)", "1", "true VariableReferencedInOtherScope(1)"},
      {"var y = do {\n var x = 1\n ---\n x + x\n}", "y", "true VariableReferencedMoreThanOnce(2)"},
      {"var y = using (x = 1) [x]", "y", "false"},
      // One use: decided from its ancestors unless alternatives lie on its way.
      {"fun f(x) = x.a.b.c.d", "1", "false"},
      {"fun f(x) = [1] map (i) -> x.a.b", "1", "true VariableReferencedInOtherScope(1)"},
      {"var x = 1", "if (c) x else 1", "false"},
      {"var x = 1", "if (c) (() -> x) else 1", "true VariableReferencedInOtherScope(1)"},
      {"var x = 1", "c match {\n case a: 1 -> () -> x\n}", "true VariableReferencedInOtherScope(1)"},
      {"var x = 1", "[(() -> 1), (() -> x.a)]", "true VariableReferencedInOtherScope(1)"},
  };
  // Alone, and among ten more variables of the header (checked with it in one walk, their uses
  // filed by name), two of them used: each is decided on its own uses.
  std::string others;
  // Gives var z0 = 0 up to var z9 = 9, one per line, each ending in a line break so that the
  // header of the case can follow directly.
  for (int i = 0; i < 10; ++i) others += "var z" + std::to_string(i) + " = " + std::to_string(i) + "\n";
  for (const Case& c : cases) {
    for (const bool among : {false, true}) {
      SCOPED_TRACE(std::string(c.header) + " --- " + c.body + (among ? " (among others)" : ""));
      ScopeEngine engine;
      const std::string header = among ? others + c.header : std::string(c.header);
      // The case's body becomes one item of an array, which adds no alternative path around it; z0
      // is then used once, z1 twice and z2 to z9 not at all.
      const std::string body = among ? "[(" + std::string(c.body) + "), z0, z1 ++ z1]" : std::string(c.body);
      ScopeGraphResult result = engine.script("%cv 2.0\n" + header + "\n---\n" + body);
      EXPECT_EQ(decision(markOf(result.astNode(), "x")), c.expected);
      if (among) {
        EXPECT_EQ(decision(markOf(result.astNode(), "z0")), "false");
        EXPECT_EQ(decision(markOf(result.astNode(), "z1")), "true VariableReferencedMoreThanOnce(2)");
        EXPECT_EQ(decision(markOf(result.astNode(), "z9")), "false");
      }
      // Reasons live in the marks only; a variable that needs materializing must not show up as an
      // error of the script.
      EXPECT_TRUE(result.scope()->parsingContext().messageCollector().errorMessages().empty());
    }
  }
}

// The parameters of one function are checked together: each is decided on its own uses alone.
TEST(MaterializeVariableMarkerPhaseTest, EachParameterCountsItsOwnUses) {
  struct Case {
    const char* name;
    const char* expected;
  };
  // In the function below, a is used in the condition and again in the else branch, so one path
  // holds two uses, of which the condition's is listed. Both uses of b lie in the first branch, c
  // has one use, d has none, and the one use of e is inside a lambda.
  const Case cases[] = {
      {"a", "true VariableReferencedMoreThanOnce(1)"},
      {"b", "true VariableReferencedMoreThanOnce(2)"},
      {"c", "false"},
      {"d", "false"},
      {"e", "true VariableReferencedInOtherScope(1)"},
  };
  ScopeEngine engine;
  ScopeGraphResult result = engine.script(
      "%cv 2.0\nfun f(a, b, c, d, e) = if (a) b + b else [c, (i) -> a, (j) -> e]\n---\nf(1, 2, 3, 4, 5)");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(decision(markOf(result.astNode(), c.name)), c.expected);
  }
}

TEST(MaterializeVariableMarkerPhaseTest, ReasonsNameTheVariableAndTheirPlaces) {
  ScopeEngine engine;
  const std::string text = "%cv 2.0\nvar x = 1\n---\n() -> x";
  ScopeGraphResult result = engine.script(text);
  MaterializeVariableAnnotation* mark = markOf(result.astNode(), "x");
  ASSERT_EQ(mark->reasons().size(), 1u);
  const Reason& reason = mark->reasons()[0];
  // The reason itself points at the declaration: x stands at offset 12 of the text, counted from
  // zero as find does.
  EXPECT_EQ(reason.location->startPosition()->index(), static_cast<std::int32_t>(text.find("x =")));
  auto* other = dynamic_cast<const VariableReferencedInOtherScope*>(reason.message.get());
  ASSERT_NE(other, nullptr);
  // The place listed is the start of the function that holds the use, offset 22, and not the use
  // of x at offset 28.
  EXPECT_EQ(other->locations()[0]->startPosition()->index(), static_cast<std::int32_t>(text.find("()")));
  EXPECT_EQ(reason.message->message().rfind("Variable x is referenced in a different scope from where it was defined.", 0), 0u);
}

// The places a mark's reasons cite are each name's own, read after the phase is done (the names of
// one function are checked together).
TEST(MaterializeVariableMarkerPhaseTest, EachNameCitesItsOwnPlaces) {
  ScopeEngine engine;
  const std::string text = "%cv 2.0\nfun f(a, b, e) = if (a > 0) b * b else [(j) -> e, a]\n---\nf(1, 2, 3)";
  ScopeGraphResult result = engine.script(text);
  // find gives the first match, so each piece must be long enough to hit the intended place: "b
  // else" finds the second b of the product, where "b" alone would stop much earlier.
  const auto at = [&](const char* piece) { return static_cast<std::int32_t>(text.find(piece)); };
  struct Case {
    const char* name;
    std::vector<std::int32_t> cited;
  };
  const Case cases[] = {
      {"a", {at("a > 0")}},  // the use before both paths
      {"b", {at("b * b"), at("b else")}},
      {"e", {at("(j)")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MaterializeVariableAnnotation* mark = markOf(result.astNode(), c.name);
    ASSERT_NE(mark, nullptr);
    // Three names are decided in one go, yet each must end up with a single reason of its own.
    ASSERT_EQ(mark->reasons().size(), 1u);
    std::vector<std::int32_t> cited;
    const Message& message = *mark->reasons()[0].message;
    const auto* more = dynamic_cast<const VariableReferencedMoreThanOnce*>(&message);
    const auto* other = dynamic_cast<const VariableReferencedInOtherScope*>(&message);
    ASSERT_TRUE(more || other);
    // One of the two pointers is set, as asserted above, and both kinds of message offer their
    // places in the same form.
    for (const auto& location : more ? more->locations() : other->locations())
      cited.push_back(location->startPosition()->index());
    EXPECT_EQ(cited, c.cited);
  }
}

// A parameter beside one more, and among eleven more (their uses filed by name): the same decision,
// citing the same places in the same order (a path's references before those of the alternatives
// below it).
TEST(MaterializeVariableMarkerPhaseTest, FewAndManyNamesCiteThePlacesInOneOrder) {
  struct Case {
    const char* body;
    const char* cited;  // under the body: the places cited, numbered in their order
    const char* expected;
  };
  // In the first case the x after the closing parenthesis is on the outer path and is cited first,
  // at column 26. The else branch holds two uses and follows with columns 15 and 20. The x at
  // column 8 is alone in its branch and is not cited.
  const Case cases[] = {
      {"(if (c) x else x ++ x) ++ x", "               2    3     1", "true VariableReferencedMoreThanOnce(3)"},
      {"if (c) (if (d) x else x ++ x) else x ++ x", "                      1    2       3    4", "true VariableReferencedMoreThanOnce(4)"},
      {"if (x) x else [x, (i) -> x]", "    1          2         3", "true VariableReferencedMoreThanOnce(3)"},
      {"[if (c) (if (d) x else 1) else x, x]", "                                  1",
       "true VariableReferencedMoreThanOnce(1)"},
      {"if (c) x else (i) -> x", "              1", "true VariableReferencedInOtherScope(1)"},
      {"c match {\n case a: 1 -> x ++ x\n case b: 2 -> x\n}", "                        1    2",
       "true VariableReferencedMoreThanOnce(2)"},
      {"if (c) x else x", "", "false"},
      {"x", "", "false"},
      // The function's own y shadows the parameter y there; its use of x counts on the path.
      {"[(y) -> y + x, x]", "            1  2", "true VariableReferencedMoreThanOnce(2)"},
  };
  std::string others;
  // Gives ", p0" to ", p9", which continue the parameter list after x and y and make twelve
  // parameters.
  for (int i = 0; i < 10; ++i) others += ", p" + std::to_string(i);
  for (const Case& c : cases) {
    for (const bool among : {false, true}) {
      SCOPED_TRACE(std::string(c.body) + (among ? " (among others)" : ""));
      ScopeEngine engine;
      const std::string text = "%cv 2.0\nfun f(x, y" + (among ? others : std::string()) + ") = " + c.body + "\n---\n1";
      ScopeGraphResult result = engine.script(text);
      MaterializeVariableAnnotation* mark = markOf(result.astNode(), "x");
      EXPECT_EQ(decision(mark), c.expected);
      // The comparison above has already failed for a missing mark; this only keeps the loop below
      // from reading through null.
      if (!mark) continue;
      // The first ") = " closes the parameter list, so four characters on is the start of the
      // body: 22 with two parameters, 62 with twelve. Places are taken relative to it, which lets
      // both runs share one expected string.
      const auto body = static_cast<std::int32_t>(text.find(") = ") + 4);
      std::string cited;
      for (const Reason& reason : mark->reasons()) {
        const auto* more = dynamic_cast<const VariableReferencedMoreThanOnce*>(reason.message.get());
        const auto* other = dynamic_cast<const VariableReferencedInOtherScope*>(reason.message.get());
        ASSERT_TRUE(more || other);
        int order = 0;
        for (const auto& location : more ? more->locations() : other->locations()) {
          const auto at = static_cast<std::size_t>(location->startPosition()->index() - body);
          // Grows the string with blanks just up to the cited column, so it never ends in blanks
          // and stays empty when nothing is cited.
          if (cited.size() <= at) cited.resize(at + 1, ' ');
          // The digit is the position in the message's list, not in the text; one digit per place
          // is enough for up to nine places.
          cited[at] = static_cast<char>('1' + order++);
        }
      }
      EXPECT_EQ(cited, c.cited);
    }
  }
}

TEST(MaterializeVariableMarkerPhaseTest, ModulesCasesAndExistingMarks) {
  ScopeEngine engine;
  engine.module("a::M", "%cv 2.0\nvar v = 1\nfun f(p) = p\n");
  ScopeGraphResult module = engine.scopedModule("a::M");
  // A variable of a module is marked true although nothing in the module uses it, while the
  // parameter p with its one use is decided as usual.
  EXPECT_EQ(decision(markOf(module.astNode(), "v")), "true VariableModuleOpenAccess");
  EXPECT_EQ(decision(markOf(module.astNode(), "p")), "false");

  ScopeGraphResult cases = engine.script(
      "%cv 2.0\n---\nc match {\n case e if e > 1 -> 1\n case [h ~ t] -> h ++ h ++ t ++ t\n}");
  // The name of this case is marked true without any reason, so the text is the bare answer.
  EXPECT_EQ(decision(markOf(cases.astNode(), "e")), "true");
  // Both names of the case carry the reasons of both.
  EXPECT_EQ(decision(markOf(cases.astNode(), "h")),
            "true VariableReferencedMoreThanOnce(2) VariableReferencedMoreThanOnce(2)");
  EXPECT_EQ(decision(markOf(cases.astNode(), "t")), decision(markOf(cases.astNode(), "h")));

  // Run again: a header variable keeps its one mark, an input gets a second that readers ignore.
  ScopeGraphResult script = engine.script("%cv 2.0\ninput i application/json\nvar x = 1\n---\n[x, i, i]");
  // Compiling the script has already set the marks, so this is the second run over the same tree.
  MaterializeVariableMarkerPhase().run(script, script.scope()->parsingContext());
  auto declaring = [&](const std::string& name) {
    for (NameIdentifier* n : named(script.astNode(), name))
      if (n->isAnnotatedWith<MaterializeVariableAnnotation>()) return n;
    // The cast gives both returns of the lambda the same type; a bare nullptr would make its
    // deduced return type ambiguous.
    return static_cast<NameIdentifier*>(nullptr);
  };
  EXPECT_EQ(declaring("x")->annotationsBy<MaterializeVariableAnnotation>().size(), 1u);
  NameIdentifier* input = declaring("i");
  EXPECT_EQ(input->annotationsBy<MaterializeVariableAnnotation>().size(), 2u);
  // i is used twice in the body, and reading a single annotation still gives that answer with two
  // marks present.
  EXPECT_TRUE(input->annotation<MaterializeVariableAnnotation>()->needMaterialize());
}

TEST(MaterializeTypeMarkerPhaseTest, MarksEveryPlaceWhereAValueMeetsAType) {
  struct Case {
    const char* header;
    const char* body;
    const char* expected;  // the marks in order: operands of as/is, patterns, parameters, type names
  };
  // An object type with a field gives true, also as one member of a union or behind a type name;
  // {} and an array of objects give false. With a name there are more marks: x is T gives one for
  // the operand and one for the declaration of T. Types that refer to each other, such as A and B,
  // must still come to an answer, here true for the operand and both names.
  const Case cases[] = {
      {"", "x is String", "false"},
      {"", "x as {a: String}", "true"},
      {"", "x as {}", "false"},
      {"", "x is String | {a: String}", "true"},
      {"", "x match {\n case a is Array<{a: String}> -> 1\n}", "false"},
      {"fun f(a: {b: Number}, c) = a", "1", "true"},
      {"type T = {a: String}", "x is T", "true true"},
      {"type T = Array<{a: String}>", "x is T", "false false"},
      {"type Id<V> = V", "x is Id<{a: String}>", "true false"},
      {"type A = B\ntype B = A", "x is A", "true true true"},
      {"type R = {next: R} | Null", "x is R", "true true"},
      {"", "x + 1", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.header) + " --- " + c.body);
    ScopeEngine engine;
    ScopeGraphResult result = engine.script(std::string("%cv 2.0\n") + c.header + "\n---\n" + c.body);
    std::string marks;
    // Nodes without a mark add nothing, so the text lists marks and not nodes: x is String has two
    // operands but gives one entry, and x + 1 gives an empty text.
    auto add = [&](AstNode* node) {
      if (auto* mark = node->annotation<MaterializeTypeAnnotation>())
        marks += std::string(marks.empty() ? "" : " ") + (mark->needMaterialize() ? "true" : "false");
    };
    // The order of these loops fixes the order of the entries in the expected text, so a new kind
    // of place belongs at a matching position in both.
    for (auto* op : AstNodeHelper::collectChildrenWith<BinaryOpNode>(result.astNode())) {
      add(op->lhs());
      add(op->rhs());
    }
    for (auto* pattern : AstNodeHelper::collectChildrenWith<TypePatternNode>(result.astNode())) add(pattern->pattern());
    // A parameter without a declared type has no node to look at and is passed over, so f(a: {b:
    // Number}, c) gives one entry.
    for (auto* function : AstNodeHelper::collectChildrenWith<FunctionNode>(result.astNode()))
      for (FunctionParameter* p : function->params()->paramList())
        if (p->wtype()) add(p->wtype());
    for (auto* type : AstNodeHelper::collectChildrenWith<TypeDirective>(result.astNode())) add(type->variable());
    EXPECT_EQ(marks, c.expected);
  }
}

}  // namespace
}  // namespace corvane::parser
