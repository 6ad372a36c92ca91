#pragma once

// The members of an object a script builds, held in the sequence's own room (one allocation for
// the sequence and its pairs). It behaves as an ArrayObjectSeq over the same pairs: the shared
// list that toArray answers is made on its first call and kept, and every form made from it
// (materialized copies, matches, removals) is the one the array-backed sequence makes. Made with
// room in front for its object value (ObjectValues::withMembers), the value and the members are
// one allocation: the value lets go of its room with the sequence, whichever of them goes last.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "core/OnceValue.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ValuePool.h"

namespace corvane::model {

class InlineArrayObjectSeq final : public InPlaceObjectSeq {
 public:
  // An empty sequence with room for `capacity` pairs, filled by add before it is handed out, and
  // `valueRoom` bytes in front of it for the value made over it.
  static Ref<InlineArrayObjectSeq> withRoom(std::size_t capacity, bool materialized = false, std::size_t valueRoom = 0);
  // The pairs moved into a new sequence.
  static Ref<InlineArrayObjectSeq> of(std::vector<KeyValuePair> pairs, bool materialized = false);
  ~InlineArrayObjectSeq() override;
  // The room is given back whole, with the value room in front of it (a small one to the
  // thread's list of small rooms).
  static void operator delete(InlineArrayObjectSeq* seq, std::destroying_delete_t) noexcept {
    void* room = reinterpret_cast<std::byte*>(seq) - seq->valueRoom_;
    const bool small = seq->smallRoom_;
    seq->~InlineArrayObjectSeq();
    if (small) {
      giveSmallRoom(room);
    } else {
      ::operator delete(room);
    }
  }
  // The room in front of the sequence, of `size` bytes, for the value made over it: once, and only
  // when the sequence was made with room of that size (else null).
  void* takeValueRoom(std::size_t size) noexcept {
    if (valueRoom_ != size || valueRoomTaken_) return nullptr;
    valueRoomTaken_ = true;
    return reinterpret_cast<std::byte*>(this) - valueRoom_;
  }
  // Whether `value` is the value made in the room in front of this sequence.
  bool inValueRoom(const void* value) const noexcept {
    return valueRoomTaken_ && value == reinterpret_cast<const std::byte*>(this) - valueRoom_;
  }

  // Appends a pair; at most `capacity` of them, and only while the sequence is not shared.
  void add(KeyValuePair pair) noexcept { ::new (items() + size_++) KeyValuePair(std::move(pair)); }
  void add(ValueRef key, ValueRef value) noexcept {
    ::new (items() + size_++) KeyValuePair(std::move(key), std::move(value));
  }
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  ObjectSeqRef legacyEagerMaterialization(EvaluationContext& ctx) override;
  ObjectSeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_; }
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  KeyValueArray toArray(EvaluationContext&) override;
  PairIteratorRef toIterator(EvaluationContext& ctx) override;
  PairSeqRef toSeq(EvaluationContext& ctx) override;
  std::optional<IndexedSelection<KeyValuePair>> keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) override;
  std::optional<IndexedSelection<ValueRef>> selectValueWithIndex(const Value& key, EvaluationContext& ctx) override;
  const KeyValuePair* heldPairAt(std::int64_t index) const noexcept override {
    return index >= 0 && index < static_cast<std::int64_t>(size_) ? items() + index : nullptr;
  }

 private:
  InlineArrayObjectSeq(bool materialized, std::uint8_t valueRoom, bool smallRoom) noexcept
      : InPlaceObjectSeq(this, 0), materialized_(materialized), smallRoom_(smallRoom), valueRoom_(valueRoom) {}
  KeyValuePair* items() const noexcept { return itemsAfter(sizeof(InlineArrayObjectSeq)); }
  KeyValueArray list() const;

  bool materialized_;
  bool valueRoomTaken_ = false;
  bool smallRoom_;           // the room is a small one (takeSmallRoom)
  std::uint8_t valueRoom_;  // bytes in front of the sequence that are part of its allocation
  core::PublishedOnce<KeyValueArray> list_;
  [[no_unique_address]] ObjectSeqKindStamp<ObjectSeqKind::InlineArrayObjectSeq> kindStamp_{this};
};

}  // namespace corvane::model
