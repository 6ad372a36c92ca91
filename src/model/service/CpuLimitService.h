#pragma once

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "core/Ref.h"
#include "parser/location/Location.h"

namespace corvane::parser {
class AstNode;
}

namespace corvane::model {

class EvaluationContext;
class SettingsService;
class ThreadHandle;

// The time budget of an execution, in wall-clock milliseconds. The code that runs a script calls
// check often, with the location of the checking code (which the time-out error reports; null
// for none); check fails the execution with the time-out error once the budget is spent.
class CpuLimitService : public RefCounted {
 public:
  virtual void check(const parser::Location* location) = 0;
  // As check, counting `extraMillis` about to be spent (a wait that would outlast the budget
  // fails at once).
  virtual void check(const parser::Location* location, std::int64_t extraMillis) = 0;
  // As check, with the location asked of `where` only for the error (the check of every node's run:
  // a node makes its location object when asked, see interpreter.md).
  virtual void checkAt(const parser::LocationCapable& where) { check(where.location().get()); }
  virtual void executionEnded(const parser::AstNode* script, EvaluationContext& context) = 0;
  // A negative budget means no limit.
  virtual void executionStarted(const parser::AstNode* script, std::int64_t maxTimeMillis,
                                EvaluationContext& context) = 0;
  // Whether the budget checked is that of whichever run the calling thread works for (a module's
  // services, model::followingServices): what is read under it outlives the run that reads it.
  virtual bool followsCallingRun() const noexcept { return false; }
};

// The budget of one execution, with the process-wide watchdog behind it: when the setting
// "com.ostrandel.cv.cpulimit.watchdog" is on, a single background thread ("Corvane Watchdog")
// interrupts the executing thread one second after its budget ran out, and if the thread still
// runs a few seconds later reports it in the log (with the script text) and to the optional
// callback. Every check is repeated on the parent service, so a nested execution also stops when
// an enclosing budget is spent.
class DefaultCpuLimitService final : public CpuLimitService {
 public:
  // (thread name, stack text, code text) of a thread that did not stop when interrupted.
  using UnhandledTimeout = std::function<void(const std::string&, const std::string&, const std::string&)>;
  // Prints a script for the watchdog's report.
  using ScriptPrinter = std::function<std::string(const parser::AstNode&)>;

  explicit DefaultCpuLimitService(Ref<SettingsService> settings, Ref<CpuLimitService> parent = nullptr,
                                  UnhandledTimeout onUnhandledTimeout = {});

  void check(const parser::Location* location) override;
  void check(const parser::Location* location, std::int64_t extraMillis) override;
  void checkAt(const parser::LocationCapable& where) override;
  void executionEnded(const parser::AstNode* script, EvaluationContext& context) override;
  void executionStarted(const parser::AstNode* script, std::int64_t maxTimeMillis, EvaluationContext& context) override;

  std::int64_t startTime() const noexcept { return startTime_.load(std::memory_order_relaxed); }
  std::int64_t maxTime() const noexcept { return maxTime_.load(std::memory_order_relaxed); }

  // Milliseconds of the clock the budgets are measured with (monotonic).
  static std::int64_t currentTimeMillis();

  // The watchdog, shared by every service of the process.
  struct Watchdog {
    // Registers the thread: the outermost watched execution of a thread arms the interrupter,
    // nested ones only count.
    static void startMonitoringThread(const parser::AstNode* script, const std::shared_ptr<ThreadHandle>& thread,
                                      std::int64_t maxTimeMillis, UnhandledTimeout onUnhandledTimeout);
    // Releases one registration; the last cancels whatever task is pending for the thread and
    // clears the thread's interrupt.
    static void stopMonitoringThread(const std::shared_ptr<ThreadHandle>& thread);
    // The number of watched executions running on the thread (0 when it is not registered).
    static int nestingCount(const std::shared_ptr<ThreadHandle>& thread);
    // Whether the watchdog thread runs.
    static bool isRunning();
    // Stops the watchdog thread and joins it; pending tasks are dropped. The next watched
    // execution starts it again. Installed to run at exit when the thread first starts.
    static void shutdown();
    // The printer of the script text in reports (the source printer, once it exists); the empty
    // text until one is set.
    static void setScriptPrinter(ScriptPrinter printer);

