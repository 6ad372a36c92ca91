#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

#include "core/OnceValue.h"
#include "core/Ref.h"
#include "model/CapturedContext.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/Iterator.h"
#include "model/structure/KeyValuePair.h"
#include "model/structure/QualifiedName.h"
#include "model/structure/Seq.h"
#include "model/values/ValuePool.h"

namespace corvane::model {

using PairIteratorRef = IteratorRef<KeyValuePair>;
using PairSeqRef = SeqRef<KeyValuePair>;
class IndexedObjectSeq;

// The content of an object: an ordered sequence of key-value pairs, keys may repeat, written
// order kept. A key argument is a value evaluating to a QualifiedName. Every lookup and every key
// removal compares names through QualifiedName::matches, the wanted name being the pattern, and
// evaluates only the keys it passes. Positions and sizes are 64-bit.
class ObjectSeq : public core::TaggedRefCounted, public ValueContainer {
 public:
  // The representation, for class tests (core::isa over ValueKinds.def).
  ObjectSeqKind seqKind() const noexcept { return static_cast<ObjectSeqKind>(classTag()); }
  // Every value below the object, depth first; each member value wrapped with its key's
  // attributes. One check of the CPU-time limit per member walked.
  ArraySeqRef descendants(EvaluationContext& ctx) override;
  // Every matching pair in order; none when no pair matches.
  virtual std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) = 0;
  // This sequence followed by other, read lazily (ObjectSeqs::concat).
  virtual ObjectSeqRef append(const ObjectSeqRef& other, EvaluationContext& ctx);
  // The pair at a position, or none.
  virtual std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) = 0;
  virtual ObjectSeqRef doEagerMaterialization(EvaluationContext& ctx);
  // doEagerMaterialization or legacyEagerMaterialization, by the execution setting, on every call.
  ObjectSeqRef eagerMaterialize(EvaluationContext& ctx);
  virtual bool eagerMaterialized() const = 0;
  // The first pair and a read-once rest; the sequence must not be empty.
  virtual std::pair<KeyValuePair, ObjectSeqRef> headTail(EvaluationContext& ctx);
  virtual bool isEmpty(EvaluationContext& ctx) = 0;
  virtual std::optional<KeyValuePair> keyValueOf(const Value& key, EvaluationContext& ctx);
  virtual ObjectSeqRef legacyEagerMaterialization(EvaluationContext& ctx);
  // A form readable more than once; the sequence itself when materialized.
  virtual ObjectSeqRef materialize(EvaluationContext& ctx);
  virtual bool materialized() const = 0;
  virtual bool onlySimpleKeys() const { return false; }
  // The index-aware lookups of the kinds that have them, else null (a virtual call, no cast).
  virtual IndexedObjectSeq* indexed() noexcept { return nullptr; }
  // The pairs whose name the given name does not match (the lookup rule).
  virtual ObjectSeqRef removeKey(const QualifiedName& name, EvaluationContext& ctx) = 0;
  // The first matching pair, or none.
  virtual std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) = 0;
  // The value of the first matching pair, or null.
  virtual ValueRef selectValue(const Value& key, EvaluationContext& ctx);
  virtual std::int64_t size(EvaluationContext& ctx) = 0;
  virtual KeyValueArray toArray(EvaluationContext& ctx) = 0;
  virtual PairIteratorRef toIterator(EvaluationContext& ctx) = 0;
  virtual PairSeqRef toSeq(EvaluationContext& ctx) = 0;

  // The name a key argument or a pair's key evaluates to.
  static QualifiedName nameOf(const Value& key, EvaluationContext& ctx);
  // Whether the wanted name selects the pair.
  static bool selects(const QualifiedName& wanted, const KeyValuePair& pair, EvaluationContext& ctx);
  // Whether removing by the name removes the pair (QualifiedName::removes).
  static bool removes(const QualifiedName& name, const KeyValuePair& pair, EvaluationContext& ctx);
  // The same for a name without namespace given as its local name's text.
  static bool removes(std::u16string_view localName, const KeyValuePair& pair, EvaluationContext& ctx);
};

