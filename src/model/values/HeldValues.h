#pragma once

// A holder of many values that remakes each from a position of its own (the containers of a
// document held in memory): a collection of millions of its values keeps their positions, four
// bytes each, instead of handles to values made and held for the whole collection.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

#include "model/values/ValueFwd.h"

namespace corvane::model {

class Number;

class HeldValues {
 public:
  // The value at the position, made anew: equal to the value the position was taken from
  // (Value::heldIn), materialized as it was, with the same place. It keeps the holder alive.
  virtual ValueRef heldValueAt(std::uint32_t position) const = 0;
  // For a loop a few values ahead of its visit: the lines the value at the position reads first,
  // then, nearer to the visit, the lines they lead to (by default nothing).
  virtual void prefetchHeld(std::uint32_t) const noexcept {}
  virtual void prefetchHeldData(std::uint32_t) const noexcept {}
  // For a walk of the positions at its item i: the value kHeldAhead items on, its data half as far.
  static constexpr std::size_t kHeldAhead = 8;
  void prefetchAhead(const std::vector<std::uint32_t>& positions, std::size_t i) const noexcept {
    if (i + kHeldAhead < positions.size()) prefetchHeld(positions[i + kHeldAhead]);
    if (i + kHeldAhead / 2 < positions.size()) prefetchHeldData(positions[i + kHeldAhead / 2]);
  }
  // The member the key selects in the object at the position, as the value's selectedMember
  // answers it without a remembered position; null for any other value and where none is found.
  virtual ValueRef heldMemberAt(std::uint32_t position, const Value& key, EvaluationContext& ctx) const = 0;
  // The same member, found as the value's selectedMember finds it with the remembered position
  // given, when it is a whole number the holder reads without making it: its value written. False
  // otherwise (no member, another value, a number the holder makes to read; by default always).
  virtual bool heldWholeNumberAt(std::uint32_t, const Value&, std::int64_t*, std::int64_t&, EvaluationContext&) const {
    return false;
  }
  // The same member, found as heldWholeNumberAt finds it, when it is a string of ASCII bytes held
  // as they are (no escape): those bytes, which live as long as the holder. False otherwise.
  virtual bool heldAsciiTextAt(std::uint32_t position, const Value& key, std::int64_t* remembered,
                               std::string_view& text, EvaluationContext& ctx) const = 0;
  // The positions of the members that heldMemberAt answers for the objects at the positions (the
  // index of each member's first word), in order, when it finds every one there; false otherwise
  // (by default always).
  virtual bool heldMemberPositions(const std::vector<std::uint32_t>&, const Value&, std::vector<std::uint32_t>&,
                                   EvaluationContext&) const {
    return false;
  }
  // The number of the number value at the position, read without making the value; false for any
  // other value (by default for all).
  virtual bool heldNumberAt(std::uint32_t, Number&) const { return false; }

 protected:
  ~HeldValues() = default;
};

}  // namespace corvane::model
