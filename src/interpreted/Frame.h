#pragma once

// Frames: the slot arrays in which a run keeps its variables, read and written by compile-time
// slot only. A child frame is a shallow copy of its parent's array: it sees what the parent held
// when it was made, and its own writes stay its own. The call frames of a function that no other
// function encloses hold only the names its literal mentions, numbered for it (FrameLayout): the
// slots a whole copy would hold there, so they read and write as such a copy would, and a call of a
// module's function costs the names it uses, not every name of the module.
//
// Lifetime. Function values, lazy values and iterators capture the frame they were made in, so a
// frame outlives its time on the stack, and a frame whose slot holds such a value is a cycle of
// counts. Every frame of a run therefore belongs to the run's RunFrames, which clears the slots
// of the frames still alive when the run's evaluation context closes. The cycles that
// declarations make (a function or a lazy variable stored in the frame it runs in) are reclaimed
// during the run as well: RunFrames looks at those frames again from time to time and empties the
// ones that nothing but their own cycle holds any more. Module frames live with their module node
// instead: they are shared by every run and thread, never belong to a run, and their module node
// clears them when it goes. So are the frames a module keeps values in (the frames made while its
// header runs or while a lazy variable of the module is first computed, which its functions and
// lazy values capture): they join the list of the module's own context, emptied when the module
// goes, and like a module frame they never belong to a run, whose frames their children are.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/Closeable.h"
#include "core/Ref.h"
#include "interpreted/VariableTable.h"
#include "model/values/Value.h"
#include "parser/ast/CorvLocationCapable.h"
#include "parser/location/ResourceIdentifier.h"

namespace corvane::interpreted {

class Frame;
class ValueNode;

// What executing an imported module left: its frame, which holds the module's variables. Owned by
// the module node and shared by every run that imports the module.
class Module final : public RefCounted {
 public:
  Module(const parser::CorvLocationCapable& node, Ref<Frame> moduleFrame)
      : node_(&node), moduleFrame_(std::move(moduleFrame)) {}

  const model::ValueRef& getVariable(std::int32_t slot) const;
  const Ref<Frame>& moduleFrame() const noexcept { return moduleFrame_; }
  parser::CorvLocationRef location() const { return node_->location(); }

 private:
  const parser::CorvLocationCapable* node_;
  Ref<Frame> moduleFrame_;
};

// The slots of the call frames of a function that no other function encloses: the names its
// literal mentions (parameters, names it binds, names it reads from the frame it is made in),
// numbered for it. Slot i of such a frame starts as slot sources[i] of the frame the function was
// made in, whose slots are the unit's. Frames copied from one keep its layout.
struct FrameLayout {
  std::vector<std::int32_t> sources;
};

// A value that runs later in the frame it was made in and holds one handle on it, as script
// functions and lazy variables do. Stored by a declaration into a slot of that very frame, it makes
// a cycle of counts, which the frame reclaims once nothing else holds it (Frame::noteBoundSlot).
class FrameBoundValue {
 public:
  virtual ~FrameBoundValue() = default;
  virtual const Frame* boundFrame() const noexcept = 0;
  // A copy of that frame the value keeps with one handle (a call frame kept for reuse), or null.
  virtual Frame* keptFrame() const noexcept { return nullptr; }
};

// What takes back a call frame that outlived its call (a function or lazy result made in the call
// held it) when its last holder lets go: the function value whose call made it (Frame::setHome).
class FrameHome {
 public:
  virtual void takeBackFrame(Ref<Frame> frame) const noexcept = 0;

 protected:
  ~FrameHome() = default;
};

// The tables of one script or module run and the modules its import directives filled in, one
// entry per module-table slot. Shared by the frames of the run (children share their parent's).
class ModuleContext final : public RefCounted {
 public:
  ModuleContext(const VariableTable& variableTable, const VariableTable& modulesTable,
                parser::ResourceIdentifier nameIdentifier)
      : variableTable_(&variableTable),
        modulesTable_(&modulesTable),
        nameIdentifier_(std::move(nameIdentifier)),
        modules_(static_cast<std::size_t>(modulesTable.size())) {}