// The result of an index-aware lookup: the position of the pair found, the pair or its value, and
// the sequence that found it. Equal when from the same sequence, at the same position, with
// equal items.
template <class T>
struct IndexedSelection {
  std::int64_t index;
  T value;
  const ObjectSeq* seq = nullptr;

  friend bool operator==(const IndexedSelection& a, const IndexedSelection& b) {
    return a.seq == b.seq && a.index == b.index && a.value == b.value;
  }
};

// Object sequences whose key lookups also report the position of the pair found, so that a
// caller can test that position first in the next object of the same shape. Every lookup scans.
// A kind that implements it answers itself from ObjectSeq::indexed.
class IndexedObjectSeq {
 public:
  virtual ~IndexedObjectSeq() = default;
  // The first matching pair with its position, or none.
  virtual std::optional<IndexedSelection<KeyValuePair>> keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) = 0;
  // The value of the first matching pair with its position, or none.
  virtual std::optional<IndexedSelection<ValueRef>> selectValueWithIndex(const Value& key, EvaluationContext& ctx) = 0;
  // The pair at a position as the sequence holds it (valid while the sequence lives), or null:
  // outside the sequence, or for kinds that make their pairs when asked.
  virtual const KeyValuePair* heldPairAt(std::int64_t) const noexcept { return nullptr; }
  // heldPairAt, and for kinds that read their pairs on demand and keep them (a memoizing
  // sequence), the pair at a position already read; null for one still to be read.
  virtual const KeyValuePair* readPairAt(std::int64_t index) const noexcept { return heldPairAt(index); }
  // For kinds that keep their pairs in place: the first matching pair there (read first as far as
  // needed), null for none; none for kinds that make their pairs.
  virtual std::optional<const KeyValuePair*> firstKeptPair(const Value&, EvaluationContext&) { return std::nullopt; }
  // For kinds that make their pairs when asked: the key at a position as the sequence holds it
  // (valid while the sequence lives), or null; valueAt then gives that member's value without a
  // pair made.
  virtual const Value* heldKeyAt(std::int64_t) const noexcept { return nullptr; }
  virtual ValueRef valueAt(std::int64_t, EvaluationContext&) { return nullptr; }
  // When the value valueAt would make at a position is a string with no schema and no place, its
  // units (valid while the sequence lives), read without making it; none otherwise.
  virtual std::optional<std::u16string_view> plainTextAt(std::int64_t, EvaluationContext&) { return std::nullopt; }
  // plainTextAt at a position where the sequence holds no pair, when the key it holds there is
  // `key`; none otherwise. One call for heldKeyAt and plainTextAt.
  virtual std::optional<std::u16string_view> plainTextAtKey(std::int64_t index, const Value* key, EvaluationContext& ctx) {
    const Value* held = heldKeyAt(index);
    if (!held || held != key) return std::nullopt;
    return plainTextAt(index, ctx);
  }
  // Whether heldPairAt is null at every position (the kind makes its pairs when asked), known
  // without a call.
  bool holdsNoPairs() const noexcept { return holdsNoPairs_; }

 protected:
  IndexedObjectSeq() = default;
  explicit IndexedObjectSeq(bool holdsNoPairs) noexcept : holdsNoPairs_(holdsNoPairs) {}

 private:
  bool holdsNoPairs_ = false;
};

// The cursor of index-aware sequences: the pairs at positions 0, 1, ... through apply, asking the
// size again at each step; a new cursor starts at 0.
PairIteratorRef positionIterator(ObjectSeqRef seq, EvaluationContext& ctx);

