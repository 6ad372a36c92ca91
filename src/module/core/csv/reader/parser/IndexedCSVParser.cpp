/*
 * Turns a request for a CSV record by number into an object, by indexing the input forward as far
 * as that record and noting where its fields stand. The request goes through reach, which takes
 * records from pieces scanned on other threads or parses them itself; either way the index gains a
 * record token, entry tokens and a line token. get then takes the texts from the first source that
 * has them: the last scan's buffers, the current piece, the mapped input, or, failing these, a
 * later read through the entry tokens. A record copies what it is given into the room behind it,
 * so the parser's buffers can be reused at once. The held lookups answer single fields from the
 * same index without making a record.
 */
#include "module/core/csv/reader/parser/IndexedCSVParser.h"

#include <algorithm>
#include <cassert>
#include <cstdint>
#include <cstring>
#include <new>

#include "core/exception/SelectionExceptions.h"
#include "model/EvaluationContext.h"
#include "model/values/ObjectValue.h"
#include "core/Utf.h"
#include "core/util/ShortBytes.h"
#include "model/ServiceManager.h"
#include "model/service/LoggingService.h"
#include "module/core/csv/exception/CSVParsingException.h"
#include "module/core/csv/reader/parser/CsvPieceScan.h"

namespace corvane::module {

Ref<IndexedCSVObjectSeq> IndexedCSVObjectSeq::make(core::ObjectBlocks& blocks, Ref<IndexedCSVParser> parser,
                                                   std::int64_t record, std::span<const Token> entries, std::span<const std::uint32_t> ends,
                                                   std::u16string_view units, bool plainLine) {
  assert(!plainLine || entriesDerived(entries, ends));
  // The sizes are compared first because entriesDerived reads one end for each entry. A record
  // made without ends therefore keeps its entry tokens, which are then the only way back to its
  // text.
  const bool derived = ends.size() == entries.size() && (plainLine || entriesDerived(entries, ends));
  const std::size_t room = (derived ? 0 : entries.size_bytes()) + ends.size_bytes() + units.size() * sizeof(char16_t);
  return blocks.makeWithRoom<IndexedCSVObjectSeq>(room, std::move(parser), record, entries, ends, units, derived);
}

Ref<IndexedCSVObjectSeq> IndexedCSVObjectSeq::makeDerived(core::ObjectBlocks& blocks, Ref<IndexedCSVParser> parser,
                                                          std::int64_t record, std::int64_t first,
                                                          std::span<const std::uint32_t> ends, std::u16string_view units) {
  const std::size_t room = ends.size_bytes() + units.size() * sizeof(char16_t);
  return blocks.makeWithRoom<IndexedCSVObjectSeq>(room, std::move(parser), record, first, ends, units);
}

// The base class takes its header handle from parser before the member parser_ moves it away;
// bases are initialized first, so the two must not be swapped into one step. The caller must have
// reserved room for the ends and units behind the object.
IndexedCSVObjectSeq::IndexedCSVObjectSeq(Ref<IndexedCSVParser> parser, std::int64_t record, std::int64_t first,
                                         std::span<const std::uint32_t> ends, std::u16string_view units)
    : CSVObjectSeq(parser->headerHandle(), static_cast<std::int32_t>(ends.size())),
      parser_(std::move(parser)),
      record_(record),
      first_(first),
      scanned_(true),
      derived_(true) {
  auto* room = reinterpret_cast<std::byte*>(this) + sizeof(IndexedCSVObjectSeq);
  // The ends go before the units because ends() and units() compute their places in that order,
  // with no tokens in front when the entries are derived.
  core::copyShortBytes(room, ends.data(), ends.size_bytes());
  core::copyShortBytes(room + ends.size_bytes(), units.data(), units.size() * sizeof(char16_t));
  if (parser_->retainStrings()) retained_ = std::make_unique<model::ValueRef[]>(ends.size());
}

// Checks that each entry can be computed from the first offset and the ends, one unit lying
// between neighbouring texts. For "ab,c" at offset 100 the ends are 2 and 4, so the second entry
// must be unquoted, at 103, with length 1. A quote, or a text shorter than its raw form, breaks
// the match.
bool IndexedCSVObjectSeq::entriesDerived(std::span<const Token> entries, std::span<const std::uint32_t> ends) noexcept {
  if (entries.empty()) return true;
  const std::int64_t first = entries[0].offset;
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const std::uint32_t from = i == 0 ? 0 : ends[i - 1] + 1;
    // The order test comes first, since the unsigned subtraction after it would wrap if an end lay
    // before its field's start.
    if (ends[i] < from || entries[i] != CsvTokenHelper::entryToken(first + from, ends[i] - from, false)) return false;
  }
  return true;
}

