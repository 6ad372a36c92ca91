#pragma once

// An engine's debugger: the transport, the session and the executor, made with the engine and
// started by the first debugged run (once, under a lock). A debugged run waits until a client has
// initialised the session, then runs on a worker thread of its own while the caller waits for its
// outcome; debugged runs take turns, since the executor's stepping state serves one at a time.

#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>

#include "debugger/DebuggerExecutor.h"
#include "debugger/DebuggingSession.h"
#include "debugger/TcpServerProtocol.h"

namespace corvane::debugger {

class DebugHost final {
 public:
  DebugHost(TcpServerSettings settings, ExpressionCompiler compiler, std::ostream& out = std::cout,
            std::ostream& err = std::cerr);
  ~DebugHost();
  DebugHost(const DebugHost&) = delete;
  DebugHost& operator=(const DebugHost&) = delete;

  // Opens the server unless it is open; fails with "Cannot open port <port>".
  void startDebugSession();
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
  // Held by the worker of the debugged run under way; shared with the workers, which may end
  // after their caller has its outcome.
  std::shared_ptr<std::mutex> runLock_ = std::make_shared<std::mutex>();
};

template <class Result, class Task>
class DebugHost::WaitingRun final : public SessionListener {
 public:
  WaitingRun(Task task, std::shared_ptr<std::mutex> runLock) : task_(std::move(task)), runLock_(std::move(runLock)) {}

  std::future<Result> outcome() { return promise_->get_future(); }

  void onSessionInitialized() override {
    std::thread([task = std::move(task_), runLock = runLock_, promise = promise_]() mutable {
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
      if (failure) {
        promise->set_exception(failure);
      } else {
        promise->set_value(std::move(*result));
      }
    }).detach();
  }

 private:
  Task task_;
  std::shared_ptr<std::mutex> runLock_;
  std::shared_ptr<std::promise<Result>> promise_ = std::make_shared<std::promise<Result>>();
};

template <class Result, class Task>
Result DebugHost::debuggedRun(Task task) {
  startDebugSession();
  auto waiting = std::make_shared<WaitingRun<Result, Task>>(std::move(task), runLock_);
  std::future<Result> outcome = waiting->outcome();
  session_.addSessionListener(waiting);
  return outcome.get();
}

}  // namespace corvane::debugger
