/*
 * Decides at each node whether a debugged run pauses, and holds the run there until told to go on.
 * The pre and post hooks compare the requested status and the stack depth with those of the last
 * pause, or consult the breakpoints, then hand a snapshot from buildFrames to stopExecution. That
 * method publishes WAITING, tells the session and sleeps on wake_ until request or release stores
 * another status. Expression evaluation is shared: breakpoint conditions run it on the executing
 * thread, client scripts run it under lock_ during a pause.
 */
#include "debugger/DebuggerExecutor.h"

#include <algorithm>
#include <new>
#include <stdexcept>

#include "debugger/DebuggerConverters.h"
#include "debugger/DebuggerValueFactory.h"
#include "interpreted/Frame.h"
#include "interpreted/node/functions/FunctionCallNodes.h"
#include "model/EvaluationContext.h"
#include "model/CorvServicesProvider.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "module/ResourceManager.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "parser/phase/PhaseResult.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::debugger {

namespace {

const interpreted::FunctionCallNode* asCall(const interpreted::ValueNode& node) {
  return core::dynCast<interpreted::FunctionCallNode>(&node);
}

DebuggerLocation placeOf(const parser::CorvLocationCapable& node) {
  const parser::CorvLocationRef location = node.location();
  return location ? toDebuggerLocation(*location) : unknownLocation();
}

// The compilation's first error as the error of an expression that does not compile.
[[noreturn]] void rethrowAsInvalidScript(const parser::CompilationException& failure) {
  const auto& errors = failure.messages().errorMessages();
  // A failure without error messages still gets a text, the exception's own, at the unknown
  // location.
  if (errors.empty()) throw runtime::InvalidScriptException(failure.getMessage(), parser::UnknownLocation::ref());
  const parser::MessageEntry& first = errors.front();
  throw runtime::InvalidScriptException(first.message->message(), first.location);
}

// The frame's slot that holds the unit's slot, or -1 (a name a function's frame does not hold).
std::int32_t frameSlotOf(const interpreted::Frame& frame, std::int32_t unitSlot) {
  const interpreted::FrameLayout* layout = frame.layout();
  // Without a layout the frame numbers its slots as the unit does. With one, sources lists the
  // unit slot behind each frame slot: for sources {4, 7}, unit slot 7 gives 1 and unit slot 5
  // gives -1.
  if (!layout) return unitSlot;
  const auto found = std::find(layout->sources.begin(), layout->sources.end(), unitSlot);
  return found == layout->sources.end() ? -1 : static_cast<std::int32_t>(found - layout->sources.begin());
}

// The value of the unit's slot as the frame at `chosen` sees it, or null where it has none. A function's
// call frame holds only the names its literal uses; any other is the one of the nearest frame below it
// of the same unit that holds the name, as the whole copy of the defining frame would have held it.
const model::ValueRef* heldValue(const std::vector<Ref<interpreted::Frame>>& frames, std::size_t chosen,
                                 std::int32_t unitSlot) {
  const interpreted::ModuleContext* unit = frames[chosen]->moduleContext().get();
  // The decrement inside the test lets an unsigned counter reach 0: with chosen at 2 the frames
  // visited are 2, 1 and 0.
  for (std::size_t at = chosen + 1; at-- > 0;) {
    const interpreted::Frame& frame = *frames[at];
    if (frame.moduleContext().get() != unit) continue;
    const std::int32_t held = frameSlotOf(frame, unitSlot);
    if (held < 0) continue;
    const model::ValueRef& value = frame.variableAt(held);
    // The first frame that holds the name ends the search even if its slot is empty, so an unset
    // variable is not replaced by a value from further out.
    return value ? &value : nullptr;
  }
  return nullptr;
}

// Swallows whatever closing throws, so that it replaces neither the failure being rethrown nor a
// result already computed.
void closeQuietly(model::EvaluationContext& ctx) noexcept {
  try {
    ctx.close();
  } catch (...) {
  }
}

}  // namespace