IndexedCSVObjectSeq::IndexedCSVObjectSeq(Ref<IndexedCSVParser> parser, std::int64_t record,
                                         std::span<const Token> entries, std::span<const std::uint32_t> ends,
                                         std::u16string_view units, bool derived)
    : CSVObjectSeq(parser->headerHandle(), static_cast<std::int32_t>(entries.size())),
      parser_(std::move(parser)),
      record_(record),
      first_(entries.empty() ? 0 : entries[0].offset),
      scanned_(ends.size() == entries.size()),
      derived_(derived) {
  auto* room = reinterpret_cast<std::byte*>(this) + sizeof(IndexedCSVObjectSeq);
  // The tokens hold 64-bit words and go first, so the 32-bit ends and then the 16-bit units follow
  // at addresses that suit them.
  if (!derived_) {
    core::copyShortBytes(room, entries.data(), entries.size_bytes());
    room += entries.size_bytes();
  }
  if (scanned_) {
    core::copyShortBytes(room, ends.data(), ends.size_bytes());
    core::copyShortBytes(room + ends.size_bytes(), units.data(), units.size() * sizeof(char16_t));
  }
  if (parser_->retainStrings()) retained_ = std::make_unique<model::ValueRef[]>(entries.size());
}

// The pair by position in one call, the field's value made inline.
[[gnu::flatten]] std::optional<model::KeyValuePair> IndexedCSVObjectSeq::apply(std::int64_t index, model::EvaluationContext& ctx) {
  if (index < 0 || index >= fieldCount()) return std::nullopt;
  const auto position = static_cast<std::int32_t>(index);
  return model::KeyValuePair(keyAt(position), IndexedCSVObjectSeq::field(position, ctx));
}

// Without the retain setting each call makes a new value and takes no lock here; load takes it if
// the input must be read. With the setting, the lock covers both the test and the store of the
// slot, so threads sharing the parser get the same value. The lock is re-entrant, so fieldText may
// take it again inside.
model::ValueRef IndexedCSVObjectSeq::field(std::int32_t position, model::EvaluationContext& ctx) {
  const auto p = static_cast<std::size_t>(position);
  if (!retained_) [[likely]] {
    return CsvFieldValue::make(IndexedCSVObjectSeq::fieldText(position, ctx), entryOffset(p), position);
  }
  const IndexedCSVParser::Use use(*parser_);
  if (!retained_[p]) retained_[p] = CsvFieldValue::make(fieldText(position, ctx), entryOffset(p), position);
  return retained_[p];
}

std::u16string_view IndexedCSVObjectSeq::fieldText(std::int32_t position, model::EvaluationContext&) {
  const auto p = static_cast<std::size_t>(position);
  if (scanned_) {
    // Scanned texts keep a one-unit gap between fields, hence the + 1. With ends 2 and 4, field 1
    // starts at 3 and has length 1. The view points into this record's room and is good only while
    // the record lives.
    const std::uint32_t from = p == 0 ? 0 : ends()[p - 1] + 1;
    return {units() + from, ends()[p] - from};
  }
  return loadedText(p);
}

std::u16string_view IndexedCSVObjectSeq::loadedText(std::size_t p) {
  const Texts* texts = loaded_.get();
  if (!texts) {
    // All fields are loaded together at the first request. The pointer is fetched again after
    // publishing, because the returned view must point into the texts loaded_ holds and not into a
    // temporary.
    loaded_.publish(load());
    texts = loaded_.get();
  }
  // Loaded texts are joined without a gap, so a field starts exactly at the previous end, unlike
  // the scanned texts in fieldText.
  const std::uint32_t from = p == 0 ? 0 : texts->ends[p - 1];
  return std::u16string_view(texts->units).substr(from, texts->ends[p] - from);
}

parser::LocationRef IndexedCSVObjectSeq::location() const {
  if (fieldCount() == 0) return parser::SimpleLocation::make("");
  const std::int64_t first = entryOffset(0);
  const std::int64_t end = entryEnd(static_cast<std::size_t>(fieldCount() - 1));
  if (end <= first) return parser::SimpleLocation::make("");
  // readEncodedString takes a 32-bit length, so the location of a longer record is cut at
  // INT32_MAX.
  const auto length = static_cast<std::int32_t>(std::min<std::int64_t>(end - first, INT32_MAX));
  const IndexedCSVParser::Use use(*parser_);
  return parser::SimpleLocation::make(core::toUtf8(parser_->sourceReader()->readEncodedString(first, length)));
}

