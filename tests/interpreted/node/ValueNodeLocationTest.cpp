/*
 * Checks that an executable node located from a syntax node keeps answering that location: after
 * the syntax tree is released, after being located again, and when several threads ask at once.
 * Locations are compared by their described text, so equal answers may be different objects. In
 * the first two tests the arena lives in an inner block while the node lives outside it, so the
 * node is asked only once the tree is gone.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "core/Arena.h"
#include "interpreted/ValueNode.h"
#include "interpreted/binary/LazyPositions.h"
#include "parser/SafeStringBasedParserInput.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/location/CorvLocation.h"

namespace corvane::interpreted {
namespace {

using parser::CorvLocation;
using parser::CorvLocationRef;
using parser::ResourceIdentifier;
using parser::SafeStringBasedParserInput;

// The smallest concrete node; nothing here executes it, so its null result is never used.
class PlainNode final : public ValueNode {
 public:
  model::ValueRef doExecute(ExecutionContext&) const override { return nullptr; }
};

// The ending tells a location that has its input from one that has positions alone, as in
// "my::Script@2-9 over input". The location must not be null, which also goes for a syntax node
// that was given none.
std::string described(const CorvLocationRef& location) {
  return location->resourceName().name() + "@" + std::to_string(location->startIndex()) + "-" +
         std::to_string(location->endIndex()) + (location->input() ? " over input" : " by positions");
}

// A node takes its syntax node's location however that node stores it, answers it after the syntax
// tree and every other holder are gone, and answers an equal location on every request (through its
// place too).
TEST(ValueNodeLocationTest, TakesTheSyntaxLocationAndKeepsItPastTheTree) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  const ResourceIdentifier script("my::Script");
  struct Case {
    const char* name;
    // Gives the syntax node its location. A location that is only borrowed must also go into
    // holders, or it would die when the function returns.
    std::function<void(parser::NullNode&, std::vector<CorvLocationRef>& holders)> store;
  };
  const Case cases[] = {
      {"a borrowed span of the whole input",
       [&](parser::NullNode& n, std::vector<CorvLocationRef>& holders) {
         holders.push_back(CorvLocation::over(input, 0, 0, script));
         // The borrowed location is 0 to 0, so the indices must come from the span: 11 to 17 is
         // "second" in the input.
         n._locationSpanBorrowed(*holders.back(), 11, 17);
       }},
      {"the borrowed location itself",
       [&](parser::NullNode& n, std::vector<CorvLocationRef>& holders) {
         holders.push_back(CorvLocation::over(input, 3, 9, script));
         // With -1, -1 there is no span to apply, and the location's own 3 to 9 is expected.
         n._locationSpanBorrowed(*holders.back(), -1, -1);
       }},
      {"a borrowed location by positions",
       [&](parser::NullNode& n, std::vector<CorvLocationRef>& holders) {
         const CorvLocationRef over = CorvLocation::over(input, 2, 6, script);
         holders.push_back(CorvLocation::make(over->startPosition(), over->endPosition(), script));
         n._locationSpanBorrowed(*holders.back(), -1, -1);
       }},
      {"a borrowed span of a decoded module's whole source",
       [&](parser::NullNode& n, std::vector<CorvLocationRef>& holders) {
         holders.push_back(LazyCorvLocation::make(0, 0, LazyPositionFactory::make(nullptr), script));
         n._locationSpanBorrowed(*holders.back(), 5, 14);
       }},
      {"a counted span",
       [&](parser::NullNode& n, std::vector<CorvLocationRef>&) {
         // The location is a temporary that goes into no holder, so the syntax node itself has to
         // keep it alive.
         n._locationSpan(CorvLocation::over(input, 0, 0, script), 4, 8);
       }},
      {"a location object",
       [&](parser::NullNode& n, std::vector<CorvLocationRef>&) { n._location(CorvLocation::over(input, 1, 5, script)); }},
      {"none", [](parser::NullNode&, std::vector<CorvLocationRef>&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    PlainNode node;
    std::string expected;
    {
      core::Arena arena;
      std::vector<CorvLocationRef> holders;
      auto* syntax = arena.make<parser::NullNode>();
      c.store(*syntax, holders);
      // The arena takes its hold before the holders are cleared; in the other order a borrowed
      // location would be gone when the syntax node is read below.
      for (const CorvLocationRef& holder : holders) arena.hold(*holder);
      holders.clear();
      // The expected text is taken while the tree is still alive, since the syntax node cannot be
      // asked after the block.
      expected = described(syntax->location());
      node.locateAt(*syntax);
    }
    const CorvLocationRef first = node.location();
    EXPECT_EQ(described(first), expected);
    EXPECT_EQ(described(node.location()), expected);
    // The place answers a general location, so the cast may give null; the assertion stops the
    // test before such a result is dereferenced.
    const CorvLocationRef viaPlace(dynamic_cast<const CorvLocation*>(node.place().location().get()));
    ASSERT_NE(viaPlace, nullptr);
    EXPECT_EQ(described(viaPlace), expected);
  }
}

// A node located again answers only its last syntax node's location, also once the tree is gone:
// from a span to another span over the same input, between a span and a location object, and
// after a location of its own.
TEST(ValueNodeLocationTest, LocatedAgainAnswersTheLastLocationPastTheTree) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  const ResourceIdentifier script("my::Script");
  // Steps 0 to 2 locate the node at that syntax node, and 3 gives it a location directly. Step 3
  // leaves expected unchanged, so an order must end in another step: {0, 3, 1} ends with 11 to 17.
  const std::vector<std::vector<int>> orders = {{0, 1}, {1, 1}, {2, 0}, {0, 2}, {3, 0}, {0, 3, 1}};
  for (const std::vector<int>& order : orders) {
    SCOPED_TRACE(::testing::PrintToString(order));
    PlainNode node;
    std::string expected;
    {
      core::Arena arena;
      const CorvLocationRef whole = CorvLocation::over(input, 0, 0, script);
      arena.hold(*whole);
      parser::NullNode* syntax[3] = {arena.make<parser::NullNode>(), arena.make<parser::NullNode>(),
                                     arena.make<parser::NullNode>()};
      // The three ranges differ ("first", "second" and "line"), so an answer left over from an
      // earlier step shows up in the text.
      syntax[0]->_locationSpanBorrowed(*whole, 0, 5);
      syntax[1]->_locationSpanBorrowed(*whole, 11, 17);
      syntax[2]->_location(CorvLocation::over(input, 6, 10, script));
      for (const int step : order) {
        if (step == 3) {
          node._location(CorvLocation::over(input, 1, 2, script));
          continue;
        }
        node.locateAt(*syntax[step]);
        expected = described(syntax[step]->location());
      }
    }
    EXPECT_EQ(described(node.location()), expected);
  }
}

// Threads asking a node's location at once all get the location of its span.
TEST(ValueNodeLocationTest, RacingRequestsAnswerTheSpan) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  const CorvLocationRef whole = CorvLocation::over(input, 0, 0, ResourceIdentifier("my::Script"));
  core::Arena arena;
  auto* syntax = arena.make<parser::NullNode>();
  syntax->_locationSpan(whole, 2, 9);
  PlainNode node;
  // Nothing asks for the location before the threads start, so the first request is itself part of
  // the race.
  node.locateAt(*syntax);
  std::vector<CorvLocationRef> seen(8);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    // Each thread writes only its own element of a vector already at full size, so the writes need
    // no lock; i is copied because the loop goes on changing it. The results are read only after
    // the joins.
    threads.emplace_back([&node, &seen, i] { seen[i] = node.location(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const CorvLocationRef& one : seen) EXPECT_EQ(described(one), "my::Script@2-9 over input");
}

}  // namespace
}  // namespace corvane::interpreted
