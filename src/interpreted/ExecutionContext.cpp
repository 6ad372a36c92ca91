/*
 * Builds execution contexts and keeps their frame stack. The create overloads and forModule read
 * the stack limit from the settings, then hand a root frame to the constructor, whose stack pushes
 * it like any later frame. Each push checks the depth limit and the native stack, then ties a
 * frame without an owner to the run or the module. The call sites on the stack let callLocation
 * tell where the script made its call.
 */
#include "interpreted/ExecutionContext.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>

#include "core/NativeStack.h"
#include "interpreted/ValueNode.h"
#include "interpreted/exception/InterpreterExceptions.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "model/values/Value.h"
#include "module/writer/Writer.h"
#include "sdk/NameIdentifierHelper.h"

namespace corvane::interpreted {

namespace {

class UnknownLocationHolder final : public parser::CorvLocationCapable {};

std::int32_t stackLimit(model::EvaluationContext& ctx) {
  return ctx.serviceManager().settingsService()->executionSettings().stackSize();
}

}  // namespace

const parser::CorvLocationCapable& unknownLocationCapable() {
  // A function static, so the reference handed out does not depend on the lifetime of any context
  // or frame.
  static const UnknownLocationHolder holder;
  return holder;
}

// Thread and native floor are those of the constructing thread. For the reservation, a limit of
// 256 gives 16 entries, 100 gives 8 (a sixteenth would be 6), 4 gives 4 and 4096 gives 64.
ExecutionThreadStack::ExecutionThreadStack(Ref<Frame> root, std::int32_t limit, Ref<model::EvaluationContext> runContext)
    : limit_(limit), thread_(std::this_thread::get_id()), floor_(core::nativeStackFloor()), runContext_(std::move(runContext)) {
  // A sixteenth of the limit, at least min(limit, 8), at most 64; the array doubles beyond.
  if (limit > 0) frames_.reserve(static_cast<std::size_t>(std::min(std::max(std::min(limit, 8), limit / 16), 64)));
  // The root passes the same checks as other frames, so construction itself can throw the overflow
  // exception.
  pushFrame(root);
}

// Both checks come before any change: a refused frame is neither joined nor added.
void ExecutionThreadStack::pushFrame(const Ref<Frame>& frame) {
  if (depth() >= limit_) throw CorvStackOverflowException(frame->location(), limit_);
  checkNativeStack(*frame);
  if (!frame->belongsToRun() && !frame->isModuleFrame()) {
    if (keptByModule_) frame->joinModule(runFrames());
    else frame->joinRun(runFrames());
  }
  frames_.emplace_back(frame);
}

std::vector<Ref<Frame>> ExecutionThreadStack::frames() const {
  std::vector<Ref<Frame>> frames;
  frames.reserve(frames_.size());
  for (const Entry& entry : frames_) frames.push_back(entry.frame);
  return frames;
}

// The stored floor holds only for the thread that made the stack; on another thread the floor is
// asked for anew, since each thread has its own native stack.
const char* ExecutionThreadStack::stackFloor() const noexcept {
  return std::this_thread::get_id() == thread_ ? floor_ : core::nativeStackFloor();
}

// The native stack is taken to grow downwards, so an address at or above the floor leaves room. A
// null floor means no check.
bool ExecutionThreadStack::nativeStackAllowsPush() const noexcept {
  const char* floor = stackFloor();
  return !floor || static_cast<const char*>(__builtin_frame_address(0)) >= floor;
}

void ExecutionThreadStack::checkNativeStack(const Frame& frame) const {
  const char* floor = stackFloor();
  if (floor && static_cast<const char*>(__builtin_frame_address(0)) < floor)
    throw CorvStackOverflowException(frame.location(), limit_);
}

// Made when the first frame joins and registered once with the run's context, which then closes
// it.
const Ref<RunFrames>& ExecutionThreadStack::runFrames() {
  if (!runFrames_) runFrames_ = runContext_->registerCloseable(makeRef<RunFrames>());
  return runFrames_;
}

// The base reads the nested count before evalCtx is moved from. The stack takes the member
// evalCtx_, so that member must be declared before stack_.
ExecutionContext::ExecutionContext(Ref<module::Writer> writer, Ref<Frame> root, std::int32_t limit,
                                   std::shared_ptr<const NotificationManager> notifications,
                                   Ref<model::EvaluationContext> evalCtx, bool materializeValues)
    : EvaluationContext(evalCtx->initialNestedExecutionCount(), ContextKind::Execution),
      writer_(std::move(writer)),
      evalCtx_(std::move(evalCtx)),
      stack_(std::move(root), limit, evalCtx_),
      notifications_(std::move(notifications)),
      materializeValues_(materializeValues) {}

ExecutionContext::~ExecutionContext() = default;

// Searches from the newest frame down to the root and answers null when no call site qualifies.
parser::LocationRef ExecutionContext::callLocation() const {
  // A built-in's body may run in a frame of its own, which makes no call; a call the standard
  // library makes stands in its source, not the script's.
  for (std::int32_t depth = stack_.depth() - 1; depth >= 0; --depth) {
    const ValueNode* site = stack_.callSiteAt(depth);
    if (!site) continue;
    parser::CorvLocationRef place = site->location();
    if (place && !sdk::NameIdentifierHelper::isStandardLibraryPlace(place->resourceName())) return place;
  }
  return nullptr;
}

Ref<ExecutionContext> ExecutionContext::empty() { return create(Parameters{}); }

Ref<ExecutionContext> ExecutionContext::create(Parameters p) {
  Ref<model::EvaluationContext> evalCtx =
      p.evaluationContext ? model::EvaluationContext::keep(*p.evaluationContext) : model::EvaluationContext::create();
  const VariableTable& variables = p.variableTable ? *p.variableTable : VariableTable::empty();
  const VariableTable& modules = p.moduleTable ? *p.moduleTable : VariableTable::empty();
  // Read while evalCtx still holds the context; it is moved into the new object at the end.
  const std::int32_t limit = stackLimit(*evalCtx);
  auto moduleContext = makeRef<ModuleContext>(variables, modules, std::move(p.nameIdentifier));
  Ref<Frame> root = Frame::make(variables.size(), std::move(moduleContext),
                                p.location ? *p.location : unknownLocationCapable(), std::string(INIT_METHOD_NAME));
  if (p.externalBindings && p.values) {
    for (const ExternalBinding& binding : p.externalBindings->externalVars()) {
      auto found = p.values->find(binding.nameSlot.name);
      // A missing or null value skips the binding and leaves its slot as the new frame has it.
      if (found == p.values->end() || !found->second) continue;
      root->updateVariable(binding.nameSlot.slot,
                           binding.needsMaterialize ? found->second->materialize(*evalCtx) : found->second);
    }
  }
  return makeRef<ExecutionContext>(p.writer ? std::move(p.writer) : Ref<module::Writer>(module::EmptyWriter::instance()),
                                   std::move(root), limit,
                                   p.notifications ? std::move(p.notifications) : NotificationManager::EMPTY(),
                                   std::move(evalCtx), p.materializeValues);
}

// Runs on an existing frame as the root of a new stack, so the depth count starts again with that
// frame. It has no writer, not even the empty one.
Ref<ExecutionContext> ExecutionContext::create(Ref<Frame> frame, model::EvaluationContext& ctx) {
  Ref<model::EvaluationContext> evalCtx = model::EvaluationContext::keep(ctx);
  const std::int32_t limit = stackLimit(*evalCtx);
  return makeRef<ExecutionContext>(nullptr, std::move(frame), limit, NotificationManager::EMPTY(), std::move(evalCtx),
                                   false);
}

Ref<ExecutionContext> ExecutionContext::forModule(Ref<Frame> frame, model::EvaluationContext& ctx,
                                                  Ref<model::EvaluationContext> module,
                                                  std::shared_ptr<const NotificationManager> notifications) {
  // The constructor pushes this frame before keepFramesForModule takes effect, so an unowned plain
  // frame would join the run's frames instead of the module's.
  if (!frame->isModuleFrame() && !frame->keptByModule()) {
    throw std::logic_error("A module's values are computed in its frame or in one it keeps");
  }
  Ref<model::EvaluationContext> evalCtx = model::EvaluationContext::keep(ctx);
  const std::int32_t limit = stackLimit(*evalCtx);
  Ref<ExecutionContext> made = makeRef<ExecutionContext>(
      nullptr, std::move(frame), limit, notifications ? std::move(notifications) : NotificationManager::EMPTY(),
      std::move(evalCtx), false);
  made->stack_.keepFramesForModule();
  // The new context holds a reference to the module's context, which therefore lives at least as
  // long.
  made->keptBy_ = std::move(module);
  return made;
}

}  // namespace corvane::interpreted
