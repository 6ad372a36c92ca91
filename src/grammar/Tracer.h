#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace corvane::grammar {

// The recorder of the traced run: it follows the labelled, quiet, atomic and not-followed-by
// rules the parse is inside and, for every failed terminal, keeps what was expected at the
// furthest position. Positions are byte offsets into the text.
//
// How a failure at position p is reported:
// - inside a not-followed-by test it is not a failure of the parse and is ignored;
// - inside a quiet rule (the outermost of the quiet and atomic rules around it being quiet) it is
//   kept apart, and listed only when nothing else was expected at the reported position;
// - inside an atomic unit it is reported at the unit's start;
// - the item listed is the label of the outermost labelled rule (atomic or named) that began at
//   the reported position, or else the failed terminal's own description.
class Tracer {
 public:
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  enum class FrameKind : std::uint8_t { Quiet, Atomic, Named, NotAt };

  // What one run (or one memoised sub-parse) expected at the furthest position it failed at.
  struct Expectations {
    std::size_t position = npos;  // npos: nothing recorded
    std::vector<std::string_view> loud, quiet;
    std::size_t loudPrincipal = 0, quietPrincipal = 0;  // furthest raw failure behind each list

    bool empty() const { return position == npos; }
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

  void reset();

  void enter(FrameKind kind, std::string_view label, std::size_t start);
  void leave();

  // A terminal failed at `position`; `item` describes what it wanted (empty: nothing to report).
  void fail(std::size_t position, std::string_view item);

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
  void add(bool quiet, std::size_t position, std::size_t raw, std::string_view item);

  std::vector<Frame> frames_;
  std::size_t firstQuiet_ = npos, firstAtomic_ = npos;
  std::uint32_t notAtDepth_ = 0;
  Expectations expectations_;
};

}  // namespace corvane::grammar