// Reads the record's raw line once and unescapes each field from it, falling back to one read per
// field where positions in the line cannot be trusted to match. It runs only for records that hold
// entry tokens, as front and back need a first and last entry.
IndexedCSVObjectSeq::Texts IndexedCSVObjectSeq::load() const {
  const IndexedCSVParser::Use use(*parser_);
  Texts texts;
  const std::span<const Token> entries(this->entries(), static_cast<std::size_t>(fieldCount()));
  std::u16string line;
  bool lineUsable = false;
  const std::int64_t first = entries.front().offset;
  const std::int64_t end = entries.back().offset + CsvTokenHelper::length(entries.back());
  if (end > first && end - first <= INT32_MAX) {
    line = parser_->sourceReader()->readEncodedString(first, static_cast<std::int32_t>(end - first));
    // Offsets can index the decoded line only when each position gave one unit. In UTF-8 "é,b" is
    // 4 bytes but 3 units, so there every field is read by its own offset.
    lineUsable = static_cast<std::int64_t>(line.size()) == end - first;
  }
  texts.ends.reserve(entries.size());
  for (const Token& entry : entries) {
    const std::int64_t length = CsvTokenHelper::length(entry);
    if (length > 0) {
      if (lineUsable) {
        const auto from = static_cast<std::size_t>(entry.offset - first);
        texts.units += parser_->settingsHelper().unescape(
            std::u16string_view(line).substr(from, static_cast<std::size_t>(length)), CsvTokenHelper::isQuoted(entry));
      } else {
        texts.units += parser_->readField(entry);
      }
    }
    // An empty field adds no units but still needs an end, or later fields would shift: the texts
    // "ab", "" and "c" give the ends 2, 2 and 3.
    texts.ends.push_back(checkedEnd(texts.units.size()));
  }
  return texts;
}

void throwRecordTooLong(std::size_t units) {
  throw CSVParsingException("CSV record too long: " + std::to_string(units) + " characters", nullptr);
}


// Walks the entries with the offset the next one must have, one position after the end of the
// last. Entries at 10 with length 2 and at 13 with length 1 leave at as 15, so the line is 15 - 1
// - 10 = 4 long. One quoted or misplaced entry makes the whole record a non-line.
std::int64_t CsvTokenHelper::lineToken(std::span<const Token> entries) noexcept {
  if (entries.empty()) return 0;
  const std::int64_t first = entries[0].offset;
  std::int64_t at = first;
  for (const Token& entry : entries) {
    if (isQuoted(entry) || entry.offset != at) return 0;
    at = entry.offset + length(entry) + 1;
  }
  return packedLine(first, at - 1 - first);
}

// Reads the first and last entry alone, so a gap or a quoted entry between them goes unnoticed;
// callers must know already that the entries stand side by side.
std::int64_t CsvTokenHelper::lineTokenOfWhole(std::span<const Token> entries) noexcept {
  if (entries.empty()) return 0;
  const std::int64_t first = entries.front().offset;
  return packedLine(first, entries.back().offset + CsvTokenHelper::length(entries.back()) - first);
}

std::int64_t CsvTokenHelper::packedLine(std::int64_t first, std::int64_t length) noexcept {
  // Zero means "no line", so an empty text is refused: a positive length keeps the token nonzero
  // even at offset 0. The length limit keeps the sign bit clear, so lineLength can shift the token
  // back as a signed number. A record outside these ranges is still reachable through its entry
  // tokens.
  if (first < 0 || first > kLineOffsetMask || length <= 0 || length >= kLineLengthLimit) return 0;
  return (length << kLineOffsetBits) | first;
}

std::int64_t CsvTokenHelper::createRecordToken(std::int64_t firstEntry, std::int64_t entryCount) {
  // Made only for a failure: the token of every record is made here.
  const auto prefix = [] { return std::string(kIndexOverflowMessage) + ". CSV Token "; };
  if (firstEntry < 0) throw AssertionError(prefix() + "Offset `" + std::to_string(firstEntry) + "` is negative");
  if (firstEntry >= kFirstEntryMask) {
    throw AssertionError(prefix() + "Offset `" + std::to_string(firstEntry) + "` is bigger than allowed: " +
                         std::to_string(kFirstEntryMask));
  }
  if (entryCount > kEntryCountMask) {
    throw AssertionError(prefix() + "Entry Count `" + std::to_string(entryCount) + "` is bigger than allowed: " +
                         std::to_string(kEntryCountMask));
  }
  // Three entries starting at entry 12 give (3 << 44) | 12. Counts from 524288 up reach the sign
  // bit, which is why entryCount shifts back as unsigned.
  return (entryCount << kFirstEntryBits) | firstEntry;
}

