#pragma once

// The debugging session: applies every command the transport reads through a new command
// interpreter and answers it with the command's event, or with the error event, both stamped with
// the command's id; sends the paused-frame event; tells its listeners, once each, when a client
// has initialised it. It is active while a client is connected: when the client goes it forgets
// the breakpoints and releases the executor, so nothing waits for a client that is not there.

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <ostream>
#include <vector>

#include "debugger/BreakpointManager.h"
#include "debugger/ServerInterfaces.h"
#include "parser/location/CorvLocation.h"

namespace corvane::debugger {

class DebuggingSession final : public CommandHandler {
 public:
  DebuggingSession(ServerProtocol& protocol, std::ostream& out, std::ostream& err)
      : protocol_(protocol), out_(out), err_(err) {}

  // Registers with the transport and starts it unless it runs.
  void start(SteppingControl& executor);
  // Told once: now when the session is initialised already, else when a client initialises it.
  void addSessionListener(std::shared_ptr<SessionListener> listener);
  void initSession();
  void onExecutionPaused(Seq<DebuggerFrame> frames, const parser::CorvLocation& location, std::int32_t reason);
  // Sent only while a client is connected.
  void send(const RemoteServerMessage& message);

  BreakpointManager& breakpointManager() noexcept { return breakpoints_; }
  SteppingControl& executor() const noexcept { return *executor_; }
  bool active() const noexcept { return active_.load(); }
  bool initialized() const;

  void handle(const DebuggerCommand& command) override;
  void onClientConnected() override {
    clientInitialized_.store(false);
    active_.store(true);
  }
  void onClientDisconnected() override;
  // Whether the client connected now has sent its initialisation (every client does, first).
  bool clientInitialized() const override { return clientInitialized_.load(); }

 private:
  struct Registered {
    std::shared_ptr<SessionListener> listener;
    bool told = false;
  };

  ServerProtocol& protocol_;
  std::ostream& out_;
  std::ostream& err_;
  SteppingControl* executor_ = nullptr;
  BreakpointManager breakpoints_;
  std::atomic<bool> active_{false};
  std::atomic<bool> clientInitialized_{false};
  // Guards the listeners and the initialised flag.
  mutable std::mutex listenersLock_;
  std::vector<Registered> listeners_;
  bool initialized_ = false;
};

// The interpreter of one command: forwards to the session's breakpoints and executor.
class DefaultCommandInterpreter final : public CommandInterpreter {
 public:
  explicit DefaultCommandInterpreter(DebuggingSession& session) : session_(session) {}

  void addBreakpoint(const CorvBreakpoint& breakpoint) override { session_.breakpointManager().addBreakpoint(breakpoint); }
  void addBreakpoints(const std::vector<CorvBreakpoint>& breakpoints) override {
    for (const CorvBreakpoint& breakpoint : breakpoints) session_.breakpointManager().addBreakpoint(breakpoint);
  }
  void addExceptionBreakpoint(const std::vector<CorvExceptionBreakpoint>& breakpoints) override {
    for (const CorvExceptionBreakpoint& breakpoint : breakpoints) session_.breakpointManager().addExceptionBreakpoint(breakpoint);
  }
  void removeBreakpoint(const CorvBreakpoint& breakpoint) override { session_.breakpointManager().removeBreakpoint(breakpoint); }
  void clearBreakpoints() override { session_.breakpointManager().clearBreakpoints(); }
  DebuggerValueRef evaluateScript(const std::string& script, std::int32_t frameId) override {
    return session_.executor().evalScript(script, frameId);
  }
  void nextStep() override { session_.executor().nextStep(); }
  void stepInto() override { session_.executor().stepInto(); }
  void stepOut() override { session_.executor().stepOut(); }
  void resume() override { session_.executor().resume(); }
  void initSession() override { session_.initSession(); }

 private:
  DebuggingSession& session_;
};

// The failure in flight as a report: "<kind>: <message>", then each nested cause on a line of its
// own after "Caused by: ".
std::string failureReport(const std::exception_ptr& failure);

}  // namespace corvane::debugger
