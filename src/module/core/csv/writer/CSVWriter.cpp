#include "module/core/csv/writer/CSVWriter.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Casting.h"
#include "core/Utf.h"
#include "core/exception/DataFormatExceptions.h"
#include "core/util/ShortBytes.h"
#include "model/EvaluationContext.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "model/values/Value.h"
#include "module/DataFormats.h"
#include "module/core/csv/reader/parser/CSVObjectSeq.h"

namespace corvane::module {

CSVWriter::CSVWriter(Ref<core::OutputStream> out, Ref<CSVWriterSettings> settings, model::EvaluationContext& ctx)
    : out_(std::move(out)),
      settings_(std::move(settings)),
      ctx_(ctx),
      lineSeparator_(core::toUtf16(settings_->lineSeparator())),
      empty_(model::StringValue::empty().get()),
      quoted_(settings_->quoteValues() && settings_->quote() != 0) {}

const DataFormat* CSVWriter::dataFormat() { return &builtInFormat<kCSVDataFormat>(); }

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
  // A record made only to be written goes as its fields where they are plain (a field read from
  // CSV may come as its text).
  struct Fields final : model::MemberSink {
    explicit Fields(CSVWriter& writer) noexcept : MemberSink(true), writer(writer) {}
    bool takeMembers(std::span<const model::KeyValuePair> pairs, const model::UnmadeValue* unmade) override {
      return !writer.quoted_ && writer.writePlainFields(pairs, unmade);
    }
    CSVWriter& writer;
  } fields(*this);
  while (const model::ValueRef record = records.nextWrittenRun(fields)) writeRecord(record, ctx);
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
  if (!quoted_ && record->valueKind() == model::ValueKind::ObjectSeqObjectValue) {
    const model::ObjectSeq& seq = *static_cast<const model::ObjectSeqObjectValue&>(*record).seq();
    if (std::span<const model::KeyValuePair> run; model::heldPairRun(seq, run) && writePlainFields(run)) {
      return;
    }
  }
  // The line is made whole in line_, its fields as they are, then tested for escapes at once and
  // handed to the writer.
  line_.clear();
  fields_.clear();
  const auto separator = static_cast<char16_t>(settings_->separator());
  const auto quote = static_cast<char16_t>(settings_->quote());
  // The plain object value's sequence is read in place, no handle of its own taken.
  model::ObjectSeqRef made;
  model::ObjectSeq* object = nullptr;
  if (record->valueKind() == model::ValueKind::ObjectSeqObjectValue) {
    object = static_cast<const model::ObjectSeqObjectValue&>(*record).seq().get();
  } else {
    made = objectOf(record, ctx);
    object = made.get();
  }
  if (const auto* streamed = core::dynCast<StreamedCSVObjectSeq>(object); streamed && !quoted_) {
    // A streamed record's units as one copy, the unit after each field made the separator.
    const std::u16string_view units = streamed->fieldUnits();
    line_.assign(units);
    std::size_t from = 0;
    for (const std::uint32_t end : streamed->fieldEnds()) {
      fields_.push_back({from, end});
      if (end < units.size()) line_[end] = separator;
      from = end + 1;
    }
  } else if (CSVObjectSeq* fields = CSVObjectSeq::of(*object)) {
    // A record read from CSV: its field texts as they are.
    for (std::int32_t i = 0, n = fields->fieldCount(); i < n; ++i) {
      if (i > 0) line_.push_back(separator);
      if (quoted_) line_.push_back(quote);
      const std::size_t start = line_.size();
      line_.append(fields->fieldText(i, ctx));
      fields_.push_back({start, line_.size()});
      if (quoted_) line_.push_back(quote);
    }
  } else if (const model::IndexedObjectSeq* held = object->indexed(); held && held->heldPairAt(0)) {
    // Pairs the sequence holds, read in place: when every value is a field read from CSV (a
    // projection of read records), the line is sized once and each field's units copied in.
    if (quoted_ || !appendFieldTexts(*held)) {
      for (std::int64_t i = 0; const model::KeyValuePair* pair = held->heldPairAt(i); ++i) {
        if (i > 0) line_.push_back(separator);
        appendEntry(pair->value(), ctx);
      }
    }
  } else {
    bool firstField = true;
    model::forEachPair(*object, ctx, [&](const model::KeyValuePair& pair) {
      if (!firstField) line_.push_back(separator);
      firstField = false;
      appendEntry(pair.value(), ctx);
    });
  }
  // The units the writer put in that an escape test counts: the separators between the fields
  // and, quoted, the quotes around them. Any more is a field that needs escaping.
  const CSVSettingsHelper& escape = csvEscape();
  const auto n = static_cast<std::int64_t>(fields_.size());
  const std::int64_t put = (n > 0 && escape.isEscapeCandidate(separator, quoted_) ? n - 1 : 0) +
                           (quoted_ && escape.isEscapeCandidate(quote, true) ? 2 * n : 0);
  if (escape.escapeCandidates(line_, quoted_) != put) escapeFields();
  line_.append(lineSeparator_);
  writer().write(std::u16string_view(line_));
  if (line_.capacity() > kKeptLine) std::u16string().swap(line_);
}

