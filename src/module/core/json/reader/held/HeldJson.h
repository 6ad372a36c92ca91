#pragma once

// A JSON document held in memory as a compact tape beside its input's bytes: one word a scalar, two a container, member
// names kept once per object shape. The values are light views made on demand (a document and a word), and a scalar is
// made when its container is asked for it; nothing of the document is counted per member. See docs/design/values.md
// (Held data).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "core/ObjectBlocks.h"
#include "core/Ref.h"
#include "model/capabilities/LocationCapabilities.h"
#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/QualifiedName.h"
#include "model/values/ArrayValue.h"
#include "model/values/HeldValues.h"
#include "model/values/ObjectValue.h"
#include "parser/location/Location.h"

namespace corvane::module {

class SourceReader;

namespace heldjson {
// A word: its kind in the top four bits, an input offset in the low 36, a field of 24 bits between. A short container
// is one word, its field the words of its content (high 12 bits) and its element count or shape (low 12); a long one
// has a second word with the words (high half) and the count or shape (low half). A string's field is the length of its
// raw text (all ones: the text is found to its quote), a number's the length of its text; a small number holds its
// value in the field (scale in the top 2 bits, then the sign, then the magnitude in 21) and the offset of the character
// after it.
enum Kind : std::uint64_t {
  kObject = 1,
  kArray = 2,
  kObjectLong = 3,
  kArrayLong = 4,
  kAscii = 5,    // a string of plain ASCII, no escape
  kUtf8 = 6,     // a string with bytes from 0x80, no escape
  kEscaped = 7,  // a string with escapes
  kNumber = 8,
  kSmallNumber = 9,
  kTrue = 10,
  kFalse = 11,
  kNull = 12,
};
constexpr int kKindShift = 60;
constexpr int kFieldShift = 36;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kFieldShift) - 1;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << (kKindShift - kFieldShift)) - 1;
constexpr std::uint64_t kShortLimit = 4096;  // words, count or shape of a short container, exclusive

inline Kind kindOf(std::uint64_t word) noexcept { return static_cast<Kind>(word >> kKindShift); }
inline std::int64_t offsetOf(std::uint64_t word) noexcept { return static_cast<std::int64_t>(word & kOffsetMask); }
inline std::size_t fieldOf(std::uint64_t word) noexcept {
  return static_cast<std::size_t>((word >> kFieldShift) & kFieldMask);
}
inline std::uint64_t word(Kind kind, std::uint64_t field, std::uint64_t offset) noexcept {
  return (std::uint64_t{kind} << kKindShift) | (field << kFieldShift) | offset;
}
inline bool isObject(Kind kind) noexcept { return kind == kObject || kind == kObjectLong; }
inline bool isContainer(Kind kind) noexcept { return kind >= kObject && kind <= kArrayLong; }
// A line asked for ahead of its use. (In assembly: GCC 12 drops the builtin's prefetches of a
// function that also loads from the prefetched address.)
inline void prefetchLine(const void* at) noexcept {
#if defined(__x86_64__)
  asm volatile("prefetcht0 %0" : : "m"(*static_cast<const char*>(at)));
#else
  __builtin_prefetch(at);
#endif
}
class HeldJsonBuilder;
}  // namespace heldjson

// The member names of objects that have the same names in the same order (records).
struct HeldJsonShape {
  std::vector<model::ValueRef> keys;
  std::vector<model::QualifiedName> names;
  // The position of the name asked last (its identity, then its position, in one word): a document's keys have no
  // namespace, so the first member a name selects depends on its local name alone, checked on every hit.
  mutable std::atomic<std::uint64_t> asked{0};
  HeldJsonShape() = default;
  HeldJsonShape(HeldJsonShape&& other) noexcept : keys(std::move(other.keys)), names(std::move(other.names)) {}
};

// Whether bytes held in memory are read into the held form (off only for the tests, which then compare it with the
// in-memory tree).
inline std::atomic<bool> jsonHeldDocuments{true};

