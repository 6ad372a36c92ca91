#pragma once

// The part of the debugger that runs inside a debugged execution: an execution listener that
// decides, before a node and after a call or a failure, whether to pause (breakpoints, stepping,
// exception breakpoints), reports the paused frames to the session and blocks the executing thread
// until a stepping request, or the client's departure, releases it. It also evaluates expressions
// in a frame of the pause. One executor serves one execution at a time (the engine serialises
// debugged runs); its stepping state outlives a run.
//
// Threads: the listener operations run on the executing thread and own lastFrame_ and lastLine_;
// the stepping requests and client evaluations run on the poll thread. status_ and the stack
// index are atomics; lock_ pairs storing a status with waking the paused thread, and a client
// evaluation holds it, so it never overlaps the execution it looks into.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <string>
#include <vector>

#include "debugger/DebuggingSession.h"
#include "interpreted/ExecutionContext.h"
#include "interpreted/InterpretedMappingExecutableCorv.h"
#include "interpreted/listener/CorvExecutionListener.h"

namespace corvane::debugger {

// An expression compiled as a script whose inputs are the given names; owner keeps it alive.
struct CompiledExpression {
  std::shared_ptr<const void> owner;
  const interpreted::InterpretedMappingExecutableCorv* executable = nullptr;
};
// Compiles without type checking; fails with the compilation's error.
using ExpressionCompiler = std::function<CompiledExpression(const std::string& script, const std::vector<std::string>& inputs)>;

class DebuggerExecutor final : public interpreted::CorvExecutionListener, public SteppingControl {
 public:
  static constexpr std::int32_t RESUMED = 0;
  static constexpr std::int32_t NEXT_STEP = 1;
  static constexpr std::int32_t STEP_IN = 3;
  static constexpr std::int32_t WAITING = 4;
  static constexpr std::int32_t STEP_OUT = 5;

  DebuggerExecutor(DebuggingSession& session, ExpressionCompiler compiler)
      : session_(session), compiler_(std::move(compiler)) {}

  void onExecutionStarted(const interpreted::ExecutableCorv& executable, model::EvaluationContext& ctx) override;
  void preExecution(const interpreted::ValueNode& node, interpreted::ExecutionContext& ctx) override;
  void postExecution(const interpreted::ValueNode& node, const model::ValueRef& result,
                     interpreted::ExecutionContext& ctx) override;
  void postExecution(const interpreted::ValueNode& node, const std::exception_ptr& failure,
                     interpreted::ExecutionContext& ctx) override;

  void nextStep() override { request(NEXT_STEP); }
  void stepInto() override { request(STEP_IN); }
  void stepOut() override { request(STEP_OUT); }
  void resume() override { request(RESUMED); }
  DebuggerValueRef evalScript(const std::string& script, std::int32_t frameId) override;
  void release() override;

  // An expression run in the frame of ctx at frameIndex (-1: the innermost; else counted from the
  // outermost, 0), with the frame's variables as its inputs, in a context of its own over ctx's
  // services; no listener hears it. Failures propagate; the caller closes the context.
  struct Evaluation {
    Ref<model::EvaluationContext> context;
    model::ValueRef value;
    std::shared_ptr<const void> owner;
  };
  Evaluation evaluate(const std::string& script, std::int32_t frameIndex, interpreted::ExecutionContext& ctx);

  std::int32_t status() const noexcept { return status_.load(); }
  // Whether an execution waits for a stepping request now.
  bool paused() const;

 private:
  using Cache = std::unordered_map<const model::Value*, DebuggerValueRef>;
  using Extra = std::function<void(std::vector<FrameVariable>& innermost)>;

  void request(std::int32_t status);
  bool conditionHolds(const std::string& condition, interpreted::ExecutionContext& ctx);
  Seq<DebuggerFrame> buildFrames(interpreted::ExecutionContext& ctx, Cache& cache, const Extra& extra);
  std::vector<FrameVariable> frameValues(const interpreted::Frame& frame, Cache& cache, model::EvaluationContext& ctx);
  void stopExecution(Seq<DebuggerFrame> frames, const parser::CorvLocation& location, std::int32_t reason,
                     interpreted::ExecutionContext& ctx);

  DebuggingSession& session_;
  ExpressionCompiler compiler_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::atomic<std::int32_t> status_{RESUMED};
  std::atomic<std::int32_t> debuggingStackIndex_{-1};
  // The context of the current pause, while paused (under lock_).
  interpreted::ExecutionContext* stoppedContext_ = nullptr;
  // The executing thread's: the frame and line of the last node that passed the new-position test.
  const interpreted::Frame* lastFrame_ = nullptr;
  std::int32_t lastLine_ = -1;
};

}  // namespace corvane::debugger
