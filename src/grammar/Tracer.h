#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

namespace corvane::grammar {

// The recorder of the traced run: it follows the labelled, quiet, atomic and not-followed-by
// rules the parse is inside and, for every failed terminal, keeps what was expected where the
// furthest failure happened. Positions are byte offsets into the text.
//
// How a failure at position p is reported:
// - inside a not-followed-by test it is not a failure of the parse and is ignored;
// - inside a quiet rule (the outermost of the quiet and atomic rules around it being quiet) it is
//   kept apart, and listed only when nothing else was expected at the reported position;
// - inside an atomic unit it is reported at the unit's start, as the unit's label (the outermost
//   unit's, when units nest);
// - else the item listed is the label of the outermost labelled rule (atomic or named) that began
//   at the reported position, or else the failed terminal's own description.
// The failures kept are those at the furthest position p (the principal position); among them,
// those reported at the furthest position (a unit's start, or p itself).
class Tracer {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  enum class FrameKind : std::uint8_t { Quiet, Atomic, Named, NotAt };

  // What one run (or one memoised sub-parse) expected where it failed furthest.
  struct Expectations {
    std::size_t principal = npos;  // the furthest failure; npos: nothing recorded
    std::size_t position = npos;   // where the failures kept there are reported
    std::vector<std::string_view> loud, quiet;

    bool empty() const { return principal == npos; }
  };

  // Everything outside a sub-parse that decides how the failures inside it are reported; a
  // memoised result recorded under one context is replayed only under an equal one.
  struct Context {
    bool ignored = false;
    bool quiet = false;
    bool unit = false;          // an atomic unit around the sub-parse fixes the position
    std::size_t position = 0;   // that unit's start, or the sub-parse's own start
    const char* label = nullptr;  // label given by the rules around to failures at `position`
    std::size_t labelSize = 0;
    bool operator==(const Context&) const = default;
  };

  // Forgets everything; failures before `floor` (byte offset) are not recorded at all.
  void reset(std::size_t floor = 0);

  template <FrameKind Kind>
  [[gnu::always_inline]] void enter(std::string_view label, std::size_t start) {
    if (size_ == capacity_) [[unlikely]] grow();
    if constexpr (Kind == FrameKind::Quiet) {
      if (firstQuiet_ == npos) firstQuiet_ = size_;
    } else if constexpr (Kind == FrameKind::Atomic) {
      if (firstAtomic_ == npos) firstAtomic_ = size_;
    } else if constexpr (Kind == FrameKind::NotAt) {
      ++notAtDepth_;
    }
    frames_[size_++] = {Kind, start, label};
  }
  [[gnu::always_inline]] void leave() {
    const std::size_t index = --size_;
    if (firstQuiet_ == index) firstQuiet_ = npos;
    if (firstAtomic_ == index) firstAtomic_ = npos;
    if (frames_[index].kind == FrameKind::NotAt) --notAtDepth_;
  }

  // Whether a failure at `position` may be recorded (it is not before the floor).
  bool counts(std::size_t position) const { return position >= floor_; }

  // A terminal failed at `position`; `item` describes what it wanted (empty: nothing to report).
  void fail(std::size_t position, std::string_view item) {
    if (item.empty() || position < floor_) return;  // a silent test, or before the trace starts
    ++late_;
    // One behind the furthest failure so far cannot matter.
    if (!expectations_.empty() && position < expectations_.principal) return;
    record(position, item);
  }

  // How many failures at or after the floor were met so far (recorded or not): a shortcut that
  // read some text and met none hides no failure that counts.
  std::uint64_t lateFailures() const { return late_; }
  // True inside a not-followed-by test, where no failure is recorded.
  bool ignoring() const { return notAtDepth_ > 0; }

  Context context(std::size_t position) const;

  // Sub-parse bookkeeping for the memo table: take the expectations collected so far (leaving an
  // empty set), and fold a set back in as if its failures had been recorded here.
  Expectations take();
  void merge(const Expectations& other);

  const Expectations& expectations() const { return expectations_; }

 private:
  struct Frame {
    FrameKind kind;
    std::size_t start;
    std::string_view label;
  };
  struct Resolved {
    bool ignored, quiet, unit;
    std::size_t position;
    std::string_view label;  // empty: none
  };

  Resolved resolve(std::size_t position) const;
  void record(std::size_t position, std::string_view item);
  void add(bool quiet, std::size_t position, std::size_t principal, std::string_view item);

  [[gnu::noinline]] void grow();

  // frames_[0, size_) are the frames the parse is inside, outermost first.
  std::unique_ptr<Frame[]> frames_;
  std::size_t size_ = 0, capacity_ = 0;
  std::size_t floor_ = 0;
  std::size_t firstQuiet_ = npos, firstAtomic_ = npos;
  std::uint32_t notAtDepth_ = 0;
  std::uint64_t late_ = 0;
  Expectations expectations_;
};

}  // namespace corvane::grammar
