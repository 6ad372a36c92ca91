/*
 * Decides where a failed terminal is reported and under which label, and keeps the expectations of
 * the furthest failure. record() resolves the position against the stack of open frames and hands
 * the result to add(), which replaces, extends or leaves the set held. merge() goes straight to
 * add(), because the positions and labels in a taken set are already resolved.
 */
#include "grammar/Tracer.h"

#include <algorithm>
#include <utility>

namespace corvane::grammar {

void Tracer::reset(std::size_t floor) {
  floor_ = floor;
  size_ = 0;
  firstQuiet_ = firstAtomic_ = npos;
  notAtDepth_ = 0;
  late_ = 0;
  expectations_ = {};
}

void Tracer::grow() {
  const std::size_t capacity = capacity_ == 0 ? 256 : capacity_ * 2;
  auto frames = std::make_unique<Frame[]>(capacity);
  std::copy(frames_.get(), frames_.get() + size_, frames.get());
  frames_ = std::move(frames);
  capacity_ = capacity;
}

Tracer::Resolved Tracer::resolve(std::size_t position) const {
  if (notAtDepth_ > 0) return {true, false, false, position, {}};
  std::size_t window = 0, unit = npos;
  bool quiet = false;
  // The outer rule decides: a quiet rule at index 2 around a unit at index 5 makes the failure
  // quiet, and the window starts at 3, so labels outside the quiet rule are not used. A quiet rule
  // inside a unit leaves the failure loud.
  if (firstQuiet_ != npos && (firstAtomic_ == npos || firstQuiet_ < firstAtomic_)) {
    quiet = true;
    window = firstQuiet_ + 1;
    for (std::size_t i = window; i < size_; ++i) {
      if (frames_[i].kind == FrameKind::Atomic) {
        unit = i;
        break;
      }
    }
  } else {
    unit = firstAtomic_;
  }
  // A unit is reported at its start under its own label.
  if (unit != npos) {
    position = frames_[unit].start;
    if (!frames_[unit].label.empty()) return {false, quiet, true, position, frames_[unit].label};
  }
  // Frame starts never decrease towards the top, so the frames that began at `position` sit
  // together just below the top.
  std::string_view label;
  // Overwriting on the way down leaves the outermost label: with frames a and b both begun at 10,
  // a failure at 10 gets a's label and one at 12 gets none.
  for (std::size_t i = size_; i-- > window && frames_[i].start >= position;) {
    const Frame& frame = frames_[i];
    if (frame.start == position && (frame.kind == FrameKind::Atomic || frame.kind == FrameKind::Named)) {
      label = frame.label;
    }
  }
  return {false, quiet, unit != npos, position, label};
}

void Tracer::record(std::size_t position, std::string_view item) {
  Resolved where = resolve(position);
  if (where.ignored) return;
  if (!where.label.empty()) item = where.label;
  add(where.quiet, where.position, position, item);
}

void Tracer::add(bool quiet, std::size_t position, std::size_t principal, std::string_view item) {
  Expectations& e = expectations_;
  // If principal 20 is held with position 12, a failure at 20 reported at 20 clears both lists,
  // while one at 20 reported at 8 is dropped.
  if (e.empty() || principal > e.principal || (principal == e.principal && position > e.position)) {
    e.principal = principal;
    e.position = position;
    e.loud.clear();
    e.quiet.clear();
  } else if (principal < e.principal || position < e.position) {
    return;
  }
  auto& items = quiet ? e.quiet : e.loud;
  // Labels are mostly the same static texts: compare their addresses before their contents.
  auto same = [item](std::string_view known) { return known.data() == item.data() || known == item; };
  if (std::find_if(items.begin(), items.end(), same) == items.end()) items.push_back(item);
}

Tracer::Context Tracer::context(std::size_t position) const {
  Resolved where = resolve(position);
  return {where.ignored, where.quiet, where.unit, where.position, where.label.data(), where.label.size()};
}

Tracer::Expectations Tracer::take() { return std::exchange(expectations_, Expectations{}); }

void Tracer::merge(const Expectations& other) {
  if (other.empty()) return;
  // Counted once per set, however many items it holds, so lateFailures() still shows that
  // something failed.
  ++late_;
  for (std::string_view item : other.loud) add(false, other.position, other.principal, item);
  for (std::string_view item : other.quiet) add(true, other.position, other.principal, item);
}

}  // namespace corvane::grammar