IndexedCSVParser::IndexedCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings,
                                   model::EvaluationContext& ctx, Ref<FileSourceProvider> source)
    : CSVParser(std::move(reader), std::move(settings), ctx),
      shared_(timeLimit_.followsCallingRun()
                  ? std::make_unique<model::RunsSharedLock>(ctx.serviceManager().cpuLimitService())
                  : nullptr),
      records_(ctx.registerCloseable(Ref<ILongArray>(makeRef<DefaultLongArray>(10, ctx)))),
      entries_(TokenArray::apply(ctx)),
      lines_(ctx.registerCloseable(Ref<ILongArray>(makeRef<DefaultLongArray>(10, ctx)))),
      retain_(helper_.retainStringValueInMemoryOnIndexedReader()),
      source_(std::move(source)) {
  // Texts are not gathered by default. reach switches this on for the record asked for only, so
  // records passed on the way cost just their tokens.
  collect_ = false;
  headerHandles_.reset(header_);
}

IndexedCSVParser::~IndexedCSVParser() {
  if (pieces_) pieces_->close();
}

// Tries to set the threads going from savedPosition_, each with its own reader on the file. A
// false result is not an error: nextPiece then turns the pieces off for good.
bool IndexedCSVParser::startPieces() {
  const unsigned threads = CsvPieceScan::threads();
  const platform::Charset* charset = reader_->charset();
  // Positions must be bytes, so that a piece can start after any line feed byte.
  if (!source_ || threads == 0 || !charset || !charset->isUtf8()) return false;
  // Registered before its readers, so that the execution's end stops the threads before it
  // closes what they read.
  pieces_ = ctx_.registerCloseable(makeRef<CsvPieceScan>(settingsHold_, ctx_, savedPosition_));
  try {
    std::vector<Ref<SourceReader>> readers;
    for (unsigned i = 0; i < threads; ++i) readers.push_back(SourceReader::apply(*source_, charset, ctx_));
    pieces_->start(std::move(readers));
  } catch (...) {
    // The file could not be opened again, or no thread made: the parser scans on by itself.
    pieces_->close();
    pieces_ = nullptr;
    return false;
  }
  return true;
}

// This is final for the parser, since nothing clears piecesOff_ again. Its callers get here only
// when the current piece has given all its records, so dropping the piece loses none. pieces_ must
// not be null.
void IndexedCSVParser::stopPieces() {
  pieces_->close();
  pieces_ = nullptr;
  piece_.reset();
  piecesOff_ = true;
}

bool IndexedCSVParser::nextPiece() {
  if (!pieces_) {
    // Small inputs are never split: until the walk has passed the position from() names, the
    // parser scans by itself, and the question is asked again at the next record.
    if (piecesOff_ || savedPosition_ < CsvPieceScan::from()) return false;
    if (!startPieces()) {
      piecesOff_ = true;
      return false;
    }
  } else if (piece_ && !piece_->reachedLimit) {
    stopPieces();
    return false;
  }
  std::unique_ptr<CsvPiece> next = pieces_->take();
  // A piece is accepted only if it starts exactly where the last record ended. One cut at a line
  // feed inside a quoted field would start in the middle of a record, where no record's end can
  // match it, and must not enter the index.
  if (!next || next->start != savedPosition_) {
    stopPieces();
    return false;
  }
  // Records made from the old piece copied their tokens and texts into their own room, so none of
  // them points into it when it is handed back.
  if (piece_) pieces_->giveBack(std::move(piece_));
  piece_ = std::move(next);
  pieceBase_ = reached_;
  // The piece's entries go into the index at once, and so do its records' tokens when every one
  // is valid (else each is made as its record is reached, so that a failure comes after the
  // records before it).
  pieceEntryBase_ = entries_->length();
  entries_->append(std::span<const Token>(piece_->entries));
  pieceRecord_ = 0;
  pieceWarning_ = 0;
  const std::size_t records = piece_->records();
  pieceTokens_.resize(records);
  // One test for the whole piece: if even the end of its entries lies below the mask, so does the
  // first entry of each record. This is the bound createRecordToken applies, checked here without
  // throwing.
  bool valid = pieceEntryBase_ + static_cast<std::int64_t>(piece_->entries.size()) < CsvTokenHelper::kFirstEntryMask;
  for (std::size_t r = 0; r < records; ++r) {
    const std::uint32_t first = piece_->firstEntry[r];
    const std::uint32_t count = piece_->firstEntry[r + 1] - first;
    valid = valid && count <= CsvTokenHelper::kEntryCountMask;
    // The piece counts its entries from 0, so the index's length before the append is added: with
    // a base of 1000, a record of 3 entries starting at the piece's entry 6 gets (3 << 44) | 1006.
    pieceTokens_[r] = (static_cast<std::int64_t>(count) << CsvTokenHelper::kFirstEntryBits) | (pieceEntryBase_ + first);
  }
  pieceTokensIndexed_ = valid;
  pieceLines_.resize(records);
  for (std::size_t r = 0; r < records; ++r) {
    const std::uint32_t first = piece_->firstEntry[r];
    const std::span<const Token> entries(piece_->entries.data() + first, piece_->firstEntry[r + 1] - first);
    // A whole line's entries stand side by side by its making: its first and last entry tell.
    pieceLines_[r] = piece_->plainLine[r] != 0 ? CsvTokenHelper::lineTokenOfWhole(entries) : CsvTokenHelper::lineToken(entries);
  }
  if (valid) {
    // Both arrays grow together so that record n has its two tokens at the same place. They may
    // now run ahead of the walk, so reached_, not their length, says which records may be used.
    records_->appendAll(pieceTokens_);
    lines_->appendAll(pieceLines_);
  }
  return true;
}

