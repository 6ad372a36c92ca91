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

void DebugHost::startDebugSession() {
  std::lock_guard<std::mutex> guard(startLock_);
  if (started_) return;
  session_.start(*executor_);
  started_ = true;
}

bool DebugHost::started() const {
  std::lock_guard<std::mutex> guard(startLock_);
  return started_;
}

}  // namespace corvane::debugger
