/*
 * Follows component descriptors from files offered by a stubbed host, through the loader that
 * parses them, into managers that answer which component owns a resource. When descriptors clash,
 * the earlier one wins and the later one is dropped whole, so the order of files and managers
 * decides the outcome. A manager loads once and keeps the result, be it a list or a failure. The
 * remaining checks combine managers and add a catch-all component for resources without an owner.
 */
#include "parser/component/ComponentManagers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "parser/exception/ParseException.h"
#include "parser/phase/ParsingContext.h"
#include "support/HostResolverStub.h"

namespace corvane::parser {
namespace {

using testing::HostResolverStub;

// Only "alpha", "beta" and "twice" come out of this text. The entries with no name, a numeric name
// or no resources and the one that is not an object are skipped without an error, and of two name
// keys in one entry the last counts.
const char* kFirst = R"(%cv 2.0
---
[
  { name: "alpha", resources: { "a::One": true, "a::Two": true } },
  { name: "beta", resources: { "b::One": true } },
  { resources: { "c::One": true } },
  { name: 1, resources: { "c::Two": true } },
  { name: "empty", resources: {} },
  { name: "first", name: "twice", resources: { "d::One": true } },
  "not an entry"
])";
// Read after the first file, this one adds only "delta": "alpha" repeats a name and "gamma" claims
// a::Two, which already has an owner.
const char* kSecond = R"(%cv 2.0
---
[
  { name: "alpha", resources: { "x::One": true } },
  { name: "gamma", resources: { "g::One": true, "a::Two": true } },
  { name: "delta", resources: { "e::One": true } }
])";

std::shared_ptr<HostResolverStub> twoDescriptorFiles() {
  auto host = std::make_shared<HostResolverStub>();
  // Listed second first: the files are read in the order of their URLs whatever the host's order.
  host->add("META-INF::cv-components", kSecond, "host:/lib2/META-INF/cv-components.cvl");
  host->add("META-INF::cv-components", kFirst, "host:/lib1/META-INF/cv-components.cvl");
  host->add("META-INF::cv-components", kFirst, "host:/lib1/META-INF/cv-components.cvl");  // seen twice, read once
  return host;
}

// Keeps the order of the components, so the comparisons below check order as well as content.
std::vector<std::string> names(const std::vector<ComponentDescriptor>& components) {
  std::vector<std::string> out;
  for (const auto& c : components) out.push_back(c.name);
  return out;
}

TEST(ComponentManagersTest, TwoDescriptorFilesFromAHostResolver) {
  auto host = twoDescriptorFiles();
  DefaultComponentManager manager(std::make_shared<AstBasedComponentDescriptorLoader>(host));
  // The duplicate URL adds nothing, lib1 sorts before lib2, and the clashes are settled in that
  // order, which leaves three components from the first file and one from the second.
  EXPECT_EQ(names(manager.getComponents()), (std::vector<std::string>{"alpha", "beta", "twice", "delta"}));
  const auto alpha = manager.byResource("a::Two");
  ASSERT_TRUE(alpha);
  EXPECT_EQ(alpha->resources, (std::vector<std::string>{"a::One", "a::Two"}));
  EXPECT_EQ(alpha->definedAt, "host:/lib1/META-INF/cv-components.cvl");
  EXPECT_FALSE(manager.byResource("x::One"));  // a second "alpha" is dropped
  EXPECT_FALSE(manager.byResource("g::One"));  // "gamma" shares a::Two: dropped whole
  EXPECT_EQ(manager.byResource("e::One")->name, "delta");

  // Through a parsing context: the catch-all component owns the rest.
  auto context = ParsingContext::apply(ResourceIdentifier("script"), nullptr,
                                       std::make_shared<DefaultComponentManager>(
                                           std::make_shared<AstBasedComponentDescriptorLoader>(host)));
  // The level is stored under the component name and read back below through a resource the
  // component owns, a::One.
  context->withComponentLanguageLevel("alpha", versioncheck::SVersion(2, 4, 0));
  EXPECT_EQ(context->componentForResource("a::One"), "alpha");
  EXPECT_EQ(context->componentForResource("z::Z"), "unnamed");
  EXPECT_EQ(context->componentForResource("anonymous"), "unnamed");
  EXPECT_EQ(context->languageLevelForResource("a::One"), versioncheck::SVersion(2, 4, 0));
  // The catch-all component was given no level, so there is none to report for its resources.
  EXPECT_FALSE(context->languageLevelForResource("z::Z"));
}

