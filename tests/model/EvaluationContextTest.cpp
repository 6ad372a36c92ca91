/*
 * Checks when an evaluation context closes what was registered with it, and how its service
 * manager finds services. A resource that counts its closes shows which closeables the last
 * holder's close reaches. The other tests compare contexts through their managers, then resolve
 * services from an empty provider, from a composite of two providers and from an entry of the
 * wrong type.
 */
#include "model/EvaluationContext.h"

#include <gtest/gtest.h>

#include "core/io/ManagedRandomAccessBytes.h"
#include "core/io/MemoryService.h"
#include "core/io/service/FileSystemService.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "module/ResourceManager.h"

namespace corvane::model {
namespace {

class Resource final : public core::Closeable {
 public:
  explicit Resource(bool needsClose = true, bool failing = false) : needsClose_(needsClose), failing_(failing) {}
  void close() override {
    // Counted before the throw, so a failing close still shows up in the counter.
    ++closes;
    if (failing_) throw std::runtime_error("close failed");
  }
  bool requireClose() override { return needsClose_; }
  int closes = 0;

 private:
  bool needsClose_;
  bool failing_;
};

TEST(EvaluationContextTest, LastHolderClosesTheRegisteredResources) {
  auto context = EvaluationContext::create();
  auto a = makeRef<Resource>();
  EXPECT_EQ(context->registerCloseable(a).get(), a.get());
  // A second registration of the same object must not lead to a second close: its counter is 1
  // once the last holder leaves.
  context->registerCloseable(a);
  // Registered between a and b, so whether closing runs forwards or backwards one of them comes
  // after the throw; both must still reach 1.
  auto failing = makeRef<Resource>(true, true);
  context->registerCloseable(failing);
  auto notNeeded = makeRef<Resource>(false);
  EXPECT_EQ(context->registerCloseable(notNeeded).get(), notNeeded.get());
  auto b = makeRef<Resource>();
  context->registerCloseable(b);

  // Now there are two holders: the first close leaves one and a->closes at 0, the second leaves
  // none and the resources are closed.
  context->newAsyncExecution();
  context->close();
  EXPECT_EQ(a->closes, 0);
  context->close();
  EXPECT_EQ(a->closes, 1);
  EXPECT_EQ(failing->closes, 1);
  EXPECT_EQ(b->closes, 1);
  EXPECT_EQ(notNeeded->closes, 0);
  // Later closes close only what was registered since.
  auto c = makeRef<Resource>();
  context->registerCloseable(c);
  context->close();
  EXPECT_EQ(a->closes, 1);
  EXPECT_EQ(c->closes, 1);
}

TEST(EvaluationContextTest, ContextsCompareByManagerIdentity) {
  auto manager = ServiceManager::apply(EmptyCorvServicesProvider::instance());
  DefaultEvaluationContext one(manager), two(manager);
  EXPECT_TRUE(one == two);
  EXPECT_EQ(one.hash(), two.hash());
  // The provider is again the empty one, but a second apply makes a separate manager, which is
  // enough to make the contexts unequal.
  DefaultEvaluationContext other(ServiceManager::apply(EmptyCorvServicesProvider::instance()));
  EXPECT_FALSE(one == other);
  EXPECT_EQ(&DummyEvaluationContext::instance(), &DummyEvaluationContext::instance());
  EXPECT_EQ(&DummyEvaluationContext::instance().serviceManager(), &ServiceManager::EmptyServiceManager());
}

TEST(ServiceManagerTest, ResolvesEachServiceOnceFromProviderOrDefault) {
  auto manager = ServiceManager::apply(EmptyCorvServicesProvider::instance());
  EXPECT_EQ(manager->settingsService(), Ref<SettingsService>(DefaultSettingsService::instance()));
  EXPECT_EQ(manager->memoryService(), manager->memoryService());
  EXPECT_EQ(manager->workingDirectoryService(), manager->workingDirectoryService());
  EXPECT_NE(dynamic_cast<core::ManagedFileSystemService*>(manager->fileSystemService().get()), nullptr);
  EXPECT_EQ(manager->languageLevelService()->get(), utils::CorvaneVersion(2, 12));

  // A provided file-system service is still wrapped; a provided settings service reaches the
  // defaults built from it.
  auto table = makeRef<MapPropertyTable>();
  // The text 128 travels through the settings service into the default memory service, whose
  // slotSize() is then the number 128.
  table->set("com.ostrandel.cv.max_memory_allocation", "128");
  Ref<SettingsService> settings = makeRef<SimpleSettingsService>(makeRef<PropertiesSettings>(table),
                                                                 DefaultLanguageLevelService::instance(),
                                                                 LoggingNotificationService::instance());
  Ref<FileSystemService> files = makeRef<core::DefaultFileSystemService>(makeRef<core::DefaultWorkingDirectoryService>(false));
  auto provider = makeRef<UserDefinedServicesProvider>(UserDefinedServicesProvider::Services{
      UserDefinedServicesProvider::entry(settings), UserDefinedServicesProvider::entry(files)});
  // The empty provider comes first, so lookups have to go on to the second one to find the
  // services.
  auto custom = ServiceManager::apply(makeRef<CompositeCorvServicesProvider>(EmptyCorvServicesProvider::instance(), provider));
  EXPECT_EQ(custom->settingsService(), settings);
  auto* managed = dynamic_cast<core::ManagedFileSystemService*>(custom->fileSystemService().get());
  ASSERT_NE(managed, nullptr);
  EXPECT_EQ(managed->delegate(), files);
  // The reference cast throws std::bad_cast for another type, so a different memory service fails
  // the test here.
  EXPECT_EQ(dynamic_cast<core::PooledDirectMemoryService&>(*custom->memoryService()).slotSize(), 128);

  // A service registered under an interface it does not implement is refused.
  auto wrong = ServiceManager::apply(makeRef<UserDefinedServicesProvider>(UserDefinedServicesProvider::Services{
      {std::type_index(typeid(SettingsService)), Ref<RefCounted>(makeRef<MapPropertyTable>())}}));
  // apply accepts the mismatched entry; the exception comes when the service is asked for.
  EXPECT_THROW(wrong->settingsService(), std::runtime_error);
}

}  // namespace
}  // namespace corvane::model