namespace {
// Copies n units, as few moves as the size allows (a short field is the common case).
[[gnu::always_inline]] inline void copyUnits(char16_t* into, const char16_t* from, std::size_t n) noexcept {
  core::copyShortBytes(into, from, n * sizeof(char16_t));
}
}  // namespace

bool CSVWriter::writePlainFields(std::span<const model::KeyValuePair> pairs, const model::UnmadeValue* unmade) {
#if defined(__SSE2__)
  constexpr std::size_t kMost = 16;
  const std::size_t n = pairs.size();
  if (n == 0 || n > kMost) return false;
  if (!plainCandidatesMade_) {
    // The line is tested with zeros after it, which no counted unit may be.
    plainCandidates_ = csvEscape().candidateUnits(false);
    for (std::size_t k = 0; plainCandidates_ != nullptr && k < 5; ++k) {
      if (plainCandidates_[8 * k] == 0) plainCandidates_ = nullptr;
    }
    plainCandidatesMade_ = true;
  }
  const std::int16_t* const candidates = plainCandidates_;
  if (candidates == nullptr) return false;
  // Eight units of room past the line for the zeros the last test's load reads.
  alignas(16) char16_t line[kPlainLine + 8];
  const auto separator = static_cast<char16_t>(settings_->separator());
  const std::size_t most = kPlainLine - lineSeparator_.size();
  model::EvaluationContext& ctx = ctx_.get();
  std::size_t at = 0;
  // (at stays at most `most`.)
  for (std::size_t i = 0; i < n; ++i) {
    if (i > 0) {
      if (at == most) return false;
      line[at++] = separator;
    }
    const model::Value* value = pairs[i].value().get();
    if (value == empty_) continue;
    std::u16string_view units;
    if (value == nullptr) {
      units = unmade[i].text;
    } else if (const std::optional<std::u16string_view> text = scalarText_.of(*value, ctx)) {
      units = *text;
    } else {
      return false;
    }
    if (units.size() > most - at) return false;
    copyUnits(line + at, units.data(), units.size());
    at += units.size();
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(line + at), _mm_setzero_si128());
  // The counted units eight at a time (each hit adds one to its lane): any besides the separators
  // is a field that needs escaping, written by the general path.
  __m128i v[5];
  for (std::size_t k = 0; k < 5; ++k) v[k] = _mm_load_si128(reinterpret_cast<const __m128i*>(candidates + 8 * k));
  __m128i lanes = _mm_setzero_si128();
  for (std::size_t i = 0; i < at; i += 8) {
    const __m128i u = _mm_load_si128(reinterpret_cast<const __m128i*>(line + i));
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(u, v[0]), _mm_cmpeq_epi16(u, v[1])),
                                     _mm_or_si128(_mm_cmpeq_epi16(u, v[2]),
                                                  _mm_or_si128(_mm_cmpeq_epi16(u, v[3]), _mm_cmpeq_epi16(u, v[4]))));
    lanes = _mm_sub_epi16(lanes, hit);
  }
  __m128i sums = _mm_madd_epi16(lanes, _mm_set1_epi16(1));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0x4e));
  sums = _mm_add_epi32(sums, _mm_shuffle_epi32(sums, 0xb1));
  if (static_cast<std::size_t>(_mm_cvtsi128_si32(sums)) != n - 1) return false;
  copyUnits(line + at, lineSeparator_.data(), lineSeparator_.size());
  writer().write(std::u16string_view(line, at + lineSeparator_.size()));
  return true;
