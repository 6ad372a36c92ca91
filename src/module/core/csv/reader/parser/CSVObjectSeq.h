#pragma once

// One CSV record as an object: an entry per field, keyed by the header name of its position or
// by "column_" and the position where the header has none.

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "model/structure/ObjectSeq.h"
#include "model/values/Value.h"

namespace corvane::module {

// The header of one parser: a key per column, in column order, and the positions of each name in
// increasing order. Filled once, before the first body record, then only read.
struct CsvHeader final : RefCounted {
  using Index = std::unordered_map<std::u16string, std::vector<std::int32_t>>;
  std::vector<model::ValueRef> keys;
  Index index;

  // Adds the keys of a header record; nothing when keys exist already.
  void processHeaders(const std::vector<std::u16string>& names);
  std::int32_t size() const noexcept { return static_cast<std::int32_t>(keys.size()); }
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

  // The key of the entry at a position (0 to size - 1).
  model::ValueRef labels(std::int32_t position) const;
  // The value of the field at a position (0 to size - 1).
  virtual model::ValueRef field(std::int32_t position, model::EvaluationContext& ctx) = 0;
  std::int32_t fieldCount() const noexcept { return fieldCount_; }

 protected:
  CSVObjectSeq(Ref<const CsvHeader> header, std::int32_t fieldCount)
      : header_(std::move(header)), fieldCount_(fieldCount) {}

 private:
  // The positions of a name; null when the record has no such name.
  const std::vector<std::int32_t>* positionsOf(const model::Value& key, model::EvaluationContext& ctx);
  std::optional<std::int32_t> firstPosition(const model::Value& key, model::EvaluationContext& ctx);

  Ref<const CsvHeader> header_;
  std::int32_t fieldCount_;
  std::once_flag tableOnce_;
  std::unique_ptr<CsvHeader::Index> table_;  // when the record's size differs from the header's
};

// A record whose field values were made when it was read.
class StreamedCSVObjectSeq final : public CSVObjectSeq {
 public:
  StreamedCSVObjectSeq(Ref<const CsvHeader> header, std::vector<model::ValueRef> fields)
      : CSVObjectSeq(std::move(header), static_cast<std::int32_t>(fields.size())), fields_(std::move(fields)) {}
  model::ValueRef field(std::int32_t position, model::EvaluationContext&) override {
    return fields_[static_cast<std::size_t>(position)];
  }

 private:
  std::vector<model::ValueRef> fields_;
};

// The positional key name of a position: "column_" and the position.
std::u16string positionalName(std::int32_t position);

}  // namespace corvane::module
