#pragma once

// A JSON document held in memory as a compact tape beside its input's bytes: one word a scalar,
// two a container, member names kept once per object shape. The values are light views made on
// demand (a document and a word), and a scalar is made when its container is asked for it; nothing
// of the document is counted per member. See docs/design/values.md (Held data).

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
#include "model/values/ArrayValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/ValuePool.h"
#include "model/structure/QualifiedName.h"
#include "parser/location/Location.h"

namespace corvane::module {

class SourceReader;

namespace heldjson {
// A word: its kind in the top four bits, the input offset in the low 40, a length or nothing
// between. A container's second word holds the words of its content (high half) and its element
// count or shape (low half).
enum Kind : std::uint64_t {
  kObject = 1,
  kArray = 2,
  kAscii = 3,    // a string of plain ASCII, no escape
  kUtf8 = 4,     // a string with bytes from 0x80, no escape
  kEscaped = 5,  // a string with escapes
  kNumber = 6,   // its text's first byte and length
  kTrue = 7,
  kFalse = 8,
  kNull = 9,
};
constexpr int kKindShift = 60;
constexpr int kLengthShift = 40;
constexpr std::uint64_t kOffsetMask = (std::uint64_t{1} << kLengthShift) - 1;
constexpr std::uint64_t kLengthMask = (std::uint64_t{1} << (kKindShift - kLengthShift)) - 1;

inline Kind kindOf(std::uint64_t word) noexcept { return static_cast<Kind>(word >> kKindShift); }
inline std::int64_t offsetOf(std::uint64_t word) noexcept { return static_cast<std::int64_t>(word & kOffsetMask); }
inline std::size_t lengthOf(std::uint64_t word) noexcept { return static_cast<std::size_t>((word >> kLengthShift) & kLengthMask); }
inline std::uint64_t word(Kind kind, std::uint64_t length, std::uint64_t offset) noexcept {
  return (std::uint64_t{kind} << kKindShift) | (length << kLengthShift) | offset;
}
class HeldJsonBuilder;
}  // namespace heldjson

// The member names of objects that have the same names in the same order (records).
struct HeldJsonShape {
  std::vector<model::ValueRef> keys;
  std::vector<model::QualifiedName> names;
  // The position of the name asked last (its identity, then its position, in one word): a
  // document's keys have no namespace, so the first member a name selects depends on its local
  // name alone, checked on every hit.
  mutable std::atomic<std::uint64_t> asked{0};
  HeldJsonShape() = default;
  HeldJsonShape(HeldJsonShape&& other) noexcept : keys(std::move(other.keys)), names(std::move(other.names)) {}
};

class HeldJsonDocument final : public RefCounted {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;

  // The document of the UTF-8 bytes, or null when they are not plain JSON this form takes (any
  // malformed input, a byte-order mark, nesting past the held depth, a number the conversion
  // refuses): the whole read then gives the value or its error. reader: the input's, for places.
  static Ref<const HeldJsonDocument> build(std::string name, Ref<SourceReader> reader, Bytes bytes);
  // The bytes of a UTF-8 reader over bytes held in memory; null for any other reader.
  static Bytes heldBytes(SourceReader& input);

  model::ValueRef root() const { return valueAt(0); }
  // The value whose first word is at the index.
  model::ValueRef valueAt(std::size_t at) const;
  // The index after the value at at.
  std::size_t after(std::size_t at) const noexcept {
    const std::uint64_t w = tape_[at];
    const heldjson::Kind kind = heldjson::kindOf(w);
    if (kind == heldjson::kObject || kind == heldjson::kArray) return at + 2 + (tape_[at + 1] >> 32);
    return at + 1;
  }
  std::uint64_t wordAt(std::size_t at) const noexcept { return tape_[at]; }
  const HeldJsonShape& shapeOf(std::size_t objectAt) const noexcept {
    return shapes_[static_cast<std::uint32_t>(tape_[objectAt + 1])];
  }
  std::uint32_t countOf(std::size_t containerAt) const noexcept;
  // The index of each element of the array at at (made once for a long array of containers).
  std::shared_ptr<const std::vector<std::uint32_t>> elementsOf(std::size_t arrayAt) const;

  parser::LocationRef locationAt(std::int64_t offset) const;
  // The provider of a scalar's place.
  model::LocationProvider placeAt(std::int64_t offset) const;
  // The place of a container, the character after its closing bracket, named by the input the
  // container's document keeps.
  model::LocationProvider containerPlace(std::size_t at) const noexcept {
    return model::LocationProvider::inBlock(*input_, heldjson::offsetOf(tape_[at]));
  }

  std::size_t tapeBytes() const noexcept { return tape_.capacity() * sizeof(std::uint64_t); }

