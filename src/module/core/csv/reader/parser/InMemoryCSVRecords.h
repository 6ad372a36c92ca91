#pragma once

// The records of a CSV input held in memory, read once by the streaming parser, as held data: a
// collection that keeps them (a sort, a grouping) keeps where each record's scan started, four
// bytes a record, and the record is scanned again from there at each visit.

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/values/HeldValues.h"
#include "model/values/ObjectValue.h"
#include "module/core/csv/reader/parser/CSVObjectSeq.h"
#include "module/core/csv/reader/parser/CSVSettings.h"

namespace corvane::module {

class StreamingCSVParser;

// The holder of the records of a UTF-8 input whose bytes are in memory (a caller's bytes), read by
// the streaming parser with "streaming" off. A record is held as the offset where its scan started
// (StreamedCSVObjectSeq::heldAt, inputs below 4 GiB) and remade by the same scan from there, on a
// streaming parser of its own over the kept bytes (a window of 256 bytes; the scan's warnings dropped, the
// read logged them), so a remade record is the made one: texts, field ends, keys. The records'
// header owns it, so it lives as long as a record does; it keeps the input's bytes.
class InMemoryCSVRecords final : public model::HeldValues {
 public:
  using Bytes = std::shared_ptr<const std::vector<std::uint8_t>>;
  InMemoryCSVRecords(const CsvHeader& header, Bytes bytes, Ref<const CSVSettings> settings, model::EvaluationContext& ctx);
  ~InMemoryCSVRecords();

  // The held position of a record whose scan started at the offset; kNotHeld past 32 bits.
  static std::uint32_t positionOf(std::int64_t offset) noexcept {
    return offset >= 0 && offset < StreamedCSVObjectSeq::kNotHeld ? static_cast<std::uint32_t>(offset)
                                                                   : StreamedCSVObjectSeq::kNotHeld;
  }

  // The record made from its line where the line's fields are their texts as they stand (walkLine),
  // else scanned from the position again (one remaking at a time).
  model::ValueRef heldValueAt(std::uint32_t position) const override;
  void prefetchHeld(std::uint32_t position) const noexcept override;
  // The field the key selects, taken from the record's line where the line is plain (plainField);
  // null otherwise (the record is remade and selected).
  model::ValueRef heldMemberAt(std::uint32_t position, const model::Value& key,
                               model::EvaluationContext& ctx) const override;
  // The field's bytes where its line is plain (plainField): its text as it stands.
  bool heldAsciiTextAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                       std::string_view& text, model::EvaluationContext& ctx) const override;

 private:
  // The bytes of the field the key selects (its first position in the header) in the record at
  // the position, where they are its text: the line there ends with a line feed, has the header's
  // count of fields (walkLine: any count) and is not blank, and each field is either unquoted with
  // no quote, or quoted from its first byte to a closing quote that the separator or the line's end
  // follows, with no quote inside; no field holds an escape, a byte from 0x80 or a carriage return
  // (one before the line feed ends the line).
  std::optional<std::span<const std::uint8_t>> plainField(std::uint32_t position, const model::Value& key,
                                                          std::int64_t* remembered, model::EvaluationContext& ctx) const;
  // Gives the texts of the fields of the line at the position to onField, in order, and answers
  // true, where the line is one whose fields' texts stand in it as they are (see plainField; any
  // count of fields); false otherwise (onField may have been given some).
  template <class OnField>
  bool walkLine(std::uint32_t position, OnField&& onField) const;
  // walkLine's answer for a line with no quote at all, sixteen bytes a step: its bytes, line feed
  // included (the record's units, as the scan takes such a line whole), its fields' ends written
  // to ends_ (which starts empty); empty for any other line.
  std::span<const std::uint8_t> plainLine(std::uint32_t position) const;

  const CsvHeader& header_;
  Bytes bytes_;
  std::uint8_t separator_ = 0;
  std::uint8_t quote_ = 0;
  std::uint8_t escape_ = 0;
  bool plainLines_ = false;  // lines may be plain: every option ASCII, the separator no other
  mutable std::mutex lock_;
  Ref<StreamingCSVParser> remaker_;
  // A record's field ends and texts being made from its line (under the lock).
  mutable std::vector<std::uint32_t> ends_;
  mutable std::u16string units_;
};

// The value of a streamed record: where its header's holder holds it (Value::heldIn), a
// collection keeps its held position and remakes it at its visit.
class StreamedCSVRecordValue final : public model::ObjectSeqObjectValue {
 public:
  explicit StreamedCSVRecordValue(model::ObjectSeqRef&& record) noexcept
      : ObjectSeqObjectValue(WithoutSchema{}, std::move(record), model::LocationProvider()) {}
  const model::HeldValues* heldIn(std::uint32_t& position) const noexcept override {
    const auto& record = static_cast<const StreamedCSVObjectSeq&>(*seq_);
    const InMemoryCSVRecords* holder = record.header().held.get();
    if (!holder || record.heldAt() == StreamedCSVObjectSeq::kNotHeld) return nullptr;
    position = record.heldAt();
    return holder;
  }
};

}  // namespace corvane::module