class HeldJsonDocument final : public RefCounted, public model::BlockPlaces, public model::HeldValues {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  // The document of the UTF-8 bytes, or null when they are not plain JSON this form takes (any malformed input, a
  // byte-order mark, nesting past the held depth, a number the conversion refuses): the whole read then gives the value
  // or its error. reader: the input's, for places.
  static Ref<const HeldJsonDocument> build(std::string name, Ref<SourceReader> reader, Bytes bytes);
  // The bytes of a UTF-8 reader over bytes held in memory; null for any other reader.
  static Bytes heldBytes(SourceReader& input);

  model::ValueRef root() const { return valueAt(0); }
  // The value whose first word is at the index.
  model::ValueRef valueAt(std::size_t at) const;
  // The index after the value at at.
  std::size_t after(std::size_t at) const noexcept {
    const std::uint64_t w = tape_[at];
    switch (heldjson::kindOf(w)) {
      case heldjson::kObject:
      case heldjson::kArray:
        return at + 1 + (heldjson::fieldOf(w) >> 12);
      case heldjson::kObjectLong:
      case heldjson::kArrayLong:
        return at + 2 + (tape_[at + 1] >> 32);
      default:
        return at + 1;
    }
  }
  std::uint64_t wordAt(std::size_t at) const noexcept { return tape_[at]; }
  // The lines a visit of the container at at reads: its words, asked first, and then, once they are in, the input it
  // was read from (up to its closing bracket, two lines back).
  void prefetch(std::size_t at) const noexcept {
    heldjson::prefetchLine(tape_ + at);
    heldjson::prefetchLine(tape_ + at + 8);
  }
  void prefetchInput(std::size_t at) const noexcept {
    const std::int64_t end = heldjson::offsetOf(tape_[at]);
    heldjson::prefetchLine(data_ + end - 1);
    if (end > 64) heldjson::prefetchLine(data_ + end - 65);
    if (end > 128) heldjson::prefetchLine(data_ + end - 129);
  }
  // A container's first content word, its content's words, and its count (array) or shape (object).
  std::size_t contentOf(std::size_t at) const noexcept {
    const heldjson::Kind kind = heldjson::kindOf(tape_[at]);
    return at + (kind == heldjson::kObject || kind == heldjson::kArray ? 1 : 2);
  }
  std::size_t wordsOf(std::size_t at) const noexcept {
    const heldjson::Kind kind = heldjson::kindOf(tape_[at]);
    if (kind == heldjson::kObject || kind == heldjson::kArray) return heldjson::fieldOf(tape_[at]) >> 12;
    return static_cast<std::size_t>(tape_[at + 1] >> 32);
  }
  std::uint32_t lowOf(std::size_t at) const noexcept {
    const heldjson::Kind kind = heldjson::kindOf(tape_[at]);
    if (kind == heldjson::kObject || kind == heldjson::kArray)
      return static_cast<std::uint32_t>(heldjson::fieldOf(tape_[at]) & 0xFFF);
    return static_cast<std::uint32_t>(tape_[at + 1]);
  }
  const HeldJsonShape& shapeOf(std::size_t objectAt) const noexcept { return shapes_[lowOf(objectAt)]; }
  std::uint32_t countOf(std::size_t containerAt) const noexcept {
    if (heldjson::isObject(heldjson::kindOf(tape_[containerAt])))
      return static_cast<std::uint32_t>(shapeOf(containerAt).keys.size());
    return lowOf(containerAt);
  }
  // The index of each element of the array at at, from its first (made once for a long array of containers).
  std::shared_ptr<const std::vector<std::uint32_t>> elementsOf(std::size_t arrayAt) const;

  // The place of the container at the index, named by the index (BlockPlaces).
  model::LocationProvider containerPlace(std::size_t at) const noexcept {
    return model::LocationProvider::inBlock(*this, static_cast<std::int64_t>(at));
  }
  parser::LocationRef locationAt(const void*, std::int64_t at) const override {
    return locationAt(heldjson::offsetOf(tape_[static_cast<std::size_t>(at)]));
  }
  parser::LocationRef locationAt(std::int64_t offset) const;
  // The provider of a scalar's place.
  model::LocationProvider placeAt(std::int64_t offset) const;

