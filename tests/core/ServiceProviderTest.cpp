/*
 * Checks how registered factories become service instances. Factories are added to a
 * `ServiceSource` by interface type, an `SpiServiceProvider` over a built-in source and a list of
 * further ones runs them, and `CorvRuntime` hands out the provider of the whole program. The last
 * test counts on a registration installed before it runs.
 */
#include "core/env/ServiceProvider.h"

#include <gtest/gtest.h>

#include "module/DataFormat.h"

namespace corvane::core {
namespace {

struct Plugin {
  virtual ~Plugin() = default;
  virtual std::string name() const = 0;
};

struct NamedPlugin final : Plugin {
  explicit NamedPlugin(std::string n) : n(std::move(n)) {}
  std::string name() const override { return n; }
  std::string n;
};

struct Unlisted {
  virtual ~Unlisted() = default;
};

ServiceSource::Factory<Plugin> factory(std::string name) {
  return [name] { return std::make_unique<NamedPlugin>(name); };
}

TEST(ServiceProviderTest, AdditionalSourcesComeFirstAndEachCallMakesNewInstances) {
  ServiceSource builtIn, host;
  builtIn.add<Plugin>("b1", factory("b1"));
  builtIn.add<Plugin>("b2", factory("b2"));
  host.add<Plugin>("h1", factory("h1"));
  SpiServiceProvider provider(&builtIn, {&host});
  auto first = provider.serviceImplementations<Plugin>();
  ASSERT_EQ(first.size(), 3u);
  EXPECT_EQ(first[0]->name(), "h1");
  EXPECT_EQ(first[2]->name(), "b2");
  auto second = provider.serviceImplementations<Plugin>();
  // `first` still holds its objects here, so the second call cannot have reused their memory:
  // different addresses mean new instances.
  EXPECT_NE(first[0].get(), second[0].get());
  EXPECT_EQ(provider.implementationNames<Plugin>(), (std::vector<std::string>{"h1", "b1", "b2"}));
}

TEST(ServiceProviderTest, BuiltInSourceIsSearchedOnceAndUnlistedInterfacesGiveNothing) {
  ServiceSource builtIn;
  builtIn.add<Plugin>("b1", factory("b1"));
  // The same source is passed in both roles. Its one entry must still give one instance, not two.
  SpiServiceProvider provider(&builtIn, {&builtIn});
  EXPECT_EQ(provider.serviceImplementations<Plugin>().size(), 1u);
  EXPECT_TRUE(provider.serviceImplementations<Unlisted>().empty());
  EXPECT_TRUE(CorvRuntime::serviceProvider().serviceImplementations<Unlisted>().empty());
}

// The test program installs the composition root before its first test, as an engine does when it
// starts: the built-in lists hold its formats, and a later registration is never run.
TEST(ServiceProviderTest, TheFirstInstalledRegistrationFillsTheBuiltInListsOnce) {
  // The names are taken before the second `install`, so that the final comparison shows the lists
  // did not change.
  const std::vector<std::string> formats = CorvRuntime::serviceProvider().implementationNames<module::DataFormat>();
  ASSERT_FALSE(formats.empty());
  EXPECT_EQ(formats.front(), "CorvDataFormat");
  CorvRuntime::install([](ServiceSource& source) { source.add<Plugin>("late", factory("late")); });
  EXPECT_TRUE(CorvRuntime::serviceProvider().serviceImplementations<Plugin>().empty());
  EXPECT_EQ(CorvRuntime::serviceProvider().implementationNames<module::DataFormat>(), formats);
}

}  // namespace
}  // namespace corvane::core
