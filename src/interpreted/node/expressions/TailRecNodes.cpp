#include "interpreted/node/expressions/TailRecNodes.h"

#include <array>
#include <cstdint>
#include <utility>

#include "core/ThreadArming.h"
#include "interpreted/node/executors/OperatorExecutors.h"
#include "interpreted/node/logical/LogicalNodes.h"
#include "interpreted/node/operators/OperatorNodes.h"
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
[[maybe_unused]] const bool rebindingArmed = core::addThreadArm([]() noexcept { (void)threadRebinding(); });

// The frame the innermost body node running on the thread rebinds in place; null while it runs
// each iteration in a copy. A tail call runs only under its own body node, with no call between
// them: finding this frame active, it rebinds the parameters there itself. (A plain pointer, so
// that reading it takes no initialisation check.)
thread_local Frame* innermostInPlace = nullptr;

// A body node's run as the innermost one: the frame it rebinds in place (or none), the outer
// one's again when it ends.
class InnermostBody {
 public:
  explicit InnermostBody(Frame* inPlace) noexcept : outer_(std::exchange(innermostInPlace, inPlace)) {}
  ~InnermostBody() { innermostInPlace = outer_; }
  InnermostBody(const InnermostBody&) = delete;
  InnermostBody& operator=(const InnermostBody&) = delete;

 private:
  Frame* outer_;
};

}  // namespace

InlineTailRecFunctionCall::InlineTailRecFunctionCall(std::vector<TailCallArgument> arguments)
    : arguments_(std::move(arguments)) {
  if (!rebindsInPlace()) return;
  count_ = static_cast<std::uint8_t>(arguments_.size());
  for (std::size_t k = 0; k < arguments_.size(); ++k) {
    const ValueNode& node = *arguments_[k].value;
    integerSteps_[k].slot = arguments_[k].parameter.slot;
    if (node.nodeKind() != NodeKind::BinaryOpNode) continue;
    const auto& operation = static_cast<const BinaryOpNode&>(node);
    if (operation.integerExecutor() == nullptr || !operation.standingOperands()) continue;
    integerSteps_[k].node = &operation;
    integerSteps_[k].executor = operation.integerExecutor();
  }
}

model::ValueRef InlineTailRecFunctionCall::doExecute(ExecutionContext& ctx) const {
  Frame* const inPlace = innermostInPlace;
  if (inPlace != nullptr && inPlace == &ctx.executionStack().activeFrame() && rebindsInPlace() &&
      !ctx.notificationManager().nonEmpty()) {
    rebindInPlace(*inPlace, ctx);
    return TailCallMark::instance();
  }
  return pendArguments(ctx);
}

model::ValueRef InlineTailRecFunctionCall::pendArguments(ExecutionContext& ctx) const {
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

void InlineTailRecFunctionCall::rebind(Frame& frame, ExecutionContext& ctx) const {
  // Every argument is computed before any parameter changes. A sum or difference of two 64-bit
  // integers read where they stand is kept as its number until stored, so that the value it
  // replaces can take it when nothing else holds that value.
  const std::size_t count = count_;
  std::int64_t integers[kInPlaceArguments];
  std::size_t k = 0;
  while (k < count && integerSteps_[k].node != nullptr && integerSteps_[k].node->standingInteger(frame, integers[k])) ++k;
  if (k == count) [[likely]] {
    // Storing runs no script (a replaced value only goes).
    for (k = 0; k < count; ++k) {
      const IntegerStep& step = integerSteps_[k];
      step.executor->storeIntegerResult(frame.slotToUpdate(step.slot), integers[k]);
    }
    return;
  }
  rebindWithValues(frame, ctx, k, integers);
}

void InlineTailRecFunctionCall::rebindInPlace(Frame& frame, ExecutionContext& ctx) const { rebind(frame, ctx); }

void InlineTailRecFunctionCall::rebindWithValues(Frame& frame, ExecutionContext& ctx, std::size_t k,
                                                 std::int64_t (&integers)[kInPlaceArguments]) const {
  // The first k arguments are integers already.
  const std::size_t count = count_;
  bool integer[kInPlaceArguments] = {};
  for (std::size_t j = 0; j < k; ++j) integer[j] = true;
  std::array<model::ValueRef, kInPlaceArguments> values;
  for (; k < count; ++k) {
    const IntegerStep& step = integerSteps_[k];
    if (step.node != nullptr && step.node->standingInteger(frame, integers[k])) {
      integer[k] = true;
      continue;
    }
    const TailCallArgument& argument = arguments_[k];
    values[k] = argument.value->execute(ctx);
    if (argument.materialize) values[k] = values[k]->materialize(ctx);
  }
  for (k = 0; k < count; ++k) {
    const IntegerStep& step = integerSteps_[k];
    model::ValueRef& slot = frame.slotToUpdate(step.slot);
    if (integer[k]) {
      step.executor->storeIntegerResult(slot, integers[k]);
    } else {
      slot = std::move(values[k]);
    }
  }
}

model::ValueRef TailRecFunctionBodyNode::doExecute(ExecutionContext& ctx) const {
  if (!freshFrames_) return runInPlace(ctx);
  // The copy the current iteration runs in, once the first tail call made one.
  Ref<Frame> iteration;
  Rebinding& rooms = threadRebinding();
  const InnermostBody innermost(nullptr);
  for (;;) {
    model::ValueRef result =
        iteration ? ctx.runInFrame(iteration, [&] { return block_->execute(ctx); }) : block_->execute(ctx);
    if (result != TailCallMark::instance()) return result;
    Frame::Pairs rebind;
    rebind.swap(rooms.pending);
    Ref<Frame> next = (iteration ? *iteration : ctx.executionStack().activeFrame()).clone();
    next->updateAll(rebind);
    iteration = std::move(next);
    rebind.clear();
    rooms.spare.swap(rebind);
  }
}

model::ValueRef TailRecFunctionBodyNode::runInPlace(ExecutionContext& ctx) const {
  Frame& frame = ctx.executionStack().activeFrame();
  const InnermostBody innermost(&frame);
  for (;;) {
    model::ValueRef result;
    if (!ctx.notificationManager().nonEmpty()) {
      // Without listeners an if is its chosen branch, so the step walks down the ifs itself, and a
      // tail call it reaches rebinds the frame at once (no mark handed back through the ifs).
      const ValueNode* node = block_;
      while (node->nodeKind() == NodeKind::IfNode) node = &static_cast<const IfNode*>(node)->branch(ctx);
      if (node->nodeKind() == NodeKind::InlineTailRecFunctionCall) {
        const auto& call = static_cast<const InlineTailRecFunctionCall&>(*node);
        if (call.rebindsInPlace()) {
          call.rebind(frame, ctx);
          continue;
        }
      }
      result = node->execute(ctx);
    } else {
      result = block_->execute(ctx);
    }
    if (result != TailCallMark::instance()) return result;
    // A tail call that found the frame active rebound it already. Storing runs no script (a
    // replaced value only goes), so the pending room is read in place.
    Rebinding& rooms = threadRebinding();
    if (rooms.pending.empty()) continue;
    for (auto& [slot, value] : rooms.pending) frame.updateVariable(slot, std::move(value));
    rooms.pending.clear();
    rooms.spare.swap(rooms.pending);
  }
}

}  // namespace corvane::interpreted
