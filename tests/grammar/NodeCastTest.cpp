#include "grammar/Grammar.h"

#include <gtest/gtest.h>

#include <string>
#include <typeinfo>
#include <vector>

#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "support/ExpressionRun.h"

// The remembered casts of nodeAs: the same answers as dynamic_cast, for every class and base.

namespace corvane::grammar {
namespace {

std::vector<parser::AstNode*> nodesBelow(parser::AstNode* root) {
  std::vector<parser::AstNode*> nodes{root};
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    for (parser::AstNode* child : nodes[i]->children()) {
      if (child) nodes.push_back(child);
    }
  }
  return nodes;
}

// Twice over the nodes: the first pass fills the remembered places, the second reads them.
template <class T>
void expectCastsAsDynamicCast(const std::vector<parser::AstNode*>& nodes, const char* base) {
  for (int pass = 0; pass < 2; ++pass) {
    for (parser::AstNode* node : nodes) {
      EXPECT_EQ(nodeCast<T>(node), dynamic_cast<T*>(node)) << typeid(*node).name() << " as " << base << ", pass " << pass;
    }
  }
}

TEST(NodeCastTest, AnswersAsDynamicCastForNodesOfManyClasses) {
  // More classes than places, with bases at offset 0, virtual bases further in and casts that fail.
  testgrammar::ExpressionRun run(
      "x match { case k is String -> upper(k) case n: 1 -> [a, 'b $(c)', \"d\"] case s if s > 1 -> {a: 1, (b): -2} "
      "case [h ~ t] -> h.x[0] default 3 case is Array<Number | String> {} -> ((y: Number) -> y.a!) "
      "else -> payload.*items[?($.p > 2)] as Object }");
  ASSERT_TRUE(run.ok());
  const std::vector<parser::AstNode*> nodes = nodesBelow(run.node());
  ASSERT_GT(nodes.size(), 60u);
  expectCastsAsDynamicCast<parser::PatternExpressionNode>(nodes, "PatternExpressionNode");
  expectCastsAsDynamicCast<parser::CorvTypeNode>(nodes, "CorvTypeNode");
  expectCastsAsDynamicCast<parser::CorvTypeNodeWithSchema>(nodes, "CorvTypeNodeWithSchema");
  expectCastsAsDynamicCast<parser::AnnotationCapableNode>(nodes, "AnnotationCapableNode");
  expectCastsAsDynamicCast<parser::MutableAstNode>(nodes, "MutableAstNode");
  expectCastsAsDynamicCast<parser::StringNode>(nodes, "StringNode");
  expectCastsAsDynamicCast<parser::AstNode>(nodes, "AstNode");
}

}  // namespace
}  // namespace corvane::grammar
