#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser/ast/AstKind.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "support/ScopeEngine.h"
#include "support/TypeCheckedScript.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeGraphBuilder.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/SelectorTypeRules.h"
#include "ts/resolvers/UpdateTypeResolvers.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

using TypedScript = corvane::testing::TypeCheckedScript;
TypedScript typeScript(ScopeEngine& engine, const std::string& script) {
  return corvane::testing::typeCheckScript(engine, script);
}

std::string syntaxKindOf(const TypeNode& node) { return std::string(parser::astKindName(node.astNode()->kind())); }

// The incoming edges of every node of the kinds, in node order: "Kind: label<-SourceKind ...".
std::vector<std::string> incomingWiring(const TypeGraph& graph, const std::vector<std::string>& kinds) {
  std::vector<std::string> lines;
  for (TypeNode* node : graph.nodes()) {
    const std::string kind = syntaxKindOf(*node);
    if (std::find(kinds.begin(), kinds.end(), kind) == kinds.end()) continue;
    std::string line = kind + ":";
    for (Edge* edge : node->incomingEdges()) {
      line += " " + (edge->label() ? edge->label()->name : std::string("-")) + "<-" + syntaxKindOf(*edge->source());
      if (edge->expected()) line += "(" + edge->expected()->toString(false, false) + ")";
    }
    lines.push_back(line);
  }
  return lines;
}

// The walk gives each case a node fed by the matched value, the case's function and its test;
// bodies, bound names, guards and regular expressions get no node in the enclosing graph.
TEST(PatternAndUpdateTypingTest, MatchCasesAreWiredByPatternKind) {
  ScopeEngine engine;
  TypedScript checked = typeScript(engine,
                          "var x: String | Number = 1\n---\nx match {\n"
                          "  case s is String -> s\n"
                          "  case n: 2 -> n\n"
                          "  case r matches /a/ -> r\n"
                          "  case g if g == 1 -> g\n"
                          "  case [] -> 0\n"
                          "  case {} -> 0\n"
                          "  case [h ~ t] -> h\n"
                          "  case {k: v ~ t} -> v\n"
                          "  else e -> e\n}");
  ASSERT_TRUE(checked.graph);
  EXPECT_TRUE(checked.errors.empty()) << ::testing::PrintToString(checked.errors);
  const std::vector<std::string> expected = {
      "PatternMatcherNode: -<-TypePatternNode -<-LiteralPatternNode -<-RegexPatternNode -<-ExpressionPatternNode "
      "-<-EmptyArrayPatternNode -<-EmptyObjectPatternNode -<-DeconstructArrayPatternNode "
      "-<-DeconstructObjectPatternNode -<-DefaultPatternNode",
      "TypePatternNode: pattern_expression<-VariableReferenceNode match_expression<-FunctionNode "
      "case_expression<-TypeReferenceNode",
      "LiteralPatternNode: match_expression<-FunctionNode case_expression<-NumberNode",
      "RegexPatternNode: pattern_expression<-VariableReferenceNode(String) match_expression<-FunctionNode "
      "case_expression<-FunctionNode",
      "ExpressionPatternNode: pattern_expression<-VariableReferenceNode match_expression<-FunctionNode "
      "case_expression<-FunctionNode",
      "EmptyArrayPatternNode: pattern_expression<-VariableReferenceNode match_expression<-FunctionNode",
      "EmptyObjectPatternNode: pattern_expression<-VariableReferenceNode match_expression<-FunctionNode",
      "DeconstructArrayPatternNode: pattern_expression<-VariableReferenceNode match_expression<-FunctionNode",
      "DeconstructObjectPatternNode: pattern_expression<-VariableReferenceNode match_expression<-FunctionNode",
      "DefaultPatternNode: pattern_expression<-VariableReferenceNode match_expression<-FunctionNode",
  };
  EXPECT_EQ(incomingWiring(*checked.graph,
                   {"PatternMatcherNode", "TypePatternNode", "LiteralPatternNode", "RegexPatternNode",
                    "ExpressionPatternNode", "EmptyArrayPatternNode", "EmptyObjectPatternNode",
                    "DeconstructArrayPatternNode", "DeconstructObjectPatternNode", "DefaultPatternNode"}),
            expected);
  // The case functions have no incoming edges; no body node is in the enclosing graph.
  for (TypeNode* node : checked.graph->nodes()) {
    if (syntaxKindOf(*node) == "FunctionNode") {
      EXPECT_TRUE(node->incomingEdges().empty());
    }
    EXPECT_NE(syntaxKindOf(*node), "BinaryOpNode");
  }
}

