#include "core/CloseableRegistry.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "module/ResourceManager.h"

namespace corvane::core {
namespace {

class Resource final : public Closeable {
 public:
  Resource(std::string name, std::vector<std::string>& closed) : name_(std::move(name)), closed_(closed) {}
  // Leaves its registry first, as resources closed before the end of their execution do.
  void close() override {
    const Ref<Closeable> registration = leaveRegistry();
    closed_.push_back(name_);
  }

 private:
  std::string name_;
  std::vector<std::string>& closed_;
};

TEST(CloseableRegistryTest, KeepsRegistrationOrderAcrossRemovals) {
  std::vector<std::string> closed;
  CloseableRegistry registry;
  std::vector<Ref<Closeable>> all;
  for (const char* name : {"a", "b", "c", "d", "e"}) {
    all.push_back(makeRef<Resource>(name, closed));
    EXPECT_EQ(registry.add(*all.back()), CloseableRegistry::Added::Now);
  }
  EXPECT_EQ(registry.add(*all[2]), CloseableRegistry::Added::Already);
  EXPECT_EQ(all[0]->refCount(), 2u);
  // First, middle and last leave; a second removal finds nothing.
  for (int i : {0, 2, 4}) EXPECT_EQ(registry.remove(*all[i]).get(), all[i].get());
  EXPECT_EQ(registry.remove(*all[2]), nullptr);
  EXPECT_EQ(all[0]->refCount(), 1u);
  EXPECT_EQ(registry.size(), 2u);
  // Emptied, then filled again.
  all.push_back(makeRef<Resource>("f", closed));
  registry.add(*all.back());
  registry.add(*all[0]);
  std::vector<Closeable*> order;
  while (Ref<Closeable> next = registry.takeFirst()) order.push_back(next.get());
  EXPECT_EQ(order, (std::vector<Closeable*>{all[1].get(), all[3].get(), all[5].get(), all[0].get()}));
  EXPECT_EQ(registry.size(), 0u);
  EXPECT_EQ(registry.takeFirst(), nullptr);
  EXPECT_TRUE(closed.empty());
}

TEST(CloseableRegistryTest, ResourceManagersCloseWhatIsStillOpen) {
  std::vector<std::string> closed;
  auto first = makeRef<module::ResourceManager>();
  auto second = makeRef<module::ResourceManager>();
  auto early = makeRef<Resource>("early", closed);
  auto late = makeRef<Resource>("late", closed);
  auto both = makeRef<Resource>("both", closed);
  for (const auto& resource : {early, late, both}) first->registerCloseable(resource);
  // Kept by the first manager's list, the second keeps it aside and closes it too.
  second->registerCloseable(both);
  second->registerCloseable(both);
  EXPECT_EQ(second->size(), 1u);

  early->close();
  EXPECT_EQ(first->size(), 2u);
  first->close();
  EXPECT_EQ(closed, (std::vector<std::string>{"early", "late", "both"}));
  EXPECT_EQ(first->size(), 0u);
  second->close();
  EXPECT_EQ(closed.back(), "both");
  EXPECT_EQ(second->size(), 0u);
  // closeResourceNow forgets a kept resource whether it leaves by itself or not.
  first->registerCloseable(late);
  first->closeResourceNow(late);
  EXPECT_EQ(first->size(), 0u);
  EXPECT_EQ(late->refCount(), 1u);
}

}  // namespace
}  // namespace corvane::core