// Object sequences whose pairs can be reached by position at any time: the whole-sequence forms
// come from size and apply; the iterator is the position cursor.
class EagerObjectSeq : public ObjectSeq {
 public:
  bool eagerMaterialized() const override { return false; }
  // A new array from size and apply.
  KeyValueArray toArray(EvaluationContext& ctx) override;
  PairIteratorRef toIterator(EvaluationContext& ctx) override;
  PairSeqRef toSeq(EvaluationContext& ctx) override;
  // A new array-backed sequence of the pairs the name does not match, with this sequence's flags.
  ObjectSeqRef removeKey(const QualifiedName& name, EvaluationContext& ctx) override;

 private:
  // The kind of the classes without one of their own: every class derived from this one is in
  // its group.
  [[no_unique_address]] ObjectSeqKindStamp<ObjectSeqKind::EagerObjectSeq> kindStamp_{this};
};

// Object sequences whose pairs are produced on demand by toIterator: positions, the array and
// sequence forms and key removal are read through it (a read-once kind's one cursor, else a new
// cursor per call).
class LazyObjectSeq : public ObjectSeq {
 public:
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return false; }
  bool materialized() const override { return false; }
  // A read-once sequence of the pairs the name does not match, filtered as it is read.
  ObjectSeqRef removeKey(const QualifiedName& name, EvaluationContext& ctx) override;
  KeyValueArray toArray(EvaluationContext& ctx) override;
  PairSeqRef toSeq(EvaluationContext& ctx) override;
};

// Object sequences whose members stand one after another in the sequence's own room, right after
// it: writers and other walks read them in place (core::dynCast<InPlaceObjectSeq>, a range test
// of the kind).
class InPlaceObjectSeq : public EagerObjectSeq, public IndexedObjectSeq {
 public:
  std::span<const KeyValuePair> pairs() const noexcept { return {items(), size_}; }

  bool isEmpty(EvaluationContext&) override { return size_ == 0; }
  std::int64_t size(EvaluationContext&) override { return size_; }
  IndexedObjectSeq* indexed() noexcept override { return this; }

 protected:
  // Made by the derived class, a listed one, whose members stand right after it.
  template <class Derived>
  InPlaceObjectSeq(const Derived*, std::uint32_t size) noexcept : size_(size), itemsAt_(sizeof(Derived)) {
    static_assert(core::inKinds<InPlaceObjectSeq>(core::kKindOf<Derived>), "an in-place object sequence is listed in its group");
    static_assert(sizeof(Derived) <= UINT8_MAX && sizeof(Derived) % alignof(KeyValuePair) == 0);
  }
  KeyValuePair* items() const noexcept { return itemsAfter(itemsAt_); }
  // The members of a derived class of the given size (a constant where the class is known).
  KeyValuePair* itemsAfter(std::size_t derivedSize) const noexcept {
    return reinterpret_cast<KeyValuePair*>(const_cast<std::byte*>(reinterpret_cast<const std::byte*>(this)) + derivedSize);
  }
  std::uint32_t size_;

 private:
  std::uint8_t itemsAt_;
};