  const VariableTable& variableTable() const noexcept { return *variableTable_; }
  const VariableTable& modulesTable() const noexcept { return *modulesTable_; }
  const parser::ResourceIdentifier& nameIdentifier() const noexcept { return nameIdentifier_; }
  const std::vector<Ref<const Module>>& modules() const noexcept { return modules_; }
  void updateModule(std::int32_t moduleSlot, Ref<const Module> module) { modules_[moduleSlot] = std::move(module); }
  // The slot of a variable of this unit by name, -1 when there is none (for the debugger).
  std::int32_t getVariableSlot(std::string_view name) const { return variableTable_->indexOf(name); }

 private:
  const VariableTable* variableTable_;
  const VariableTable* modulesTable_;
  parser::ResourceIdentifier nameIdentifier_;
  std::vector<Ref<const Module>> modules_;
};

// The frames of one run that are still alive. Registered with the run's evaluation context as a
// resource: closing it empties the slots of those frames, which ends every cycle between a frame
// and the values that captured it. Frames join when they are made from a frame of the run or
// first pushed on its stack, and leave when they are destroyed, on whatever thread.
//
// It also keeps a handle on each frame in which a declaration stored a value bound to it. Once
// they number `kFirstSweep`, or twice as many as the last look left, they are looked at again
// (on the thread that notes the last one): a frame that only its cycle holds is emptied and let
// go. So a callback that declares a function or a lazy variable leaves a bounded number of its
// calls' frames behind, and each frame is looked at a bounded number of times on average.
class RunFrames final : public core::Closeable {
 public:
  void close() override;

  static constexpr std::size_t kFirstSweep = 64;
  // The number of the run's frames alive now.
  std::size_t size() const;

 private:
  friend class Frame;
  void join(Frame& frame);
  void leave(Frame& frame);
  void noteBound(Frame& frame);

  mutable std::mutex lock_;
  Frame* first_ = nullptr;
  std::size_t size_ = 0;
  std::vector<Ref<Frame>> bound_;
  std::size_t sweepAt_ = kFirstSweep;
  bool closed_ = false;
};

// One frame: the value slots of a unit, the unit's module context, what the frame runs (its
// delegate: the node or function definition, for its location) and its name in stack traces.
// Belongs to the thread of its run and is not synchronised; module frames are only read once
// their module is published.
class Frame final : public RefCounted {
 public:
  using Pairs = std::vector<std::pair<std::int32_t, model::ValueRef>>;

  // A frame of `size` empty slots that belongs to no run yet.
  static Ref<Frame> make(std::int32_t size, Ref<ModuleContext> moduleContext, const parser::CorvLocationCapable& delegate,
                         std::optional<std::string> name);
  // A module's frame: it never joins a run.
  static Ref<Frame> makeModuleFrame(std::int32_t size, Ref<ModuleContext> moduleContext,
                                    const parser::CorvLocationCapable& delegate, std::optional<std::string> name);
  ~Frame() override;

  // Empty (null) until something stored a value there.
  const model::ValueRef& variableAt(std::int32_t slot) const { return content_[slot]; }
  // A variable of the module at that module slot; empty while the module slot is.
  const model::ValueRef& variableAt(std::int32_t moduleSlot, std::int32_t slot) const;
  void updateVariable(std::int32_t slot, model::ValueRef value) {
    content_[slot] = std::move(value);
    noteWrite(slot);
  }
  // The slot itself, for a caller that stores into it now (noted as a write).
  model::ValueRef& slotToUpdate(std::int32_t slot) noexcept {
    noteWrite(slot);
    return content_[slot];
  }
  void updateModule(std::int32_t moduleSlot, Ref<const Module> module) {
    moduleContext_->updateModule(moduleSlot, std::move(module));
  }
  // Stores each pair in order; answers this frame.
  Frame& updateAll(const Pairs& pairs);

