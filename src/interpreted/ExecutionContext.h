#pragma once

// The context of one run: the EvaluationContext every node and value receives, extended with the
// run's bounded stack of frames, its notification manager, its writer and the materialisation
// switch. Services, resource registration and closing are the evaluation context's the run was
// started with. A run's context, stack and frames belong to the thread that runs it.

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/Casting.h"
#include "interpreted/Frame.h"
#include "interpreted/VariableTable.h"
#include "interpreted/listener/NotificationManager.h"
#include "model/EvaluationContext.h"

namespace corvane::module {
class Writer;
}

namespace corvane::interpreted {

// Values by name: a run's inputs and host values.
using NamedValues = std::map<std::string, model::ValueRef>;

// The frames of a run, bottom first, each with the call node it is executing (its call site). The
// limit counts frames and is compared on every push; so is the machine stack of the thread, which
// a frame limit alone would not keep from overflowing (each frame costs native stack). Either
// refusal raises CorvStackOverflowException with the frame limit, and the stack keeps its frames.
// The call sites are the stack's, not the frames': a frame may be active on the stacks of several
// threads at once (a module's, while each computes a lazy variable of it).
class ExecutionThreadStack final {
 public:
  // The root frame is pushed here: a limit of 0 or less fails at once.
  ExecutionThreadStack(Ref<Frame> root, std::int32_t limit, Ref<model::EvaluationContext> runContext);
  ExecutionThreadStack(const ExecutionThreadStack&) = delete;
  ExecutionThreadStack& operator=(const ExecutionThreadStack&) = delete;

  // The frame joins this run when it belongs to none and is no module's (or, on a stack that
  // computes values its module keeps, the frames the module keeps).
  void pushFrame(const Ref<Frame>& frame);
  // Whether pushFrame would take one more frame now (the frame limit and the machine stack).
  bool canPush() const noexcept { return depth() < limit_ && nativeStackAllowsPush(); }
  void dropFrame() noexcept { frames_.pop_back(); }
  Frame& activeFrame() const noexcept { return *frames_.back().frame; }
  // A copy of the frames, bottom first (for the debugger).
  std::vector<Ref<Frame>> frames() const;
  // The call node the frame at that depth (0 the bottom) is executing, or null: set and cleared by
  // the call executors (CallSiteScope).
  const ValueNode* callSiteAt(std::int32_t depth) const noexcept {
    return depth >= 0 && depth < this->depth() ? frames_[static_cast<std::size_t>(depth)].callSite : nullptr;
  }
  void setCallSiteAt(std::int32_t depth, const ValueNode* node) noexcept {
    if (depth >= 0 && depth < this->depth()) frames_[static_cast<std::size_t>(depth)].callSite = node;
  }
  // The call node the active frame is executing here, or null.
  const ValueNode* activeCallSite() const noexcept { return frames_.back().callSite; }
  std::int32_t depth() const noexcept { return static_cast<std::int32_t>(frames_.size()); }
  std::int32_t maxExecutionStack() const noexcept { return limit_; }
  std::thread::id thread() const noexcept { return thread_; }
  // The frames of this run once one has joined it, else null (always null on a stack whose frames
  // its module keeps: no run's frame is reused there).
  const RunFrames* joinedRunFrames() const noexcept { return keptByModule_ ? nullptr : runFrames_.get(); }
  // From now on the frames pushed here are kept by the module (Frame::joinModule), in the list of
  // the stack's context, which lives with the module.
  void keepFramesForModule() noexcept { keptByModule_ = true; }

  const model::ValueRef& getVariable(std::int32_t slot) const { return activeFrame().variableAt(slot); }
  const model::ValueRef& getVariable(std::int32_t moduleSlot, std::int32_t slot) const {
    return activeFrame().variableAt(moduleSlot, slot);
  }
  void setVariable(std::int32_t slot, model::ValueRef value) { activeFrame().updateVariable(slot, std::move(value)); }
  void setModule(std::int32_t moduleSlot, Ref<const Module> module) {
    activeFrame().updateModule(moduleSlot, std::move(module));
  }

 private:
  void checkNativeStack(const Frame& frame) const;
  // Whether the machine stack has room for one more frame's native work on this thread.
  bool nativeStackAllowsPush() const noexcept;
  // The lowest address a push may reach on the calling thread (null when unknown).
  const char* stackFloor() const noexcept;
  const Ref<RunFrames>& runFrames();

  struct Entry {
    explicit Entry(const Ref<Frame>& frame) : frame(frame) {}
    Ref<Frame> frame;
    const ValueNode* callSite = nullptr;
  };

  std::vector<Entry> frames_;
  std::int32_t limit_;
  std::thread::id thread_;
  // The floor of thread_, learnt when the stack is made there.
  const char* floor_ = nullptr;
  Ref<model::EvaluationContext> runContext_;
  // Made and registered with the run's context when the first frame joins.
  Ref<RunFrames> runFrames_;
  bool keptByModule_ = false;
};

class ExecutionContext final : public model::EvaluationContext {
 public:
  // The name of the root frame of a script or module run.
  static constexpr std::string_view INIT_METHOD_NAME = "init";

