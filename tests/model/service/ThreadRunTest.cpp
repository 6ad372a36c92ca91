#include "model/service/ThreadRun.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/LoggingService.h"
#include "module/ResourceManager.h"

namespace corvane::model {
namespace {

// Counts its checks and hands each to its parent, as a nested run's limit asks its caller's.
class CountingLimit final : public CpuLimitService {
 public:
  explicit CountingLimit(Ref<CpuLimitService> parent = nullptr) : parent_(std::move(parent)) {}
  void check(const parser::Location* location) override {
    ++checks;
    if (parent_) parent_->check(location);
  }
  void check(const parser::Location* location, std::int64_t) override { check(location); }
  void executionEnded(const parser::AstNode*, EvaluationContext&) override {}
  void executionStarted(const parser::AstNode*, std::int64_t, EvaluationContext&) override {}

  int checks = 0;

 private:
  Ref<CpuLimitService> parent_;
};

// A run's services: its own log lines and limit.
struct RunServices {
  explicit RunServices(Ref<CpuLimitService> limit)
      : lines(std::make_shared<InMemoryLoggingService::Entries>()),
        services(makeRef<ServiceManager>(
            makeRef<InMemoryLoggingService>(lines), makeRef<module::ResourceManager>(),
            makeRef<UserDefinedServicesProvider>(
                UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry<CpuLimitService>(std::move(limit))}))) {}

  std::vector<std::string> logged() const {
    std::vector<std::string> messages;
    for (const LogEntry& entry : *lines) messages.push_back(entry.message);
    return messages;
  }

  std::shared_ptr<InMemoryLoggingService::Entries> lines;
  Ref<ServiceManager> services;
};

TEST(ThreadRunTest, AModulesLogIsTheLogOfTheRunTheThreadWorksFor) {
  RunServices importer(makeRef<CountingLimit>());
  const Ref<ServiceManager> module = followingServices(*importer.services);
  module->loggingService()->logInfo("outside");
  RunServices first(makeRef<CountingLimit>());
  RunServices nested(makeRef<CountingLimit>());
  {
    const ThreadRun::Scope run(*first.services);
    module->loggingService()->logInfo("first");
    {
      const ThreadRun::Scope inner(*nested.services);
      module->loggingService()->logInfo("nested");
    }
    module->loggingService()->logInfo("first again");
  }
  EXPECT_EQ(importer.logged(), std::vector<std::string>{"outside"});
  EXPECT_EQ(first.logged(), (std::vector<std::string>{"first", "first again"}));
  EXPECT_EQ(nested.logged(), std::vector<std::string>{"nested"});
  EXPECT_EQ(ThreadRun::services(), nullptr);
}

// A run nested in a module's value (a nested run a kept part starts) checks its own limit and its
// caller's, the module's: that check reaches the run the nested one is nested in, once, and ends.
TEST(ThreadRunTest, ANestedRunWhoseLimitLeadsBackToTheModuleChecksTheOuterRunsLimit) {
  RunServices importer(makeRef<CountingLimit>());
  const Ref<ServiceManager> module = followingServices(*importer.services);
  auto outerLimit = makeRef<CountingLimit>();
  RunServices outer(outerLimit);
  auto nestedLimit = makeRef<CountingLimit>(module->cpuLimitService());
  RunServices nested(nestedLimit);
  module->cpuLimitService()->check(nullptr);  // outside a run: nothing to check
  const ThreadRun::Scope run(*outer.services);
  const ThreadRun::Scope inner(*nested.services);
  module->cpuLimitService()->check(nullptr);
  EXPECT_EQ(outerLimit->checks, 1);
  EXPECT_EQ(nestedLimit->checks, 1);
  nestedLimit->check(nullptr);
  EXPECT_EQ(outerLimit->checks, 2);
  EXPECT_EQ(nestedLimit->checks, 3);
}

}  // namespace
}  // namespace corvane::model
