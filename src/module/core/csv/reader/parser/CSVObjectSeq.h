#pragma once

// One CSV record as an object: an entry per field, keyed by the header name of its position or
// by "column_" and the position where the header has none. A record holds its fields' texts; a
// field becomes a value (a string over a view of its text) only when it is read.

#include <atomic>
#include <cstdint>
#include <cstring>
#include <memory>
#include <new>
#include <mutex>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/OnceValue.h"
#include "core/util/ShortBytes.h"
#include "model/structure/CharSequence.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/StringValue.h"
#include "model/values/Value.h"
#include "module/reader/TimeLimitPoll.h"
#include "parser/location/Location.h"

namespace corvane::module {

class InMemoryCSVRecords;

// The header of one parser: a key per column, in column order, and the positions of each name in
// increasing order. Filled once, before the first body record, then only read.
struct CsvHeader final : RefCounted {
  using Index = std::unordered_map<std::u16string, std::vector<std::int32_t>>;
  std::vector<model::ValueRef> keys;
  Index index;
  bool uniqueNames = true;  // no name stands at two positions
  // The holder of the records of an input in memory (a streaming parser's), kept as long as a
  // record of it is; null for any other parser.
  std::unique_ptr<InMemoryCSVRecords> held;

  CsvHeader();
  ~CsvHeader() override;

  // Adds the keys of a header record; nothing when keys exist already.
  // (Each name counted for the run's time limit: a header of a million names takes seconds.)
  void processHeaders(const std::vector<std::u16string>& names, TimeLimitPoll& timeLimit);
  std::int32_t size() const noexcept { return static_cast<std::int32_t>(keys.size()); }
  // The first position of a name (its local name, as a record looks it up) in a record of the
  // header's size; a remembered position (nothing there when null or negative) is tried first and
  // written the position found.
  std::optional<std::int32_t> firstPositionOf(const model::Value& key, std::int64_t* remembered,
                                              model::EvaluationContext& ctx) const;
};

// The record's entries over its fields; the fields themselves come from the parser's kind of
// record. Lookups by name take the local name only (the namespace plays no part); a positional
// name wins over a header name spelled the same. Positional keys, pairs and values of fields are
// made when asked for.
class CSVObjectSeq : public model::EagerObjectSeq, public model::IndexedObjectSeq {
 public:
  std::optional<model::ObjectSeqRef> allKeyValuesOf(const model::Value& key, model::EvaluationContext& ctx) override;
  std::optional<model::KeyValuePair> apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool isEmpty(model::EvaluationContext&) override { return fieldCount_ == 0; }
  bool materialized() const override { return true; }
  std::optional<model::KeyValuePair> keyValueOf(const model::Value& key, model::EvaluationContext& ctx) override;
  std::optional<model::KeyValuePair> selectKeyValue(const model::Value& key, model::EvaluationContext& ctx) override;
  model::ValueRef selectValue(const model::Value& key, model::EvaluationContext& ctx) override;
  std::int64_t size(model::EvaluationContext&) override { return fieldCount_; }
  std::optional<model::IndexedSelection<model::KeyValuePair>> keyValueOfWithIndex(const model::Value& key,
                                                                                 model::EvaluationContext& ctx) override;
  std::optional<model::IndexedSelection<model::ValueRef>> selectValueWithIndex(const model::Value& key,
                                                                              model::EvaluationContext& ctx) override;
  model::IndexedObjectSeq* indexed() noexcept override { return this; }
  // The keys are plain names: the header's, or positional ones.
  bool onlySimpleKeys() const override { return true; }
  // The header's key of a position the header names.
  const model::Value* heldKeyAt(std::int64_t index) const noexcept override {
    return index >= 0 && index < fieldCount_ && index < header_->size() ? header_->keys[static_cast<std::size_t>(index)].get()
                                                                         : nullptr;
  }
  model::ValueRef valueAt(std::int64_t index, model::EvaluationContext& ctx) override {
    return field(static_cast<std::int32_t>(index), ctx);
  }

  // The header's key of a position in the header (0 to its size - 1), else null; as heldKeyAt
  // below the record's size.
  const model::Value* headerKeyAt(std::int64_t index) const noexcept {
    return index < header_->size() ? header_->keys[static_cast<std::size_t>(index)].get() : nullptr;
  }
  // The header's keys, in column order.
  std::span<const model::ValueRef> headerKeys() const noexcept { return header_->keys; }
  const CsvHeader& header() const noexcept { return *header_; }
  // The key of the entry at a position (0 to size - 1).
  model::ValueRef labels(std::int32_t position) const;
  // labels, the header's keys answered inline.
  model::ValueRef keyAt(std::int32_t position) const {
    return position < header_->size() ? header_->keys[static_cast<std::size_t>(position)] : labels(position);
  }
  // The value of the field at a position (0 to size - 1): a string over its text.
  virtual model::ValueRef field(std::int32_t position, model::EvaluationContext& ctx);
  // The text of the field at a position (0 to size - 1), unescaped; valid while the record lives.
  virtual std::u16string_view fieldText(std::int32_t position, model::EvaluationContext& ctx) = 0;
  std::int32_t fieldCount() const noexcept { return fieldCount_; }
  // The sequence as a CSV record when it is one (by its kind), else null.
  static CSVObjectSeq* of(model::ObjectSeq& seq) noexcept;