  // What a run is made of; every field has its default.
  struct Parameters {
    Ref<module::Writer> writer;                               // EmptyWriter
    const VariableTable* variableTable = nullptr;             // a table without slots
    const VariableTable* moduleTable = nullptr;               // a table without slots
    const ExternalBindings* externalBindings = nullptr;       // none
    const NamedValues* values = nullptr;                      // none
    std::shared_ptr<const NotificationManager> notifications;  // NotificationManager::EMPTY
    model::EvaluationContext* evaluationContext = nullptr;    // a new default context; else made with makeRef
    bool materializeValues = false;
    const parser::CorvLocationCapable* location = nullptr;  // the unknown location
    parser::ResourceIdentifier nameIdentifier = parser::ResourceIdentifier::anonymous();
  };

  // A run: the stack limit from the settings (stacksize), a root frame "init" of empty slots, and
  // every external binding whose name the values hold stored in its slot (materialised first when
  // the binding says so); a binding without value leaves its slot empty.
  static Ref<ExecutionContext> create(Parameters parameters);
  // A context whose stack starts at the frame itself: how script code is entered from a plain
  // evaluation context. No writer, no notifications, no materialisation.
  static Ref<ExecutionContext> create(Ref<Frame> frame, model::EvaluationContext& ctx);
  // Every parameter at its default: for evaluating option expressions apart from any run.
  static Ref<ExecutionContext> empty();
  // A context that computes values a module keeps (its header; a lazy variable of the module, on
  // its first use) in the module's frame or a frame the module keeps: as create(frame, ctx), with
  // the listeners given, the frames it pushes kept by the module and the lazy variables it declares
  // kept by `module`, the module's own context, whose life ctx shares (lifetimes.md, Module-level
  // state). Any other frame is a std::logic_error.
  static Ref<ExecutionContext> forModule(Ref<Frame> frame, model::EvaluationContext& ctx, Ref<model::EvaluationContext> module,
                                         std::shared_ptr<const NotificationManager> notifications = nullptr);

  ExecutionThreadStack& executionStack() noexcept { return stack_; }
  const NotificationManager& notificationManager() const noexcept { return *notifications_; }
  const std::shared_ptr<const NotificationManager>& notifications() const noexcept { return notifications_; }
  // The own context of the module whose kept values this context computes; null for a run.
  const Ref<model::EvaluationContext>& keptBy() const noexcept { return keptBy_; }
  // Null for a context made from a frame.
  const Ref<module::Writer>& writer() const noexcept { return writer_; }
  bool materializeValues() const noexcept { return materializeValues_; }
  model::EvaluationContext& evaluationContext() const noexcept { return *evalCtx_; }

  // Runs the body in the frame: pushed unless it is the active frame already, dropped afterwards
  // whether the body returns or fails.
  template <class Body>
  decltype(auto) runInFrame(const Ref<Frame>& frame, Body&& body) {
    if (frame.get() == &stack_.activeFrame()) return body();
    stack_.pushFrame(frame);
    DropFrame drop{stack_};
    return body();
  }
  // Runs the body in a child of the active frame (do and using blocks).
  template <class Body>
  decltype(auto) runInNewFrame(const parser::CorvLocationCapable& location, std::optional<std::string> name, Body&& body) {
    stack_.pushFrame(stack_.activeFrame().child(location, std::move(name)));
    DropFrame drop{stack_};
    return body();
  }

  // The evaluation context's.
  model::ServiceManager& serviceManager() override { return evalCtx_->serviceManager(); }
  std::int32_t initialNestedExecutionCount() const override { return evalCtx_->initialNestedExecutionCount(); }
  parser::LocationRef callLocation() const override;
  void registerCloseableResource(const Ref<core::Closeable>& resource) override {
    evalCtx_->registerCloseableResource(resource);
  }
  void newAsyncExecution() override { evalCtx_->newAsyncExecution(); }
  void close() override { evalCtx_->close(); }
  bool isClosed() const noexcept override { return evalCtx_->isClosed(); }

  // Use create.
  ExecutionContext(Ref<module::Writer> writer, Ref<Frame> root, std::int32_t limit,
                   std::shared_ptr<const NotificationManager> notifications, Ref<model::EvaluationContext> evalCtx,
                   bool materializeValues);
  ~ExecutionContext() override;

 private:
  struct DropFrame {
    ExecutionThreadStack& stack;
    ~DropFrame() { stack.dropFrame(); }
  };

  Ref<module::Writer> writer_;
  Ref<model::EvaluationContext> evalCtx_;
  ExecutionThreadStack stack_;
  std::shared_ptr<const NotificationManager> notifications_;
  bool materializeValues_;
  Ref<model::EvaluationContext> keptBy_;
};

// A handle on a context that an object keeps past the call that handed it over; the context

// The location provider of things without a source position.
const parser::CorvLocationCapable& unknownLocationCapable();

}  // namespace corvane::interpreted

namespace corvane::core {

template <>
struct KindOf<interpreted::ExecutionContext>
    : KindRange<model::EvaluationContext, model::EvaluationContext::ContextKind,
                model::EvaluationContext::ContextKind::Execution, model::EvaluationContext::ContextKind::Execution> {};

}  // namespace corvane::core