// The members of an object that holds its pairs in place, but for one run of them: the pairs
// before it and after it, read where the source holds them (no pair copied, no count taken on
// them). The source is kept by its object value when it has a plain one, else by itself. It
// behaves as an InlineArrayObjectSeq over the kept pairs: the shared list toArray answers is made
// on its first call and kept, and every form made from it is the one that sequence makes.
class WithoutKeyObjectSeq final : public EagerObjectSeq, public IndexedObjectSeq {
 public:
  WithoutKeyObjectSeq(ValueRef sourceValue, ObjectSeqRef sourceSeq, std::span<const KeyValuePair> head,
                      std::span<const KeyValuePair> tail, bool materialized) noexcept
      : sourceValue_(std::move(sourceValue)), sourceSeq_(std::move(sourceSeq)), head_(head), tail_(tail),
        materialized_(materialized) {}
  // The same, made behind `valueRoom` bytes (a multiple of the view's alignment, at most 255) for
  // the object value over it, in one allocation: the room goes when the view goes, after the
  // value made there (ObjectSeqObjectValue's delete leaves it).
  static Ref<WithoutKeyObjectSeq> withValueRoom(std::size_t valueRoom, ValueRef sourceValue, ObjectSeqRef sourceSeq,
                                                std::span<const KeyValuePair> head, std::span<const KeyValuePair> tail,
                                                bool materialized);
  static void operator delete(WithoutKeyObjectSeq* seq, std::destroying_delete_t) noexcept {
    void* room = reinterpret_cast<std::byte*>(seq) - seq->valueRoom_;
    const bool small = seq->smallRoom_;
    seq->~WithoutKeyObjectSeq();
    if (small) {
      giveSmallRoom(room);
    } else {
      ::operator delete(room);
    }
  }
  // The room in front of the view, made by withValueRoom.
  void* valueRoom() const noexcept {
    return valueRoom_ == 0 ? nullptr : const_cast<std::byte*>(reinterpret_cast<const std::byte*>(this)) - valueRoom_;
  }
  // Whether `value` stands in the room in front of this view.
  bool inValueRoom(const void* value) const noexcept { return valueRoom_ != 0 && value == valueRoom(); }

  // The kept pairs: those before the removed ones, then those after them.
  std::span<const KeyValuePair> head() const noexcept { return head_; }
  std::span<const KeyValuePair> tail() const noexcept { return tail_; }

  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  bool isEmpty(EvaluationContext&) override { return head_.empty() && tail_.empty(); }
  ObjectSeqRef legacyEagerMaterialization(EvaluationContext& ctx) override;
  ObjectSeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_; }
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  std::int64_t size(EvaluationContext&) override { return static_cast<std::int64_t>(head_.size() + tail_.size()); }
  KeyValueArray toArray(EvaluationContext&) override { return list(); }
  PairIteratorRef toIterator(EvaluationContext& ctx) override;
  PairSeqRef toSeq(EvaluationContext& ctx) override;
  std::optional<IndexedSelection<KeyValuePair>> keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) override;
  std::optional<IndexedSelection<ValueRef>> selectValueWithIndex(const Value& key, EvaluationContext& ctx) override;
  IndexedObjectSeq* indexed() noexcept override { return this; }
  const KeyValuePair* heldPairAt(std::int64_t index) const noexcept override {
    if (index < 0) return nullptr;
    const auto at = static_cast<std::size_t>(index);
    if (at < head_.size()) return &head_[at];
    return at - head_.size() < tail_.size() ? &tail_[at - head_.size()] : nullptr;
  }

 private:
  KeyValueArray list() const;
  std::int64_t firstIndex(const Value& key, EvaluationContext& ctx) const;
  ValueRef sourceValue_;
  ObjectSeqRef sourceSeq_;
  std::span<const KeyValuePair> head_;
  std::span<const KeyValuePair> tail_;
  bool materialized_;
  std::uint8_t valueRoom_ = 0;  // bytes in front of the view that are part of its allocation
  bool smallRoom_ = false;      // the allocation is a small room (takeSmallRoom)
  core::PublishedOnce<KeyValueArray> list_;
  [[no_unique_address]] ObjectSeqKindStamp<ObjectSeqKind::WithoutKeyObjectSeq> kindStamp_{this};
};

// The pairs an object sequence holds where they can be read in order without a cursor: one run
// (an in-place sequence) or two (a sequence without a key), the second then empty or not. False,
// runs untouched, for any other kind.
inline bool heldPairRuns(const ObjectSeq& seq, std::span<const KeyValuePair>& first,
                         std::span<const KeyValuePair>& second) noexcept {
  if (const auto* inPlace = core::dynCast<InPlaceObjectSeq>(&seq)) {
    first = inPlace->pairs();
    second = {};
    return true;
  }
  if (const auto* without = core::dynCast<WithoutKeyObjectSeq>(&seq)) {
    first = without->head();
    second = without->tail();
    return true;
  }
  return false;
}

