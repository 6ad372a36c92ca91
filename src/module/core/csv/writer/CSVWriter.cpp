#include "module/core/csv/writer/CSVWriter.h"

#include "core/Utf.h"
#include "core/exception/DataFormatExceptions.h"
#include "model/EvaluationContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/ObjectValue.h"
#include "model/values/Value.h"
#include "module/core/csv/CSVDataFormat.h"
#include "module/core/csv/reader/parser/CSVObjectSeq.h"

namespace corvane::module {

CSVWriter::CSVWriter(Ref<core::OutputStream> out, Ref<CSVWriterSettings> settings, model::EvaluationContext& ctx)
    : out_(std::move(out)),
      settings_(std::move(settings)),
      ctx_(ctx),
      lineSeparator_(core::toUtf16(settings_->lineSeparator())),
      quoted_(settings_->quoteValues() && settings_->quote() != 0) {}

const DataFormat* CSVWriter::dataFormat() { return &CSVDataFormat::instance(); }

BufferedIOWriter& CSVWriter::writer() {
  if (!writer_) writer_ = BufferedIOWriter::apply(out_, settings_->charset(ctx_.get()), settings_->bufferSize());
  return *writer_;
}

const CSVSettingsHelper& CSVWriter::csvEscape() {
  if (!csvEscape_) csvEscape_.emplace(*settings_, ctx_.get());
  return *csvEscape_;
}

void CSVWriter::close() { writer().close(); }

void CSVWriter::flush() { writer().flush(); }

void CSVWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  const model::Content content = value->evaluate(ctx);
  if (const auto* array = content.getIf<model::ArraySeqRef>()) {
    model::ValueIteratorRef records = (*array)->toIterator();
    writeCSV(*records, ctx);
  } else if (content.is<model::ObjectSeqRef>()) {
    model::ValueIteratorRef records = model::makeVectorIterator<model::ValueRef>(
        std::make_shared<const std::vector<model::ValueRef>>(std::vector<model::ValueRef>{value}));
    writeCSV(*records, ctx);
  } else {
    throw core::WriterExecutionException(
        value->location(), getName(),
        "CSV Structure should be either an `Array<Object>` or an `Object` but got " + value->valueType(ctx)->name());
  }
}

void CSVWriter::writeCSV(model::Iterator<model::ValueRef>& records, model::EvaluationContext& ctx) {
  if (!records.hasNext()) return;
  model::ValueRef first = records.next();
  if (settings_->header()) {
    first = first->materialize(ctx);
    writeHeader(first, ctx);
  }
  writeRecord(first, ctx);
  first = nullptr;
  while (records.hasNext()) writeRecord(records.next(), ctx);
}

namespace {
model::ObjectSeqRef objectOf(const model::ValueRef& record, model::EvaluationContext& ctx) {
  const model::Content content = record->evaluate(ctx);
  if (const auto* seq = content.getIf<model::ObjectSeqRef>()) return *seq;
  const model::ValueRef object = model::RuntimeTypes::get(model::TypeKind::Object).coerce(record, ctx);
  return object->evaluate(ctx).as<model::ObjectSeqRef>();
}
}  // namespace

void CSVWriter::writeHeader(const model::ValueRef& record, model::EvaluationContext& ctx) {
  BufferedIOWriter& out = writer();
  bool firstName = true;
  model::forEachPair(*objectOf(record, ctx), ctx, [&](const model::KeyValuePair& pair) {
    if (!firstName) out.write(static_cast<char16_t>(settings_->separator()));
    firstName = false;
    const model::QualifiedName name = model::ObjectSeq::nameOf(*pair.key(), ctx);
    if (settings_->quoteHeader()) out.write(u'"');
    out.write(name.name());
    if (settings_->quoteHeader()) out.write(u'"');
  });
  out.write(lineSeparator_);
}

void CSVWriter::writeRecord(const model::ValueRef& record, model::EvaluationContext& ctx) {
  // The line is made whole in line_, then handed to the writer at once.
  line_.clear();
  const auto separator = static_cast<char16_t>(settings_->separator());
  // The plain object value's sequence is read in place, no handle of its own taken.
  model::ObjectSeqRef made;
  model::ObjectSeq* object = nullptr;
  if (record->valueKind() == model::ValueKind::ObjectSeqObjectValue) {
    object = static_cast<const model::ObjectSeqObjectValue&>(*record).seq().get();
  } else {
    made = objectOf(record, ctx);
    object = made.get();
  }
  if (CSVObjectSeq* fields = CSVObjectSeq::of(*object)) {
    // A record read from CSV: its field texts as they are.
    const auto quote = static_cast<char16_t>(settings_->quote());
    for (std::int32_t i = 0, n = fields->fieldCount(); i < n; ++i) {
      if (i > 0) line_.push_back(separator);
      if (quoted_) line_.push_back(quote);
      appendStringValue(fields->fieldText(i, ctx), quoted_);
      if (quoted_) line_.push_back(quote);
    }
  } else if (const model::IndexedObjectSeq* held = object->indexed(); held && held->heldPairAt(0)) {
    // Pairs the sequence holds, read in place.
    for (std::int64_t i = 0; const model::KeyValuePair* pair = held->heldPairAt(i); ++i) {
      if (i > 0) line_.push_back(separator);
      appendEntry(pair->value(), ctx);
    }
  } else {
    bool firstField = true;
    model::forEachPair(*object, ctx, [&](const model::KeyValuePair& pair) {
      if (!firstField) line_.push_back(separator);
      firstField = false;
      appendEntry(pair.value(), ctx);
    });
  }
  line_.append(lineSeparator_);
  writer().write(std::u16string_view(line_));
  if (line_.capacity() > kKeptLine) std::u16string().swap(line_);
}

void CSVWriter::appendEntry(const model::ValueRef& field, model::EvaluationContext& ctx) {
  const auto quote = static_cast<char16_t>(settings_->quote());
  if (quoted_) line_.push_back(quote);
  const model::Content content = field->evaluate(ctx);
  if (!content.isAbsent()) {
    // A text the content holds is read there, no handle of its own taken.
    const model::CharSequence* text = nullptr;
    model::TextRef coerced;
    if (const auto* held = content.getIf<model::TextRef>(); held && !field->schema(ctx)) {
      text = held->get();
    } else {
      const model::ValueRef asText =
          model::RuntimeTypes::get(model::TypeKind::String).withSchema(field->schema(ctx))->coerce(field, ctx);
      coerced = asText->evaluate(ctx).as<model::TextRef>();
      text = coerced.get();
    }
    if (auto units = text->heldUnits()) {
      appendStringValue(*units, quoted_);
    } else {
      model::TextChunks chunks = text->iterator();
      while (chunks->hasNext()) appendStringValue(chunks->next(), quoted_);
    }
  }
  if (quoted_) line_.push_back(quote);
}

void CSVWriter::appendStringValue(std::u16string_view text, bool quoted) {
  if (!csvEscape().needsEscape(text, quoted)) {
    line_.append(text);
    return;
  }
  csvEscape().appendEscaped(text, quoted, line_);
}

}  // namespace corvane::module