 private:
  friend class heldjson::HeldJsonBuilder;
  HeldJsonDocument(std::string name, Ref<SourceReader> reader, Bytes bytes);
  model::ValueRef stringAt(std::uint64_t w) const;
  // The text of a plain ASCII string: short ones met again are shared.
  model::TextRef asciiText(const std::uint8_t* p, std::size_t n) const;
  model::ValueRef numberAt(std::uint64_t w) const;

  // What places keep: the input's name and reader.
  struct Input final : RefCounted, model::BlockPlaces {
    Input(std::string n, Ref<SourceReader> r);
    ~Input() override;
    parser::LocationRef locationAt(const void*, std::int64_t offset) const override;
    std::string name;
    Ref<SourceReader> reader;
  };
  struct Place final : parser::LocationCapable {
    const Input* input = nullptr;
    std::int64_t offset = 0;
    parser::LocationRef location() const override;
  };
  static constexpr std::size_t kPlaces = 256;
  struct PlaceBlock final : RefCounted {
    explicit PlaceBlock(Ref<const Input> in) : input(std::move(in)) {}
    Ref<const Input> input;
    Place places[kPlaces];
  };

  Bytes bytes_;
  const std::uint8_t* data_;
  Ref<const Input> input_;
  std::vector<std::uint64_t> tape_;
  std::vector<HeldJsonShape> shapes_;
  mutable std::mutex elementsLock_;
  mutable std::unordered_map<std::size_t, std::shared_ptr<const std::vector<std::uint32_t>>> elements_;
  mutable std::atomic<bool> placing_{false};  // block_ in use
  mutable Ref<PlaceBlock> block_;
  mutable std::size_t used_ = kPlaces;
  // Short texts met last, by a hash of their bytes (texts are immutable, so values share them).
  struct TextSlot {
    std::uint32_t length = 0;
    std::uint8_t bytes[16] = {};
    model::TextRef text;
  };
  static constexpr std::size_t kTextSlots = 256;
  mutable std::unique_ptr<TextSlot[]> textSlots_;
  mutable std::atomic<bool> texting_{false};  // textSlots_ and heap_ in use
  mutable ObjectBlocks heap_{~std::uint64_t{0}};  // every text on the heap, in one room with its units
};

// An object of a held document: its members are made when asked.
class HeldJsonObject final : public model::ObjectValue {
 public:
  HeldJsonObject(Ref<const HeldJsonDocument> document, std::size_t at)
      : ObjectValue(document->containerPlace(at)), document_(std::move(document)), at_(at) {}
  model::Content evaluate(model::EvaluationContext&) const override;
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext&) const override { return self(); }

 private:
  Ref<const HeldJsonDocument> document_;
  std::size_t at_;
};

class HeldJsonArray final : public model::ArrayValue {
 public:
  HeldJsonArray(Ref<const HeldJsonDocument> document, std::size_t at)
      : ArrayValue(document->containerPlace(at)), document_(std::move(document)), at_(at) {}
  model::Content evaluate(model::EvaluationContext&) const override;
  model::ValueRef materialize(model::EvaluationContext&) const override { return self(); }
  model::ValueRef legacyEagerMaterialization(model::EvaluationContext&) const override { return self(); }

 private:
  Ref<const HeldJsonDocument> document_;
  std::size_t at_;
};

// The members of a held object, as the in-memory sequence over the same pairs answers them.
class HeldJsonObjectSeq final : public model::EagerObjectSeq,
                                public model::IndexedObjectSeq,
                                public model::PooledAllocation<HeldJsonObjectSeq> {
 public:
  HeldJsonObjectSeq(Ref<const HeldJsonDocument> document, std::size_t at);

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
  std::optional<model::IndexedSelection<model::KeyValuePair>> keyValueOfWithIndex(const model::Value& key,
                                                                                  model::EvaluationContext& ctx) override;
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

  Ref<const HeldJsonDocument> document_;
  const HeldJsonShape* shape_;
  std::size_t first_;  // the first member's value
  std::int64_t size_;
  // The member found last, so that a walk in order steps once a member.
  std::int64_t lastIndex_ = 0;
  std::size_t lastAt_;
};

class HeldJsonArraySeq final : public model::BoundedArraySeq, public model::PooledAllocation<HeldJsonArraySeq> {
 public:
  HeldJsonArraySeq(Ref<const HeldJsonDocument> document, std::size_t at);

  model::ValueRef apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool isEmpty() override { return size_ == 0; }
  bool materialized() const override { return true; }
  std::int64_t size() override { return size_; }
  model::ValueArray toArray() override;
  model::ValueIteratorRef toIterator() override;
  model::ValueSeqRef toSeq() override;

 private:
  std::size_t elementAt(std::int64_t index);

  Ref<const HeldJsonDocument> document_;
  std::size_t first_;  // the first element
  std::int64_t size_;
  bool flat_;          // every element one word
  std::shared_ptr<const std::vector<std::uint32_t>> elements_;
  std::int64_t lastIndex_ = 0;
  std::size_t lastAt_;
};

}  // namespace corvane::module