bool IndexedCSVParser::fromPiece() {
  // A loop and not a single test, because a piece may hold no record at all; then the next one is
  // taken.
  while (!piece_ || pieceRecord_ == piece_->records()) {
    if (piecesOff_ || !nextPiece()) return false;
  }
  const CsvPiece& piece = *piece_;
  const std::size_t r = pieceRecord_++;
  // Warnings carry their record's number in the piece and are logged only as that record is
  // reached, so a reader that stops early sees none from records beyond. The cursor needs them
  // sorted by record.
  for (; pieceWarning_ < piece.warnings.size() && piece.warnings[pieceWarning_].first == r; ++pieceWarning_) {
    ctx_.serviceManager().loggingService()->logWarn(piece.warnings[pieceWarning_].second);
  }
  // The end of this record is what nextPiece compares with the start of the next piece.
  savedPosition_ = piece.after[r];
  if (!pieceTokensIndexed_) {
    const std::uint32_t first = piece.firstEntry[r];
    const std::uint32_t count = piece.firstEntry[r + 1] - first;
    records_->append(CsvTokenHelper::createRecordToken(pieceEntryBase_ + first, count));
    lines_->append(pieceLines_[r]);
  }
  ++reached_;
  return true;
}

// Moves the index forward one record at a time until n is in it. With reached_ at 5, a request for
// 7 indexes 5, 6 and 7 and gathers texts for 7 alone, if the parser scans them itself. The header
// is read first, once, since records start after it.
bool IndexedCSVParser::reach(std::int64_t n) {
  if (!headersProcessed_) {
    const TimeLimitPoll::ValueScope header(timeLimit_);
    seek(savedPosition_);
    processHeaderSteps();
    savedPosition_ = position();
    headersProcessed_ = true;
  }
  std::int64_t k = reached_;
  // Returns before the scan buffers are touched, so the record scanned last can still be answered
  // from them.
  if (n < k) return true;
  // The loop below overwrites the scan buffers, so they must stop counting as any record's texts
  // before it starts.
  scannedRecord_ = -1;
  bool positioned = false;
  for (; k <= n; ++k) {
    if (!piecesOff_ && fromPiece()) continue;
    const TimeLimitPoll::ValueScope record(timeLimit_);
    if (!positioned) {
      if (position() != savedPosition_) seek(savedPosition_);
      positioned = true;
    }
    scanEntries_.clear();
    scanEnds_.clear();
    collect_ = k == n;
    const bool found = parseRecord([&](const Entry& entry) __attribute__((always_inline)) {
      scanEntries_.push_back(CsvTokenHelper::entryToken(entry.start, entry.length, entry.quoted));
      if (collect_) scanEnds_.push_back(checkedEnd(entry.textEnd));
    });
    collect_ = false;
    savedPosition_ = position();
    if (!found) return false;
    // The record token is made before its entries are appended, because it needs the index's
    // length as their starting place; swapped, it would point past them.
    records_->append(CsvTokenHelper::createRecordToken(entries_->length(), static_cast<std::int64_t>(scanEntries_.size())));
    entries_->append(std::span<const Token>(scanEntries_));
    lines_->append(CsvTokenHelper::lineToken(scanEntries_));
    ++reached_;
    if (k == n) scannedRecord_ = n;
  }
  return true;
}

std::vector<Token> IndexedCSVParser::indexedEntries(std::int64_t n) {
  const std::int64_t record = records_->apply(n);
  const std::int64_t first = CsvTokenHelper::firstEntry(record);
  const std::int64_t count = CsvTokenHelper::entryCount(record);
  std::vector<Token> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (std::int64_t i = first; i < first + count; ++i) entries.push_back(entries_->apply(i));
  return entries;
}

std::optional<std::vector<Token>> IndexedCSVParser::elementAt(std::int64_t n) {
  const Use use(*this);
  if (!reach(n)) return std::nullopt;
  // The scan's entries are still in the buffer, so a copy of them saves reading the index back.
  if (n == scannedRecord_) return scanEntries_;
  return indexedEntries(n);
}

