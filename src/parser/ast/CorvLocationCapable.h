#pragma once

#include <cstdint>
#include <initializer_list>

#include "core/Arena.h"
#include "parser/ast/NodeList.h"
#include "parser/location/CorvLocation.h"

namespace corvane::parser {

class AnnotationNode;
class AstNodeAnnotation;
class CommentNode;

// Something that can report where it stands in a source: it holds an optional stored location
// and answers it, or UnknownLocation when none is stored.
//
// A stored location is either a location object or a span of an input kept as its two indices
// (what the grammar stores for every node): the object is made on each call of `_location()`, so a
// node costs no location object of its own until someone asks for one.
//
// The location and the syntax-tree node's annotations and comments share one word: a location
// pointer (counted, or borrowed from an owner that outlives the holder: the grammar's location
// over its whole input, kept by the unit's arena), or a record made with the first annotation or
// comment that holds the location beside the two lists, or a record several nodes share (see
// SharedState).
class CorvLocationCapable {
 public:
  virtual ~CorvLocationCapable() {
    if (word_ & (kState | kCounted)) dropWord();
  }

  virtual CorvLocationRef location() const { return hasStoredLocation() ? _location() : UnknownLocation::ref(); }

  // The stored location (null when absent), read and replaced.
  CorvLocationRef _location() const {
    const CorvLocation* stored = storedPointer();
    if (begin_ < 0) return CorvLocationRef(stored);
    return stored->span(begin_, end_);
  }
  // The same, a span's location placed in the producer's blocks.
  CorvLocationRef _location(core::ObjectBlocks& blocks) const {
    const CorvLocation* stored = storedPointer();
    if (begin_ < 0) return CorvLocationRef(stored);
    return stored->span(begin_, end_, blocks);
  }
  void _location(CorvLocationRef location) {
    store(location.detach(), true);
    begin_ = -1;
  }
  // Stores the span from UTF-16 index `begin` to `end` of the input of `over` (a location over an
  // input, whose resource the span takes) without making a location object.
  void _locationSpan(const CorvLocationRef& over, std::int32_t begin, std::int32_t end) {
    if (heldPointer() != over.get() || ((word_ & kShared) && begin < 0)) {
      if (over) over->retain();
      store(over.get(), true);
    }
    begin_ = begin;
    end_ = end;
  }
  // As `_locationSpan`, counting `over` whether or not it was held before without a count (a
  // location whose owner may not outlive this object).
  void _locationSpanCounted(const CorvLocation& over, std::int32_t begin, std::int32_t end) {
    if (!(word_ & kTags)) {
      over.retain();  // nothing counted to let go
      word_ = reinterpret_cast<std::uintptr_t>(&over) | kCounted;
    } else if (heldPointer() != &over || (word_ & kShared)) {
      over.retain();
      store(&over, true);
    }
    begin_ = begin;
    end_ = end;
  }
  // The same without counting `over`: whoever stores it keeps it alive as long as this object (the
  // grammar has the unit's arena hold it, see `core::Arena::hold`).
  void _locationSpanBorrowed(const CorvLocation& over, std::int32_t begin, std::int32_t end) {
    if (!(word_ & kTags)) {
      word_ = reinterpret_cast<std::uintptr_t>(&over);  // nothing counted to let go
    } else if (heldPointer() != &over || ((word_ & kShared) && begin < 0)) {
      store(&over, false);
    }
    begin_ = begin;
    end_ = end;
  }
  // Stores what `other` stores, as it stores it (a borrowed location stays borrowed: the copy must
  // live where the owner keeps it alive too, see `_borrowedLocation`).
  void _copyLocationFrom(const CorvLocationCapable& other) {
    if (word_ & kShared) unshare();
    const CorvLocation* stored = other.storedPointer();
    if (!((word_ | other.word_) & kTags)) {
      word_ = other.word_;  // both borrowed or absent
    } else if (stored != storedPointer()) {
      const bool counted = (other.word_ & (kState | kCounted)) != 0;
      if (stored && counted) stored->retain();
      store(stored, counted);
    }
    begin_ = other.begin_;
    end_ = other.end_;
  }
  // The stored location when it is held without a count, else null.
  const CorvLocation* _borrowedLocation() const noexcept {
    return (word_ & (kState | kCounted)) ? nullptr : reinterpret_cast<const CorvLocation*>(word_);
  }

  bool hasStoredLocation() const noexcept { return storedPointer() != nullptr; }
  // The location the stored span is of, when a span is stored (null for none or a location
  // object): another object may store a span over it with `_locationSpan`.
  const CorvLocation* _spanOver() const noexcept { return begin_ < 0 ? nullptr : storedPointer(); }
  // The stored location's start index and input (null for a location not over an input), read
  // without making a location; only when one is stored.
  std::int32_t _storedStartIndex() const noexcept { return begin_ < 0 ? storedPointer()->startIndex() : begin_; }
  std::int32_t _storedEndIndex() const noexcept { return begin_ < 0 ? storedPointer()->endIndex() : end_; }
  const SafeStringBasedParserInput* _storedInput() const noexcept { return storedPointer()->input().get(); }

