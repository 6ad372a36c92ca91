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

class PlainNode final : public ValueNode {
 public:
  model::ValueRef doExecute(ExecutionContext&) const override { return nullptr; }
};

std::string described(const CorvLocationRef& location) {
  return location->resourceName().name() + "@" + std::to_string(location->startIndex()) + "-" +
         std::to_string(location->endIndex()) + (location->input() ? " over input" : " by positions");
}

// A node takes its syntax node's location however that node stores it, answers it after the syntax
// tree and every other holder are gone, and answers one object for every request.
TEST(ValueNodeLocationTest, TakesTheSyntaxLocationAndKeepsItPastTheTree) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  const ResourceIdentifier script("my::Script");
  struct Case {
    const char* name;
    std::function<void(parser::NullNode&, std::vector<CorvLocationRef>& holders)> store;
  };
  const Case cases[] = {
      {"a borrowed span of the whole input",
       [&](parser::NullNode& n, std::vector<CorvLocationRef>& holders) {
         holders.push_back(CorvLocation::over(input, 0, 0, script));
         n._locationSpanBorrowed(*holders.back(), 11, 17);
       }},
      {"the borrowed location itself",
       [&](parser::NullNode& n, std::vector<CorvLocationRef>& holders) {
         holders.push_back(CorvLocation::over(input, 3, 9, script));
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
      for (const CorvLocationRef& holder : holders) arena.hold(*holder);
      holders.clear();
      expected = described(syntax->location());
      node.locateAt(*syntax);
    }
    const CorvLocationRef first = node.location();
    EXPECT_EQ(described(first), expected);
    EXPECT_EQ(node.location().get(), first.get());
    EXPECT_EQ(node.place().location().get(), first.get());
  }
}

// Threads asking a node's location first at once all get the one object the node keeps.
TEST(ValueNodeLocationTest, RacingFirstRequestsShareOneObject) {
  auto input = SafeStringBasedParserInput::create("first line\nsecond line\n");
  const CorvLocationRef whole = CorvLocation::over(input, 0, 0, ResourceIdentifier("my::Script"));
  core::Arena arena;
  auto* syntax = arena.make<parser::NullNode>();
  syntax->_locationSpan(whole, 2, 9);
  PlainNode node;
  node.locateAt(*syntax);
  std::vector<const parser::CorvLocation*> seen(8, nullptr);
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i < seen.size(); ++i) {
    threads.emplace_back([&node, &seen, i] { seen[i] = node.location().get(); });
  }
  for (std::thread& thread : threads) thread.join();
  for (const parser::CorvLocation* one : seen) EXPECT_EQ(one, node.location().get());
}

}  // namespace
}  // namespace corvane::interpreted