void DebuggerExecutor::onExecutionStarted(const interpreted::ExecutableCorv& executable, model::EvaluationContext& ctx) {
  (void)executable, (void)ctx;
  // Frames of an earlier run are gone: none may pass for the frame of the last position.
  lastFrame_ = nullptr;
  lastLine_ = -1;
}

// Filters in three stages: the node must start a new line or frame, then a breakpoint may turn a
// free run into a pause, then the stepping rule decides.
void DebuggerExecutor::preExecution(const interpreted::ValueNode& node, interpreted::ExecutionContext& ctx) {
  if (!session_.active()) return;
  const parser::CorvLocationRef location = node.location();
  const parser::PositionRef start = location ? location->startPosition() : nullptr;
  if (!start) return;
  const interpreted::Frame& frame = ctx.executionStack().activeFrame();
  // Several nodes on one line of one frame count as a single stop. The later ones return here,
  // before the breakpoint test, so a condition is not evaluated again for them. The line counts as
  // new once another line or frame has come between.
  if (start->line() == lastLine_ && &frame == lastFrame_) return;
  lastLine_ = start->line();
  lastFrame_ = &frame;
  const std::int32_t depth = ctx.executionStack().depth();
  std::int32_t status = status_.load();
  std::int32_t reason = ExecutionStopReason::STEP;
  // Breakpoints matter when running freely or away from the depth of the last pause. At that same
  // depth a next step or step into pauses here anyway, so the lookup is spared.
  if (status == RESUMED || depth != debuggingStackIndex_.load()) {
    const bool hit = session_.breakpointManager().hasBreakpointOn(
        *location, [&](const std::string& condition) { return conditionHolds(condition, ctx); });
    if (hit) {
      // A hit is recast as a completed next step at this depth, which makes the rule below pass.
      // Resumed with index -1 at depth 3, it stores index 3, and 3 <= 3 holds.
      debuggingStackIndex_.store(depth);
      status_.store(NEXT_STEP);
      status = NEXT_STEP;
      reason = ExecutionStopReason::BREAKPOINT;
    }
  }
  // Stepping in pauses at any depth, a next step only at the depth of the last pause or further
  // out. After a pause at depth 2, nodes at depth 3 run through and those at 2 or 1 pause.
  if (!(status == STEP_IN || (status == NEXT_STEP && depth <= debuggingStackIndex_.load()))) return;
  // Later steps are measured from this pause: after stepping in from depth 2 to 3, the next step
  // allows depth 3.
  debuggingStackIndex_.store(depth);
  Cache cache;
  const interpreted::FunctionCallNode* call = asCall(node);
  Seq<DebuggerFrame> frames = buildFrames(ctx, cache, [&](std::vector<FrameVariable>& innermost) {
    if (!call) return;
    innermost.emplace_back("Function Call", std::make_shared<const SimpleDebuggerValue>(call->functionName(ctx), "FunctionName",
                                                                                         placeOf(node)));
  });
  stopExecution(std::move(frames), *location, reason, ctx);
}

// Only function calls pause here, so that their result can be shown. No new-position test applies,
// and lastLine_ and lastFrame_ stay as they are.
void DebuggerExecutor::postExecution(const interpreted::ValueNode& node, const model::ValueRef& result,
                                     interpreted::ExecutionContext& ctx) {
  if (!session_.active()) return;
  const interpreted::FunctionCallNode* call = asCall(node);
  if (!call) return;
  const std::int32_t depth = ctx.executionStack().depth();
  const std::int32_t status = status_.load();
  const std::int32_t index = debuggingStackIndex_.load();
  // Stepping out needs a strictly smaller depth: after a pause at depth 3, a call that finishes at
  // depth 3 runs on and one that finishes at 2 pauses.
  if (!(status == STEP_IN || (status == NEXT_STEP && depth <= index) || (status == STEP_OUT && depth < index))) return;
  const parser::CorvLocationRef location = node.location();
  if (!location) return;
  Cache cache;
  Seq<DebuggerFrame> frames = buildFrames(ctx, cache, [&](std::vector<FrameVariable>& innermost) {
    // A call without a result keeps its entry, with a null value.
    DebuggerValueRef shown = result ? DebuggerValueFactory::show(*result, ctx) : nullptr;
    innermost.emplace_back(call->functionName(ctx) + " Result", std::move(shown));
  });
  stopExecution(std::move(frames), *location, ExecutionStopReason::STEP, ctx);
}

