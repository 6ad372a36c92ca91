/*
 * Checks how a ServiceManager turns a provider's answers into services: what the provider gives is
 * used, its custom lookup can answer too, and a null answer makes way for a default where there is
 * one. A resolved service is kept for later calls, while a failed resolution leaves nothing behind
 * and is tried again. The provider tests ask composites directly, without a manager in between.
 * The EvaluationContext tests build a context on such a manager and close it, to show that
 * registered resources are closed once when several threads take part.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <stdexcept>
#include <thread>
#include <vector>

#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/MathService.h"
#include "model/service/TelemetryService.h"
#include "module/ResourceManager.h"

namespace corvane::model {
namespace {

// Answers a CPU-limit service that takes a while to build and counts the builds; the first
// `failures` builds fail.
class SlowProvider final : public CorvServicesProvider {
 public:
  explicit SlowProvider(int failures = 0) : failures_(failures) {}
  Ref<CpuLimitService> cpuLimitService() const override {
    // The build is counted before the sleep and the throw, so failed builds count too. fetch_add
    // returns the old value: with failures = 1, build 0 throws and build 1 succeeds.
    const int n = builds.fetch_add(1);
    // The delay keeps the first build running while the other threads arrive; with an instant
    // build they could miss the overlap and the test would prove little.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    if (n < failures_) throw std::runtime_error("not yet");
    return NoOpCpuLimitService::instance();
  }
  // Mutable because the counting happens in a const operation, and atomic because a manager that
  // built twice would do so from several threads.
  mutable std::atomic<int> builds{0};

 private:
  int failures_;
};

TEST(ServiceManagerTest, ConcurrentFirstResolutionBuildsOnce) {
  auto provider = makeRef<SlowProvider>();
  auto manager = ServiceManager::apply(provider);
  constexpr int kThreads = 8;
  // Releases the eight threads together, so that their first requests fall within the 20 ms build
  // instead of being spread out by thread creation.
  std::barrier start(kThreads);
  // Sized up front: every thread writes its own slot, so no lock is needed, and the slots are read
  // after the joins.
  std::vector<const CpuLimitService*> seen(kThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    // The index is captured by value because the loop variable changes while the threads run.
    threads.emplace_back([&, i] {
      start.arrive_and_wait();
      seen[i] = manager->cpuLimitService().get();
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(provider->builds.load(), 1);
  for (const auto* service : seen) EXPECT_EQ(service, NoOpCpuLimitService::instance().get());
}

TEST(ServiceManagerTest, FailedResolutionIsRetried) {
  auto provider = makeRef<SlowProvider>(1);
  auto manager = ServiceManager::apply(provider);
  EXPECT_THROW(manager->cpuLimitService(), std::runtime_error);
  EXPECT_EQ(manager->cpuLimitService(), Ref<CpuLimitService>(NoOpCpuLimitService::instance()));
  // Answered from the kept service. Of the three calls the first failed, the second built and this
  // one adds no build, which makes two.
  manager->cpuLimitService();
  EXPECT_EQ(provider->builds.load(), 2);
}

TEST(ServiceManagerTest, DefaultsOfAnEmptyProvider) {
  auto manager = ServiceManager::apply(EmptyCorvServicesProvider::instance());
  // This default and the scheduler below are recognised by their concrete type; the defaults after
  // them are compared with their shared instances.
  EXPECT_NE(dynamic_cast<DefaultCpuLimitService*>(manager->cpuLimitService().get()), nullptr);
  EXPECT_NE(dynamic_cast<DefaultTaskSchedulerService*>(manager->schedulerService().get()), nullptr);
  EXPECT_EQ(manager->secManagerService(), Ref<SecurityManagerService>(NoSecurityManagerService::instance()));
  EXPECT_EQ(manager->environmentService(), Ref<EnvironmentService>(DefaultEnvironmentService::instance()));
  EXPECT_EQ(manager->propertiesService(), Ref<RuntimePropertiesService>(PlatformSystemPropertiesService::instance()));
  EXPECT_EQ(manager->messageLoggingService(), Ref<MessageLoggingService>(DefaultMessageLoggingService::instance()));
  EXPECT_EQ(manager->loggingConfigurationService(),
            Ref<LoggingConfigurationService>(DefaultLoggingConfigurationService::instance()));
  EXPECT_EQ(manager->charsetProviderService()->fallbackCharset(), "UTF-8");
  EXPECT_FALSE(manager->componentLanguageLevelService()->languageLevelFor("any").has_value());
  // Telemetry has no default, so the answer is a null reference that callers have to expect.
  EXPECT_EQ(manager->telemetryService(), nullptr);
  // Each answer is kept: asking again gives the same object.
  EXPECT_EQ(manager->cpuLimitService(), manager->cpuLimitService());
  EXPECT_EQ(manager->componentLanguageLevelService(), manager->componentLanguageLevelService());
  // Compares addresses because the value is null: two null answers would be equal even if nothing
  // had been kept.
  EXPECT_EQ(&manager->telemetryService(), &manager->telemetryService());
}

TEST(ServiceManagerTest, ProvidedSettingsReachTheDefaultsBuiltFromThem) {
  auto table = makeRef<MapPropertyTable>();
  table->set("com.ostrandel.cv.scheduler.size", "3");
  Ref<SettingsService> settings =
      makeRef<SimpleSettingsService>(makeRef<PropertiesSettings>(table), DefaultLanguageLevelService::instance(),
                                     LoggingNotificationService::instance());
  auto manager = ServiceManager::apply(makeRef<UserDefinedServicesProvider>(
      UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry(settings)}));
  // The cast to a reference throws std::bad_cast on another scheduler type, so a wrong default
  // fails the test instead of dereferencing null.
  EXPECT_EQ(dynamic_cast<DefaultTaskSchedulerService&>(*manager->schedulerService()).poolSize(), 3);

  // A pool size below 1 fails the resolution, which is tried again next time.
  table->set("com.ostrandel.cv.scheduler.size", "0");
  // New settings and a new manager are needed, since the first manager keeps the scheduler of size
  // 3 that it has already built.
  auto other =
      makeRef<SimpleSettingsService>(makeRef<PropertiesSettings>(table), DefaultLanguageLevelService::instance(),
                                     LoggingNotificationService::instance());
  // The interface is named explicitly because other is declared with its concrete type, whereas
  // settings above was already a Ref to SettingsService.
  auto failing = ServiceManager::apply(makeRef<UserDefinedServicesProvider>(
      UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry<SettingsService>(other)}));
  EXPECT_THROW(failing->schedulerService(), std::invalid_argument);
}

TEST(ServiceManagerTest, CustomLookupAndTelemetry) {
  class Telemetry final : public TelemetryService {};
  Ref<TelemetryService> telemetry = makeRef<Telemetry>();
  Ref<SecurityManagerService> refusing = makeRef<DefaultSecurityManagerService>(std::vector<CorvRuntimePrivilege>{});
  // Services registered only by interface reach the manager through the custom lookup.
  class LookupOnly final : public CorvServicesProvider {
   public:
    LookupOnly(Ref<TelemetryService> t, Ref<SecurityManagerService> s) : t_(std::move(t)), s_(std::move(s)) {}
    // Overrides the lookup alone and leaves the typed operations as inherited. A null answer means
    // that the type is not provided here.
    Ref<RefCounted> lookupCustomService(std::type_index type) const override {
      if (type == typeid(TelemetryService)) return t_;
      if (type == typeid(SecurityManagerService)) return s_;
      return nullptr;
    }

   private:
    Ref<TelemetryService> t_;
    Ref<SecurityManagerService> s_;
  };
  auto manager = ServiceManager::apply(makeRef<LookupOnly>(telemetry, refusing));
  EXPECT_EQ(manager->telemetryService(), telemetry);
  EXPECT_EQ(manager->secManagerService(), refusing);
  // A math service answers only through the custom lookup, never through an operation.
  Ref<MathService> math = DefaultMathService::instance();
  // The variable math has the interface as its static type, and typeid(MathService) is the key
  // under which the lookup below finds the entry.
  auto provider = makeRef<UserDefinedServicesProvider>(
      UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry(math)});
  EXPECT_EQ(provider->lookupCustomService(typeid(MathService)), Ref<RefCounted>(math));
  EXPECT_EQ(provider->settingsService(), nullptr);
}

TEST(ServiceManagerTest, DocumentSecurityManagerNarrowsTheGrant) {
  auto manager = ServiceManager::apply(EmptyCorvServicesProvider::instance());
  const auto first = manager->securityManager();
  // Without a document security manager the same object comes back on both requests; a composite
  // is made once one has been set.
  EXPECT_EQ(first, manager->securityManager());
  manager->setDocumentSecurityManager(
      makeRef<DefaultSecurityManagerService>(std::vector<CorvRuntimePrivilege>{CorvRuntimePrivilege::Resource()}));
  const auto composite = manager->securityManager();
  EXPECT_NE(composite, manager->securityManager());  // a new composite on every request
  // The manager alone comes with no grant list of its own here; the document's list names Resource
  // and not Execution, so the composite supports the first and refuses the second.
  EXPECT_TRUE(composite->supports(CorvRuntimePrivilege::Resource(), {}));
  EXPECT_FALSE(composite->supports(CorvRuntimePrivilege::Execution(), {}));
}

TEST(ServicesProviderTest, CompositesAskTheFirstProviderFirst) {
  Ref<LanguageLevelService> a = makeRef<CorvLanguageLevelService>(utils::CorvaneVersion(2, 5));
  Ref<LanguageLevelService> b = makeRef<CorvLanguageLevelService>(utils::CorvaneVersion(2, 9));
  auto first = makeRef<UserDefinedServicesProvider>(
      UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry(a)});
  auto second = makeRef<UserDefinedServicesProvider>(
      UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry(b)});
  // Both providers answer, and the order of the constructor arguments decides: version 2.5 from
  // the first hides version 2.9 from the second.
  EXPECT_EQ(CompositeCorvServicesProvider(first, second).languageLevelService(), a);
  // A null answer from the first provider is no final answer; the composite goes on to the second.
  EXPECT_EQ(CompositeCorvServicesProvider(EmptyCorvServicesProvider::instance(), second).languageLevelService(), b);
  CompositeCorvServicesProvider empty(EmptyCorvServicesProvider::instance(), EmptyCorvServicesProvider::instance());
  EXPECT_EQ(empty.settingsService(), nullptr);
  EXPECT_EQ(empty.lookupCustomService(typeid(LanguageLevelService)), nullptr);
  // The engine lists no service registrations: the service-list provider answers nothing.
  SPICorvServicesProvider spi;
  EXPECT_EQ(spi.settingsService(), nullptr);
  EXPECT_EQ(spi.cpuLimitService(), nullptr);
  EXPECT_EQ(spi.lookupCustomService(typeid(MathService)), nullptr);
  EXPECT_TRUE(DefaultServiceProvider::serviceLoader().empty());
  // Equal addresses show that both calls hand out the same list and not a new one per call.
  EXPECT_EQ(&DefaultServiceProvider::serviceLoader(), &DefaultServiceProvider::serviceLoader());
}

// Counts its closes instead of keeping a flag, so a resource closed twice shows up as 2. The
// counter is atomic because close may be called from different threads.
class CountingResource final : public core::Closeable {
 public:
  void close() override { closes.fetch_add(1); }
  std::atomic<int> closes{0};
};

// Once an asynchronous execution is announced, the context has two holders and each of them calls
// close. The resource must be closed by the last one, whichever thread that is: a count of 0 would
// be a leak, 2 a double close.
TEST(EvaluationContextTest, AsyncHolderProtocolClosesOnceAcrossThreads) {
  // One round may not make the two closes overlap, so the race is run 200 times, each time on a
  // new context.
  for (int round = 0; round < 200; ++round) {
    auto context = EvaluationContext::create(ServiceManager::apply(EmptyCorvServicesProvider::instance()));
    auto resource = context->registerCloseable(makeRef<CountingResource>());
    context->newAsyncExecution();  // the result holds the context beyond the execution
    std::barrier start(2);
    std::thread execution([&] {
      start.arrive_and_wait();
      context->close();
    });
    std::thread result([&] {
      start.arrive_and_wait();
      context->close();
    });
    execution.join();
    result.join();
    ASSERT_EQ(resource->closes.load(), 1) << "round " << round;
    // Closing also takes the resource out of the resource manager's list.
    EXPECT_EQ(context->serviceManager().resourceManager()->size(), 0u);
  }
}

TEST(EvaluationContextTest, RegistrationsFromSeveralThreadsAreAllClosed) {
  auto context = EvaluationContext::create(ServiceManager::apply(EmptyCorvServicesProvider::instance()));
  std::vector<Ref<CountingResource>> resources(400);
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      // The threads share out the slots by stride: thread 1 fills 1, 5, 9 and so on up to 397. No
      // two write the same element, so what is under test is the locking inside registerCloseable.
      for (int i = t; i < 400; i += 4) resources[i] = context->registerCloseable(makeRef<CountingResource>());
    });
  }
  for (auto& t : threads) t.join();
  context->close();
  // A registration lost in a race between the threads would show here as a count of 0.
  for (const auto& r : resources) EXPECT_EQ(r->closes.load(), 1);
}

}  // namespace
}  // namespace corvane::model
