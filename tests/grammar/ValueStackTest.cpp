#include "grammar/ValueStack.h"

#include <gtest/gtest.h>

#include <span>
#include <string>
#include <variant>

namespace corvane::grammar {
namespace {

using Slot = std::variant<std::monostate, int, std::string>;

TEST(ValueStackTest, RollsBackToAMarkAndPopsTypedValues) {
  ValueStack<Slot> stack;
  stack.push(1);
  const std::size_t mark = stack.mark();
  stack.push(std::string("a"));
  stack.push(2);
  ASSERT_EQ(stack.since(mark).size(), 2u);
  EXPECT_EQ(std::get<std::string>(stack.since(mark)[0]), "a");
  stack.rollback(mark);
  ASSERT_EQ(stack.size(), 1u);
  stack.rollback(5);  // a mark above the top changes nothing
  EXPECT_EQ(stack.size(), 1u);

  stack.push(std::string("b"));
  EXPECT_EQ(stack.popAs<std::string>(), "b");
  EXPECT_EQ(stack.popAs<int>(), 1);
  EXPECT_TRUE(stack.empty());
}

TEST(ValueStackTest, WrongKindsAndMissingValuesAreGrammarDefects) {
  ValueStack<Slot> stack;
  EXPECT_THROW(stack.pop(), GrammarDefect);
  EXPECT_THROW(stack.top(), GrammarDefect);
  stack.push(7);
  EXPECT_THROW(stack.popAs<std::string>(), GrammarDefect);
  EXPECT_EQ(stack.size(), 1u);  // a refused pop leaves the value in place
  EXPECT_THROW(stack.peek(1), GrammarDefect);
  EXPECT_THROW(stack.since(2), GrammarDefect);
}

TEST(ValueStackTest, LowWaterMarkSeesPopsBelowTheStartingSize) {
  ValueStack<int> stack;
  stack.push(1);
  stack.push(2);
  const std::size_t outer = stack.resetLowWater();
  stack.push(3);
  stack.pop();
  EXPECT_EQ(stack.lowWater(), 2u);
  stack.pop();
  stack.push(9);
  EXPECT_EQ(stack.lowWater(), 1u);  // popped one value it had not pushed
  stack.restoreLowWater(outer);
  EXPECT_EQ(stack.lowWater(), 0u);
}

// Giving back the spare room keeps every value; the stack grows again after it, from any size
// (none, one, many values).
TEST(ValueStackTest, ShrinkingKeepsTheValuesAndTheStackGrowsAgain) {
  for (const int kept : {0, 1, 300}) {
    SCOPED_TRACE(kept);
    ValueStack<int> stack;
    for (int i = 0; i < 5000; ++i) stack.push(i);
    stack.rollback(static_cast<std::size_t>(kept));
    stack.shrink();
    ASSERT_EQ(stack.size(), static_cast<std::size_t>(kept));
    for (int i = 0; i < 700; ++i) stack.push(-i);
    ASSERT_EQ(stack.size(), static_cast<std::size_t>(kept) + 700);
    const std::span<int> values = stack.since(0);
    for (int i = 0; i < kept; ++i) ASSERT_EQ(values[static_cast<std::size_t>(i)], i);
    for (int i = 0; i < 700; ++i) ASSERT_EQ(values[static_cast<std::size_t>(kept + i)], -i);
  }
}

}  // namespace
}  // namespace corvane::grammar
