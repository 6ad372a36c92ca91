/*
 * Tests how array nodes evaluate their elements: conditional ones, plain and literal lists, and
 * arrays made of a head and a tail. Lambdas and counted nodes record when and how often an element
 * runs, since laziness and sharing do not show in the resulting values. Head and tail arrays are
 * read through an iterator, where a tail runs only once the reading gets to it. The last test
 * reads a long recursive array and checks that the native stack stays flat.
 */
#include "interpreted/node/structure/ArrayNodes.h"

#include <gtest/gtest.h>

#include <thread>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "interpreted/node/NodeTesting.h"
#include "model/values/CVRange.h"
#include "model/values/RangeValue.h"

namespace corvane::interpreted {
namespace {

using nodetesting::NodeTest;

class ArrayNodesTest : public NodeTest {
 public:
  // Pairs an element with the condition that decides whether it is in the array at all; a false
  // condition leaves no gap and no null.
  const ConditionalNode& when(const ValueNode& element, const ValueNode& condition) {
    return make<ConditionalNode>(element, condition);
  }
  // The elements read one by one; the failure's message once reading fails.
  std::string readAll(const model::ValueRef& value) {
    // Kept outside the try so that the elements read before a failure stay in the answer: "0 !
    // Cannot coerce ..." shows that the head was delivered before the tail failed.
    std::string text;
    try {
      model::IteratorRef<model::ValueRef> it = value->evaluate(run()).as<model::ArraySeqRef>()->toIterator();
      while (it->hasNext()) text += show(it->next()) + " ";
    } catch (const core::ExecutionException& failure) {
      text += "! " + failure.message();
    }
    return text;
  }
};

TEST_F(ArrayNodesTest, ConditionalElementsAreAskedFirstAndAbsentOnesNeverRun) {
  std::vector<std::string> order;
  // The comma expression records the call first and then yields the value.
  auto& yes = unit.lambda([&](ExecutionContext&) { return order.push_back("yes"), boolean(true); });
  auto& no = unit.lambda([&](ExecutionContext&) { return order.push_back("no"), boolean(false); });
  auto& one = unit.lambda([&](ExecutionContext&) { return order.push_back("1"), num(1); });
  auto& two = unit.lambda([&](ExecutionContext&) { return order.push_back("2"), num(2); });
  // The failing element stands between the two conditional ones. Both conditions run, then 1, and
  // then the failure stops the array.
  const auto& dynamic = make<DynamicArrayNode>(std::vector<const ValueNode*>{&when(one, yes), &failing(), &when(two, no)});
  EXPECT_THROW(exec(dynamic), std::runtime_error);
  EXPECT_EQ(order, (std::vector<std::string>{"yes", "no", "1"}));  // conditions before any element

  const auto& kept = make<DynamicArrayNode>(std::vector<const ValueNode*>{&when(number(1), truth(true)), &number(2),
                                                                          &when(number(3), truth(false))});
  EXPECT_EQ(show(kept), "[1, 2]");
  // With its only element absent the result is an empty array, not null.
  EXPECT_EQ(show(make<DynamicArrayNode>(std::vector<const ValueNode*>{&when(number(1), truth(false))})), "[]");

  const auto& notBoolean = text("maybe");
  // A condition that is no Boolean is refused with a coercion failure and not taken as false.
  const auto& refused = make<DynamicArrayNode>(std::vector<const ValueNode*>{&when(number(1), notBoolean)});
  try {
    exec(refused);
    FAIL() << "the condition was accepted";
  } catch (const core::UnsupportedTypeCoercionException& failure) {
    EXPECT_EQ(failure.message(), "Cannot coerce String (maybe) to Boolean");
  }
}

TEST_F(ArrayNodesTest, PlainListsRunEveryTimeAndLiteralOnesOnce) {
  int runs = 0;
  const auto& plain = make<ArrayNode>(std::vector<const ValueNode*>{&counted(num(1), runs), &text("x")});
  EXPECT_EQ(show(plain), "[1, \"x\"]");
  exec(plain);
  // Once for the `show` above and once for `exec`.
  EXPECT_EQ(runs, 2);

  int builds = 0;
  const auto& literal = make<LiteralArrayNode>(std::vector<const ValueNode*>{&counted(num(1), builds), &truth(true)});
  // Sized before the threads start, so each writes its own element and the vector never moves.
  std::vector<model::ValueRef> seen(4);
  fixtures::ThreadRuns own = threadRuns(4);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < 4; ++i) threads.emplace_back([&, i] { seen[i] = literal.execute(own[i]); });
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(builds, 1);
  // All threads hold the very same array, not equal copies.
  for (const model::ValueRef& value : seen) EXPECT_EQ(value.get(), seen[0].get());
  // Materialising the literal array gives back that same object and copies nothing.
  EXPECT_EQ(seen[0]->materialize(run()).get(), seen[0].get());
  const auto& empty = make<LiteralArrayNode>(std::vector<const ValueNode*>{});
  EXPECT_EQ(exec(empty).get(), exec(empty).get());
  EXPECT_EQ(show(empty), "[]");
}

TEST_F(ArrayNodesTest, AHeadTailArrayPullsItsTailLazily) {
  int tails = 0;
  const auto& lazy = make<HeadTailArrayNode>(number(0), counted(array({num(1), num(2)}), tails));
  const model::ValueRef value = exec(lazy);
  // Executing the node does not run the tail; only the reading below pulls it.
  EXPECT_EQ(tails, 0);
  EXPECT_EQ(readAll(value), "0 1 2 ");

  auto& range = unit.constant(makeRef<const model::RangeValue>(model::CVRange::inclusiveRange(model::Number(1), model::Number(3))));
  // A tail may be any value that can be read as an array, such as the range 1 to 3. One that
  // cannot fails only after the head has been read. In the row with a false condition the head
  // would fail if it ran, so reading "1 " shows that it is skipped.
  const struct {
    const char* name;
    const ValueNode* head;
    const ValueNode* tail;
    const char* read;
  } cases[] = {
      {"[0 ~ []]", &number(0), &make<LiteralArrayNode>(std::vector<const ValueNode*>{}), "0 "},
      {"[0 ~ 1 to 3]", &number(0), &range, "0 1 2 3 "},
      {"[0 ~ \"s\"]", &number(0), &text("s"), "0 ! Cannot coerce String (\"s\") to Array"},
      {"[0 ~ null]", &number(0), &make<NullNode>(), "0 ! Cannot coerce Null (null) to Array"},
      {"[(0) if false ~ [1]]", &when(failing(), truth(false)), &make<ArrayNode>(std::vector<const ValueNode*>{&number(1)}), "1 "},
      {"[(0) if true ~ [1]]", &when(number(0), truth(true)), &make<ArrayNode>(std::vector<const ValueNode*>{&number(1)}), "0 1 "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(readAll(exec(make<HeadTailArrayNode>(*c.head, *c.tail))), c.read);
  }
  // An absent head runs the tail at once.
  int eager = 0;
  // Nothing reads this array: executing it is enough to run the tail once.
  exec(make<HeadTailArrayNode>(when(number(0), truth(false)), counted(array({}), eager)));
  EXPECT_EQ(eager, 1);
}

TEST_F(ArrayNodesTest, ARecursiveHeadTailArrayStreamsAtConstantStackDepth) {
  // takeWhile-like: count(n) = if (n < kLevels) [n ~ count(n + 1)] else []
  constexpr std::int64_t kLevels = 100000;
  RecursionDepth depth;
  // The callback gets the element n and the call for n + 1 and joins them as head and tail; the
  // empty array ends the recursion. With 3 levels the elements would be 0, 1, 2.
  const ValueNode& count = recursiveCount(
      kLevels, [&](const ValueNode& head, const ValueNode& next) -> const ValueNode& {
        return make<HeadTailArrayNode>(head, next);
      },
      array({}), depth);
  model::IteratorRef<model::ValueRef> it = exec(count)->evaluate(run()).as<model::ArraySeqRef>()->toIterator();
  // The sum of 0 to 99999 is 4999950000, too large for 32 bits.
  std::int64_t sum = 0;
  std::int64_t elements = 0;
  while (it->hasNext()) {
    sum += it->next()->evaluate(run()).as<model::Number>().longValue();
    ++elements;
  }
  EXPECT_EQ(elements, kLevels);
  EXPECT_EQ(sum, kLevels * (kLevels - 1) / 2);
  // Reading must not nest one call inside the next: the frame count stays at 3 or below however
  // many levels are read.
  EXPECT_LE(depth.frames, 3);
  // 65536 bytes over 100000 levels is less than one byte a level, so any stack kept per level
  // would break this bound.
  EXPECT_LT(depth.highest - depth.lowest, 64u * 1024);  // the same native depth at every level
}

}  // namespace
}  // namespace corvane::interpreted
