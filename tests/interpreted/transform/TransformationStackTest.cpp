/*
 * Fills a TransformationStack up to kMaxDepth, then checks that one more push throws, leaves the
 * depth as it was and reports a source place taken from the entries. The nodes live in an arena
 * local to each test and reach the stack as references, so the arena is declared before the stack
 * and outlives it.
 */
#include "interpreted/transform/TransformationStack.h"

#include <gtest/gtest.h>

#include "interpreted/InterpreterFixtures.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::interpreted {
namespace {

TEST(TransformationStackTest, HoldsFiveHundredTwelveNodesAndRefusesTheNext) {
  core::Arena arena;
  parser::NumberNode& node = *arena.make<parser::NumberNode>("1");
  TransformationStack stack;
  EXPECT_EQ(stack.capacity(), 16u);
  for (int i = 0; i < TransformationStack::kMaxDepth; ++i) stack.pushNode(node);
  EXPECT_EQ(stack.depth(), 512);
  EXPECT_EQ(stack.capacity(), 512u);
  try {
    stack.pushNode(node);
    FAIL() << "pushed past the limit";
  } catch (const parser::CorvRuntimeException& e) {
    EXPECT_EQ(e.message(), "Engine Grammar Transformation stack overflow at depth 512");
  }
  EXPECT_EQ(stack.depth(), 512);
  // Dropping makes room again; dropping an empty stack does nothing.
  stack.dropNode();
  stack.pushNode(node);
  // The stack is full again here, so the last 88 of the 600 drops meet an empty stack and must
  // leave the depth at 0, not below.
  for (int i = 0; i < 600; ++i) stack.dropNode();
  EXPECT_EQ(stack.depth(), 0);
  EXPECT_TRUE(stack.nodes().empty());
}

TEST(TransformationStackTest, AnOverflowAtANodeWithoutAPlaceIsAtTheInnermostEntryWithOne) {
  core::Arena arena;
  parser::NumberNode& outer = *arena.make<parser::NumberNode>("1");
  parser::NumberNode& inner = *arena.make<parser::NumberNode>("2");
  parser::NumberNode& made = *arena.make<parser::NumberNode>("3");  // no place, as the checks' copies
  outer._location(fixtures::spanOf("scripts::Main", 3));
  inner._location(fixtures::spanOf("scripts::Main", 7));
  // With made second, outer is the one entry that has a place, so the overflow reports 3; with
  // inner second, inner lies nearer the top and 7 wins.
  for (const parser::NumberNode* pushed : {&made, &inner}) {
    TransformationStack stack;
    stack.pushNode(outer);
    stack.pushNode(*pushed);
    // Starts at 2 for the entries already pushed, so 510 more fill the stack.
    for (int i = 2; i < TransformationStack::kMaxDepth; ++i) stack.pushNode(made);
    try {
      stack.pushNode(made);
      FAIL() << "pushed past the limit";
    } catch (const TransformationStackOverflow& e) {
      const auto* place = core::dynCast<parser::CorvLocation>(e.location().get());
      ASSERT_NE(place, nullptr);
      EXPECT_EQ(place->startIndex(), pushed == &inner ? 7 : 3);
    }
  }
}

}  // namespace
}  // namespace corvane::interpreted
