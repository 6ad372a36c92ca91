#pragma once

// An engine's debugger: the transport, the session and the executor, made with the engine and
// started by the first debugged run (once, under a lock). A debugged run waits until a client has
// initialised the session, then runs on a worker thread of its own while the caller waits for its
// outcome; debugged runs take turns, since the executor's stepping state serves one at a time.

#include <condition_variable>
#include <exception>
#include <ostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "debugger/DebuggerExecutor.h"
#include "debugger/DebuggingSession.h"
#include "debugger/TcpServerProtocol.h"
#include "utils/StandardStreams.h"

namespace corvane::debugger {

class DebugHost final {
 public:
  DebugHost(TcpServerSettings settings, ExpressionCompiler compiler, std::ostream& out = utils::standardOutput(),
            std::ostream& err = utils::standardError());
  ~DebugHost();
  DebugHost(const DebugHost&) = delete;
  DebugHost& operator=(const DebugHost&) = delete;

  // Opens the server unless it is open; fails with "Cannot open port <port>".
  void startDebugSession();
  // The engine is going: the server closes, a paused run and the runs waiting for a client go on,
  // expressions no longer compile and later runs of its scripts run undebugged.
  void shutdown();
  bool started() const;
  // The port listened on, once started.
  std::int32_t port() const noexcept { return protocol_.boundPort(); }
  std::string address() const { return protocol_.boundAddress(); }

  const std::shared_ptr<DebuggerExecutor>& executor() const noexcept { return executor_; }
  DebuggingSession& session() noexcept { return session_; }

  // Starts the session if needed, runs the task on a worker thread once a client has initialised
  // the session (at once when one has), after the debugged runs before it, and answers its outcome
  // (its failure raised).
  template <class Result, class Task>
  Result debuggedRun(Task task);

 private:
  template <class Result, class Task>
  class WaitingRun;

  TcpServerProtocol protocol_;
  DebuggingSession session_;
  std::shared_ptr<DebuggerExecutor> executor_;
  mutable std::mutex startLock_;
  bool started_ = false;
  bool shutDown_ = false;
  // Held by the worker of the debugged run under way; shared with the workers, which may end
  // after their caller has its outcome.
  std::shared_ptr<std::mutex> runLock_ = std::make_shared<std::mutex>();
};

// The outcome of a worker, handed over under a lock: the caller moves it out, so the worker keeps
// no share of it (a failure is released where it was caught).
template <class Result>
class RunOutcome final {
 public:
  void set(std::optional<Result> result, std::exception_ptr failure) {
    std::lock_guard<std::mutex> guard(lock_);
    result_ = std::move(result);
    failure_ = std::move(failure);
    done_ = true;
    ready_.notify_all();
  }
  Result take() {
    std::unique_lock<std::mutex> guard(lock_);
    ready_.wait(guard, [&] { return done_; });
    if (failure_) {
      std::exception_ptr failure = std::move(failure_);
      failure_ = nullptr;
      guard.unlock();
      std::rethrow_exception(failure);
    }
    Result result = std::move(*result_);
    result_.reset();
    return result;
  }

 private:
  std::mutex lock_;
  std::condition_variable ready_;
  bool done_ = false;
  std::optional<Result> result_;
  std::exception_ptr failure_;
};

template <class Result, class Task>
class DebugHost::WaitingRun final : public SessionListener {
 public:
  WaitingRun(Task task, std::shared_ptr<std::mutex> runLock) : task_(std::move(task)), runLock_(std::move(runLock)) {}

  const std::shared_ptr<RunOutcome<Result>>& outcome() const noexcept { return outcome_; }

  void onSessionInitialized() override {
    std::thread([task = std::move(task_), runLock = runLock_, outcome = outcome_]() mutable {
      std::optional<Result> result;
      std::exception_ptr failure;
      {
        std::lock_guard<std::mutex> turn(*runLock);
        try {
          result.emplace(task());
        } catch (...) {
          failure = std::current_exception();
        }
      }
      outcome->set(std::move(result), std::move(failure));
    }).detach();
  }

 private:
  Task task_;
  std::shared_ptr<std::mutex> runLock_;
  std::shared_ptr<RunOutcome<Result>> outcome_ = std::make_shared<RunOutcome<Result>>();
};

template <class Result, class Task>
Result DebugHost::debuggedRun(Task task) {
  {
    std::lock_guard<std::mutex> guard(startLock_);
    if (shutDown_) return task();
  }
  startDebugSession();
  auto waiting = std::make_shared<WaitingRun<Result, Task>>(std::move(task), runLock_);
  std::shared_ptr<RunOutcome<Result>> outcome = waiting->outcome();
  session_.addSessionListener(std::move(waiting));
  return outcome->take();
}

}  // namespace corvane::debugger
