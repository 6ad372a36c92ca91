/*
 * Checks the tree helpers that work without scopes, mostly on a small labelled tree built afresh
 * for each test. It fixes the order in which walks visit nodes, how a visitor's answer prunes
 * them, and how marks and spans are read. Location injection is checked by numbers worked out by
 * hand, and very deep chains make sure that walking does not depend on the call stack. Qualified
 * names, conditional array elements and native calls follow as separate small cases.
 */
#include "parser/ast/AstNodeHelper.h"

#include <gtest/gtest.h>

#include "TestNodes.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/LocationInjectorHelper.h"
#include "parser/ast/QName.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::parser {
namespace {

using testnodes::TestNode;

class AstNodeHelperTest : public ::testing::Test {
 protected:
  // The tree is R with children A and B, where A holds A1 and A2 and B holds B1. Different child
  // counts make the visiting orders below distinguishable.
  void SetUp() override {
    a1 = leaf("A1");
    a2 = leaf("A2");
    b1 = leaf("B1");
    a = arena.make<TestNode>("A", AstNodes{a1, a2});
    b = arena.make<TestNode>("B", AstNodes{b1});
    r = arena.make<TestNode>("R", AstNodes{a, b});
  }
  TestNode* leaf(const char* label) { return arena.make<TestNode>(label); }
  // The cast is unchecked, so the list may hold nothing but TestNode objects.
  static std::string labels(const AstNodes& nodes) {
    std::string out;
    for (AstNode* n : nodes) out += (out.empty() ? "" : ",") + static_cast<TestNode*>(n)->label();
    return out;
  }