  // A container's view by its index (HeldValues: the views name theirs in heldIn).
  model::ValueRef heldValueAt(std::uint32_t position) const override { return valueAt(position); }
  void prefetchHeld(std::uint32_t position) const noexcept override { prefetch(position); }
  void prefetchHeldData(std::uint32_t position) const noexcept override { prefetchInput(position); }
  model::ValueRef heldMemberAt(std::uint32_t position, const model::Value& key,
                               model::EvaluationContext& ctx) const override {
    return heldjson::isObject(heldjson::kindOf(tape_[position])) ? memberOf(position, key, nullptr, ctx) : nullptr;
  }
  bool heldWholeNumberAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                         std::int64_t& result, model::EvaluationContext& ctx) const override;
  bool heldAsciiTextAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                       std::string_view& text, model::EvaluationContext& ctx) const override;
  bool heldMemberPositions(const std::vector<std::uint32_t>& positions, const model::Value& key,
                           std::vector<std::uint32_t>& members, model::EvaluationContext& ctx) const override;
  bool heldNumberAt(std::uint32_t position, model::Number& result) const override;
  // The member of the object at at that the key selects (HeldJsonObject::selectedMember), and the
  // index of its first word.
  model::ValueRef memberOf(std::size_t at, const model::Value& key, std::int64_t* remembered,
                           model::EvaluationContext& ctx) const;
  std::optional<std::size_t> memberWordOf(std::size_t at, const model::Value& key, std::int64_t* remembered,
                                          model::EvaluationContext& ctx) const;
  // The first word of that member when position is an object's and the key selects one.
  std::optional<std::uint64_t> memberWordIn(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                            model::EvaluationContext& ctx) const;

  std::size_t tapeBytes() const noexcept { return size_ * sizeof(std::uint64_t); }

  ~HeldJsonDocument() override;

 private:
  friend class heldjson::HeldJsonBuilder;
  HeldJsonDocument(std::string name, Ref<SourceReader> reader, Bytes bytes);
  // The tape read in pieces on threads of their own (a long top-level array); false, nothing kept, when the input is
  // not for it or a piece cannot be joined.
  bool buildInPieces();
  // A mapping of address space for words: only the pages written are taken.
  std::uint64_t* mapWords(std::size_t words, bool huge);
  model::ValueRef stringAt(std::uint64_t w) const;
  // The text of a long string (kLongText bytes or more), made under the time limit of the run that reads (the input
  // reader's, in a Reading): its walk to the closing quote, its units and its escapes a piece at a time, each counted.
  model::TextRef longText(heldjson::Kind kind, const std::uint8_t* p, std::size_t n) const;
  // The text of a plain ASCII string: short ones met again are shared.
  model::TextRef asciiText(const std::uint8_t* p, std::size_t n) const;
  model::ValueRef numberAt(std::uint64_t w) const;
  // The number of a number's word, and the offset of its place.
  model::Number numberIn(std::uint64_t w, std::int64_t& place) const;

  // What places keep: the input's name and reader.
  struct Input final : RefCounted {
    Input(std::string n, Ref<SourceReader> r);
    ~Input() override;
    std::string name;
    Ref<SourceReader> reader;
  };
  struct Place final : parser::LocationCapable {
    const Input* input = nullptr;
    std::int64_t offset = 0;
    parser::LocationRef location() const override;
  };
  // Blocks below a kilobyte, reused by the thread: a larger request makes the allocator gather every small chunk freed
  // since (the scalars the views let go). A document's first block is a small one, so that a short document's few
  // places take no more.
  static constexpr std::size_t kPlaces = 48;
  static constexpr std::size_t kFirstPlaces = 4;
  template <std::size_t N>
  struct PlaceBlock final : RefCounted {
    explicit PlaceBlock(Ref<const Input> in) : input(std::move(in)) {}
    static void* operator new(std::size_t size);
    static void operator delete(void* memory, std::size_t size) noexcept;
    Ref<const Input> input;
    Place places[N];
  };

  // (On a line of their own, away from the count the views step.)
  alignas(64) Bytes bytes_;
  const std::uint8_t* data_;
  Ref<const Input> input_;
  std::uint64_t* tape_ = nullptr;  // the words, in a mapping of mapped_ bytes at mapping_, or in heapTape_
  std::size_t size_ = 0;
  void* mapping_ = nullptr;
  std::size_t mapped_ = 0;
  // The words of a short input: on the heap, fitted to their count once built (a mapping takes a page and an entry of
  // the process's mappings whatever the document's size).
  std::vector<std::uint64_t> heapTape_;
  std::vector<HeldJsonShape> shapes_;
  mutable std::mutex elementsLock_;
  mutable std::unordered_map<std::size_t, std::shared_ptr<const std::vector<std::uint32_t>>> elements_;
  mutable std::atomic<bool> placing_{false};  // block_ in use
  mutable Ref<const RefCounted> block_;
  mutable Place* places_ = nullptr;  // block_'s
  mutable std::size_t room_ = 0;     // places in block_
  mutable std::size_t used_ = 0;
  // Short texts met last, by a hash of their bytes (texts are immutable, so values share them).
  struct TextSlot {
    std::uint32_t length = 0;
    std::uint32_t missed = 0;  // the hash of the last text that found the slot taken
    std::uint8_t bytes[16] = {};
    model::TextRef text;
  };
  // Made at the first text, as many as the document's bytes may use (a few for a short document), at most kTextSlots.
  static constexpr std::size_t kTextSlots = 256;
  mutable std::unique_ptr<TextSlot[]> textSlots_;
  mutable std::size_t textSlotCount_ = 0;
  mutable std::atomic<bool> texting_{false};      // textSlots_ and heap_ in use
  mutable ObjectBlocks heap_{~std::uint64_t{0}};  // every text on the heap, in one room with its units
  // The container views, side by side in blocks of huge-page regions while one thread makes them
  // (a sorted or grouped visit reaches them at random: one translation a view with small pages).
  mutable ObjectBlocks views_;
  mutable std::atomic<bool> viewing_{false};  // views_ in use
  template <class T>
  model::ValueRef view(std::size_t at) const;
  // The strings and numbers made at visits, side by side in blocks (most are let go at once, in
  // any order: freed one by one from the heap, a sorted visit's spent a third of its time in the
  // allocator) while one thread makes them, else on the heap.
  mutable ObjectBlocks scalars_;
  mutable std::atomic<bool> scalaring_{false};  // scalars_ in use
  template <class T, class... Args>
  model::ValueRef scalar(Args&&... args) const;
};

