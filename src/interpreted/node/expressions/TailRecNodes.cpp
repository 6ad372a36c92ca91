#include "interpreted/node/expressions/TailRecNodes.h"

#include "model/values/NullValue.h"

namespace corvane::interpreted {
namespace {

// The value a tail call answers in place of its result: a null to anything that looked at it.
class TailCallMark final : public model::NullValue {
 public:
  static const model::ValueRef& instance() {
    static const model::ValueRef mark = core::immortal(new TailCallMark());
    return mark;
  }
};

// The thread's rebinding rooms, reached through one thread-local access per node evaluation.
struct Rebinding {
  // The new arguments of the thread's latest tail call, taken by its body node as soon as the mark
  // reaches it: nothing runs in between that could make another.
  Frame::Pairs pending;
  // The emptied room of the thread's last rebinding, for the next tail call to fill (a tail call
  // inside an argument of another finds it taken and makes its own).
  Frame::Pairs spare;
};

Rebinding& threadRebinding() {
  thread_local Rebinding rebinding;
  return rebinding;
}

}  // namespace

model::ValueRef InlineTailRecFunctionCall::doExecute(ExecutionContext& ctx) const {
  // Computing an argument may run another loop, which uses the pending rebinding: it is filled
  // only once every argument is known.
  Rebinding& rooms = threadRebinding();
  Frame::Pairs variables;
  variables.swap(rooms.spare);
  variables.reserve(arguments_.size());
  for (const TailCallArgument& argument : arguments_) {
    model::ValueRef value = argument.value->execute(ctx);
    if (argument.materialize) value = value->materialize(ctx);
    variables.emplace_back(argument.parameter.slot, std::move(value));
  }
  rooms.pending.swap(variables);
  return TailCallMark::instance();
}

model::ValueRef TailRecFunctionBodyNode::doExecute(ExecutionContext& ctx) const {
  // The copy the current iteration runs in, once the first tail call made one.
  Ref<Frame> iteration;
  Rebinding& rooms = threadRebinding();
  for (;;) {
    model::ValueRef result =
        iteration ? ctx.runInFrame(iteration, [&] { return block_->execute(ctx); }) : block_->execute(ctx);
    if (result != TailCallMark::instance()) return result;
    if (freshFrames_) {
      Frame::Pairs rebind;
      rebind.swap(rooms.pending);
      Ref<Frame> next = (iteration ? *iteration : ctx.executionStack().activeFrame()).clone();
      next->updateAll(rebind);
      iteration = std::move(next);
      rebind.clear();
      rooms.spare.swap(rebind);
    } else {
      // Storing runs no script (a replaced value only goes), so the pending room is read in place.
      Frame& frame = ctx.executionStack().activeFrame();
      for (auto& [slot, value] : rooms.pending) frame.updateVariable(slot, std::move(value));
      rooms.pending.clear();
      rooms.spare.swap(rooms.pending);
    }
  }
}

}  // namespace corvane::interpreted
