/*
 * Enforces time budgets in two ways: running code calls check, which throws once the elapsed time
 * exceeds the budget, and a process-wide watchdog interrupts a thread that stays past it.
 * executionStarted fixes the start time and budget and registers the calling thread;
 * executionEnded or a failing check gives the registration back. The watchdog keeps one entry per
 * thread, whose pending task is first the interrupter and then the reporter. One mutex guards the
 * entries, and a task acts only while its entry still names it, so a late task cannot touch a
 * newer run.
 */
#include "model/service/CpuLimitService.h"

#include <execinfo.h>

#include <cstdlib>
#include <limits>
#include <mutex>
#include <type_traits>
#include <unordered_map>

#include "core/Immortal.h"
#include "core/Logger.h"
#include "core/RuntimeConfigProperties.h"
#include "core/exception/ExecutionException.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/DelayedTaskScheduler.h"
#include "model/service/LoggingService.h"
#include "model/service/SettingsService.h"
#include "model/service/ThreadHandle.h"

namespace corvane::model {
namespace {

using Watchdog = DefaultCpuLimitService::Watchdog;
using Task = DelayedTaskScheduler::Task;

// Overflow needs both operands to have the same sign, so the sign of b alone picks the end to
// clamp to: the largest int64 plus 1000 stays the largest int64 instead of wrapping to a negative
// delay.
std::int64_t saturatingAdd(std::int64_t a, std::int64_t b) {
  std::int64_t r;
  if (!__builtin_add_overflow(a, b, &r)) return r;
  return b > 0 ? std::numeric_limits<std::int64_t>::max() : std::numeric_limits<std::int64_t>::min();
}

std::chrono::milliseconds after(std::int64_t budget, std::chrono::milliseconds delay) {
  return std::chrono::milliseconds(saturatingAdd(budget, delay.count()));
}

// The map is keyed by the handle's raw address; the shared pointer held here keeps the handle
// alive, so the address cannot be reused while the entry exists. nestingCount is at least 1 as
// long as the entry is in the map.
struct Entry {
  std::shared_ptr<ThreadHandle> thread;
  DelayedTaskScheduler::TaskRef pendingTask;
  int nestingCount;
};

// Shared by every service of the process; never destroyed, so that the exit hook and late
// callers may still reach it.
struct WatchdogState {
  // Guards the fields below except monitor, which locks itself. It is taken before the scheduler's
  // lock and not the other way round, since the scheduler runs actions with its own lock released.
  std::mutex lock;
  std::unordered_map<const ThreadHandle*, Entry> monitoredThreads;
  DelayedTaskScheduler monitor{"Corvane Watchdog"};
  bool exitHookInstalled = false;
  DefaultCpuLimitService::ScriptPrinter printer;
  Watchdog::Timing timing;
};

WatchdogState& watchdog() {
  static WatchdogState* state = new WatchdogState();
  return *state;
}

core::Logger& watchdogLogger() { return core::Logger::get("org.pelko.corv.v2.model.service.DefaultCpuLimitService"); }

// The entry of the thread while `task` is still the task pending for it; a task that finds its
// entry gone or re-armed does nothing.
Entry* entryFor(WatchdogState& state, const ThreadHandle* thread, const Task& task) {
  auto it = state.monitoredThreads.find(thread);
  if (it == state.monitoredThreads.end() || it->second.pendingTask.get() != &task) return nullptr;
  return &it->second;
}

// Copied into each task's closure. The script is a plain pointer, to be followed only while the
// thread is still registered.
struct Watched {
  const parser::AstNode* script;
  std::shared_ptr<ThreadHandle> thread;
  DefaultCpuLimitService::UnhandledTimeout onUnhandledTimeout;
  std::int64_t maxTime;
};

// Reports a thread that ignored its interrupt. The entry is checked before and after the grace
// period, because the run may end in between; it stays in the map until the run itself releases
// it.
void threadZombie(const Watched& watched, Task& self) {
  WatchdogState& state = watchdog();
  std::chrono::milliseconds grace;
  {
    std::lock_guard guard(state.lock);
    if (!watched.thread->isAlive() || !entryFor(state, watched.thread.get(), self)) return;
    grace = state.timing.zombieGrace;
  }
  // Sleeps without the lock: stopMonitoringThread needs it to cancel this very task, which cuts
  // the sleep short and drops the report.
  if (!self.sleep(grace)) return;
  // The frames of another thread are not available to the engine.
  const std::string stack;
  std::string code;
  {
    std::lock_guard guard(state.lock);
    if (!entryFor(state, watched.thread.get(), self)) return;
    // Printed under the lock: while the thread stays registered its script is alive.
    if (state.printer && watched.script) code = state.printer(*watched.script);
  }
  const std::string& name = watched.thread->name();
  // Logging and the callback come after the lock is released, so a slow callback does not hold up
  // threads that start or end runs.
  watchdogLogger().warning("Interrupting thread: '" + name + "' because it surpassed its allowed time: `" +
                           std::to_string(watched.maxTime) + "` ms.\n" + "CV code is:\n" + code + "." +
                           "\nThread stack trace: \n" + stack);
  if (watched.onUnhandledTimeout) watched.onUnhandledTimeout(name, stack, code);
}

void threadInterrupter(const Watched& watched, Task& self) {
  WatchdogState& state = watchdog();
  std::lock_guard guard(state.lock);
  if (!watched.thread->isAlive()) return;
  Entry* entry = entryFor(state, watched.thread.get(), self);
  if (!entry) return;
  // The lock is held since the lookup, so the interrupt cannot land after stopMonitoringThread has
  // removed the entry and cleared the flag.
  watched.thread->interrupt();
  // Hands the entry over to the reporter, so that a later stop cancels that task. The reporter
  // needs the same lock and cannot look itself up before this assignment.
  entry->pendingTask = state.monitor.schedule(after(watched.maxTime, state.timing.zombieCheckAfterBudget),
                                              [watched](Task& task) { threadZombie(watched, task); });
}

std::string callerTrace() {
  std::string trace = "Caller is.";
  void* frames[48];
  const int count = backtrace(frames, 48);
  // The symbols come as one allocated block, hence the single free; if it cannot be had, the trace
  // is just its heading. The loop skips frame 0, the innermost.
  if (char** symbols = backtrace_symbols(frames, count)) {
    for (int i = 1; i < count; ++i) trace += std::string("\n\tat ") + symbols[i];
    std::free(symbols);
  }
  return trace;
}

}  // namespace

DefaultCpuLimitService::DefaultCpuLimitService(Ref<SettingsService> settings, Ref<CpuLimitService> parent,
                                               UnhandledTimeout onUnhandledTimeout)
    : settings_(std::move(settings)), parent_(std::move(parent)), onUnhandledTimeout_(std::move(onUnhandledTimeout)) {}

std::int64_t DefaultCpuLimitService::currentTimeMillis() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool DefaultCpuLimitService::watchdogEnabled() const { return settings_->cpuLimitSettings().watchdog(); }

void DefaultCpuLimitService::executionStarted(const parser::AstNode* script, std::int64_t maxTimeMillis,
                                              EvaluationContext& context) {
  std::int64_t unset = -1;
  // Only the change from -1 succeeds; a later call is logged and leaves the first start time and
  // budget as they are.
  if (!startTime_.compare_exchange_strong(unset, currentTimeMillis(), std::memory_order_relaxed)) {
    context.serviceManager().loggingService()->logError(
        "`executionStarted` was called on an already initialized `CpuLimitService`. Caused by: " + callerTrace());
    return;
  }
  maxTime_.store(maxTimeMillis, std::memory_order_relaxed);
  // A run without a budget is never interrupted.
  if (maxTimeMillis >= 0 && watchdogEnabled()) {
    Watchdog::startMonitoringThread(script, ThreadHandle::current(), maxTimeMillis, onUnhandledTimeout_);
  }
}

void DefaultCpuLimitService::check(const parser::Location* location) {
  // The own budget comes first, so when both are spent the error carries this run's numbers and
  // not the parent's.
  failAfterTimeLimit(location, 0);
  if (parent_) parent_->check(location);
}

void DefaultCpuLimitService::check(const parser::Location* location, std::int64_t extraMillis) {
  failAfterTimeLimit(location, extraMillis);
  if (parent_) parent_->check(location, extraMillis);
}

void DefaultCpuLimitService::checkAt(const parser::LocationCapable& where) {
  failAfterTimeLimit(where, 0);
  if (parent_) parent_->checkAt(where);
}

// The budget is spent only when exceeded: with 100 ms, 100 elapsed passes and 101 fails. 80
// elapsed with 30 extra counts as 110, fails at once, and 110 is the time the error reports.
template <class Where>
void DefaultCpuLimitService::failAfterTimeLimit(const Where& where, std::int64_t extraMillis) {
  const std::int64_t max = maxTime_.load(std::memory_order_relaxed);
  // Also covers a check before executionStarted: the budget is still -1, so the unset start time
  // does not enter the sum.
  if (max < 0) return;
  const std::int64_t elapsed =
      saturatingAdd(currentTimeMillis() - startTime_.load(std::memory_order_relaxed), extraMillis);
  if (elapsed <= max) return;
  if (watchdogEnabled()) Watchdog::stopMonitoringThread(ThreadHandle::current());
  parser::LocationRef location;
  if constexpr (std::is_pointer_v<Where>) {
    location = parser::LocationRef(where);
  } else {
    location = where.location();
  }
  core::ExecutionTimeOutException timeOut(core::orUnknown(location), elapsed, max);
  timeOut.fillInStackTrace();
  throw timeOut;
}

void DefaultCpuLimitService::executionEnded(const parser::AstNode*, EvaluationContext&) {
  if (watchdogEnabled()) Watchdog::stopMonitoringThread(ThreadHandle::current());
}

void Watchdog::startMonitoringThread(const parser::AstNode* script, const std::shared_ptr<ThreadHandle>& thread,
                                     std::int64_t maxTimeMillis, UnhandledTimeout onUnhandledTimeout) {
  WatchdogState& state = watchdog();
  std::lock_guard guard(state.lock);
  auto it = state.monitoredThreads.find(thread.get());
  if (it != state.monitoredThreads.end()) {
    // The timer and the callback stay those of the outermost run; the budget of a nested one is
    // left to check.
    ++it->second.nestingCount;
    return;
  }
  // An interrupt left from an earlier execution of the thread does not end this one.
  thread->interrupted();
  if (!state.exitHookInstalled) {
    state.exitHookInstalled = true;
    std::atexit([] { Watchdog::shutdown(); });
  }
  Watched watched{script, thread, std::move(onUnhandledTimeout), maxTimeMillis};
  // With the default timing, a budget of 5000 ms leads to an interrupt at 6000. The lock is still
  // held, so a task due at once waits until its entry exists; otherwise it would find none and do
  // nothing.
  auto task = state.monitor.schedule(after(maxTimeMillis, state.timing.interruptAfterBudget),
                                     [watched](Task& self) { threadInterrupter(watched, self); });
  state.monitoredThreads.emplace(thread.get(), Entry{thread, std::move(task), 1});
}

void Watchdog::stopMonitoringThread(const std::shared_ptr<ThreadHandle>& thread) {
  WatchdogState& state = watchdog();
  std::lock_guard guard(state.lock);
  auto it = state.monitoredThreads.find(thread.get());
  if (it == state.monitoredThreads.end()) return;
  // With two nested runs the first call lowers the count from 2 to 1 and the timer goes on; the
  // second finds 1 and removes the entry.
  if (it->second.nestingCount != 1) {
    --it->second.nestingCount;
    return;
  }
  it->second.pendingTask->cancel();
  state.monitoredThreads.erase(it);
  // The interrupt was meant for the execution that ends here, not for the thread's next one, which
  // may run without a budget (and then nothing would clear it).
  thread->interrupted();
}

int Watchdog::nestingCount(const std::shared_ptr<ThreadHandle>& thread) {
  WatchdogState& state = watchdog();
  std::lock_guard guard(state.lock);
  auto it = state.monitoredThreads.find(thread.get());
  return it == state.monitoredThreads.end() ? 0 : it->second.nestingCount;
}

bool Watchdog::isRunning() { return watchdog().monitor.hasThread(); }

// Takes no state lock: the shutdown joins the watchdog thread, whose task may be waiting for that
// lock, so holding it here could deadlock.
void Watchdog::shutdown() { watchdog().monitor.shutdown(); }

void Watchdog::setScriptPrinter(ScriptPrinter printer) {
  WatchdogState& state = watchdog();
  std::lock_guard guard(state.lock);
  state.printer = std::move(printer);
}

void Watchdog::setTimingForTesting(Timing timing) {
  WatchdogState& state = watchdog();
  std::lock_guard guard(state.lock);
  // Applies to delays computed from now on; tasks already queued keep their due time.
  state.timing = timing;
}

FrequencyBasedCpuLimitService::FrequencyBasedCpuLimitService(Ref<CpuLimitService> delegate)
    : FrequencyBasedCpuLimitService(std::move(delegate), core::RuntimeConfigProperties::CPU_LIMIT_CHECK_FREQUENCY()) {}

// With a frequency of 300, calls 300, 600 and so on are due. A negative frequency counts by its
// magnitude, widened to 64 bits because negating the smallest int32 would overflow; 0 is tested
// first, as a remainder by zero is undefined.
bool FrequencyBasedCpuLimitService::due() noexcept {
  const auto n = static_cast<std::int32_t>(counter_.fetch_add(1, std::memory_order_relaxed) + 1);
  const std::int64_t magnitude = frequency_ < 0 ? -static_cast<std::int64_t>(frequency_) : frequency_;
  return magnitude == 0 || n % magnitude == 0;
}

const Ref<NoOpCpuLimitService>& NoOpCpuLimitService::instance() {
  static const Ref<NoOpCpuLimitService> service = core::immortal(new NoOpCpuLimitService());
  return service;
}

// Turns whatever lock throws, the time-out included, into false, since an exception leaving a
// noexcept function would terminate the process. After true the caller owes an unlock.
bool RunsSharedLock::lockUnlessSpent() noexcept {
  try {
    lock();
    return true;
  } catch (...) {
    return false;
  }
}

}  // namespace corvane::model