#else
  (void)pairs;
  (void)unmade;
  return false;
#endif
}

bool CSVWriter::appendFieldTexts(const model::IndexedObjectSeq& held) {
  constexpr std::int64_t kMost = 16;
  std::u16string_view texts[kMost];
  std::int64_t n = 0;
  std::size_t units = 0;
  // (An empty field is the shared empty string.)
  const model::Value* empty = model::StringValue::empty().get();
  for (; const model::KeyValuePair* pair = held.heldPairAt(n); ++n) {
    if (n == kMost) return false;
    const model::Value& value = *pair->value();
    if (&value != empty) {
      const CsvFieldValue* text = CsvFieldValue::of(value);
      if (!text) return false;
      texts[n] = text->units();
    }
    units += texts[n].size();
  }
  const auto separator = static_cast<char16_t>(settings_->separator());
  line_.resize(units + static_cast<std::size_t>(n - 1));
  fields_.resize(static_cast<std::size_t>(n));
  char16_t* into = line_.data();
  std::size_t at = 0;
  for (std::int64_t i = 0; i < n; ++i) {
    if (i > 0) into[at++] = separator;
    const std::u16string_view text = texts[i];
    if (!text.empty()) std::memcpy(into + at, text.data(), text.size() * sizeof(char16_t));
    fields_[static_cast<std::size_t>(i)] = {at, at + text.size()};
    at += text.size();
  }
  return true;
}

void CSVWriter::appendEntry(const model::ValueRef& field, model::EvaluationContext& ctx) {
  const auto quote = static_cast<char16_t>(settings_->quote());
  if (quoted_) line_.push_back(quote);
  const std::size_t start = line_.size();
  if (const std::optional<std::u16string_view> plain = scalarText_.of(*field, ctx)) {
    // A string, a number, a Boolean or a field read from CSV without a schema: its text as the
    // String coercion makes it, nothing made.
    line_.append(*plain);
    fields_.push_back({start, line_.size()});
    if (quoted_) line_.push_back(quote);
    return;
  }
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
      line_.append(*units);
    } else {
      model::TextChunks chunks = text->iterator();
      while (chunks->hasNext()) line_.append(chunks->next());
    }
  }
  fields_.push_back({start, line_.size()});
  if (quoted_) line_.push_back(quote);
}

void CSVWriter::escapeFields() {
  const CSVSettingsHelper& escape = csvEscape();
  escaped_.clear();
  std::size_t from = 0;
  for (const auto& [start, end] : fields_) {
    escaped_.append(line_, from, start - from);
    const std::u16string_view text = std::u16string_view(line_).substr(start, end - start);
    if (escape.needsEscape(text, quoted_)) {
      escape.appendEscaped(text, quoted_, escaped_);
    } else {
      escaped_.append(text);
    }
    from = end;
  }
  escaped_.append(line_, from);
  line_.swap(escaped_);
  if (escaped_.capacity() > kKeptLine) std::u16string().swap(escaped_);
}

}  // namespace corvane::module