// Pauses for two independent reasons: a call failed within the reach of a step in or next step, or
// an exception breakpoint covers the kind of failure, whatever the node and the stepping status.
void DebuggerExecutor::postExecution(const interpreted::ValueNode& node, const std::exception_ptr& failure,
                                     interpreted::ExecutionContext& ctx) {
  if (!session_.active()) return;
  const parser::CorvLocationRef location = node.location();
  if (!location) return;
  const interpreted::FunctionCallNode* call = asCall(node);
  bool pause = false;
  if (call) {
    const std::int32_t depth = ctx.executionStack().depth();
    const std::int32_t status = status_.load();
    pause = status == STEP_IN || (status == NEXT_STEP && depth <= debuggingStackIndex_.load());
  }
  if (!pause && !session_.breakpointManager().hasExceptionBreakpoint(failureKind(failure))) return;
  Cache cache;
  Seq<DebuggerFrame> frames = buildFrames(ctx, cache, [&](std::vector<FrameVariable>& innermost) {
    // A failing node that is no call still pauses, but adds no entry to the frame.
    if (!call) return;
    innermost.emplace_back(call->functionName(ctx) + " Exception",
                           std::make_shared<const SimpleDebuggerValue>(failureMessage(failure), failureKind(failure),
                                                                       placeOf(node)));
  });
  stopExecution(std::move(frames), *location, ExecutionStopReason::EXCEPTION, ctx);
}

// Snapshots the stack with the outermost frame first. A frame's number is its index here, the same
// number evaluate expects back as frameIndex.
Seq<DebuggerFrame> DebuggerExecutor::buildFrames(interpreted::ExecutionContext& ctx, Cache& cache, const Extra& extra) {
  const std::vector<Ref<interpreted::Frame>> stack = ctx.executionStack().frames();
  std::vector<DebuggerFrame> frames;
  frames.reserve(stack.size());
  for (std::size_t i = 0; i < stack.size(); ++i) {
    const interpreted::Frame& frame = *stack[i];
    std::vector<FrameVariable> values = frameValues(frame, cache, ctx);
    // The last frame is the innermost, and only it receives the caller's additional entry.
    if (i + 1 == stack.size()) extra(values);
    // A frame is placed at the call site the stack records for its index, or at its delegate's
    // location if there is none.
    const interpreted::ValueNode* site = ctx.executionStack().callSiteAt(static_cast<std::int32_t>(i));
    const DebuggerLocation place = site ? placeOf(*site) : placeOf(frame.delegate());
    frames.push_back(DebuggerFrame{static_cast<std::int32_t>(i), seqOf(std::move(values)), place.start, place.end, frame.name()});
  }
  return seqOf(std::move(frames));
}

std::vector<FrameVariable> DebuggerExecutor::frameValues(const interpreted::Frame& frame, Cache& cache,
                                                         model::EvaluationContext& ctx) {
  std::vector<FrameVariable> values;
  const std::vector<interpreted::NameSlot>& names = frame.moduleContext()->variableTable().variables();
  const std::vector<model::ValueRef>& slots = frame.content();
  for (std::size_t slot = 0; slot < slots.size(); ++slot) {
    const model::ValueRef& value = slots[slot];
    // Names are listed by unit slot while values are listed by frame slot, hence the translation.
    // A negative answer turns into a huge size_t and is dropped by the bound check below, as are
    // empty slots.
    const auto named = static_cast<std::size_t>(frame.unitSlotOf(static_cast<std::int32_t>(slot)));
    if (!value || named >= names.size()) continue;
    // Keyed by the value's address, so a value held by several frames or slots is converted once
    // per pause and its record is shared. The cache must not outlive the values it points to.
    auto [entry, fresh] = cache.try_emplace(value.get());
    if (fresh) entry->second = DebuggerValueFactory::show(*value, ctx);
    values.emplace_back(names[named].name, entry->second);
  }
  return values;
}

