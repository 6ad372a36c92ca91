#include "model/service/ThreadRun.h"

#include <utility>

#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/CpuLimitService.h"
#include "model/service/LoggingService.h"
#include "module/ResourceManager.h"

namespace corvane::model {

namespace {

constinit thread_local const ThreadRun::Scope* innermostScope = nullptr;
// The scope whose run a following service is handing a call to, while it does: a call that comes
// back to a following service from there (a nested run's limit, which checks its caller's) goes
// to the run that one is nested in.
constinit thread_local const ThreadRun::Scope* handedTo = nullptr;

// The scope of the run to hand a call to, or null.
const ThreadRun::Scope* scopeToFollow() noexcept { return handedTo ? handedTo->outer() : innermostScope; }

// Hands calls to the scope's run while it lives.
class Following {
 public:
  explicit Following(const ThreadRun::Scope& scope) noexcept : outer_(handedTo) { handedTo = &scope; }
  ~Following() { handedTo = outer_; }
  Following(const Following&) = delete;
  Following& operator=(const Following&) = delete;

 private:
  const ThreadRun::Scope* outer_;
};

// use(the services of the run to follow), handing calls to that run meanwhile; none() outside runs.
template <class Use, class None>
auto followed(Use&& use, None&& none) {
  if (const ThreadRun::Scope* scope = scopeToFollow()) {
    Following mark(*scope);
    return use(scope->run());
  }
  return none();
}

class FollowingCpuLimitService final : public CpuLimitService {
 public:
  void check(const parser::Location* location) override {
    followed([&](ServiceManager& run) { run.cpuLimitService()->check(location); }, [] {});
  }
  void check(const parser::Location* location, std::int64_t extraMillis) override {
    followed([&](ServiceManager& run) { run.cpuLimitService()->check(location, extraMillis); }, [] {});
  }
  void checkAt(const parser::LocationCapable& where) override {
    followed([&](ServiceManager& run) { run.cpuLimitService()->checkAt(where); }, [] {});
  }
  // A run's start and end reach its own service.
  void executionEnded(const parser::AstNode*, EvaluationContext&) override {}
  void executionStarted(const parser::AstNode*, std::int64_t, EvaluationContext&) override {}
  bool followsCallingRun() const noexcept override { return true; }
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
    return followed([&](ServiceManager& run) { return use(*run.loggingService()); }, [&] { return use(*outside_); });
  }

  Ref<LoggingService> outside_;
};

}  // namespace

ThreadRun::Scope::Scope(ServiceManager& run) noexcept : run_(&run), outer_(innermostScope) { innermostScope = this; }

ThreadRun::Scope::~Scope() { innermostScope = outer_; }

const ThreadRun::Scope* ThreadRun::innermost() noexcept { return innermostScope; }

ServiceManager* ThreadRun::services() noexcept { return innermostScope ? &innermostScope->run() : nullptr; }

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