  // A copy of the slots with the same module context, another delegate and name. It joins its
  // parent's run; a child of a module frame is run state and joins the run that first pushes it.
  Ref<Frame> child(const parser::CorvLocationCapable& delegate, std::optional<std::string> name = std::nullopt) const;
  Ref<Frame> child(const Pairs& pairs, const parser::CorvLocationCapable& delegate, std::optional<std::string> name) const;
  // The same of the slots the layout lists alone, in its order: this frame's slots are the unit's.
  Ref<Frame> child(const FrameLayout& layout, const parser::CorvLocationCapable& delegate,
                   std::optional<std::string> name) const;
  // A copy with the same delegate and name; it joins the run as a child does.
  Ref<Frame> clone() const;
  // Makes this child of `parent` again what `child` would make now (with the layout this frame was
  // made with from the parent, null for a whole copy): every slot set to the parent's (only the
  // slots that differ are written). Answers false, changing nothing, when the slot counts do not
  // fit. When the parent is the frame this one was copied from or last reset from and has not been
  // written since, only the blocks this frame wrote since are compared.
  bool resetFrom(const Frame& parent, const FrameLayout* layout = nullptr) noexcept;

  parser::CorvLocationRef location() const { return delegate_->location(); }
  const parser::CorvLocationCapable& delegate() const noexcept { return *delegate_; }
  const std::optional<std::string>& name() const noexcept { return name_; }
  const std::vector<model::ValueRef>& content() const noexcept { return content_; }
  const Ref<ModuleContext>& moduleContext() const noexcept { return moduleContext_; }
  // The layout of the slots (a function's call frames and their copies), null where they are the
  // unit's.
  const FrameLayout* layout() const noexcept { return layout_; }
  // The unit's slot that slot `slot` holds.
  std::int32_t unitSlotOf(std::int32_t slot) const noexcept {
    return layout_ ? layout_->sources[static_cast<std::size_t>(slot)] : slot;
  }

  bool isModuleFrame() const noexcept { return moduleOwned_; }
  // Whether the frame belongs to a run (its slots are cleared when the run closes).
  bool belongsToRun() const noexcept { return run_ && !kept_; }
  // The run the frame belongs to; null for none (a module's frame, a frame the module keeps).
  const RunFrames* runFrames() const noexcept { return kept_ ? nullptr : run_.get(); }
  // Joins the run unless the frame is a module's or belongs to one already.
  void joinRun(const Ref<RunFrames>& run);
  // Joins the list of frames a module keeps (its context's, emptied when the module goes) unless
  // the frame is a module's or belongs to a list already: values the module keeps capture it, so
  // no run's close may empty it, and a copy of it is run state of the run that pushes it.
  void joinModule(const Ref<RunFrames>& kept);
  bool keptByModule() const noexcept { return kept_; }
  // Empties every slot (the module node does so for its frame when it goes).
  void clearSlots() noexcept;

  // Notes that a declaration stored into the slot a value bound to this frame (FrameBoundValue).
  // The first such slot hands the frame to its run, which reclaims the cycle once nothing else
  // holds the frame; the cycles of a module frame and of the frames a module keeps are the
  // module's, emptied when it goes.
  void noteBoundSlot(std::int32_t slot);
  // Whether nothing but its bound values (in the noted slots), the call frames they keep (with the
  // child frames those keep, and theirs) and `handles` handles of the caller holds this frame, those
  // values and those frames: then none of them can be reached any more, and emptying their slots
  // loses nothing. Frames are not synchronised: nothing may use them on another thread meanwhile.
  bool heldOnlyByItsCycle(std::uint32_t handles) const;
  // Empties this frame's slots and those of the call frames its bound values keep, which ends
  // their cycle.
  void releaseCycle();

  // The call frame a function value made in this frame kept, handed back when the value goes, so
  // that the next value its node makes here (a lambda made at every call of this frame's function)
  // resets that frame instead of copying every slot anew. Two are kept, on whatever thread the
  // values go; a frame of another run or size, one held elsewhere, or one offered to a frame that
  // is no run's or has bound slots (whose cycles its run looks at) is let go.
  void keepChildFrame(Ref<Frame> frame) noexcept;
  // A frame kept by keepChildFrame for that delegate and name, or null.
  Ref<Frame> takeChildFrame(const parser::CorvLocationCapable& delegate, const std::optional<std::string>& name) noexcept;

