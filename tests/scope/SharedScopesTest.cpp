#include <gtest/gtest.h>

#include "parser/phase/listener/ParsingNotificationListener.h"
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

}  // namespace
}  // namespace corvane::scope