TEST(PatternAndUpdateTypingTest, UpdateCasesGiveFunctionConditionAndTargetEdgesInOrder) {
  ScopeEngine engine;
  TypedScript checked = typeScript(engine,
                          "ns p http://p.example\n---\n{a: 1} update {\n"
                          "  case x at .a -> 2\n"
                          "  case y at .p#b if (y == 1) -> 3\n"
                          "  case .p#c -> 4\n}");
  ASSERT_TRUE(checked.graph);
  EXPECT_TRUE(checked.errors.empty()) << ::testing::PrintToString(checked.errors);
  // A prefix's declaration is linked after the walk, so each use of it records its edge.
  const std::vector<std::string> expected = {
      "UpdateNode: function-0<-FunctionNode condition-1<-FunctionNode function-1<-FunctionNode "
      "function-2<-FunctionNode update_to<-ObjectNode namespace-p<-NameIdentifier namespace-p<-NameIdentifier",
  };
  EXPECT_EQ(incomingWiring(*checked.graph, {"UpdateNode"}), expected);
}

// Scripts as data: each case is a call of its function with the types its pattern binds, and the
// match is the union of the typed cases; the messages are the guard's and the matched value's edges.
TEST(PatternAndUpdateTypingTest, MatchUnifiesTheCaseTypesOverEveryPatternKind) {
  struct Case {
    const char* script;
    const char* type;
    std::vector<std::string> errors = {};
    std::vector<std::string> warnings = {};
  };
  const std::string x = "var x: String | Number = 1\n";
  const Case cases[] = {
      {"var m = x match { case s is String -> s case n is Number -> 1 }\n---\nm", "String | 1"},
      {"var m = x match { case n is Number -> n else -> \"e\" }\n---\nm", "Number | \"e\""},
      {"var m = x match { case s is String -> true else e -> e }\n---\nm", "true | String | Number"},
      {"var a: Any = 1\nvar m = a match { case s is String -> s }\n---\nm", "String"},
      // A tested type the value cannot have: Nothing, left out of the union.
      {"var y: String = \"a\"\nvar m = y match { case n is Number -> n else -> 0 }\n---\nm", "0"},
      {"var m = x match { case a: \"k\" -> a else -> 0 }\n---\nm", "\"k\" | 0"},
      {"var m = x match { case r matches /a/ -> r }\n---\nm", "Array<Array<String>>", {},
       {"Auto-Coercing type from: `String | Number` to: `String`."}},
      {"var m = x match { case g if \"t\" -> g }\n---\nm", "String | Number",
       {"Expecting Type: `Boolean`, but got: `\"t\"`."}},
      {"var m = x match { case g if \"true\" -> g }\n---\nm", "String | Number", {},
       {"Auto-Coercing type from: `\"true\"` to: `Boolean`."}},
      {"var m = x match { case [] -> 1 case {} -> \"o\" }\n---\nm", "1 | \"o\""},
      {"var a: Array<Number> = [1]\nvar m = a match { case [h ~ t] -> h }\n---\nm", "Number"},
      {"var a: Array<Number> = [1]\nvar m = a match { case [h ~ t] -> t }\n---\nm", "Array<Number>"},
      {"var o: {a: Number} = {a: 1}\nvar m = o match { case {k: v ~ t} -> v }\n---\nm", "Number"},
      {"var o: {a: Number} = {a: 1}\nvar m = o match { case {k: v ~ t} -> t }\n---\nm", "{ a: Number }"},
      // A deconstruction of what is not an array or an object with properties leaves its case out.
      {"var a: Array<Number> | Null = null\nvar m = a match { case [h ~ t] -> h else -> 0 }\n---\nm", "0"},
      {"var o: {} = {}\nvar m = o match { case {k: v ~ t} -> v else -> 0 }\n---\nm", "0"},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    TypedScript checked = typeScript(engine, x + c.script);
    EXPECT_EQ(checked.errors, c.errors) << c.script;
    EXPECT_EQ(checked.warnings, c.warnings) << c.script;
    EXPECT_EQ(checked.typeOf("m"), c.type) << c.script;
  }
}