 protected:
  CorvLocationCapable() = default;
  // A copy starts without a stored location.
  CorvLocationCapable(const CorvLocationCapable&) noexcept {}
  CorvLocationCapable& operator=(const CorvLocationCapable&) = delete;

  // The annotations and comments of a syntax-tree node, with the stored location (counted), and
  // the source annotations written on it (a field of annotation-capable node classes, kept here
  // because nearly every node has none).
  struct NodeState {
    CorvLocationRef location;
    NodeList<AstNodeAnnotation> annotations;
    NodeList<CommentNode> comments;
    NodeList<AnnotationNode> code;
  };
  const NodeState* _nodeState() const noexcept {
    return (word_ & kState) ? reinterpret_cast<const NodeState*>(word_ & ~kTags) : nullptr;
  }
  // The record, made on first need: on the heap, or in `arena`, which must outlive this object
  // (the arena the node lives in), with room for one annotation.
  NodeState& _ownNodeState() {
    if (!(word_ & kState)) {
      makeState();
    } else if (word_ & kShared) [[unlikely]] {
      unshare();
    }
    return *reinterpret_cast<NodeState*>(word_ & ~kTags);
  }
  NodeState& _ownNodeState(core::Arena& arena) {
    if (!(word_ & kState)) {
      makeState(arena);
    } else if (word_ & kShared) [[unlikely]] {
      unshare(arena);
    }
    return *reinterpret_cast<NodeState*>(word_ & ~kTags);
  }

 public:
  // A record that nodes without one of their own point to instead of each making one (the
  // grammar's quoted strings and marks): annotations over a location the nodes store spans of (a
  // node on it without a span stores no location). Made in an arena before the nodes that use it,
  // so it outlives them; a node that changes its annotations, comments or location first takes a
  // copy of its own, so no change through one node reaches the others.
  class SharedState {
   public:
    SharedState() noexcept : state_(nullptr) {}  // none: no node can use it
    static SharedState make(core::Arena& arena, const CorvLocationRef& location,
                            std::initializer_list<AstNodeAnnotation*> annotations);

   private:
    friend class CorvLocationCapable;
    explicit SharedState(const NodeState* state) noexcept : state_(state) {}
    // No default member initializer: clang cannot use one in the default argument below while
    // the enclosing class is incomplete.
    const NodeState* state_;
  };
  // Points this object at `shared` where it has no record (or uses `from`, whose annotations the
  // caller knows to begin `shared`'s) and no counted location, and stores no location or a span
  // over the record's; answers whether it did (else nothing changed).
  bool _useSharedState(const SharedState& shared, const SharedState& from = {}) noexcept {
    if (!shared.state_) return false;
    if (word_ & kTags) {
      if (!from.state_ || word_ != (reinterpret_cast<std::uintptr_t>(from.state_) | kArenaState | kShared) ||
          from.state_->location != shared.state_->location) {
        return false;
      }
    } else {
      const CorvLocation* held = heldPointer();
      if (held == nullptr ? begin_ >= 0 : (held != shared.state_->location.get() || begin_ < 0)) return false;
    }
    word_ = reinterpret_cast<std::uintptr_t>(shared.state_) | kArenaState | kShared;
    return true;
  }

 private:
  // Tags in the low bits of the word: a NodeState record (owned), a record in an arena (both
  // bits; with kShared, one that other objects use too and none owns), or a location whose count
  // this object holds; none: a borrowed location, or null.
  static constexpr std::uintptr_t kState = 1;
  static constexpr std::uintptr_t kCounted = 2;
  static constexpr std::uintptr_t kArenaState = 3;
  static constexpr std::uintptr_t kShared = 4;
  static constexpr std::uintptr_t kTags = 7;
  struct ArenaNodeState : NodeState {
    NodeList<AstNodeAnnotation>::Storage<1> firstAnnotation;
  };

  // The location in the word or the record, whether or not it is in force.
  const CorvLocation* heldPointer() const noexcept {
    if (word_ & kState) return reinterpret_cast<const NodeState*>(word_ & ~kTags)->location.get();
    return reinterpret_cast<const CorvLocation*>(word_ & ~kTags);
  }
  const CorvLocation* storedPointer() const noexcept {
    if ((word_ & kShared) && begin_ < 0) return nullptr;
    return heldPointer();
  }
  // Replaces the stored location by `location`, whose count (when `counted`) the caller hands over.
  // A record holds its location counted, except an arena record made over a borrowed location,
  // which borrows it too (a location stored later is counted).
  void store(const CorvLocation* location, bool counted);
  void makeState();
  void makeState(core::Arena& arena);
  void adoptLocationInto(NodeState& state);
  // Replaces a shared record by a copy of this object's own (on the heap, or in `arena`).
  void unshare();
  void unshare(core::Arena& arena);
  void dropWord() noexcept;

  std::uintptr_t word_ = 0;
  // With begin_ < 0 the stored location itself, else the location over the input the span is of.
  std::int32_t begin_ = -1;
  std::int32_t end_ = -1;
};

}  // namespace corvane::parser
