#pragma once

// The CSV writer: an array of objects as one line per object, or one object as one line, after a
// header line of the first record's keys when "header" is on. Records are written as the array
// is iterated; only the first is materialised (for the header). Fields are the String coercion
// of each value, escaped or quoted by the format's rules; keys play no part past the header.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "core/io/InputStream.h"
#include "model/CapturedContext.h"
#include "model/structure/Iterator.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/MemberSink.h"
#include "model/values/Value.h"
#include "module/core/csv/reader/parser/CSVSettings.h"
#include "module/writer/BufferedOutput.h"
#include "module/writer/ScalarText.h"
#include "module/writer/TargetProvider.h"
#include "module/writer/Writer.h"

namespace corvane::module {

class CSVWriter final : public Writer {
 public:
  CSVWriter(Ref<core::OutputStream> out, Ref<CSVWriterSettings> settings, model::EvaluationContext& ctx);
  static Ref<CSVWriter> apply(const Ref<TargetProvider>& target, Ref<CSVWriterSettings> settings,
                              model::EvaluationContext& ctx) {
    return makeRef<CSVWriter>(target->asOutputStream(ctx), std::move(settings), ctx);
  }

  void close() override;
  Settings& settings() override { return *settings_; }
  const DataFormat* dataFormat() override;
  void defineNamespace(const parser::LocationCapable&, const std::string&, const std::string&) override {}
  void doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) override;
  void flush() override;
  std::string getName() override { return "CSV"; }
  WriterResult result() override { return out_; }
  void startDocument(const parser::LocationCapable&) override {}
  bool supportsStreaming() override { return true; }

 private:
  BufferedIOWriter& writer();
  const CSVSettingsHelper& csvEscape();
  void writeCSV(model::Iterator<model::ValueRef>& records, model::EvaluationContext& ctx);
  void writeHeader(const model::ValueRef& record, model::EvaluationContext& ctx);
  void writeRecord(const model::ValueRef& record, model::EvaluationContext& ctx);
  // Appends a field to line_ as it is, quoted when quoteValues, and notes where its text is.
  void appendEntry(const model::ValueRef& field, model::EvaluationContext& ctx);
  // The fields of a record whose held pairs' values are all fields read from CSV (at most 16),
  // unquoted, as line_ and fields_; false, nothing made, for any other.
  bool appendFieldTexts(const model::IndexedObjectSeq& held);
  // An unquoted record whose pairs' values are all fields read from CSV (at most 16, the line at
  // most kPlainLine units) and need no escape, written whole from a line made on the stack; false,
  // nothing written, for any other. With unmade values, a pair without a value is a plain string of unmade[k].text.
  bool writePlainFields(std::span<const model::KeyValuePair> pairs, const model::UnmadeValue* unmade = nullptr);
  // Escapes each field of line_ that needs it.
  void escapeFields();

  // A line buffer grown past this many units is given back after its line.
  static constexpr std::size_t kPlainLine = 1024;
  static constexpr std::size_t kKeptLine = 1 << 16;

  Ref<core::OutputStream> out_;
  Ref<CSVWriterSettings> settings_;
  model::CapturedContext ctx_;
  Ref<BufferedIOWriter> writer_;
  std::optional<CSVSettingsHelper> csvEscape_;
  std::u16string lineSeparator_;
  const model::Value* empty_;  // the shared empty string, an empty field's value
  ScalarText scalarText_;
  // The units writePlainFields counts (null when it cannot test a line), made at its first line.
  const std::int16_t* plainCandidates_ = nullptr;
  bool plainCandidatesMade_ = false;
  std::u16string line_;  // the record being written
  // Where each field's text starts and ends in line_.
  std::vector<std::pair<std::size_t, std::size_t>> fields_;
  std::u16string escaped_;  // line_ with its fields escaped
  bool quoted_ = false;
};

}  // namespace corvane::module
