#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "parser/ast/AstKind.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "support/ScopeEngine.h"
#include "ts/graph/TypeCheckingPhase.h"
#include "ts/graph/TypeGraphBuilder.h"
#include "ts/graph/TypeNode.h"

namespace corvane::ts {
namespace {

using scope::testing::ScopeEngine;

struct TypedScript {
  parser::ScopeGraphResult scoped;
  std::shared_ptr<TypeGraph> graph;
  std::vector<std::string> errors;
  std::vector<std::string> warnings;

  TypeNode* node(const std::string& var) const {
    for (auto* directive : scope::testing::named<parser::VarDirective>(scoped.astNode(), var)) {
      return graph ? graph->findNode(directive->variable()) : nullptr;
    }
    return nullptr;
  }
  std::string typeOf(const std::string& var) const {
    TypeNode* found = node(var);
    return found && found->resultType() ? found->resultType()->toString(false, false) : "<untyped>";
  }
};

TypedScript typeScript(ScopeEngine& engine, const std::string& script) {
  parser::ParsingContext& context = engine.context();
  parser::ScopeGraphResult scoped = engine.script("%cv 2.0\n" + script, &context);
  auto result = std::make_shared<TypeCheckingPhase>()->call(scoped, context);
  TypedScript checked{scoped, result.hasResult() ? result.getResult().typeGraph() : nullptr, {}, {}};
  for (const auto& entry : context.messageCollector().errorMessages()) checked.errors.push_back(entry.message->message());
  for (const auto& entry : context.messageCollector().warningMessages()) {
    checked.warnings.push_back(entry.message->message());
  }
  return checked;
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

}  // namespace
}  // namespace corvane::ts
