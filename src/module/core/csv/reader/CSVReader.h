#pragma once

// The reader of one CSV input: an array of records. With "streaming" on, or for an input held in
// memory, the streaming parser reads it once, front to back, and its records are read once; any
// other input is indexed on demand and its records can be read in any order, any number of times.

#include <mutex>
#include <string>

#include "model/structure/ArraySeq.h"
#include "module/core/csv/reader/parser/CSVSettings.h"
#include "module/reader/Reader.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

class IndexedCSVParser;

class CSVReader final : public SourceProviderAwareReader {
 public:
  CSVReader(Ref<SourceProvider> source, Ref<CSVReaderSettings> settings)
      : source_(std::move(source)), settings_(std::move(settings)) {}

  const DataFormat& dataFormat() const override;
  Settings& settings() override { return *settings_; }
  model::ValueRef doRead(const std::string& name, model::EvaluationContext& ctx) override;
  const Ref<SourceProvider>& sourceProvider() const override { return source_; }

 private:
  model::ValueRef createCSVRootValue(const std::string& name, model::EvaluationContext& ctx);

  Ref<SourceProvider> source_;
  Ref<CSVReaderSettings> settings_;
};

// The records of an indexed input. An index past the last record is absent; any other failure of
// reading a record propagates. The size is counted once, under the sequence's lock.
class CSVIndexedArraySeq final : public model::UnBoundedArraySeq {
 public:
  explicit CSVIndexedArraySeq(Ref<IndexedCSVParser> parser);

  model::ValueRef apply(std::int64_t index, model::EvaluationContext& ctx) override;
  bool isEmpty() override;
  model::ArraySeqRef materialize(model::EvaluationContext&) override { return model::ArraySeqRef(this); }
  bool materialized() const override { return true; }
  std::int64_t size() override;
  model::ValueIteratorRef toIterator() override;
  // The records' numbers: the parser remakes each at its visit.
  const model::HeldValues* heldElements(std::vector<std::uint32_t>& positions, model::ValueRef& anchor) override;

 private:
  Ref<IndexedCSVParser> parser_;
  std::mutex sizeLock_;
  std::int64_t size_ = -1;
};

}  // namespace corvane::module