model::ValueRef IndexedCSVParser::get(std::int64_t n) {
  const Use use(*this);
  // The test for negatives is needed because reach answers true for any number below reached_,
  // negative ones too.
  if (n < 0 || !reach(n)) throw core::IndexOutOfBoundsException(nullptr, n, reached_);
  Ref<IndexedCSVObjectSeq> seq;
  if (n == scannedRecord_) {
    // The record scanned last takes what its scan kept.
    seq = IndexedCSVObjectSeq::make(blocks_, Ref<IndexedCSVParser>(this), n, scanEntries_, scanEnds_, recordUnits());
    scannedRecord_ = -1;
  } else if (piece_ && n >= pieceBase_ && n < pieceBase_ + static_cast<std::int64_t>(pieceRecord_)) {
    // A record of the piece being indexed takes the texts its piece's scan made.
    const CsvPiece& piece = *piece_;
    const auto r = static_cast<std::size_t>(n - pieceBase_);
    const std::uint32_t first = piece.firstEntry[r];
    const std::uint32_t count = piece.firstEntry[r + 1] - first;
    // The ends of a piece count from each record's own first unit, so they are passed as they are
    // while the units are cut out by firstUnit.
    seq = IndexedCSVObjectSeq::make(
        blocks_, Ref<IndexedCSVParser>(this), n, std::span<const Token>(piece.entries.data() + first, count),
        std::span<const std::uint32_t>(piece.ends.data() + first, count),
        std::u16string_view(piece.units.data() + piece.firstUnit[r], piece.firstUnit[r + 1] - piece.firstUnit[r]),
        piece.plainLine[r] != 0);
  } else if (const std::span<const std::uint8_t> line = plainLine(n); !line.empty()) {
    // Its texts are its line's bytes: made at once from the input's mapping, no entry read back.
    seq = plainRecord(n, line);
  } else {
    // With no ends or units given, the record keeps its entry tokens and reads its text when a
    // field is first asked for.
    seq = IndexedCSVObjectSeq::make(blocks_, Ref<IndexedCSVParser>(this), n, indexedEntries(n), {}, {});
  }
  const parser::LocationCapable& place = *seq;
  // Both the reference to the location source and this counted handle are taken before seq is
  // moved into the value, since seq may be empty afterwards.
  Ref<const RefCounted> keep(seq.get());
  return blocks_.make<const IndexedCSVRecordValue>(std::move(seq), model::LocationProvider::within(std::move(keep), place));
}

const model::HeldValues* IndexedCSVParser::heldRecords(std::vector<std::uint32_t>& positions, model::ValueRef& anchor) {
  const Use use(*this);
  std::int64_t count = reached_;
  while (contains(count)) ++count;
  // Positions have 32 bits, so up to 2^32 records fit, numbered 0 to 2^32 - 1.
  if (count == 0 || count > std::int64_t{UINT32_MAX} + 1) return nullptr;
  // Made before positions is resized, so that a failure here leaves the caller's list as it was.
  // The numbers are added after whatever the list already holds.
  anchor = get(0);
  const std::size_t from = positions.size();
  positions.resize(from + static_cast<std::size_t>(count));
  for (std::size_t i = 0; i < static_cast<std::size_t>(count); ++i) positions[from + i] = static_cast<std::uint32_t>(i);
  return this;
}

// The index grows as it is read: a held position is a record reached, so get reads the index only.
model::ValueRef IndexedCSVParser::heldValueAt(std::uint32_t position) const {
  return const_cast<IndexedCSVParser*>(this)->get(position);
}

void IndexedCSVParser::prefetchHeldData(std::uint32_t position) const noexcept {
  // The line a remade record reads, which a sorted order reaches at random. (Not for a parser that
  // runs share: a hint is not worth its lock.)
  if (shared_ || static_cast<std::int64_t>(position) >= reached_) return;
  const std::int64_t line = lines_->apply(position);
  const auto offset = static_cast<std::size_t>(CsvTokenHelper::lineOffset(line));
  // A line beyond the current mapping is skipped; a hint does not extend the mapping.
  if (line == 0 || offset >= mapped_.size()) return;
  __builtin_prefetch(mapped_.data() + offset);
  // A line crossing its 64-byte stretch gets a second hint: at offset 100 with length 40, 40 + 36
  // = 76 exceeds 64. Longer lines get no more than these two.
  if (CsvTokenHelper::lineLength(line) + static_cast<std::int64_t>(offset % 64) > 64) __builtin_prefetch(mapped_.data() + offset + 64);
}