 protected:
  CSVObjectSeq(Ref<const CsvHeader> header, std::int32_t fieldCount)
      : IndexedObjectSeq(true), fieldCount_(fieldCount), header_(std::move(header)) {}

 private:
  // The positions of a name; null when the record has no such name.
  const std::vector<std::int32_t>* positionsOf(const model::Value& key, model::EvaluationContext& ctx);
  std::optional<std::int32_t> firstPosition(const model::Value& key, model::EvaluationContext& ctx);

  // In this order, the count in the room the base leaves and four bytes left at the end for a
  // derived record's member (a streamed record's held position): a streamed record stays 64 bytes.
  std::int32_t fieldCount_;
  Ref<const CsvHeader> header_;
  std::unique_ptr<CsvHeader::Index> table_;  // when the record's size differs from the header's
  std::once_flag tableOnce_;
  [[no_unique_address]] model::ObjectSeqKindStamp<model::ObjectSeqKind::CSVObjectSeq> kindStamp_{this};
};

// The value of one field: a string over a copy of the field's units, in one room with them. Its
// text (the CharSequence an evaluation hands out) is made in the same room only when first asked
// for, so a field read and let go makes one object and counts nothing but itself. With an offset
// it knows where it stands in its input: its location is its text, " : " and the offset.
//
// The thread that makes field values keeps one count of the last it made for each of a few
// column slots (the field's position picks one): when its count is the only one left (every
// other handle let go, on whatever thread), the next field of that slot is made in it again (its
// units, length and offset rewritten; a text made for it, held by the value alone, dropped), so
// a field read and let go costs no room, construction or destruction, only the count its reader
// let go.
class CsvFieldValue final : public model::TextValue {
 public:
  // A string over a copy of the units (the shared empty string for empty units without an offset);
  // position: the field's in its record (picks the slot).
  static model::ValueRef make(std::u16string_view units, std::int64_t offset, std::int32_t position = 0);
  // make() with no offset.
  static model::ValueRef plain(std::u16string_view units, std::int32_t position = 0);
  // The value of that kind, else null.
  static const CsvFieldValue* of(const model::Value& value) noexcept {
    return value.valueKind() == model::ValueKind::CsvFieldValue ? static_cast<const CsvFieldValue*>(&value) : nullptr;
  }
  // Destroys the value and gives its room back, or lets go of its text's count when its text was
  // made (the text then holds the room).
  static void operator delete(CsvFieldValue* value, std::destroying_delete_t) noexcept;

  std::u16string_view units() const noexcept { return {unitsIn(this), length_}; }
  std::string toString() const override;
  model::Content evaluate(model::EvaluationContext&) const override { return textRef(); }
  std::int32_t hashCode(model::EvaluationContext&) const override;
  parser::LocationRef location() const override;

 protected:
  model::TextRef textOf(model::EvaluationContext&) const override { return textRef(); }
  const model::CharSequence* heldText() const noexcept override;

 private:
  friend class CsvFieldChars;
  CsvFieldValue(std::uint32_t length, std::int64_t offset, std::uint8_t room) noexcept
      : TextValue(model::LocationProvider()), length_(length), room_(room), offset_(offset) {}
  ~CsvFieldValue() override = default;
  // The units stand after the value and the room of its text.
  static const char16_t* unitsIn(const void* value) noexcept;
  model::TextRef textRef() const noexcept { return model::TextRef(heldText()); }
  [[gnu::noinline]] const model::CharSequence* makeText() const noexcept;
  // make(), every step inline where it is defined.
  static model::ValueRef madeInRoom(std::u16string_view units, std::int64_t offset, std::int32_t position);
  // A value over a copy of the units in a room of the size class, holding counts counts.
  static CsvFieldValue* placed(std::u16string_view units, std::int64_t offset, std::uint8_t size, std::uint32_t counts);
  // Whether the value, held by the caller's handle alone, can take other units of that many: its
  // room is large enough and no text made for it is held elsewhere (a text held by it alone is
  // dropped).
  bool reusableFor(std::size_t units) const noexcept;

