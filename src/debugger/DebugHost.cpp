#include "debugger/DebugHost.h"

namespace corvane::debugger {

DebugHost::DebugHost(TcpServerSettings settings, ExpressionCompiler compiler, std::ostream& out, std::ostream& err)
    : protocol_(std::move(settings), out, err),
      session_(protocol_, out, err),
      executor_(std::make_shared<DebuggerExecutor>(session_, std::move(compiler))) {}

DebugHost::~DebugHost() {
  protocol_.stop();
  executor_->release();
}

void DebugHost::shutdown() {
  {
    std::lock_guard<std::mutex> guard(startLock_);
    shutDown_ = true;
  }
  protocol_.stop();
  executor_->detachCompiler();
  executor_->release();
  // Runs waiting for a client go on now, and later ones at once, without the debugger (the client,
  // if any, is gone: its breakpoints with it).
  session_.initSession();
}

void DebugHost::startDebugSession() {
  std::lock_guard<std::mutex> guard(startLock_);
  if (started_ || shutDown_) return;
  session_.start(*executor_);
  started_ = true;
}

bool DebugHost::started() const {
  std::lock_guard<std::mutex> guard(startLock_);
  return started_;
}

}  // namespace corvane::debugger
