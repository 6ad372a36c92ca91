#include "interpreted/transform/TransformationStack.h"

#include <gtest/gtest.h>

#include "parser/ast/structure/LiteralNode.h"
#include "parser/exception/CorvRuntimeException.h"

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
  for (int i = 0; i < 600; ++i) stack.dropNode();
  EXPECT_EQ(stack.depth(), 0);
  EXPECT_TRUE(stack.nodes().empty());
}

}  // namespace
}  // namespace corvane::interpreted