// Updates as data: the target's type rebuilt along the cases' paths; unknown paths leave it, and
// the declared type of the target is the same afterwards.
TEST(PatternAndUpdateTypingTest, UpdatePathsRebuildTheTargetsType) {
  struct Case {
    const char* declared;
    const char* cases;
    const char* type;
    std::vector<std::string> errors = {};
    std::vector<std::string> warnings = {};
  };
  const Case cases[] = {
      {"{ a: Number }", "case x at .a -> \"s\"", "{ a: \"s\" }"},
      {"{ a: Number }", "case x at .b -> x", "{ a: Number }"},
      {"{ a: Number }", "case x at .b! -> x", "{a: Number, b: Null}"},
      {"{ a: Number }", "case (x, i) at .a -> i", "{ a: Number }"},
      {"{ a?: Number }", "case x at .a -> \"s\"", "{ a?: \"s\" }"},
      {"{ a?: Number }", "case x at .a! -> \"s\"", "{ a: \"s\" }"},
      {"{ a @(k: String): Number }", "case x at .a.@k -> 1", "{ a @(k: 1): Number }"},
      {"{ a @(k: String): Number }", "case x at .a.@j -> 1", "{ a @(k: String): Number }"},
      {"{ a @(k: String): Number }", "case x at .a.@j! -> x", "{ a @(k: String, j: Null): Number }"},
      {"{ a @(k: String): Number }", "case x at .a.@k -> 1 case y at .a.@k -> |2020-01-01|",
       "{ a @(k: 1 | Date): Number }"},
      {"Array<String>", "case x at [0] -> 1", "Array<1 | String>"},
      {"Array<String>", "case x at [0] -> 1 case y at [1] -> |2020-01-01|", "Array<1 | Date | String>"},
      {"{ a: Array<{ b: String }> }", "case x at .a[0].b -> 1", "{ a: Array<{ b: 1 } | { b: String }> }"},
      {"{ a: String } | { a: Number }", "case x at .a -> x", "{ a: String } | { a: Number }"},
      {"String", "case x at .a -> 1", "String"},
      // Field and multi-field steps of one name share the first one's updater (a single-field step).
      {"{ a*: String }", "case x at .a -> 1 case y at .*a -> 2", "{ a*: 1 | 2 | String }"},
      // A dynamic name rebuilds every field; a dynamic attribute name takes no part.
      {"{a: String, b: Number}", "case x at .\"$(x)\" -> 1", "{a: 1, b: 1}"},
      {"{ a @(k: String): Number }", "case x at .a.@\"$(x)\" -> 1", "{ a @(k: String): Number }"},
      // A condition keeps the old type possible, unless it is the literal false; one that is not
      // Boolean is reported on it.
      {"{ a: Number }", "case x at .a if (true) -> \"s\"", "{ a: Number | \"s\" }"},
      {"{ a: Number }", "case x at .a if (false) -> \"s\"", "{ a: Number }"},
      {"{ a: Number }", "case x at .a if (x == 1) -> \"s\"", "{ a: Number | \"s\" }"},
      {"{ a: Number }", "case x at .a if (\"t\") -> \"s\"", "{ a: Number | \"s\" }",
       {"Expecting Type: `Boolean`, but got: `\"t\"`."}},
      {"{ a: Number }", "case x at .a if (\"true\") -> \"s\"", "{ a: Number | \"s\" }", {},
       {"Auto-Coercing type from: `\"true\"` to: `Boolean`."}},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    const std::string script = std::string("var o: ") + c.declared + " = null\nvar u = o update { " + c.cases + " }\n---\nu";
    TypedScript checked = typeScript(engine, script);
    EXPECT_EQ(checked.typeOf("u"), c.type) << script;
    // The declared type holds whatever the value: the first error is the null's.
    std::vector<std::string> errors{std::string("Expecting Type: `") + c.declared + "`, but got: `Null`."};
    errors.insert(errors.end(), c.errors.begin(), c.errors.end());
    EXPECT_EQ(checked.errors, errors) << script;
    EXPECT_EQ(checked.warnings, c.warnings) << script;
    EXPECT_EQ(checked.typeOf("o"), c.declared) << script;
  }
}