// An object of a held document: its members are made when asked.
class HeldJsonObject final : public model::ObjectValue {
 public:
  // The view keeps the document: its place names it (containerPlace) and holds a count of it.
  HeldJsonObject(const HeldJsonDocument& document, std::size_t at) noexcept : ObjectValue(document.containerPlace(at)) {
    document.retain();
  }
  ~HeldJsonObject() override { document().release(); }
  model::Content evaluate(model::EvaluationContext&) const override;
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext&) const override { return self(); }
  void prefetchContent() const noexcept override { document().prefetch(at()); }
  void prefetchContentData() const noexcept override { document().prefetchInput(at()); }
  const model::HeldValues* heldIn(std::uint32_t& position) const noexcept override {
    if (at() > UINT32_MAX) return nullptr;
    position = static_cast<std::uint32_t>(at());
    return &document();
  }
  model::ValueRef selectedMember(const model::Value& key, std::int64_t* remembered,
                                 model::EvaluationContext& ctx) const override {
    return document().memberOf(at(), key, remembered, ctx);
  }

 private:
  const HeldJsonDocument& document() const noexcept {
    return *static_cast<const HeldJsonDocument*>(delegate().inBlockPlaces());
  }
  std::size_t at() const noexcept { return static_cast<std::size_t>(delegate().inBlockOffset()); }
};