void DebuggerExecutor::stopExecution(Seq<DebuggerFrame> frames, const parser::CorvLocation& location, std::int32_t reason,
                                     interpreted::ExecutionContext& ctx) {
  {
    std::lock_guard<std::mutex> guard(lock_);
    // Both are set before the session hears of the pause, because a client may answer at once and
    // evalScript needs the context.
    status_.store(WAITING);
    stoppedContext_ = &ctx;
  }
  // Called without lock_, which a request or evaluation from the poll thread has to take.
  session_.onExecutionPaused(std::move(frames), location, reason);
  std::unique_lock<std::mutex> guard(lock_);
  // A request may have arrived during the callback. The status is then no longer WAITING, and both
  // flush and sleep are skipped instead of waiting for a wake-up that has already passed.
  if (status_.load() == WAITING) {
    if (const Ref<module::Writer>& writer = ctx.writer()) {
      try {
        writer->flush();
      } catch (const std::bad_alloc&) {
        throw;
      } catch (...) {
        // What the writer holds goes out with the rest of the output.
      }
    }
    // Waiting gives up lock_, which lets evalScript work during the pause. The predicate sends
    // spurious wake-ups back to sleep.
    wake_.wait(guard, [&] { return status_.load() != WAITING; });
  }
  // Still under lock_, so an evaluation sees either a whole pause or none.
  stoppedContext_ = nullptr;
}

void DebuggerExecutor::detachCompiler() {
  std::lock_guard<std::mutex> guard(compilerLock_);
  compiler_ = nullptr;
}

void DebuggerExecutor::request(std::int32_t status) {
  // The waiter tests the status under this lock. Without it, store and notify could fall between
  // that test and the sleep, and the run would stay blocked.
  std::lock_guard<std::mutex> guard(lock_);
  status_.store(status);
  wake_.notify_all();
}

void DebuggerExecutor::release() {
  std::lock_guard<std::mutex> guard(lock_);
  // Together with RESUMED this restores the stepping state of a new executor, so no later depth is
  // compared with an old pause.
  debuggingStackIndex_.store(-1);
  status_.store(RESUMED);
  wake_.notify_all();
}

bool DebuggerExecutor::paused() const {
  std::lock_guard<std::mutex> guard(lock_);
  // Both tests count: after a request the context stays set until the executing thread wakes, but
  // the pause is already over.
  return stoppedContext_ != nullptr && status_.load() == WAITING;
}

bool DebuggerExecutor::conditionHolds(const std::string& condition, interpreted::ExecutionContext& ctx) {
  // Evaluated in the innermost frame. If this throws there is nothing to close, as evaluate closes
  // its own context on failure.
  Evaluation evaluation = evaluate(condition, -1, ctx);
  bool holds = false;
  try {
    const model::Type& boolean = model::RuntimeTypes::get(model::TypeKind::Boolean);
    // The content is read before the context is closed. A failing coercion or condition propagates
    // to preExecution's caller.
    const model::Content content = boolean.coerce(evaluation.value, *evaluation.context)->evaluate(*evaluation.context);
    holds = content.truthy();
  } catch (...) {
    closeQuietly(*evaluation.context);
    throw;
  }
  closeQuietly(*evaluation.context);
  return holds;
}

