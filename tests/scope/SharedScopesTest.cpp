#include <gtest/gtest.h>

#include <algorithm>

#include "parser/phase/listener/ParsingNotificationListener.h"
#include "scope/VariableScope.h"
#include "support/ScopeEngine.h"

namespace corvane::scope {
namespace {

using parser::ResourceIdentifier;

struct Resolutions final : parser::BaseParsingNotificationListener {
  std::vector<std::string> names;
  void startResolvingResource(const ResourceIdentifier& name, const sdk::CorvResourceResolver&) override {
    names.push_back(name.fullQualifiedName());
  }
};

// A cached module's scopes keep the cache's own context: an import of the module resolved later,
// for another compilation, neither reaches the compilation that first asked for the module (gone
// by then) nor reports into anyone's messages; the compilation doing the work hears of it.
TEST(SharedScopesTest, LateImportsOfACachedModuleNeverReachTheFirstRequester) {
  testing::ScopeEngine engine;
  // Nothing of the module's own compilation resolves `d` (no parameter to follow, no call).
  engine.module("s::Shared", "%cv 2.0\nimport * from s::Broken\nfun f() = d\n")
      .module("s::Broken", "%cv 2.0\nfun d(x) = \n)\n");
  engine.cache();
  auto firstHeard = std::make_shared<Resolutions>();
  auto first = parser::ParsingContext::apply(ResourceIdentifier("first"), engine.manager, nullptr);
  first->notificationManager().addListener(firstHeard);
  std::shared_ptr<parser::MessageCollector> firstMessages = first->sharedMessageCollector();
  std::shared_ptr<ScopesNavigator> shared = first->getScopeGraphForModule(ResourceIdentifier("s::Shared")).getResult().scope();
  EXPECT_NE(&shared->parsingContext(), first.get());
  EXPECT_TRUE(shared->parsingContext().isSealed());
  first.reset();  // the first compilation is over
  const std::size_t heardBefore = firstHeard->names.size();

  parser::ParsingContext& second = engine.context("second");
  auto secondHeard = std::make_shared<Resolutions>();
  second.notificationManager().addListener(secondHeard);
  {
    parser::CurrentRequestScope during(second.notificationManager());
    EXPECT_EQ(testing::texts(shared->invalidReferences()), std::vector<std::string>{"d"});  // s::Broken has no graph
  }
  EXPECT_EQ(firstHeard->names.size(), heardBefore);
  EXPECT_EQ(secondHeard->names, (std::vector<std::string>{"s::Broken"}));
  EXPECT_FALSE(firstMessages->hasErrors());
  EXPECT_FALSE(second.messageCollector().hasErrors());
  EXPECT_FALSE(shared->parsingContext().messageCollector().hasErrors());
}

// A published module's scopes answer from the segments of its tree (cut below its second level,
// found by span) as the whole map does, for every node of the tree, asked deepest and last first.
TEST(SharedScopesTest, SegmentsOfAPublishedTreeAnswerAsTheWholeMap) {
  const std::string source =
      "%cv 2.0\n"
      "var top = 1\n"
      "fun f<T>(x: T, y = do { var z = 2 --- z }): T = do {\n"
      "  var inner = (a) -> a + top\n"
      "  fun g(b) = b match { case c is Number -> c + inner(1) else -> 0 }\n"
      "  ---\n"
      "  [x] map ((item, index) -> g(index)) then x\n"
      "}\n"
      "type Box<V> = { value: V }\n"
      "fun h(box: Box<String>) = box.value ++ (top as String)\n";
  for (const char* name : {"s::Segments", "cv::Core"}) {
    testing::ScopeEngine engine;
    engine.module("s::Segments", source);
    engine.cache();
    auto result = engine.context().getScopeGraphForModule(ResourceIdentifier(name));
    ASSERT_TRUE(result.hasResult()) << name;
    std::shared_ptr<ScopesNavigator> shared = result.getResult().scope();
    std::vector<parser::AstNode*> nodes;
    std::vector<parser::AstNode*> stack{shared->rootNode()};
    while (!stack.empty()) {
      parser::AstNode* node = stack.back();
      stack.pop_back();
      nodes.push_back(node);
      node->forEachChild([&](parser::AstNode* child) { stack.push_back(child); });
    }
    std::reverse(nodes.begin(), nodes.end());
    std::vector<VariableScope* const*> fromSegments;
    for (parser::AstNode* node : nodes) fromSegments.push_back(shared->scopeFromSegments(node));
    std::shared_ptr<const ScopesNavigator::NodeToScope> whole = shared->getAstNodeToScope();
    bool answered = false;
    for (std::size_t i = 0; i < nodes.size(); ++i) {
      if (!fromSegments[i]) continue;
      answered = true;
      VariableScope* const* expected = whole->get(nodes[i]);
      ASSERT_NE(expected, nullptr) << name << " " << nodes[i]->toString();
      EXPECT_EQ(*fromSegments[i], *expected) << name << " " << nodes[i]->toString();
    }
    EXPECT_TRUE(answered) << name;
  }
}

}  // namespace
}  // namespace corvane::scope