    // The delays of the timeline, shortened by tests.
    struct Timing {
      std::chrono::milliseconds interruptAfterBudget{1000};
      std::chrono::milliseconds zombieCheckAfterBudget{3000};
      std::chrono::milliseconds zombieGrace{500};
    };
    static void setTimingForTesting(Timing timing);
  };

 private:
  bool watchdogEnabled() const;
  // Fails with the location `where` answers once the budget (with `extraMillis`) is spent.
  template <class Where>
  void failAfterTimeLimit(const Where& where, std::int64_t extraMillis);

  Ref<SettingsService> settings_;
  Ref<CpuLimitService> parent_;
  UnhandledTimeout onUnhandledTimeout_;
  std::atomic<std::int64_t> startTime_{-1};
  std::atomic<std::int64_t> maxTime_{-1};
};

// Forwards one check in `frequency` to its delegate (the 300th, 600th, ... with the default of
// "com.ostrandel.cv.cpu_limit_check_frequency"), for tight loops; start and end are forwarded
// always. A frequency of 0 forwards every check.
class FrequencyBasedCpuLimitService final : public CpuLimitService {
 public:
  FrequencyBasedCpuLimitService(Ref<CpuLimitService> delegate, std::int32_t frequency)
      : delegate_(std::move(delegate)), frequency_(frequency) {}
  // With the configured frequency.
  explicit FrequencyBasedCpuLimitService(Ref<CpuLimitService> delegate);

  void check(const parser::Location* location) override {
    if (due()) delegate_->check(location);
  }
  void check(const parser::Location* location, std::int64_t extraMillis) override {
    if (due()) delegate_->check(location, extraMillis);
  }
  void checkAt(const parser::LocationCapable& where) override {
    if (due()) delegate_->checkAt(where);
  }
  void executionEnded(const parser::AstNode* script, EvaluationContext& context) override {
    delegate_->executionEnded(script, context);
  }
  void executionStarted(const parser::AstNode* script, std::int64_t maxTimeMillis,
                        EvaluationContext& context) override {
    delegate_->executionStarted(script, maxTimeMillis, context);
  }
  bool followsCallingRun() const noexcept override { return delegate_->followsCallingRun(); }

 private:
  bool due() noexcept;

  Ref<CpuLimitService> delegate_;
  std::int32_t frequency_;
  std::atomic<std::uint32_t> counter_{0};
};

// Does nothing: the service of runs without a time limit.
class NoOpCpuLimitService final : public CpuLimitService {
 public:
  static const Ref<NoOpCpuLimitService>& instance();
  void check(const parser::Location*) override {}
  void check(const parser::Location*, std::int64_t) override {}
  void checkAt(const parser::LocationCapable&) override {}
  void executionEnded(const parser::AstNode*, EvaluationContext&) override {}
  void executionStarted(const parser::AstNode*, std::int64_t, EvaluationContext&) override {}

 private:
  NoOpCpuLimitService() = default;
};

// Takes a lock that another thread may hold for long (a kept value that one run reads while others
// wait for it), asking the limit between tries: a waiting run fails with its own time-limit error,
// the lock not taken. The tries come after sleeps that double from 20 microseconds to a millisecond.
// Without a limit, a plain wait.
template <class Lock>
void lockWithinLimit(Lock& lock, CpuLimitService* limit) {
  if (lock.try_lock()) return;
  if (limit == nullptr || limit == NoOpCpuLimitService::instance().get()) {
    lock.lock();
    return;
  }
  std::chrono::microseconds sleep{20};
  for (;;) {
    limit->check(nullptr);
    std::this_thread::sleep_for(sleep);
    if (lock.try_lock()) return;
    sleep = std::min(2 * sleep, std::chrono::microseconds{1000});
  }
}

// A re-entrant lock of a value that runs on several threads read at once (a module's kept
// document), waited for within the calling run's limit: the service given is the module's, which
// follows the calling run.
class RunsSharedLock {
 public:
  explicit RunsSharedLock(Ref<CpuLimitService> limit) : limit_(std::move(limit)) {}
  void lock() { lockWithinLimit(mutex_, limit_.get()); }
  void unlock() noexcept { mutex_.unlock(); }
  // The lock when it is free within the calling run's limit; false, not taken, once that is spent.
  bool lockUnlessSpent() noexcept;

 private:
  std::recursive_mutex mutex_;
  Ref<CpuLimitService> limit_;
};

}  // namespace corvane::model