class HeldJsonArray final : public model::ArrayValue {
 public:
  // The view keeps the document: its place names it (containerPlace) and holds a count of it.
  HeldJsonArray(const HeldJsonDocument& document, std::size_t at) noexcept : ArrayValue(document.containerPlace(at)) {
    document.retain();
  }
  ~HeldJsonArray() override { document().release(); }
  model::Content evaluate(model::EvaluationContext&) const override;
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext&) const override { return self(); }
  void prefetchContent() const noexcept override { document().prefetch(at()); }
  void prefetchContentData() const noexcept override { document().prefetchInput(at()); }
  const model::HeldValues* heldIn(std::uint32_t& position) const noexcept override {
    if (at() > UINT32_MAX) return nullptr;
    position = static_cast<std::uint32_t>(at());
    return &document();
  }

 private:
  const HeldJsonDocument& document() const noexcept {
    return *static_cast<const HeldJsonDocument*>(delegate().inBlockPlaces());
  }
  std::size_t at() const noexcept { return static_cast<std::size_t>(delegate().inBlockOffset()); }
};

// The members of a held object, as the in-memory sequence over the same pairs answers them.
class HeldJsonObjectSeq final : public model::EagerObjectSeq, public model::IndexedObjectSeq {
 public:
  // Made and let go at each visit of an object: memory reused by the thread (ValuePool.h).
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size) noexcept;
  // view: the object's, which keeps the document (a count stepped on the view's own line, not on
  // the document's, which every visit would share).
  HeldJsonObjectSeq(const model::Value& view, const HeldJsonDocument& document, std::size_t at);

  std::optional<model::ObjectSeqRef> allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) override;
  std::optional<model::KeyValuePair> apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool isEmpty(model::EvaluationContext&) override { return size_ == 0; }
  bool materialized() const override { return true; }
  bool onlySimpleKeys() const override { return true; }
  std::optional<model::KeyValuePair> selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) override;
  model::ValueRef selectValue(const model::Value& key, model::EvaluationContext& ctx) override;
  std::int64_t size(model::EvaluationContext&) override { return size_; }
  model::KeyValueArray toArray(model::EvaluationContext& ctx) override;
  model::PairIteratorRef toIterator(model::EvaluationContext& ctx) override;
  model::IndexedObjectSeq* indexed() noexcept override { return this; }
  std::optional<model::IndexedSelection<model::KeyValuePair>> keyValueOfWithIndex(
      const model::Value& key, model::EvaluationContext& ctx) override;
  std::optional<model::IndexedSelection<model::ValueRef>> selectValueWithIndex(const model::Value& key,
                                                                               model::EvaluationContext& ctx) override;
  const model::Value* heldKeyAt(std::int64_t index) const noexcept override {
    return index >= 0 && index < size_ ? shape_->keys[static_cast<std::size_t>(index)].get() : nullptr;
  }
  model::ValueRef valueAt(std::int64_t index, model::EvaluationContext&) override {
    return index >= 0 && index < size_ ? document_->valueAt(memberAt(index)) : nullptr;
  }

 private:
  // The first word of member index's value.
  std::size_t memberAt(std::int64_t index);
  std::optional<std::int64_t> find(const model::Value& key, model::EvaluationContext& ctx) const;

  model::ValueRef view_;
  const HeldJsonDocument* document_;
  const HeldJsonShape* shape_;
  std::size_t first_;  // the first member's value
  std::int64_t size_;
  // The member found last, so that a walk in order steps once a member.
  std::int64_t lastIndex_ = 0;
  std::size_t lastAt_;
};

class HeldJsonArraySeq final : public model::BoundedArraySeq {
 public:
  static void* operator new(std::size_t size);
  static void operator delete(void* memory, std::size_t size) noexcept;
  HeldJsonArraySeq(const model::Value& view, const HeldJsonDocument& document, std::size_t at);

  model::ValueRef apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool isEmpty() override { return size_ == 0; }
  bool materialized() const override { return true; }
  std::int64_t size() override { return size_; }
  model::ValueArray toArray() override;
  model::ValueIteratorRef toIterator() override;
  model::ValueSeqRef toSeq() override;
  const model::HeldValues* heldElements(std::vector<std::uint32_t>& positions, model::ValueRef& anchor) override;

 private:
  std::size_t elementAt(std::int64_t index);

  model::ValueRef view_;
  const HeldJsonDocument* document_;
  std::size_t first_;  // the first element
  std::int64_t size_;
  bool flat_;  // every element one word
  std::shared_ptr<const std::vector<std::uint32_t>> elements_;
  std::int64_t lastIndex_ = 0;
  std::size_t lastAt_;
};

}  // namespace corvane::module