// Wraps a real loader and counts how often it is asked, which shows whether a manager keeps its
// result.
struct CountingLoader final : ComponentDescriptorLoader {
  explicit CountingLoader(std::shared_ptr<const ComponentDescriptorLoader> inner) : inner(std::move(inner)) {}
  std::vector<ComponentDescriptor> loadComponents() const override {
    ++calls;
    return inner->loadComponents();
  }
  std::shared_ptr<const ComponentDescriptorLoader> inner;
  // Mutable because loadComponents is const, atomic because a test calls the manager from several
  // threads.
  mutable std::atomic<int> calls{0};
};

TEST(ComponentManagersTest, ABadDescriptorFileFailsOnceAndIsRemembered) {
  auto host = std::make_shared<HostResolverStub>();
  // The text stops in the middle of an entry, so parsing fails at the end of the input.
  host->add("META-INF::cv-components", "%cv 2.0\n---\n[{ name: ", "host:/bad/META-INF/cv-components.cvl");
  auto loader = std::make_shared<CountingLoader>(std::make_shared<AstBasedComponentDescriptorLoader>(host));
  DefaultComponentManager manager(loader);
  std::string first;
  try {
    manager.byResource("a::B");
    FAIL() << "no failure";
  } catch (const ParseException& e) {
    first = e.message();
  }
  // Finding the text at position 0 makes this a prefix check; whatever follows the reason is left
  // open.
  EXPECT_EQ(first.rfind("Error while parsing component descriptors file: host:/bad/META-INF/cv-components.cvl. Reason: "
                        "Unexpected end of input",
                        0),
            0u)
      << first;
  // The second request fails as well, yet the loader is not called again: the failure is kept like
  // a result.
  EXPECT_THROW(manager.getComponents(), ParseException);
  EXPECT_EQ(loader->calls, 1);
}

TEST(ComponentManagersTest, StatesAreBuiltOnceAndMergedInAFixedOrder) {
  auto host = twoDescriptorFiles();
  auto loader = std::make_shared<CountingLoader>(std::make_shared<AstBasedComponentDescriptorLoader>(host));
  auto manager = std::make_shared<DefaultComponentManager>(loader);
  std::vector<std::thread> threads;
  // Eight threads may all arrive before the list exists; the count after the joins proves that
  // just one of them loaded it.
  for (int i = 0; i < 8; ++i) threads.emplace_back([&] { EXPECT_EQ(manager->getComponents().size(), 4u); });
  for (auto& t : threads) t.join();
  EXPECT_EQ(loader->calls, 1);

  auto other = std::make_shared<HostResolverStub>();
  other->add("META-INF::cv-components", R"(%cv 2.0
---
[{ name: "beta", resources: { "q::One": true } }, { name: "omega", resources: { "o::One": true, "b::One": true } },
 { name: "new", resources: { "n::One": true } }])",
             "host:/other/META-INF/cv-components.cvl");
  auto child = std::make_shared<DefaultComponentManager>(std::make_shared<AstBasedComponentDescriptorLoader>(other));
  // The same manager listed twice adds nothing new. From the child, "beta" repeats a name and
  // "omega" claims b::One, so only "new" is appended.
  auto composite = ComponentManager::composite({manager, manager, child});
  EXPECT_EQ(names(composite->getComponents()), (std::vector<std::string>{"alpha", "beta", "twice", "delta", "new"}));
  ParentFirstComponentManager parentFirst(manager, child);
  EXPECT_EQ(parentFirst.byResource("b::One")->name, "beta");
  // This resource is listed only by the child's "beta", which loses to the parent's component of
  // that name, so nobody owns it.
  EXPECT_FALSE(parentFirst.byResource("q::One"));
  EXPECT_EQ(parentFirst.byResource("n::One")->name, "new");
  EXPECT_EQ(names(parentFirst.getComponents()), (std::vector<std::string>{"alpha", "beta", "twice", "delta", "new"}));

  UnnamedComponentManager unnamed(EmptyComponentManager::instance(), "unnamed");
  // Even over an empty manager a lookup succeeds, and the component gives its own name as the
  // place of definition.
  EXPECT_EQ(unnamed.byResource("x")->definedAt, "unnamed");
  EXPECT_EQ(unnamed.getComponents().size(), 1u);
}

}  // namespace
}  // namespace corvane::parser
