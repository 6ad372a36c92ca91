#pragma once

// How the server side of the debugger meets: the transport hands every command to its handler
// (the session) on its poll thread and tells it when a client comes and goes; the session drives
// the executor's stepping through SteppingControl; a debugged run waits on a SessionListener.

#include <cstdint>
#include <string>

#include "debugger/DebuggerMessages.h"

namespace corvane::debugger {

// Receives what the transport reads, on the transport's poll thread, one call at a time.
class CommandHandler {
 public:
  virtual ~CommandHandler() = default;
  virtual void handle(const DebuggerCommand& command) = 0;
  virtual void onClientConnected() {}
  virtual void onClientDisconnected() {}
  // Whether the client connected now has initialised the session; the transport drops one that
  // has not by its deadline.
  virtual bool clientInitialized() const { return true; }
};

class ServerProtocol {
 public:
  virtual ~ServerProtocol() = default;
  // Before start.
  virtual void setCommandHandler(CommandHandler& handler) = 0;
  virtual bool isStarted() const = 0;
  virtual void start() = 0;
  // Writes the message whole to the connected client; without one it is dropped. Any thread.
  virtual void send(const RemoteServerMessage& message) = 0;
  // Closes the sockets and ends the poll thread; waits for it unless called on it.
  virtual void stop() = 0;
};

// The executor's stepping as the session and its commands drive it, from the poll thread.
class SteppingControl {
 public:
  virtual ~SteppingControl() = default;
  // Store the requested stepping state and wake a paused execution; accepted at any time.
  virtual void nextStep() = 0;
  virtual void stepInto() = 0;
  virtual void stepOut() = 0;
  virtual void resume() = 0;
  // Evaluates in a frame of the current pause; any failure, and a request while nothing is
  // paused, comes back as the error value.
  virtual DebuggerValueRef evalScript(const std::string& script, std::int32_t frameId) = 0;
  // The client is gone: forget the stepping state and let a paused execution go on.
  virtual void release() = 0;
};

// Told once, when a client has initialised the session (at once when it already has).
class SessionListener {
 public:
  virtual ~SessionListener() = default;
  virtual void onSessionInitialized() = 0;
};

}  // namespace corvane::debugger