  std::uint32_t length_;
  std::uint8_t room_;  // the size class of the room
  mutable std::atomic<std::uint8_t> making_{0};
  std::int64_t offset_;
  mutable std::atomic<const model::CharSequence*> text_{nullptr};
  [[no_unique_address]] model::ValueKindStamp<model::ValueKind::CsvFieldValue> kindStamp_{this};
};

// A record of the streaming parser: its field texts, each followed by one unit, and where each
// ends, in the room after the object. A record of an input in memory knows where its scan started
// (its held position in the header's holder).
class StreamedCSVObjectSeq final : public CSVObjectSeq {
 public:
  // The held position of a record that has none.
  static constexpr std::uint32_t kNotHeld = UINT32_MAX;
  // Units readable past the last field's end (the room's slack, never written): from the start of
  // any field at least this many units can be loaded at once.
  static constexpr std::size_t kSlackUnits = 8;
  // The room the record of these fields takes after the object.
  static std::size_t roomFor(std::size_t fields, std::size_t units) noexcept {
    return fields * sizeof(std::uint32_t) + (units + kSlackUnits) * sizeof(char16_t);
  }
  StreamedCSVObjectSeq(Ref<const CsvHeader> header, std::span<const std::uint32_t> ends, std::u16string_view units,
                       std::uint32_t heldAt = kNotHeld) noexcept;
  // With room for units units, filled by the maker through unitsToFill() before the record is shared.
  StreamedCSVObjectSeq(Ref<const CsvHeader> header, std::span<const std::uint32_t> ends, std::size_t units,
                       std::uint32_t heldAt = kNotHeld) noexcept
      : CSVObjectSeq(std::move(header), static_cast<std::int32_t>(ends.size())), heldAt_(heldAt) {
    core::copyShortBytes(reinterpret_cast<std::byte*>(this) + sizeof(StreamedCSVObjectSeq), ends.data(), ends.size_bytes());
    clearSlack(units);
  }
  char16_t* unitsToFill() noexcept { return const_cast<char16_t*>(units()); }
  // Room made by ObjectBlocks::makeWithRoom on the heap is given back whole.
  static void operator delete(void* room) noexcept { ::operator delete(room); }

  std::optional<model::KeyValuePair> apply(std::int64_t index, model::EvaluationContext& ctx) override;
  model::ValueRef field(std::int32_t position, model::EvaluationContext& ctx) override;
  // field without the virtual call.
  model::ValueRef valueAt(std::int64_t index, model::EvaluationContext& ctx) override {
    return StreamedCSVObjectSeq::field(static_cast<std::int32_t>(index), ctx);
  }
  // A streamed field's value is a string over its text, with no place.
  std::optional<std::u16string_view> plainTextAt(std::int64_t index, model::EvaluationContext& ctx) override {
    if (index < 0 || index >= fieldCount()) return std::nullopt;
    return StreamedCSVObjectSeq::fieldText(static_cast<std::int32_t>(index), ctx);
  }
  // plainTextAt where the header's key at the position is `key`.
  std::optional<std::u16string_view> plainTextAtKey(std::int64_t index, const model::Value* key,
                                                    model::EvaluationContext& ctx) override {
    if (index < 0 || index >= fieldCount()) return std::nullopt;
    const model::Value* held = headerKeyAt(index);
    if (!held || held != key) return std::nullopt;
    return StreamedCSVObjectSeq::fieldText(static_cast<std::int32_t>(index), ctx);
  }
  std::u16string_view fieldText(std::int32_t position, model::EvaluationContext&) override {
    const std::uint32_t* ends = this->ends();
    const std::uint32_t from = position == 0 ? 0 : ends[position - 1] + 1;
    return {units() + from, ends[position] - from};
  }

  // Where each field's text ends in the record's units (the next starts one unit after).
  std::span<const std::uint32_t> fieldEnds() const noexcept {
    return {ends(), static_cast<std::size_t>(fieldCount())};
  }
  // The units of every field, each but the last followed by one unit of no meaning.
  std::u16string_view fieldUnits() const noexcept {
    return {units(), fieldCount() == 0 ? 0 : ends()[fieldCount() - 1]};
  }
  // Where the record's scan started in its input, when its header's holder holds it; else kNotHeld.
  std::uint32_t heldAt() const noexcept { return heldAt_; }

 private:
  const std::uint32_t* ends() const noexcept {
    return reinterpret_cast<const std::uint32_t*>(reinterpret_cast<const std::byte*>(this) + sizeof(StreamedCSVObjectSeq));
  }
  const char16_t* units() const noexcept { return reinterpret_cast<const char16_t*>(ends() + fieldCount()); }
  // The slack after the units holds zeros, so that what a whole load reads past a field is defined.
  void clearSlack(std::size_t units) noexcept {
    std::memset(const_cast<char16_t*>(this->units()) + units, 0, kSlackUnits * sizeof(char16_t));
  }

  std::uint32_t heldAt_;
  [[no_unique_address]] model::ObjectSeqKindStamp<model::ObjectSeqKind::StreamedCSVObjectSeq> kindStamp_{this};
};

// The positional key name of a position: "column_" and the position.
std::u16string positionalName(std::int32_t position);

}  // namespace corvane::module