// A prefix whose namespace the update node receives selects fields of that namespace only; a
// prefix that names no namespace selects the local name in any namespace.
TEST(PatternAndUpdateTypingTest, NamespacedStepsSelectByTheirPrefixesUri) {
  struct Case {
    const char* path;
    const char* type;
    std::size_t errors;
  };
  const Case cases[] = {
      {".p#a", "{ns0#a: 1, ns1#a: String, a: Boolean} \nns ns0 http://p.example\nns ns1 http://q.example\n", 0},
      {".r#a", "{ns0#a: 1, ns1#a: 1, a: 1} \nns ns0 http://p.example\nns ns1 http://q.example\n", 1},
  };
  for (const auto& c : cases) {
    ScopeEngine engine;
    const std::string script = std::string("ns p http://p.example\nns q http://q.example\n") +
                               "var o: {p#a: Number, q#a: String, a: Boolean} = null\nvar u = o update { case x at " +
                               c.path + " -> 1 }\n---\nu";
    TypedScript checked = typeScript(engine, script);
    EXPECT_EQ(checked.typeOf("u"), c.type) << script;
    EXPECT_EQ(checked.errors.size(), 1 + c.errors) << script << ::testing::PrintToString(checked.errors);
  }
}

// The step rules type a path step as the selection it stands for, from its "value" and
// "property_selector" edges (no walk row makes step nodes: the nodes are made here).
TEST(PatternAndUpdateTypingTest, StepRulesTypeTheSelectionOfTheirStep) {
  ScopeEngine engine;
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped =
      engine.script("%cv 2.0\n---\n{a: 1} update { case x at .a -> 1 case y at [0] -> 2 }", &context);
  auto* field = parser::AstNodeHelper::collectChildrenWith<parser::FieldNameUpdateSelectorNode>(scoped.astNode()).front();
  auto* index = parser::AstNodeHelper::collectChildrenWith<parser::ArrayIndexUpdateSelectorNode>(scoped.astNode()).front();
  auto arena = std::make_shared<core::Arena>();
  struct Step {
    parser::AstNode* syntax;
    const CorvTypeResolver* rule;
    const CorvType* value;
    const CorvType* selector;
    const char* type;
  };
  auto* number = arena->make<NumberType>();
  const Step steps[] = {
      {field, arena->make<FieldBasedUpdateSelectorResolver>(valueSelectorCustomTypeResolver()),
       arena->make<ObjectType>(Properties{KeyValuePairType::make(
           *arena, arena->make<KeyType>(arena->make<NameType>(parser::QName{"a"})), static_cast<const CorvType*>(number))}),
       arena->make<NameType>(parser::QName{"a"}), "Number"},
      {index, &ArrayIndexUpdateSelectorResolver::instance(), arena->make<ArrayType>(arena->make<StringType>()),
       arena->make<NumberType>("0"), "String"},
  };
  std::vector<TypeNode*> nodes;
  std::vector<TypeNode*> stepNodes;
  for (const Step& step : steps) {
    auto* value = arena->make<TypeNode>(step.syntax, arena->make<LiteralTypeResolver>(step.value));
    auto* selector = arena->make<TypeNode>(step.syntax, arena->make<LiteralTypeResolver>(step.selector));
    auto* node = arena->make<TypeNode>(step.syntax, step.rule);
    arena->make<Edge>(value, node, EdgeLabels::VALUE);
    arena->make<Edge>(selector, node, EdgeLabels::PROPERTY_SELECTOR);
    nodes.insert(nodes.end(), {value, selector, node});
    stepNodes.push_back(node);
  }
  TypeGraph graph(nodes, nullptr, arena, nullptr);
  CorvTypeResolutionContext resolution(graph, context);
  resolution.newExecutorWithContext(*scoped.scope(), graph, context);
  resolution.currentExecutor().scheduleNodes();
  resolution.currentExecutor().start();
  resolution.endContext();
  for (std::size_t i = 0; i < stepNodes.size(); ++i) {
    ASSERT_TRUE(stepNodes[i]->resultType()) << steps[i].type;
    EXPECT_EQ(stepNodes[i]->resultType()->toString(false, false), steps[i].type);
  }
}

}  // namespace
}  // namespace corvane::ts