// The members in a shared, finished list of pairs, read by position.
class InMemoryObjectSeq : public EagerObjectSeq, public IndexedObjectSeq {
 public:
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  bool isEmpty(EvaluationContext&) override { return pairs_->empty(); }
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  std::int64_t size(EvaluationContext&) override { return static_cast<std::int64_t>(pairs_->size()); }
  // The list itself, not a copy.
  KeyValueArray toArray(EvaluationContext&) override { return pairs_; }
  PairIteratorRef toIterator(EvaluationContext&) override { return makeVectorIterator<KeyValuePair>(pairs_); }
  PairSeqRef toSeq(EvaluationContext&) override { return makeRef<VectorSeq<KeyValuePair>>(pairs_); }
  std::optional<IndexedSelection<KeyValuePair>> keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) override;
  std::optional<IndexedSelection<ValueRef>> selectValueWithIndex(const Value& key, EvaluationContext& ctx) override;
  IndexedObjectSeq* indexed() noexcept override { return this; }
  const KeyValuePair* heldPairAt(std::int64_t index) const noexcept override {
    return index >= 0 && index < static_cast<std::int64_t>(pairs_->size()) ? &(*pairs_)[static_cast<std::size_t>(index)]
                                                                            : nullptr;
  }
  std::optional<const KeyValuePair*> firstKeptPair(const Value& key, EvaluationContext& ctx) override;

 protected:
  explicit InMemoryObjectSeq(KeyValueArray pairs) : pairs_(std::move(pairs)) {}
  KeyValueArray pairs_;
};

// The members in a shared array.
class ArrayObjectSeq final : public InMemoryObjectSeq {
 public:
  explicit ArrayObjectSeq(KeyValueArray pairs, bool materialized = false, bool eagerMaterialized = false)
      : InMemoryObjectSeq(std::move(pairs)), materialized_(materialized), eagerMaterialized_(eagerMaterialized) {}
  explicit ArrayObjectSeq(std::vector<KeyValuePair> pairs, bool materialized = false, bool eagerMaterialized = false)
      : ArrayObjectSeq(std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs)), materialized,
                       eagerMaterialized) {}

  // A new array-backed sequence of every matching pair, not materialized.
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  bool eagerMaterialized() const override { return eagerMaterialized_; }
  // Itself when materialized; else a copy of every pair materialized.
  ObjectSeqRef legacyEagerMaterialization(EvaluationContext& ctx) override;
  // Either flag: itself. Otherwise a copy that materializes each pair on first access.
  ObjectSeqRef materialize(EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_ || eagerMaterialized_; }

 private:
  bool materialized_;
  bool eagerMaterialized_;
  [[no_unique_address]] ObjectSeqKindStamp<ObjectSeqKind::ArrayObjectSeq> kindStamp_{this};
};

// The members of a finished in-memory list, not copied; all matches are found lazily.
class SeqObjectSeq final : public InMemoryObjectSeq {
 public:
  explicit SeqObjectSeq(KeyValueArray pairs, bool materialized = false)
      : InMemoryObjectSeq(std::move(pairs)), materialized_(materialized) {}

  // A read-once sequence over the matches, found as it is read (pairs marked materialized when
  // this sequence is).
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  bool materialized() const override { return materialized_; }

 private:
  bool materialized_;
  [[no_unique_address]] ObjectSeqKindStamp<ObjectSeqKind::SeqObjectSeq> kindStamp_{this};
};

// The members of a one-shot cursor: every operation reads from the same cursor and what one has
// read is gone for the next.
class IteratorObjectSeq final : public LazyObjectSeq {
 public:
  explicit IteratorObjectSeq(PairIteratorRef iterator, bool pairsMaterialized = false)
      : iterator_(std::move(iterator)), pairsMaterialized_(pairsMaterialized) {}