  core::Arena arena;
  TestNode *r, *a, *b, *a1, *a2, *b1;
};

TEST_F(AstNodeHelperTest, WalkOrders) {
  AstNodes seen;
  AstNodeHelper::traverse(r, [&](AstNode* n) { seen.push_back(n); return true; });
  // The children of a node are visited together from left to right, and then the last of them is
  // opened first. That is why B1 comes before A1.
  EXPECT_EQ(labels(seen), "R,A,B,B1,A1,A2");
  seen.clear();
  // Returning false at A skips A1 and A2 but does not end the walk, so B and B1 are still seen.
  AstNodeHelper::traverse(r, [&](AstNode* n) { seen.push_back(n); return n != a; });
  EXPECT_EQ(labels(seen), "R,A,B,B1");
  seen.clear();
  AstNodeHelper::traverse(r, [&](AstNode* n) { seen.push_back(n); return false; });
  EXPECT_EQ(labels(seen), "R");
  seen.clear();
  AstNodeHelper::traverseChildren(r, [&](AstNode* n) { seen.push_back(n); return true; });
  EXPECT_EQ(labels(seen), "A,B,B1,A1,A2");

  EXPECT_EQ(labels(AstNodeHelper::collectChildren(r, [](AstNode*) { return true; })), "A,B,B1,A1,A2");
  EXPECT_TRUE(AstNodeHelper::collectChildren(a1, [](AstNode*) { return true; }).empty());
  std::vector<TestNode*> typed = AstNodeHelper::collectChildrenWith<TestNode>(r);
  // Six nodes less the root, which is not its own child.
  EXPECT_EQ(typed.size(), 5u);

  EXPECT_EQ(AstNodeHelper::find(r, [](AstNode*) { return true; }), r);
  // find goes down into A before it looks at B, unlike traverse, which would meet B first.
  EXPECT_EQ(AstNodeHelper::find(r, [&](AstNode* n) { return n == a1 || n == b; }), a1);  // pre-order
  EXPECT_EQ(AstNodeHelper::find(r, [](AstNode*) { return false; }), nullptr);
}

TEST_F(AstNodeHelperTest, FindOnAVeryDeepChain) {
  AstNode* tip = leaf("tip");
  AstNode* chain = tip;
  // The previous node is passed as the separate last argument and becomes the child, so each step
  // adds one level. A recursive walk would need a stack frame for each of them.
  for (int i = 0; i < 100000; ++i) chain = arena.make<TestNode>("n", AstNodes{}, chain);
  EXPECT_EQ(AstNodeHelper::find(chain, [&](AstNode* n) { return n == tip; }), tip);
  // The chain has 100001 nodes with the tip, and the root is left out.
  EXPECT_EQ(AstNodeHelper::collectChildren(chain, [](AstNode*) { return true; }).size(), 100000u);
}

TEST_F(AstNodeHelperTest, InjectedMarksAndSpans) {
  EXPECT_TRUE(AstNodeHelper::notInjectedNode(*a));
  EXPECT_EQ(AstNodeHelper::markInjectedNode(a, arena), a);
  EXPECT_TRUE(AstNodeHelper::isInjectedNode(*a));
  // The injected mark alone does not make a node an infix call; that takes its own annotation.
  EXPECT_FALSE(AstNodeHelper::isInfixFunctionCall(*a));
  a->annotate(arena.make<InfixNotationFunctionCallAnnotation>());
  EXPECT_TRUE(AstNodeHelper::isInfixFunctionCall(*a));

  a->_location(testnodes::spanAt(2, 10));
  b->_location(testnodes::spanAt(2, 10));
  // Spans decide this and not the tree, since b is a sibling of a. Equal spans count as contained,
  // while an end at 11 is past 10.
  EXPECT_TRUE(AstNodeHelper::containsChild(*a, *b));
  b->_location(testnodes::spanAt(3, 11));
  EXPECT_FALSE(AstNodeHelper::containsChild(*a, *b));
}

TEST_F(AstNodeHelperTest, LocationInjectionNumbersDepthFirst) {
  TestNode* first = leaf("first");
  TestNode* second = leaf("second");
  // Its old indexes, 40 and 41, are replaced by the injection, but its resource name is kept.
  first->_location(testnodes::spanAt(40, 41, "kept"));
  TestNode* root = arena.make<TestNode>("root", AstNodes{first, second});
  int printed = 0;
  LocationInjectorHelper::injectPosition(root, [&](const AstNode& n) {
    ++printed;
    return static_cast<const TestNode&>(n).label();
  });
  struct Case {
    AstNode* node;
    int start, end;
    const char* resource;
  };
  // One counter moves on when a node is entered and again when it is left: root takes 0, first 1
  // and 2, second 3 and 4, and root closes with 5.
  for (Case c : {Case{root, 0, 5, "anonymous"}, Case{first, 1, 2, "kept"}, Case{second, 3, 4, "anonymous"}}) {
    CorvLocationRef where = c.node->location();
    EXPECT_NE(dynamic_cast<const ExtendedCorvLocation*>(where.get()), nullptr);
    EXPECT_EQ(where->startPosition()->index(), c.start);
    EXPECT_EQ(where->endPosition()->index(), c.end);
    // Injected positions have no real line or column, hence -1 and the unknown location text.
    EXPECT_EQ(where->startPosition()->line(), -1);
    EXPECT_EQ(where->startPosition()->column(), -1);
    EXPECT_EQ(where->resourceName().name(), c.resource);
    EXPECT_EQ(where->locationString(), "Unknown location");
  }
  // This has to come before any source() call, since those are what run the printer.
  EXPECT_EQ(printed, 0);  // printed only when asked
  EXPECT_EQ(first->location()->startPosition()->source(), "first");
  EXPECT_EQ(first->location()->endPosition()->source(), "first");
  // The start and end positions each ask the printer, so two reads make two calls.
  EXPECT_EQ(printed, 2);

  TestNode* single = leaf("single");
  // The node takes 7 and 8, and the return value is the last number used.
  EXPECT_EQ(LocationInjectorHelper::injectPosition(single, 7), 8);
  EXPECT_EQ(single->location()->startPosition()->index(), 7);

  // Deep generated trees are numbered without recursion.
  AstNode* chain = leaf("tip");
  for (int i = 0; i < 100000; ++i) chain = arena.make<TestNode>("n", AstNodes{}, chain);
  // Two numbers for each of 100001 nodes, starting at 0, end at 200001.
  EXPECT_EQ(LocationInjectorHelper::injectPosition(chain, 0), 2 * 100001 - 1);
}

TEST(QNameTest, SelectionAndPatterns) {
  QName an{"a", "n"}, a{"a", std::nullopt}, am{"a", "m"};
  // A selector without a local name selects every name under its prefix, but a name without a
  // local part is not selected by one that asks for n.
  EXPECT_TRUE(an.selectedBy(a));
  EXPECT_TRUE(an.selectedBy(an));
  EXPECT_FALSE(an.selectedBy(am));
  EXPECT_FALSE(a.selectedBy(an));
  // For patterns a missing local name is not enough: the flag must be set as well, and it works
  // from either side.
  EXPECT_FALSE(an.matchesPattern(a));
  EXPECT_TRUE(an.matchesPattern(QName{"a", std::nullopt, true}));
  EXPECT_TRUE((QName{"a", "n", true}.matchesPattern(a)));
  EXPECT_TRUE(an.matchesPattern(an));
  QName flagged{"a", "n", true};
  // The flag takes no part in equality, so it must stay out of the hash too.
  EXPECT_EQ(an, flagged);
  EXPECT_EQ(an.hashCode(), flagged.hashCode());
  EXPECT_EQ(an.toString(), "QName(a,Some(n))");
}

TEST_F(AstNodeHelperTest, ConditionalElements) {
  EXPECT_FALSE(AstNodeHelper::containsConditionalElements(*arena.make<ArrayNode>(AstNodes{a, b})));
  EXPECT_FALSE(AstNodeHelper::containsConditionalElements(*arena.make<ArrayNode>(AstNodes{})));
  // A single conditional element among plain ones is enough.
  EXPECT_TRUE(AstNodeHelper::containsConditionalElements(
      *arena.make<ArrayNode>(AstNodes{a, arena.make<ConditionalNode>(b, b1)})));
}

TEST_F(AstNodeHelperTest, NativeNameOfACall) {
  // Builds a call of native with the given arguments, so the cases below differ in nothing else.
  auto call = [&](AstNodes args) {
    return arena.make<FunctionCallNode>(VariableReferenceNode::apply(arena, "native"),
                                        arena.make<FunctionCallParametersNode>(std::move(args)));
  };
  NameIdentifier* name = AstNodeHelper::getNativeIdentifierCall(*call({arena.make<StringNode>("system::Now")}), arena);
  ASSERT_NE(name, nullptr);
  EXPECT_EQ(name->name(), "system::Now");
  // The text is taken whole as the name, with its :: inside, and no loader is split off.
  EXPECT_FALSE(name->loader());

  // Looked through null-safety wrappers.
  auto* wrapped = arena.make<NullSafeNode>(arena.make<NullUnSafeNode>(call({arena.make<StringNode>("x")})));
  ASSERT_NE(AstNodeHelper::getNativeIdentifierCall(*wrapped, arena), nullptr);
  EXPECT_EQ(AstNodeHelper::unwrapSelectors(*wrapped)->productPrefix(), "FunctionCallNode");

  // The name must be known from the tree alone, so a variable as argument, no argument at all, or
  // a node that is not a call gives null.
  EXPECT_EQ(AstNodeHelper::getNativeIdentifierCall(*call({VariableReferenceNode::apply(arena, "n")}), arena), nullptr);
  EXPECT_EQ(AstNodeHelper::getNativeIdentifierCall(*call({}), arena), nullptr);
  EXPECT_EQ(AstNodeHelper::getNativeIdentifierCall(*a, arena), nullptr);
}

}  // namespace
}  // namespace corvane::parser