std::span<const std::uint8_t> IndexedCSVParser::inputBytes(std::int64_t offset, std::int64_t length) {
  const std::int64_t end = offset + length;
  if (end > static_cast<std::int64_t>(mapped_.size())) {
    // Once the reader has given no mapping it is not asked again, and each later request falls
    // back to reading text. An empty result can also mean a length of 0, so callers that care must
    // tell the two apart.
    if (unmapped_) return {};
    // Mapped as far as the index reached, once for many records.
    const std::span<const std::uint8_t> all = reader_->heldBytes(0, std::max(savedPosition_, end));
    if (all.empty()) {
      unmapped_ = true;
      return {};
    }
    mapped_ = all;
  }
  return mapped_.subspan(static_cast<std::size_t>(offset), static_cast<std::size_t>(length));
}

namespace {
// Whether the bytes are ASCII with no escape character among them (a text as it stands).
bool asciiWithout(std::span<const std::uint8_t> bytes, char16_t escape) noexcept {
  std::size_t i = 0;
#if defined(__SSE2__)
  // The mask test looks at each byte's top bit, which is set in a non-ASCII byte and in a match
  // with the escape character. An escape of 0x80 or more is replaced by 0x80, which matches only
  // bytes already refused.
  const __m128i escapes = _mm_set1_epi8(static_cast<char>(escape < 0x80 ? escape : 0x80));
  for (; i + 16 <= bytes.size(); i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes.data() + i));
    if (_mm_movemask_epi8(_mm_or_si128(b, _mm_cmpeq_epi8(b, escapes))) != 0) return false;
  }
#endif
  for (; i < bytes.size(); ++i) {
    if (bytes[i] >= 0x80 || bytes[i] == escape) return false;
  }
  return true;
}
}  // namespace

std::span<const std::uint8_t> IndexedCSVParser::plainLine(std::int64_t n) {
  // A separator of 0x80 or more could not be found among ASCII bytes. The empty result always
  // means "not plain", because a nonzero line token has a positive length.
  if (unmapped_ || settings_.separator() >= 0x80) return {};
  const std::int64_t line = lines_->apply(n);
  if (line == 0) return {};
  const std::span<const std::uint8_t> bytes = inputBytes(CsvTokenHelper::lineOffset(line), CsvTokenHelper::lineLength(line));
  return asciiWithout(bytes, settings_.escape()) ? bytes : std::span<const std::uint8_t>();
}

Ref<IndexedCSVObjectSeq> IndexedCSVParser::plainRecord(std::int64_t n, std::span<const std::uint8_t> line) {
  const char16_t separator = settings_.separator();
  plainEnds_.clear();
  plainUnits_.resize(line.size());
  // Each ASCII byte becomes one UTF-16 unit, so byte positions serve as unit positions. The
  // separators stay in the units, giving the one-unit gap fieldText expects.
  widenExact(line.data(), line.size(), plainUnits_.data());
  std::size_t i = 0;
#if defined(__SSE2__)
  const __m128i separators = _mm_set1_epi8(static_cast<char>(separator));
  for (; i + 16 <= line.size(); i += 16) {
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(
        _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(line.data() + i)), separators)));
    // Clearing the lowest set bit each round yields the separators from left to right, so the ends
    // come out ascending.
    for (; mask != 0; mask &= mask - 1) plainEnds_.push_back(static_cast<std::uint32_t>(i + __builtin_ctz(mask)));
  }
#endif
  for (; i < line.size(); ++i) {
    if (line[i] == separator) plainEnds_.push_back(static_cast<std::uint32_t>(i));
  }
  // The last field has no separator after it and ends with the line. "ab,c" gives 2 and 4; "ab,"
  // gives 2 and 3, the second field being empty.
  plainEnds_.push_back(static_cast<std::uint32_t>(line.size()));
  const std::int64_t first = CsvTokenHelper::lineOffset(lines_->apply(n));
  return IndexedCSVObjectSeq::makeDerived(blocks_, Ref<IndexedCSVParser>(this), n, first, plainEnds_, plainUnits_);
}

namespace {
// The bytes of field p of a plain line, when the line has count fields.
std::optional<std::span<const std::uint8_t>> fieldOfLine(std::span<const std::uint8_t> line, char16_t separator,
                                                         std::int32_t p, std::int32_t count) {
  // For field 1 of "ab,c,d", the separator at 2 sets from to 3 and the one at 4 sets to to 4. The
  // first and last fields keep the line's own bounds. The loop always runs to the end, since the
  // fields must be counted to compare with count.
  std::size_t from = 0;
  std::size_t to = line.size();
  std::int32_t field = 0;
  for (std::size_t i = 0; i < line.size(); ++i) {
    if (line[i] != separator) continue;
    if (field == p) to = i;
    if (field == p - 1) from = i + 1;
    ++field;
  }
  if (field + 1 != count) return std::nullopt;
  return line.subspan(from, to - from);
}
}  // namespace

