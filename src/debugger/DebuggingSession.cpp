#include "debugger/DebuggingSession.h"

#include <exception>
#include <new>

#include "debugger/DebuggerConverters.h"
#include "debugger/DebuggerValueFactory.h"

namespace corvane::debugger {

void DebuggingSession::start(SteppingControl& executor) {
  executor_ = &executor;
  protocol_.setCommandHandler(*this);
  if (!protocol_.isStarted()) protocol_.start();
}

void DebuggingSession::addSessionListener(std::shared_ptr<SessionListener> listener) {
  bool tellNow = false;
  {
    std::lock_guard<std::mutex> guard(listenersLock_);
    tellNow = initialized_;
    if (!tellNow) listeners_.push_back(Registered{listener, false});
  }
  if (tellNow) listener->onSessionInitialized();
}

void DebuggingSession::initSession() {
  clientInitialized_.store(true);
  std::vector<std::shared_ptr<SessionListener>> untold;
  {
    std::lock_guard<std::mutex> guard(listenersLock_);
    for (Registered& registered : listeners_) {
      if (registered.told) continue;
      registered.told = true;
      untold.push_back(registered.listener);
    }
    initialized_ = true;
    // Told listeners are done: a later initialisation (another client) never starts a run again.
    std::erase_if(listeners_, [](const Registered& registered) { return registered.told; });
  }
  for (const auto& listener : untold) listener->onSessionInitialized();
}

bool DebuggingSession::initialized() const {
  std::lock_guard<std::mutex> guard(listenersLock_);
  return initialized_;
}

void DebuggingSession::onExecutionPaused(Seq<DebuggerFrame> frames, const parser::CorvLocation& location,
                                         std::int32_t reason) {
  const DebuggerLocation place = toDebuggerLocation(location);
  send(OnFrameEvent(std::move(frames), place.start, place.end, reason));
}

void DebuggingSession::send(const RemoteServerMessage& message) {
  if (active()) protocol_.send(message);
}

void DebuggingSession::handle(const DebuggerCommand& command) {
  DefaultCommandInterpreter interpreter(*this);
  MessagePtr answer;
  try {
    answer = command.call(interpreter);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    const std::exception_ptr failure = std::current_exception();
    const std::string report = failureReport(failure);
    out_ << "Unexpected error : " << failureKind(failure) << ": " << failureMessage(failure) << std::endl;
    err_ << report << std::endl;
    answer = std::make_unique<UnexpectedServerErrorEvent>(report);
  }
  if (!answer) return;
  answer->setCommandId(command.id());
  protocol_.send(*answer);
}

void DebuggingSession::onClientDisconnected() {
  active_.store(false);
  breakpoints_.clearBreakpoints();
  if (executor_) executor_->release();
}

std::string failureReport(const std::exception_ptr& failure) {
  std::string report = failureKind(failure) + ": " + failureMessage(failure);
  try {
    std::rethrow_exception(failure);
  } catch (const std::nested_exception& nested) {
    if (nested.nested_ptr()) report += "\nCaused by: " + failureReport(nested.nested_ptr());
  } catch (...) {
  }
  return report;
}

}  // namespace corvane::debugger