  // None, or a read-once sequence of the matches over the same cursor (read up to the first
  // match now, the rest as it is read).
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  // The unread pairs, then other's (asked for its cursor only when this one is exhausted).
  ObjectSeqRef append(const ObjectSeqRef& other, EvaluationContext& ctx) override;
  bool isEmpty(EvaluationContext&) override { return !iterator_->hasNext(); }
  // pairsMaterialized: a memoizing stream over the cursor; else every remaining pair read and
  // materialized into memory (a failure keeps what was read for the next call). Made once: every
  // call, from any thread, answers the same copy.
  ObjectSeqRef materialize(EvaluationContext& ctx) override;
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  // Counts by reading every remaining pair.
  std::int64_t size(EvaluationContext&) override { return iteratorSizeOf(*iterator_); }
  PairIteratorRef toIterator(EvaluationContext&) override { return iterator_; }
  PairSeqRef toSeq(EvaluationContext& ctx) override;

 private:
  PairIteratorRef iterator_;
  bool pairsMaterialized_;
  core::OnceValue<PairSeqRef> seq_;
  core::OnceValue<ObjectSeqRef> materializedCopy_;
  std::unique_ptr<PartialCollection<KeyValuePair>> partial_;  // what a materialization that failed had read
  [[no_unique_address]] ObjectSeqKindStamp<ObjectSeqKind::IteratorObjectSeq> kindStamp_{this};
};

// The members of a memoizing lazy sequence, readable any number of times: each pair is read from
// its source when first reached and kept.
class StreamObjectSeq final : public LazyObjectSeq, public IndexedObjectSeq {
 public:
  StreamObjectSeq(PairSeqRef seq, bool materialized) : seq_(std::move(seq)), materialized_(materialized) {}

  // None, or a read-once sequence over the matches, found as it is read.
  std::optional<ObjectSeqRef> allKeyValuesOf(const Value& key, EvaluationContext& ctx) override;
  std::optional<KeyValuePair> apply(std::int64_t index, EvaluationContext& ctx) override;
  bool isEmpty(EvaluationContext&) override { return !seq_->at(0).has_value(); }
  bool materialized() const override { return materialized_; }
  std::optional<KeyValuePair> selectKeyValue(const Value& key, EvaluationContext& ctx) override;
  std::int64_t size(EvaluationContext&) override { return seq_->size(); }
  PairIteratorRef toIterator(EvaluationContext&) override { return seq_->iterator(); }
  PairSeqRef toSeq(EvaluationContext&) override { return seq_; }
  std::optional<IndexedSelection<KeyValuePair>> keyValueOfWithIndex(const Value& key, EvaluationContext& ctx) override;
  std::optional<IndexedSelection<ValueRef>> selectValueWithIndex(const Value& key, EvaluationContext& ctx) override;
  IndexedObjectSeq* indexed() noexcept override { return this; }
  const KeyValuePair* readPairAt(std::int64_t index) const noexcept override { return seq_->readAt(index); }
  std::optional<const KeyValuePair*> firstKeptPair(const Value& key, EvaluationContext& ctx) override;

 private:
  // The index of the first pair the name selects, compared where the sequence keeps it; -1 for none.
  std::int64_t firstKept(const QualifiedName& wanted, EvaluationContext& ctx);

  PairSeqRef seq_;
  bool materialized_;
  [[no_unique_address]] ObjectSeqKindStamp<ObjectSeqKind::StreamObjectSeq> kindStamp_{this};
};

// Factories of object contents.
struct ObjectSeqs {
  // An array-backed sequence over the pairs, not materialized.
  static ObjectSeqRef of(std::vector<KeyValuePair> pairs);
  static ObjectSeqRef of(KeyValueArray pairs);
  // first followed by second without reading either: a composite whose parts are first and then
  // second, or second's parts when second is a composite that shares its parts buffer.
  static ObjectSeqRef concat(const ObjectSeqRef& first, const ObjectSeqRef& second);
};