std::optional<Token> IndexedCSVParser::heldEntry(std::uint32_t n, const model::Value& key, std::int64_t* remembered,
                                                 model::EvaluationContext& ctx) {
  if (static_cast<std::int64_t>(n) >= reached_) return std::nullopt;
  const std::int64_t record = records_->apply(n);
  // A record with more or fewer fields than the header is left to the caller, as the header's
  // position could name a wrong or absent entry.
  if (CsvTokenHelper::entryCount(record) != header_->size()) return std::nullopt;
  const std::optional<std::int32_t> p = header_->firstPositionOf(key, remembered, ctx);
  if (!p) return std::nullopt;
  return entries_->apply(CsvTokenHelper::firstEntry(record) + *p);
}

std::optional<IndexedCSVParser::HeldField> IndexedCSVParser::heldField(std::uint32_t n, const model::Value& key,
                                                                      std::int64_t* remembered,
                                                                      model::EvaluationContext& ctx) {
  if (static_cast<std::int64_t>(n) >= reached_) return std::nullopt;
  if (const std::span<const std::uint8_t> line = plainLine(n); !line.empty()) {
    const std::optional<std::int32_t> p = header_->firstPositionOf(key, remembered, ctx);
    if (!p) return std::nullopt;
    const auto bytes = fieldOfLine(line, settings_.separator(), *p, header_->size());
    // There is no second try through heldEntry: a plain line split into the wrong number of fields
    // has the same wrong count in the index.
    if (!bytes) return std::nullopt;
    // The entry stays unset here, and that is how callers tell the two forms apart; empty bytes
    // may simply be an empty field.
    return HeldField{*bytes, CsvTokenHelper::lineOffset(lines_->apply(n)) + (bytes->data() - line.data()), {}};
  }
  const std::optional<Token> entry = heldEntry(n, key, remembered, ctx);
  if (!entry) return std::nullopt;
  return HeldField{{}, entry->offset, *entry};
}

model::ValueRef IndexedCSVParser::heldMemberAt(std::uint32_t position, const model::Value& key,
                                               model::EvaluationContext& ctx) const {
  auto& parser = const_cast<IndexedCSVParser&>(*this);
  const Use use(*this);
  const std::optional<HeldField> field = parser.heldField(position, key, nullptr, ctx);
  if (!field) return nullptr;
  if (!field->entry) {
    // The bytes are known to be ASCII, so copying them one by one into 16-bit units decodes them.
    // The buffer belongs to the parser, hence the lock held above.
    parser.plainUnits_.assign(field->bytes.begin(), field->bytes.end());
    return CsvFieldValue::make(parser.plainUnits_, field->offset);
  }
  return CsvFieldValue::make(parser.readField(*field->entry), field->offset);
}

bool IndexedCSVParser::heldAsciiTextAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                                       std::string_view& text, model::EvaluationContext& ctx) const {
  auto& parser = const_cast<IndexedCSVParser&>(*this);
  const Use use(*this);
  const std::optional<HeldField> field = parser.heldField(position, key, remembered, ctx);
  if (!field) return false;
  std::span<const std::uint8_t> bytes = field->bytes;
  if (field->entry) {
    // A field of a record read back from the index: its raw text, where it is the text.
    if (CsvTokenHelper::isQuoted(*field->entry)) return false;
    bytes = parser.inputBytes(field->offset, CsvTokenHelper::length(*field->entry));
    // Empty bytes for an entry with a length mean the input has no mapping, and must not pass for
    // an empty text.
    if (bytes.empty() && CsvTokenHelper::length(*field->entry) > 0) return false;
    // Checked for this field alone, so an ASCII field can be answered even when another field kept
    // its line from being plain.
    if (!asciiWithout(bytes, settings_.escape())) return false;
  }
  // The view points into the input's mapping, with nothing copied.
  text = std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  return true;
}

bool IndexedCSVParser::contains(std::int64_t n) {
  const Use use(*this);
  // May index the input as far as n to find out. Without the first test a negative number would
  // count as present.
  return n >= 0 && reach(n);
}

std::u16string IndexedCSVParser::readField(const Token& entry) {
  const std::int64_t length = CsvTokenHelper::length(entry);
  // An empty field needs neither the lock nor the input.
  if (length == 0) return {};
  const Use use(*this);
  std::u16string raw = reader_->readEncodedString(entry.offset, static_cast<std::int32_t>(length));
  return helper_.unescape(raw, CsvTokenHelper::isQuoted(entry));
}

}  // namespace corvane::module
