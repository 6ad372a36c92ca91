#include "interpreted/Frame.h"

#include <algorithm>
#include <bit>
#include <cstring>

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
}

void RunFrames::leave(Frame& frame) {
  std::lock_guard guard(lock_);
  if (frame.previous_) frame.previous_->next_ = frame.next_;
  else first_ = frame.next_;
  if (frame.next_) frame.next_->previous_ = frame.previous_;
  frame.previous_ = frame.next_ = nullptr;
}

void RunFrames::close() {
  // The values are released after the lock: releasing one may destroy frames, which leave.
  std::vector<model::ValueRef> released;
  {
    std::lock_guard guard(lock_);
    for (Frame* frame = first_; frame; frame = frame->next_) {
      for (model::ValueRef& slot : frame->content_) {
        if (slot) released.push_back(std::move(slot));
      }
      frame->noteEveryWrite();
      frame->callSite_ = nullptr;
    }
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

Ref<Frame> Frame::copy(const parser::CorvLocationCapable& delegate, std::optional<std::string> name) const {
  Ref<Frame> made(new Frame(content_, moduleContext_, delegate, std::move(name), false));
  made->writtenBlocks_ = 0;
  made->syncedWith_ = this;
  made->syncedWrites_ = writes_;
  if (run_) made->joinRun(run_);
  return made;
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

bool Frame::resetFrom(const Frame& parent) noexcept {
  const std::vector<model::ValueRef>& source = parent.content_;
  if (source.size() != content_.size()) return false;
  // A call writes few of its slots (a frame of a module function holds every name of the module):
  // while the parent is unchanged only the blocks written since the last reset can differ, and
  // blocks of slots whose handles are all equal are skipped with one byte comparison.
  static_assert(sizeof(model::ValueRef) == sizeof(void*), "a slot is one pointer");
  const bool parentUnchanged = syncedWith_ == &parent && syncedWrites_ == parent.writes_;
  const std::uint64_t blocks = parentUnchanged ? writtenBlocks_ : ~std::uint64_t{0};
  const std::size_t size = content_.size();
  bool changed = false;
  if (blocks == 0) {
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
  callSite_ = nullptr;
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

void Frame::joinRun(const Ref<RunFrames>& run) {
  if (moduleOwned_ || run_ || !run) return;
  run_ = run;
  run_->join(*this);
}

void Frame::clearSlots() noexcept {
  for (model::ValueRef& slot : content_) slot = nullptr;
  noteEveryWrite();
}

}  // namespace corvane::interpreted