  // Names where this call frame goes back when its last holder lets go (returnHome): `home`, which
  // `value` (the function value) keeps alive. Set by the call while it still holds the frame.
  void setHome(model::ValueRef value, const FrameHome& home) noexcept {
    homeValue_ = std::move(value);
    home_.store(&home, std::memory_order_release);
  }
  // Hands the frame to its home when `frame` is its only handle; else leaves it as it is.
  static void returnHome(Ref<Frame>& frame) noexcept;

 private:
  friend class RunFrames;
  Frame(std::vector<model::ValueRef> content, Ref<ModuleContext> moduleContext, const parser::CorvLocationCapable& delegate,
        std::optional<std::string> name, bool moduleOwned, const FrameLayout* layout = nullptr)
      : content_(std::move(content)),
        moduleContext_(std::move(moduleContext)),
        delegate_(&delegate),
        name_(std::move(name)),
        layout_(layout),
        moduleOwned_(moduleOwned) {}
  Ref<Frame> copy(const parser::CorvLocationCapable& delegate, std::optional<std::string> name) const;
  // A new frame over these slots that joins the run as a copy does.
  Ref<Frame> made(std::vector<model::ValueRef> content, const parser::CorvLocationCapable& delegate,
                  std::optional<std::string> name, const FrameLayout* layout) const;

  // What resetFrom may skip: the blocks of kResetBlock slots written since the frame last equalled
  // `syncedWith_` (bit b stands for the blocks b, b + 64, b + 128, ...), and that frame's count of
  // writes then. Kept by the frame's one writer, as its slots are.
  static constexpr std::size_t kResetBlock = 16;
  static std::uint64_t blockBit(std::size_t slot) noexcept { return std::uint64_t{1} << (slot / kResetBlock % 64); }
  void noteWrite(std::int32_t slot) noexcept {
    ++writes_;
    writtenBlocks_ |= blockBit(static_cast<std::size_t>(slot));
  }
  // The slots of the blocks marked in `blocks` set to the source's; answers whether one changed.
  bool resetBlocks(const std::vector<model::ValueRef>& source, std::uint64_t blocks) noexcept;
  bool resetSlots(const std::vector<model::ValueRef>& source, std::size_t start, std::size_t end) noexcept;
  // The same for a frame made with the layout: slot i from the source's slot sources[i].
  bool resetLaidOut(const std::vector<model::ValueRef>& source, const FrameLayout& layout,
                    std::uint64_t blocks) noexcept;
  void noteEveryWrite() noexcept {
    ++writes_;
    writtenBlocks_ = ~std::uint64_t{0};
  }

  std::vector<model::ValueRef> content_;
  Ref<ModuleContext> moduleContext_;
  const parser::CorvLocationCapable* delegate_;
  std::optional<std::string> name_;
  const FrameLayout* layout_;
  bool moduleOwned_;
  // Whether run_ is the list of frames a module keeps (joinModule), not a run's.
  bool kept_ = false;
  std::uint64_t writes_ = 0;
  std::uint64_t writtenBlocks_ = ~std::uint64_t{0};
  const Frame* syncedWith_ = nullptr;
  std::uint64_t syncedWrites_ = 0;
  // The slots noted by noteBoundSlot (not copied into children).
  std::vector<std::int32_t> boundSlots_;
  // Whether boundSlots_ has any, for keepChildFrame on another thread.
  std::atomic<bool> hasBoundSlots_{false};
  // The frames keepChildFrame keeps, one count each.
  static constexpr std::size_t kChildFrames = 2;
  std::atomic<Frame*> childFrames_[kChildFrames] = {};
  // Lets go of the kept child frames (into `released`, to go after a lock).
  void dropChildFrames(std::vector<Ref<Frame>>& released) noexcept;
  // Where the frame goes back (setHome), and the value that keeps that alive; null for none.
  // Whoever clears home_ (returnHome on any thread, the run's close) takes homeValue_.
  std::atomic<const FrameHome*> home_{nullptr};
  model::ValueRef homeValue_;
  // Membership of the run's list, guarded by the run's lock.
  Ref<RunFrames> run_;
  Frame* previous_ = nullptr;
  Frame* next_ = nullptr;
};

}  // namespace corvane::interpreted
