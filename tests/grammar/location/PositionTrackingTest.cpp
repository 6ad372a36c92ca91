#include "grammar/location/PositionTracking.h"

#include <gtest/gtest.h>

#include <tuple>

#include "parser/annotation/AstNodeAnnotation.h"
#include "parser/ast/NodeImpl.h"
#include "support/GrammarRun.h"

// Node spans: from a pushed start, from a first child, from the outermost parentheses.

namespace corvane::grammar {
namespace {

using testgrammar::GrammarRun;
using testgrammar::spanOf;

class PairNode final : public parser::NodeImpl<PairNode> {
 public:
  PairNode(parser::AstNode* left, parser::AstNode* right) : left_(left), right_(right) {}
  static constexpr auto fields() { return std::tuple{field("left", &PairNode::left_), field("right", &PairNode::right_)}; }

 private:
  parser::AstNode* left_;
  parser::AstNode* right_;
};

class LeafNode final : public parser::NodeImpl<LeafNode> {
 public:
  static constexpr std::tuple<> fields() { return {}; }
};

Value makePair(Grammar& g, Value l, Value r) { return g.make<PairNode>(requireNode(l), requireNode(r)); }
Value makeOne(Grammar& g, Value operand) { return g.make<PairNode>(requireNode(operand), nullptr); }
Value makeLeaf(Grammar& g) { return g.make<LeafNode>(); }
// ..., start, node -> ..., node marked as written in parentheses from start to the cursor.
Value markEnclosed(Grammar& g, Value start, Value node) {
  requireNode(node)->annotate(g.make<parser::EnclosedMarkAnnotation>(g.locationFrom(valueAs<Start>(start))));
  return node;
}

// A tiny expression language: names, parentheses, "+" and "*" folded from their left operand's
// written start, and a postfix "!" located from its operand's own start.
struct sum;
struct enclosed : pegtl::seq<pushPosition, parenStart, sum, parenEnd, reduce<2, &markEnclosed>> {};
struct atom : pegtl::sor<nameIdentifierNode, enclosed> {};
struct bang : pegtl::seq<ws, pegtl::one<'!'>, reduce<1, &makeOne>, injectUnaryPosition> {};
struct postfix : pegtl::seq<atom, pegtl::opt<bang>> {};
struct product : pegtl::seq<postfix, pegtl::star<ws, pegtl::one<'*'>, ws, postfix, foldFromStart<&makePair>>> {};
struct sum : pegtl::seq<product, pegtl::star<ws, pegtl::one<'+'>, ws, product, foldFromStart<&makePair>>> {};

// A node closed after a token that skipped blanks ends after them.
struct wrapped : pegtl::seq<pushPosition, nameIdentifierNode, ws, reduce<1, &makeOne>, injectPosition> {};
struct empty : pegtl::seq<pushPosition, push<&makeLeaf>, injectPosition> {};
struct absentInjected : pegtl::seq<pushPosition, opt_child<nameIdentifierNode>, injectPosition> {};

std::vector<std::string> spans(GrammarRun& run) {
  std::vector<std::string> out;
  auto* root = run.node(0);
  std::vector<parser::AstNode*> pending{root};
  while (!pending.empty()) {
    parser::AstNode* node = pending.front();
    pending.erase(pending.begin());
    out.push_back(spanOf(*node));
    node->forEachChild([&](parser::AstNode* child) { pending.push_back(child); });
  }
  return out;
}

TEST(PositionTrackingTest, NodesSpanFromWhereTheirWrittenFormStarts) {
  struct Case {
    const char* text;
    std::vector<std::string> spans;  // breadth first
  };
  const Case cases[] = {
      {"a + b", {"[0, 5)", "[0, 1)", "[4, 5)"}},
      // The outer pair of parentheses around the left operand decides.
      {"((a)) + b", {"[0, 9)", "[2, 3)", "[8, 9)"}},
      // The product starts at the parenthesis, the sum inside it at its first operand.
      {"(a + b) * c", {"[0, 11)", "[1, 6)", "[10, 11)", "[1, 2)", "[5, 6)"}},
      // A postfix form starts at its operand's own location, inside the parentheses.
      {"(a) !", {"[1, 5)", "[1, 2)"}},
  };
  for (const Case& c : cases) {
    GrammarRun run(c.text);
    ASSERT_EQ(run.consumed<testgrammar::whole<sum>>(), static_cast<std::int32_t>(std::string_view(c.text).size()));
    EXPECT_EQ(spans(run), c.spans) << c.text;
  }
  GrammarRun twice("((a))");
  twice.consumed<sum>();
  EXPECT_EQ(resolveStartPosition(*twice.node(0)).index, 0);
}

TEST(PositionTrackingTest, SpansEndAtTheCursorAndAreEmptyWhenNothingWasRead) {
  GrammarRun blanks("ab  ");
  ASSERT_EQ(blanks.consumed<wrapped>(), 4);
  EXPECT_EQ(spanOf(*blanks.node(0)), "[0, 4)");
  auto location = blanks.node(0)->location();
  EXPECT_EQ(location->resourceName().name(), "test::Script");
  EXPECT_EQ(location->endPosition()->line(), 1);
  EXPECT_EQ(location->endPosition()->column(), 5);

  GrammarRun nothing("x");
  ASSERT_EQ(nothing.consumed<empty>(), 0);
  EXPECT_EQ(spanOf(*nothing.node(0)), "[0, 0)");

  // An absent piece where a node must be located is a fault of the grammar, not of the text.
  GrammarRun absent("1");
  EXPECT_THROW(absent.consumed<absentInjected>(), GrammarDefect);
}

TEST(PositionTrackingTest, DeeplyNestedTextFailsWithALocatedErrorInsteadOfOverflowing) {
  GrammarRun run(std::string(200000, '(') + "a");
  auto failure = run.parse<testgrammar::whole<sum>>();
  ASSERT_TRUE(failure);
  EXPECT_EQ(failure->kind, FailureKind::TooDeep);
  EXPECT_GT(failure->position.index, 0u);
  EXPECT_LT(failure->position.index, 200000u);
}

}  // namespace
}  // namespace corvane::grammar
