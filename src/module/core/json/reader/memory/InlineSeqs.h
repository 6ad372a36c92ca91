#pragma once

// The containers of a JSON document read into memory: their members or elements stand in the
// container's own room, right after it (one object in a block, no list of their own). They
// behave as the in-memory sequences over a finished list (`SeqObjectSeq`, `SeqArraySeq`,
// materialized): the shared list `toArray` answers is made on its first call and kept.

#include <algorithm>
#include <atomic>
#include <string_view>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <span>
#include <vector>

#include "core/ObjectBlocks.h"
#include "core/OnceValue.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/Value.h"

namespace corvane::module {

namespace inlineseq {
// A list made once from items and kept; safe to ask from any thread.
template <class T>
class LazyList {
 public:
  std::shared_ptr<const std::vector<T>> get(std::span<const T> items) const;

 private:
  core::PublishedOnce<std::shared_ptr<const std::vector<T>>> list_;
};

// The items held in the room right after holder.
template <class T, class Holder>
T* itemsAfter(const Holder* holder) noexcept {
  static_assert(sizeof(Holder) % alignof(T) == 0);
  return reinterpret_cast<T*>(const_cast<std::byte*>(reinterpret_cast<const std::byte*>(holder)) + sizeof(Holder));
}
}  // namespace inlineseq

// A member's key and value, each an owned handle kept as its pointer: what a parser collects while
// an object is open. A sequence made from them adopts the handles.
struct HeldPair {
  const model::Value* key;
  const model::Value* value;
};

// An object's members held inline.
class InlineObjectSeq final : public model::InPlaceObjectSeq {
 public:
  // The most members held inline; a larger object goes to a list of its own.
  static constexpr std::size_t kMaxInline = 32;
  // The members of the pairs' handles, which it adopts once made (at most kMaxInline of them).
  static Ref<InlineObjectSeq> make(ObjectBlocks& blocks, std::span<const HeldPair> pairs);
  // make, inlined, for blocks that place every object in sized blocks.
  [[gnu::always_inline]] static Ref<InlineObjectSeq> makeSized(ObjectBlocks& blocks, std::span<const HeldPair> pairs) {
    return blocks.makeSizedWithRoom<InlineObjectSeq>(pairs.size() * sizeof(model::KeyValuePair), pairs);
  }
  // The same with room for an object of valueSize right after the members (at valueRoom()):
  // the object made over the members in the same room.
  static Ref<InlineObjectSeq> makeWithValueRoom(ObjectBlocks& blocks, std::span<const HeldPair> pairs, std::size_t valueSize);
  // makeWithValueRoom, inlined, for blocks that place every object in sized blocks.
  [[gnu::always_inline]] static Ref<InlineObjectSeq> makeSizedWithValueRoom(ObjectBlocks& blocks, std::span<const HeldPair> pairs,
                                                                           std::size_t valueSize) {
    return blocks.makeSizedWithRoom<InlineObjectSeq>(pairs.size() * sizeof(model::KeyValuePair) + valueSize, pairs);
  }
  // Where the object after the members stands, for a sequence made with that room.
  void* valueRoom() const noexcept { return items() + size_; }
  ~InlineObjectSeq() override;
  // Room made by ObjectBlocks::makeWithRoom on the heap is given back whole.
  static void operator delete(void* room) noexcept { ::operator delete(room); }

  std::optional<model::ObjectSeqRef> allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) override;
  std::optional<model::KeyValuePair> apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool materialized() const override { return true; }
  model::ObjectSeqRef removeKey(const model::QualifiedName& name, model::EvaluationContext& ctx) override;
  std::optional<model::KeyValuePair> selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) override;
  model::KeyValueArray toArray(model::EvaluationContext&) override { return list_.get(pairs()); }
  model::PairIteratorRef toIterator(model::EvaluationContext&) override;
  model::PairSeqRef toSeq(model::EvaluationContext& ctx) override;
  std::optional<model::IndexedSelection<model::KeyValuePair>> keyValueOfWithIndex(const model::Value& key,
                                                                                  model::EvaluationContext& ctx) override;
  std::optional<model::IndexedSelection<model::ValueRef>> selectValueWithIndex(const model::Value& key,
                                                                               model::EvaluationContext& ctx) override;
  const model::KeyValuePair* heldPairAt(std::int64_t index) const noexcept override {
    return index >= 0 && index < static_cast<std::int64_t>(size_) ? items() + index : nullptr;
  }

 private:
  friend class core::ObjectBlocks;
  [[gnu::always_inline]] explicit InlineObjectSeq(std::span<const HeldPair> pairs) noexcept
      : InPlaceObjectSeq(this, static_cast<std::uint32_t>(pairs.size())) {
    model::KeyValuePair* to = items();
    for (const HeldPair& pair : pairs) ::new (to++) model::KeyValuePair(model::ValueRef::adopt(pair.key), model::ValueRef::adopt(pair.value));
  }
  model::KeyValuePair* items() const noexcept { return itemsAfter(sizeof(InlineObjectSeq)); }
  inlineseq::LazyList<model::KeyValuePair> list_;
  [[no_unique_address]] model::ObjectSeqKindStamp<model::ObjectSeqKind::InlineObjectSeq> kindStamp_{this};
};

