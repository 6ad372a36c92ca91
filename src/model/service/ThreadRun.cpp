#include "model/service/ThreadRun.h"

#include <utility>

#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/LoggingService.h"
#include "module/ResourceManager.h"

namespace corvane::model {

namespace {

constinit thread_local ServiceManager* threadRun = nullptr;
// Set while a following service hands a call to the run's: a run whose own services lead back to
// following ones (a nested run started by a module's value, whose limit checks its caller's) is
// not asked again from within.
constinit thread_local bool following = false;

struct Following {
  Following() noexcept { following = true; }
  ~Following() { following = false; }
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;
};

// The run's services, unless the thread is already handing a call over.
ServiceManager* runToFollow() noexcept { return following ? nullptr : threadRun; }

class FollowingCpuLimitService final : public CpuLimitService {
 public:
  void check(const parser::Location* location) override {
    if (ServiceManager* run = runToFollow()) {
      Following mark;
      run->cpuLimitService()->check(location);
    }
  }
  void check(const parser::Location* location, std::int64_t extraMillis) override {
    if (ServiceManager* run = runToFollow()) {
      Following mark;
      run->cpuLimitService()->check(location, extraMillis);
    }
  }
  void checkAt(const parser::LocationCapable& where) override {
    if (ServiceManager* run = runToFollow()) {
      Following mark;
      run->cpuLimitService()->checkAt(where);
    }
  }
  // A run's start and end reach its own service.
  void executionEnded(const parser::AstNode*, EvaluationContext&) override {}
  void executionStarted(const parser::AstNode*, std::int64_t, EvaluationContext&) override {}
};

class FollowingLoggingService final : public LoggingService {
 public:
  explicit FollowingLoggingService(Ref<LoggingService> outside) : outside_(std::move(outside)) {}

  bool isDebugEnabled() const override {
    return to([](const LoggingService& log) { return log.isDebugEnabled(); });
  }
  bool isInfoEnabled() const override {
    return to([](const LoggingService& log) { return log.isInfoEnabled(); });
  }
  void logDebug(std::string_view message) const override {
    to([message](const LoggingService& log) { log.logDebug(message); });
  }
  void logError(std::string_view message) const override {
    to([message](const LoggingService& log) { log.logError(message); });
  }
  void logInfo(std::string_view message) const override {
    to([message](const LoggingService& log) { log.logInfo(message); });
  }
  void logWarn(std::string_view message) const override {
    to([message](const LoggingService& log) { log.logWarn(message); });
  }

 private:
  // The use of the run's log, or of the log outside runs.
  template <class Use>
  auto to(Use&& use) const -> decltype(use(std::declval<const LoggingService&>())) {
    if (ServiceManager* run = runToFollow()) {
      Following mark;
      return use(*run->loggingService());
    }
    return use(*outside_);
  }

  Ref<LoggingService> outside_;
};

}  // namespace

ThreadRun::Scope::Scope(ServiceManager& run) noexcept : outer_(threadRun) { threadRun = &run; }

ThreadRun::Scope::~Scope() { threadRun = outer_; }

ServiceManager* ThreadRun::services() noexcept { return threadRun; }

Ref<ServiceManager> followingServices(ServiceManager& importer) {
  auto limit = makeRef<FollowingCpuLimitService>();
  auto provider = makeRef<CompositeCorvServicesProvider>(
      makeRef<UserDefinedServicesProvider>(
          UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry<CpuLimitService>(std::move(limit))}),
      importer.serviceProvider());
  return makeRef<ServiceManager>(makeRef<FollowingLoggingService>(importer.loggingService()),
                                 makeRef<module::ResourceManager>(), std::move(provider));
}

}  // namespace corvane::model