DebuggerExecutor::Evaluation DebuggerExecutor::evaluate(const std::string& script, std::int32_t frameIndex,
                                                        interpreted::ExecutionContext& ctx) {
  const std::vector<Ref<interpreted::Frame>> frames = ctx.executionStack().frames();
  // With three frames, -1, 0, 1 and 2 are accepted, and 3 or -2 throws. The size cast is reached
  // only for indexes that are not negative.
  if (frameIndex != -1 && (frameIndex < 0 || static_cast<std::size_t>(frameIndex) >= frames.size()))
    throw std::out_of_range("There is no frame " + std::to_string(frameIndex) + " in the " +
                            std::to_string(frames.size()) + " frames of the pause");
  const std::size_t chosen = frameIndex == -1 ? frames.size() - 1 : static_cast<std::size_t>(frameIndex);
  const interpreted::Frame* frame = frames[chosen].get();
  const interpreted::VariableTable& table = frame->moduleContext()->variableTable();
  std::shared_ptr<const ExpressionCompiler> compiler;
  {
    std::lock_guard<std::mutex> guard(compilerLock_);
    // The local copy keeps the compiler alive through this evaluation even if detachCompiler runs
    // meanwhile, and compilerLock_ is not held while compiling.
    compiler = compiler_;
  }
  if (!compiler) throw std::runtime_error("The engine of this debugger is gone: expressions no longer compile");
  CompiledExpression compiled;
  try {
    // Every name of the unit is offered as an input, even those the chosen frame does not hold.
    compiled = (*compiler)(script, table.variableNames());
  } catch (const parser::CompilationException& failure) {
    rethrowAsInvalidScript(failure);
  }
  interpreted::NamedValues values;
  for (const interpreted::ExternalBinding& binding :
       compiled.executable->executableDocument().header().externalBindings().externalVars()) {
    const std::int32_t slot = table.indexOf(binding.nameSlot.name);
    if (slot < 0) throw std::runtime_error("Invalid variable name " + binding.nameSlot.name + ".");
    // A known name without a value is left out of the inputs instead of failing here.
    if (const model::ValueRef* value = heldValue(frames, chosen, slot)) values.emplace(binding.nameSlot.name, *value);
  }
  Evaluation evaluation;
  // The executable is a bare pointer kept alive by this owner, so the owner travels with the
  // result.
  evaluation.owner = compiled.owner;
  // The run's services over resources of the evaluation's own: closing them leaves the run's open.
  model::ServiceManager& services = ctx.serviceManager();
  evaluation.context = model::EvaluationContext::create(makeRef<model::ServiceManager>(
      services.loggingService(), makeRef<module::ResourceManager>(), services.serviceProvider()));
  try {
    const model::ValueRef value = compiled.executable->execute({}, values, *evaluation.context);
    // Materialized while the evaluation's context is still open, since the caller closes it
    // afterwards.
    evaluation.value = value->materialize(*evaluation.context);
  } catch (...) {
    closeQuietly(*evaluation.context);
    throw;
  }
  return evaluation;
}

DebuggerValueRef DebuggerExecutor::evalScript(const std::string& script, std::int32_t frameId) {
  // Held to the end: the paused thread needs this lock to leave its wait, so its frames stay put,
  // and a stepping request blocks until the evaluation is finished.
  std::lock_guard<std::mutex> guard(lock_);
  if (!stoppedContext_ || status_.load() != WAITING)
    return DebuggerValueFactory::errorValue("Nothing is paused: expressions are evaluated in a paused frame",
                                            "IllegalStateException");
  Evaluation evaluation;
  try {
    evaluation = evaluate(script, frameId, *stoppedContext_);
  } catch (const std::bad_alloc&) {
    throw;
  } catch (...) {
    // A script's failure is an answer for the client, not an error of the debugger; only exhausted
    // memory is passed on from the evaluation.
    return DebuggerValueFactory::errorValue(std::current_exception());
  }
  // Converted before closing, because show works with the evaluation's context.
  DebuggerValueRef shown = DebuggerValueFactory::show(*evaluation.value, *evaluation.context);
  closeQuietly(*evaluation.context);
  return shown;
}

}  // namespace corvane::debugger