// The same where the pairs stand in one run: an in-place sequence, or one without a key whose
// removed pairs stood first or last.
inline bool heldPairRun(const ObjectSeq& seq, std::span<const KeyValuePair>& run) noexcept {
  std::span<const KeyValuePair> second;
  if (!heldPairRuns(seq, run, second)) return false;
  if (second.empty()) return true;
  if (!run.empty()) return false;
  run = second;
  return true;
}

// Calls visit(const KeyValuePair&) on each pair in order: in place when the sequence holds its
// members so (heldPairRuns), else through its cursor.
template <class Visit>
void forEachPair(ObjectSeq& seq, EvaluationContext& ctx, Visit&& visit) {
  std::span<const KeyValuePair> first;
  std::span<const KeyValuePair> second;
  if (heldPairRuns(seq, first, second)) {
    for (const KeyValuePair& pair : first) visit(pair);
    for (const KeyValuePair& pair : second) visit(pair);
    return;
  }
  for (PairIteratorRef pairs = seq.toIterator(ctx); pairs->hasNext();) visit(pairs->next());
}

// The lookups of the index-aware kinds, by scanning a cursor from position 0.
namespace objectscan {
std::optional<KeyValuePair> first(Iterator<KeyValuePair>& pairs, const QualifiedName& wanted, EvaluationContext& ctx);
std::optional<IndexedSelection<KeyValuePair>> firstWithIndex(Iterator<KeyValuePair>& pairs, const QualifiedName& wanted,
                                                             EvaluationContext& ctx, const ObjectSeq& seq);
std::optional<IndexedSelection<ValueRef>> valueWithIndex(std::optional<IndexedSelection<KeyValuePair>> found);
// The pairs of a source that a wanted name selects, read lazily: hasNext reads the source up to
// the next match and holds it; next hands it out (moved, not copied). Each pair is tested under
// the captured context, which fails once closed; a pair the test fails on is tested again at the
// next read.
class MatchingPairs final : public Iterator<KeyValuePair> {
 public:
  MatchingPairs(PairIteratorRef source, QualifiedName wanted, EvaluationContext& ctx)
      : source_(std::move(source)), wanted_(std::move(wanted)), context_(ctx) {}
  bool hasNext() override;
  KeyValuePair next() override;

 private:
  bool selects(const KeyValuePair& pair, EvaluationContext& ctx);

  PairIteratorRef source_;
  QualifiedName wanted_;
  CapturedContext context_;
  // The pair read last, not yet handed out; selected_ once the test accepted it.
  std::optional<KeyValuePair> held_;
  bool selected_ = false;
  // The name of a model key that matched last, held (so its record is not reused while kept): a
  // key that carries the very same name record matches without a comparison (readers share the
  // names they make).
  std::optional<QualifiedName> matched_;
  bool ended_ = false;  // the source was found exhausted: it is not asked again
  [[no_unique_address]] core::TaggedRefCounted::Stamp<model::IteratorKind::MatchingPairs> kindStamp_{this};
};
// A cursor over the pairs of source that the wanted name selects, read lazily (a MatchingPairs).
PairIteratorRef matching(PairIteratorRef source, QualifiedName wanted, EvaluationContext& ctx);
// None when no pair of source matches, else a read-once sequence over the matches (read up to
// the first one now).
std::optional<ObjectSeqRef> allMatching(PairIteratorRef source, const Value& key, EvaluationContext& ctx,
                                        bool pairsMaterialized);
}  // namespace objectscan

}  // namespace corvane::model

namespace corvane::core {

template <>
struct KindOf<model::objectscan::MatchingPairs>
    : KindRange<model::Iterator<model::KeyValuePair>, model::IteratorKind, model::IteratorKind::MatchingPairs,
                model::IteratorKind::MatchingPairs> {};

}  // namespace corvane::core
