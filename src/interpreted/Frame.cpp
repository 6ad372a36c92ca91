#include "interpreted/Frame.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

#include "model/values/Value.h"

namespace corvane::interpreted {

namespace {

const model::ValueRef& noFrameValue() {
  static const model::ValueRef none;
  return none;
}

}  // namespace

const model::ValueRef& Module::getVariable(std::int32_t slot) const { return moduleFrame_->variableAt(slot); }

void RunFrames::join(Frame& frame) {
  std::lock_guard guard(lock_);
  frame.next_ = first_;
  if (first_) first_->previous_ = &frame;
  first_ = &frame;
  ++size_;
}

void RunFrames::leave(Frame& frame) {
  std::lock_guard guard(lock_);
  if (frame.previous_) frame.previous_->next_ = frame.next_;
  else first_ = frame.next_;
  if (frame.next_) frame.next_->previous_ = frame.previous_;
  frame.previous_ = frame.next_ = nullptr;
  --size_;
}

namespace {

// The most slots whose values the run's close counts before it takes room for them.
constexpr std::size_t kCountedSlots = 16;

}  // namespace

void RunFrames::close() {
  // The values and frames are released after the lock: releasing one may destroy frames, which
  // leave.
  std::vector<model::ValueRef> released;
  std::vector<Ref<Frame>> bound;
  std::vector<Ref<Frame>> children;
  {
    std::lock_guard guard(lock_);
    closed_ = true;
    bound.swap(bound_);
    // One allocation for every value (none for none): the list grown value by value moved each
    // one again. Past a few slots, room for every slot (no more than the frames hold) instead of a
    // count of the values, which read each slot once more.
    std::size_t room = 0;
    for (const Frame* frame = first_; frame; frame = frame->next_) room += frame->content_.size() + 1;
    if (room <= kCountedSlots) {
      room = 0;
      for (const Frame* frame = first_; frame; frame = frame->next_) {
        for (const model::ValueRef& slot : frame->content_) room += slot ? 1 : 0;
        room += frame->home_.load(std::memory_order_relaxed) ? 1 : 0;
      }
    }
    if (room != 0) released.reserve(room);
    for (Frame* frame = first_; frame; frame = frame->next_) {
      for (model::ValueRef& slot : frame->content_) {
        if (slot) released.push_back(std::move(slot));
      }
      frame->dropChildFrames(children);
      if (frame->home_.exchange(nullptr, std::memory_order_relaxed)) released.push_back(std::move(frame->homeValue_));
      frame->noteEveryWrite();
    }
  }
}

std::size_t RunFrames::size() const {
  std::lock_guard guard(lock_);
  return size_;
}

void RunFrames::noteBound(Frame& frame) {
  std::vector<Ref<Frame>> looked;
  {
    std::lock_guard guard(lock_);
    // A closed run keeps nothing: its frames were emptied, and a handle kept now would be a cycle
    // through this list.
    if (closed_) return;
    bound_.emplace_back(&frame);
    if (bound_.size() < sweepAt_) return;
    looked.swap(bound_);
  }
  // Outside the lock: emptying a frame destroys values and frames, which leave.
  std::vector<Ref<Frame>> kept;
  for (Ref<Frame>& candidate : looked) {
    // The frame being noted is active: held by the stack.
    if (candidate.get() != &frame && candidate->heldOnlyByItsCycle(1)) {
      candidate->releaseCycle();
      candidate = nullptr;
    } else {
      kept.push_back(std::move(candidate));
    }
  }
  looked.clear();
  {
    std::lock_guard guard(lock_);
    // Closed meanwhile on another thread: `kept` goes after the lock.
    if (closed_) return;
    bound_.insert(bound_.end(), std::make_move_iterator(kept.begin()), std::make_move_iterator(kept.end()));
    sweepAt_ = std::max(kFirstSweep, 2 * bound_.size());
  }
}

Ref<Frame> Frame::make(std::int32_t size, Ref<ModuleContext> moduleContext, const parser::CorvLocationCapable& delegate,
                       std::optional<std::string> name) {
  return Ref<Frame>(new Frame(std::vector<model::ValueRef>(static_cast<std::size_t>(size)), std::move(moduleContext),
                              delegate, std::move(name), false));
}

Ref<Frame> Frame::makeModuleFrame(std::int32_t size, Ref<ModuleContext> moduleContext,
                                  const parser::CorvLocationCapable& delegate, std::optional<std::string> name) {
  return Ref<Frame>(new Frame(std::vector<model::ValueRef>(static_cast<std::size_t>(size)), std::move(moduleContext),
                              delegate, std::move(name), true));
}

Frame::~Frame() {
  for (std::atomic<Frame*>& place : childFrames_) {
    if (Frame* kept = place.exchange(nullptr, std::memory_order_acquire)) (void)Ref<Frame>::adopt(kept);
  }
  if (run_) run_->leave(*this);
}

const model::ValueRef& Frame::variableAt(std::int32_t moduleSlot, std::int32_t slot) const {
  const Ref<const Module>& module = moduleContext_->modules()[moduleSlot];
  return module ? module->getVariable(slot) : noFrameValue();
}

Frame& Frame::updateAll(const Pairs& pairs) {
  for (const auto& [slot, value] : pairs) updateVariable(slot, value);
  return *this;
}

Ref<Frame> Frame::made(std::vector<model::ValueRef> content, const parser::CorvLocationCapable& delegate,
                       std::optional<std::string> name, const FrameLayout* layout) const {
  Ref<Frame> made(new Frame(std::move(content), moduleContext_, delegate, std::move(name), false, layout));
  made->writtenBlocks_ = 0;
  made->syncedWith_ = this;
  made->syncedWrites_ = writes_;
  if (belongsToRun()) made->joinRun(run_);
  return made;
}

Ref<Frame> Frame::copy(const parser::CorvLocationCapable& delegate, std::optional<std::string> name) const {
  return made(content_, delegate, std::move(name), layout_);
}

Ref<Frame> Frame::child(const FrameLayout& layout, const parser::CorvLocationCapable& delegate,
                        std::optional<std::string> name) const {
  std::vector<model::ValueRef> slots;
  slots.reserve(layout.sources.size());
  for (const std::int32_t source : layout.sources) {
    // (A slot this frame does not have stays empty, as an unbound name's.)
    slots.push_back(static_cast<std::size_t>(source) < content_.size() ? content_[static_cast<std::size_t>(source)]
                                                                        : model::ValueRef());
  }
  return made(std::move(slots), delegate, std::move(name), &layout);
}

Ref<Frame> Frame::child(const parser::CorvLocationCapable& delegate, std::optional<std::string> name) const {
  return copy(delegate, std::move(name));
}

Ref<Frame> Frame::child(const Pairs& pairs, const parser::CorvLocationCapable& delegate,
                        std::optional<std::string> name) const {
  Ref<Frame> made = copy(delegate, std::move(name));
  made->updateAll(pairs);
  return made;
}

Ref<Frame> Frame::clone() const { return copy(*delegate_, name_); }

bool Frame::resetFrom(const Frame& parent, const FrameLayout* layout) noexcept {
  const std::vector<model::ValueRef>& source = parent.content_;
  if ((layout ? layout->sources.size() : source.size()) != content_.size()) return false;
  // A call writes few of its slots (a frame of a module function holds every name of the module):
  // while the parent is unchanged only the blocks written since the last reset can differ, and
  // blocks of slots whose handles are all equal are skipped with one byte comparison.
  static_assert(sizeof(model::ValueRef) == sizeof(void*), "a slot is one pointer");
  const bool parentUnchanged = syncedWith_ == &parent && syncedWrites_ == parent.writes_;
  const std::uint64_t blocks = parentUnchanged ? writtenBlocks_ : ~std::uint64_t{0};
  const std::size_t size = content_.size();
  bool changed = false;
  if (blocks == 0) {
  } else if (layout) {
    changed = resetLaidOut(source, *layout, blocks);
  } else if (size <= kResetBlock) {
    changed = std::memcmp(content_.data(), source.data(), size * sizeof(model::ValueRef)) != 0 &&
              resetSlots(source, 0, size);
  } else {
    changed = resetBlocks(source, blocks);
  }
  if (changed) ++writes_;  // frames made from this one see the change
  writtenBlocks_ = 0;
  syncedWith_ = &parent;
  syncedWrites_ = parent.writes_;
  return true;
}

bool Frame::resetSlots(const std::vector<model::ValueRef>& source, std::size_t start, std::size_t end) noexcept {
  bool changed = false;
  for (std::size_t i = start; i < end; ++i) {
    if (content_[i].get() != source[i].get()) {
      content_[i] = source[i];
      changed = true;
    }
  }
  return changed;
}

bool Frame::resetBlocks(const std::vector<model::ValueRef>& source, std::uint64_t blocks) noexcept {
  const std::size_t size = content_.size();
  bool changed = false;
  while (blocks != 0) {
    const auto bit = static_cast<std::size_t>(std::countr_zero(blocks));
    blocks &= blocks - 1;
    if (bit * kResetBlock >= size) break;  // the later bits stand for no block either
    for (std::size_t start = bit * kResetBlock; start < size; start += 64 * kResetBlock) {
      const std::size_t end = std::min(size, start + kResetBlock);
      if (std::memcmp(&content_[start], &source[start], (end - start) * sizeof(model::ValueRef)) != 0) {
        changed = resetSlots(source, start, end) || changed;
      }
    }
  }
  return changed;
}

bool Frame::resetLaidOut(const std::vector<model::ValueRef>& source, const FrameLayout& layout,
                         std::uint64_t blocks) noexcept {
  bool changed = false;
  for (std::size_t i = 0; i < content_.size(); ++i) {
    if ((blocks & blockBit(i)) == 0) continue;
    const auto from = static_cast<std::size_t>(layout.sources[i]);
    const model::Value* wanted = from < source.size() ? source[from].get() : nullptr;
    if (content_[i].get() == wanted) continue;
    content_[i] = wanted ? source[from] : model::ValueRef();
    changed = true;
  }
  return changed;
}

void Frame::joinRun(const Ref<RunFrames>& run) {
  if (moduleOwned_ || run_ || !run) return;
  run_ = run;
  run_->join(*this);
}

void Frame::joinModule(const Ref<RunFrames>& kept) {
  if (moduleOwned_ || run_ || !kept) return;
  run_ = kept;
  kept_ = true;
  run_->join(*this);
}

void Frame::clearSlots() noexcept {
  std::vector<Ref<Frame>> children;
  dropChildFrames(children);
  for (model::ValueRef& slot : content_) slot = nullptr;
  noteEveryWrite();
}

void Frame::dropChildFrames(std::vector<Ref<Frame>>& released) noexcept {
  for (std::atomic<Frame*>& place : childFrames_) {
    if (Frame* kept = place.exchange(nullptr, std::memory_order_acquire)) released.push_back(Ref<Frame>::adopt(kept));
  }
}

void Frame::keepChildFrame(Ref<Frame> frame) noexcept {
  if (!frame || !belongsToRun() || hasBoundSlots_.load(std::memory_order_acquire) || frame->refCount() != 1 ||
      frame->run_ != run_ || frame->content_.size() != content_.size()) {
    return;
  }
  for (std::atomic<Frame*>& place : childFrames_) {
    Frame* empty = nullptr;
    if (place.compare_exchange_strong(empty, frame.get(), std::memory_order_release, std::memory_order_relaxed)) {
      (void)frame.detach();
      return;
    }
  }
}

Ref<Frame> Frame::takeChildFrame(const parser::CorvLocationCapable& delegate,
                                 const std::optional<std::string>& name) noexcept {
  for (std::atomic<Frame*>& place : childFrames_) {
    if (!place.load(std::memory_order_relaxed)) continue;
    Frame* kept = place.exchange(nullptr, std::memory_order_acquire);
    if (!kept) continue;
    if (kept->delegate_ == &delegate && kept->name_ == name) return Ref<Frame>::adopt(kept);
    Frame* empty = nullptr;
    if (!place.compare_exchange_strong(empty, kept, std::memory_order_release, std::memory_order_relaxed)) {
      (void)Ref<Frame>::adopt(kept);
    }
  }
  return nullptr;
}

void Frame::returnHome(Ref<Frame>& frame) noexcept {
  if (!frame || frame->refCount() != 1 || !frame->home_.load(std::memory_order_relaxed)) return;
  // Ordered after the other holders' releases, as the last handle's release is. The frame's run
  // may be closing on another thread (a value of the run let go with a frame another run dropped):
  // the home goes to whichever clears it first.
  std::atomic_thread_fence(std::memory_order_acquire);
  const FrameHome* home = frame->home_.exchange(nullptr, std::memory_order_acquire);
  if (!home) return;
  const model::ValueRef keeps = std::move(frame->homeValue_);
  home->takeBackFrame(std::move(frame));
}

void Frame::noteBoundSlot(std::int32_t slot) {
  // Kept in ascending order: declarations come in slot order, so a note is mostly an append.
  if (!boundSlots_.empty() && boundSlots_.back() < slot) {
    boundSlots_.push_back(slot);
    return;
  }
  // Room for the declarations to come, which are appended.
  if (boundSlots_.empty()) boundSlots_.reserve(std::min<std::size_t>(content_.size() - static_cast<std::size_t>(slot), 32));
  const auto at = std::lower_bound(boundSlots_.begin(), boundSlots_.end(), slot);
  if (at != boundSlots_.end() && *at == slot) return;
  boundSlots_.insert(at, slot);
  if (boundSlots_.size() != 1) return;
  // The run's look at this frame's cycle counts no kept child frame: none is kept from now on.
  hasBoundSlots_.store(true, std::memory_order_release);
  std::vector<Ref<Frame>> children;
  dropChildFrames(children);
  if (belongsToRun()) run_->noteBound(*this);
}

namespace {

// A value bound to the frame, the call frame it keeps, and the handles on it that the frame and
// the kept frames hold.
struct CycleMember {
  const model::Value* value;
  const Frame* kept;
  std::uint32_t handles;
};

}  // namespace

bool Frame::heldOnlyByItsCycle(std::uint32_t handles) const {
  // One member per value, by address, with the slots that hold it counted.
  std::vector<CycleMember> found;
  for (const std::int32_t slot : boundSlots_) {
    const model::Value* value = content_[slot].get();
    // A cross cast: FrameBoundValue is an optional interface beside the object's class.
    const auto* bound = dynamic_cast<const FrameBoundValue*>(value);
    if (!bound || bound->boundFrame() != this) continue;
    found.push_back({value, bound->keptFrame(), 1});
  }
  const auto byValue = [](const CycleMember& a, const CycleMember& b) { return a.value < b.value; };
  std::sort(found.begin(), found.end(), byValue);
  std::vector<CycleMember> members;
  for (const CycleMember& member : found) {
    if (!members.empty() && members.back().value == member.value) {
      ++members.back().handles;
    } else {
      members.push_back(member);
    }
  }
  const std::uint32_t frameHandles = handles + static_cast<std::uint32_t>(members.size());
  if (refCount() != frameHandles) return false;
  // A kept call frame is a copy of this frame's slots (or of those its function's layout lists):
  // it holds the bound values too, and so do the frames it keeps for the lambdas its calls make
  // (keepChildFrame), and theirs.
  std::vector<const Frame*> copies;
  for (const CycleMember& member : members) {
    if (member.kept) copies.push_back(member.kept);
  }
  const auto probe = [&](const model::ValueRef& slot) {
    const CycleMember held{slot.get(), nullptr, 0};
    const auto other = std::lower_bound(members.begin(), members.end(), held, byValue);
    if (other != members.end() && other->value == held.value) ++other->handles;
  };
  for (std::size_t i = 0; i < copies.size(); ++i) {
    const Frame* kept = copies[i];
    if (kept->refCount() != 1) return false;
    if (kept->layout_ == layout_ && kept->content_.size() == content_.size()) {
      for (const std::int32_t slot : boundSlots_) probe(kept->content_[slot]);
    } else {
      // Laid out for a function (FrameLayout): the bound values may stand in any of its slots.
      for (const model::ValueRef& slot : kept->content_) probe(slot);
    }
    for (const std::atomic<Frame*>& place : kept->childFrames_) {
      if (const Frame* child = place.load(std::memory_order_acquire)) copies.push_back(child);
    }
  }
  return std::all_of(members.begin(), members.end(),
                     [](const CycleMember& m) { return m.value->refCount() == m.handles; });
}

void Frame::releaseCycle() {
  std::vector<Frame*> kept;
  for (const std::int32_t slot : boundSlots_) {
    // A cross cast: FrameBoundValue is an optional interface beside the object's class.
    const auto* bound = dynamic_cast<const FrameBoundValue*>(content_[slot].get());
    if (bound && bound->boundFrame() == this && bound->keptFrame()) kept.push_back(bound->keptFrame());
  }
  // Moved out first: the values go when the last handles do, after every slot is empty.
  std::vector<model::ValueRef> released;
  std::vector<Ref<Frame>> children;
  const auto empty = [&released, &children](Frame& frame) {
    for (model::ValueRef& slot : frame.content_) {
      if (slot) released.push_back(std::move(slot));
    }
    frame.dropChildFrames(children);
    frame.noteEveryWrite();
  };
  for (Frame* frame : kept) empty(*frame);
  empty(*this);
}

}  // namespace corvane::interpreted