// An array's elements held inline.
class InlineArraySeq final : public model::BoundedArraySeq {
 public:
  static constexpr std::size_t kMaxInline = 64;
  // The elements of the handles, which it adopts once made (at most kMaxInline of them).
  static Ref<InlineArraySeq> make(ObjectBlocks& blocks, std::span<const model::Value* const> values);
  [[gnu::always_inline]] static Ref<InlineArraySeq> makeSized(ObjectBlocks& blocks, std::span<const model::Value* const> values) {
    return blocks.makeSizedWithRoom<InlineArraySeq>(values.size() * sizeof(model::ValueRef), values);
  }
  ~InlineArraySeq() override;
  static void operator delete(void* room) noexcept { ::operator delete(room); }

  std::span<const model::ValueRef> values() const noexcept { return {items(), size_}; }

  model::ValueRef apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool isEmpty() override { return size_ == 0; }
  bool materialized() const override { return true; }
  std::int64_t size() override { return size_; }
  model::ValueArray toArray() override { return list_.get(values()); }
  model::ValueIteratorRef toIterator() override;
  model::ValueSeqRef toSeq() override;

 private:
  friend class core::ObjectBlocks;
  [[gnu::always_inline]] explicit InlineArraySeq(std::span<const model::Value* const> values) noexcept : size_(static_cast<std::uint32_t>(values.size())) {
    model::ValueRef* to = items();
    for (const model::Value* value : values) ::new (to++) model::ValueRef(model::ValueRef::adopt(value));
  }
  model::ValueRef* items() const noexcept { return inlineseq::itemsAfter<model::ValueRef>(this); }
  std::uint32_t size_;
  inlineseq::LazyList<model::ValueRef> list_;
  [[no_unique_address]] model::ArraySeqKindStamp<model::ArraySeqKind::InlineArraySeq> kindStamp_{this};
};

// A streamed record's small array of short plain ASCII strings, kept as the text between its
// brackets (`"a","b"`, no blanks) in its own room: no value per element until one is asked for.
// Then its elements are made at once in a block of their own, as the read makes a record's, and
// kept (safe from any thread) as an InlineArraySeq, which answers for it; each element names its
// place in the input (the block keeps the input).
class TextArraySeq final : public model::BoundedArraySeq {
 public:
  // The most elements and text bytes an array kept so may have.
  static constexpr std::size_t kMaxElements = 16;
  static constexpr std::size_t kMaxBytes = 256;
  // The count elements in the n bytes at text, the first opening quote at the input's offset
  // first; places names their places (JsonPlaces::sizedPlaces).
  [[gnu::always_inline]] static Ref<TextArraySeq> makeSized(ObjectBlocks& blocks, const model::BlockPlaces& places,
                                                             std::int64_t first, std::uint32_t count,
                                                             const std::uint8_t* text, std::uint32_t n) {
    return blocks.makeSizedWithRoom<TextArraySeq>((n + 7) & ~std::size_t{7}, places, first, count, text, n);
  }
  ~TextArraySeq() override;
  static void operator delete(void* room) noexcept { ::operator delete(room); }

  // The elements, made on the first call.
  const InlineArraySeq& elements() const;
  // Calls take with each element's units in turn (eight readable units past each's end), making
  // no element.
  template <class F>
  void eachText(F&& take) const {
    const auto* text = inlineseq::itemsAfter<std::uint8_t>(this);
    char16_t units[kMaxBytes + 8];
    for (std::uint32_t at = 0, i = 0; i < count_; ++i) {
      std::uint32_t n = 0;
      for (const std::uint8_t* p = text + at + 1; *p != '"'; ++p) units[n++] = *p;
      std::fill(units + n, units + n + 8, u'\0');
      take(std::u16string_view(units, n));
      at += n + 3;
    }
  }

  model::ValueRef apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool isEmpty() override { return count_ == 0; }
  bool materialized() const override { return true; }
  std::int64_t size() override { return count_; }
  model::ValueArray toArray() override;
  model::ValueIteratorRef toIterator() override;
  model::ValueSeqRef toSeq() override;

 private:
  friend class core::ObjectBlocks;
  [[gnu::always_inline]] TextArraySeq(const model::BlockPlaces& places, std::int64_t first, std::uint32_t count,
                                      const std::uint8_t* text, std::uint32_t n) noexcept
      : places_(&places), first_(first), count_(count), bytes_(n) {
    std::memcpy(inlineseq::itemsAfter<std::uint8_t>(this), text, n);
  }
  const model::BlockPlaces* places_;
  std::int64_t first_;
  std::uint32_t count_;
  std::uint32_t bytes_;
  mutable std::atomic<const InlineArraySeq*> elements_{nullptr};  // an owned handle once made
};

}  // namespace corvane::module
