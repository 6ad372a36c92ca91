#pragma once

// The CSV parser of a seekable input: records are indexed as far as the highest one asked for
// (a record token per record, an entry token per field) and a field's text is read back from the
// input, decoded and unescaped, only when its value is asked for. Its scan is the streaming
// parser's, so both give the same records.

#include <cstdint>
#include <memory>
#include <mutex>
#include <span>
#include <optional>
#include <string>
#include <vector>

#include "core/ObjectBlocks.h"
#include "core/OnceValue.h"
#include "model/service/CpuLimitService.h"
#include "model/values/HeldValues.h"
#include "model/values/ObjectValue.h"
#include "model/values/Value.h"
#include "module/core/common/TokenArray.h"
#include "module/core/csv/reader/parser/CSVParser.h"
#include "module/reader/SourceProvider.h"

namespace corvane::module {

class CsvPieceScan;
struct CsvPiece;

// The layout of the index. A record token holds the index of its first entry token in bits 0 to
// 43 and its entry count in bits 44 to 63; an entry token holds the raw text's offset and, in its
// second word, the raw length shifted left by one with the quoted flag in bit 0.
struct CsvTokenHelper {
  static constexpr int kFirstEntryBits = 44;
  static constexpr int kEntryCountBits = 20;
  static constexpr std::int64_t kFirstEntryMask = (std::int64_t{1} << kFirstEntryBits) - 1;
  static constexpr std::int64_t kEntryCountMask = (std::int64_t{1} << kEntryCountBits) - 1;

  // Fails with AssertionError when the first entry is negative or not below the mask, or the
  // count does not fit its field.
  static std::int64_t createRecordToken(std::int64_t firstEntry, std::int64_t entryCount);
  static std::int64_t firstEntry(std::int64_t record) noexcept { return record & kFirstEntryMask; }
  static std::int64_t entryCount(std::int64_t record) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(record) >> kFirstEntryBits);
  }
  static Token entryToken(std::int64_t offset, std::int64_t length, bool quoted) noexcept {
    return Token{offset, static_cast<std::int64_t>((static_cast<std::uint64_t>(length) << 1) | (quoted ? 1U : 0U))};
  }
  static std::int64_t length(const Token& entry) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(entry.header) >> 1);
  }
  static bool isQuoted(const Token& entry) noexcept { return (entry.header & 1) == 1; }

  // A line token, one a record beside its record token: for a record whose entries stand side by
  // side, unquoted, one separator apart (what a split of its raw text at the separator gives), the
  // raw text's offset in bits 0 to 39 and its length in bits 40 to 62; 0 for any other record.
  static constexpr int kLineOffsetBits = 40;
  static constexpr std::int64_t kLineOffsetMask = (std::int64_t{1} << kLineOffsetBits) - 1;
  static constexpr std::int64_t kLineLengthLimit = std::int64_t{1} << 23;
  static std::int64_t lineToken(std::span<const Token> entries) noexcept;
  // lineToken of entries known to stand so (a line a piece took whole).
  static std::int64_t lineTokenOfWhole(std::span<const Token> entries) noexcept;
  // The line token of a raw text's offset and length; 0 where either is out of its bits.
  static std::int64_t packedLine(std::int64_t first, std::int64_t length) noexcept;
  static std::int64_t lineOffset(std::int64_t line) noexcept { return line & kLineOffsetMask; }
  static std::int64_t lineLength(std::int64_t line) noexcept { return line >> kLineOffsetBits; }
};

// The parser is also the holder of its records (model::HeldValues): a record reached is made anew
// from the index by its number, so a collection of records keeps their numbers, and a field a
// held lookup reads is taken from the index and the input with no record made.
//
// A parser made under a module's context (its time limit follows the calling run) belongs to a
// kept value that runs on several threads read at once: every use of its index, its input and its
// buffers, its records' included, holds its lock (Use, waited for within the calling run's
// limit), and a record's scan is one value for the time limit (TimeLimitPoll::ValueScope), so a
// cut run leaves the index where the next run reads on. A run's own parser is used by one thread
// at a time and takes no lock.
class IndexedCSVParser final : public RefCounted, public CSVParser, public model::HeldValues {
 public:
  // Holds the lock of a parser that runs share; nothing for a run's own. Re-entrant.
  class Use {
   public:
    explicit Use(const IndexedCSVParser& parser) : lock_(parser.shared_.get()) {
      if (lock_) [[unlikely]] lock_->lock();
    }
    ~Use() {
      if (lock_) [[unlikely]] lock_->unlock();
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;

   private:
    model::RunsSharedLock* lock_;
  };

  // Reads nothing yet; the two token arrays are registered with the execution. With the input's
  // file (source), a large input is scanned in pieces on several threads (CsvPieceScan), each on
  // a reader of its own.
  IndexedCSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx,
                   Ref<FileSourceProvider> source = nullptr);
  ~IndexedCSVParser() override;

  // The entry tokens of record n, or none when the input has fewer records.
  std::optional<std::vector<Token>> elementAt(std::int64_t n);
  // Record n as an object; IndexOutOfBoundsException when there is none.
  model::ValueRef get(std::int64_t n);
  bool contains(std::int64_t n);
  // The records indexed so far.
  std::int64_t indexedRecords() const {
    const Use use(*this);
    return reached_;
  }
  // A field's text read from the input: decoded and unescaped.
  std::u16string readField(const Token& entry);
  bool retainStrings() const noexcept { return retain_; }
  // A handle to the header for a record, taken without a counted step.
  Ref<const CsvHeader> headerHandle() {
    const Use use(*this);
    return headerHandles_.take();
  }

  // The numbers of every record, the input indexed to its end, and the first record's value as
  // the anchor that keeps the parser; null (nothing added) when there is no record or too many.
  const model::HeldValues* heldRecords(std::vector<std::uint32_t>& positions, model::ValueRef& anchor);
  // Record `position`, reached before, made anew (get).
  model::ValueRef heldValueAt(std::uint32_t position) const override;
  void prefetchHeldData(std::uint32_t position) const noexcept override;
  // The field the key selects, made from its entry (as the record's selection makes it); null
  // where the record's size is not the header's or the header has no such name.
  model::ValueRef heldMemberAt(std::uint32_t position, const model::Value& key,
                               model::EvaluationContext& ctx) const override;
  // The field's bytes in the input's mapping when they are its text: unquoted, ASCII, with no
  // escape character.
  bool heldAsciiTextAt(std::uint32_t position, const model::Value& key, std::int64_t* remembered,
                       std::string_view& text, model::EvaluationContext& ctx) const override;

 private:
  // Indexes the input as far as record n; false when it has fewer records. A record scanned here
  // becomes the scanned record.
  bool reach(std::int64_t n);
  // The entry tokens of an indexed record, from the index.
  std::vector<Token> indexedEntries(std::int64_t n);
  // The entry of the field the key selects in record n (reached), where the record has the
  // header's size.
  std::optional<Token> heldEntry(std::uint32_t n, const model::Value& key, std::int64_t* remembered,
                                 model::EvaluationContext& ctx);
  // A field a held lookup found: its bytes in a plain line, or its entry (read back from the
  // index); its raw text's offset.
  struct HeldField {
    std::span<const std::uint8_t> bytes;
    std::int64_t offset;
    std::optional<Token> entry;
  };
  std::optional<HeldField> heldField(std::uint32_t n, const model::Value& key, std::int64_t* remembered,
                                     model::EvaluationContext& ctx);
  // The input's bytes of the range from its mapping; empty where it has none.
  std::span<const std::uint8_t> inputBytes(std::int64_t offset, std::int64_t length);
  // The raw text of record n when its line token names one (the record's fields split at the
  // separator) that is ASCII with no escape character; empty otherwise.
  std::span<const std::uint8_t> plainLine(std::int64_t n);
  // Record n made from its plain line (plainLine), its texts the line's bytes widened.
  Ref<IndexedCSVObjectSeq> plainRecord(std::int64_t n, std::span<const std::uint8_t> line);
  // The next record indexed from the pieces; false when they do not hold it (not started, ended,
  // or the next piece does not start where the last one ended): the parser scans it itself.
  bool fromPiece();
  bool nextPiece();
  bool startPieces();
  void stopPieces();

  // The lock of a parser that runs share (null: a run's own), waited for within the calling run's
  // limit.
  std::unique_ptr<model::RunsSharedLock> shared_;
  Ref<ILongArray> records_;
  Ref<TokenArray> entries_;
  Ref<ILongArray> lines_;  // a line token a record
  // The records the walk has reached; the index may hold the tokens of a piece's records ahead.
  std::int64_t reached_ = 0;
  std::int64_t savedPosition_ = 0;
  // The record scanned last, answered without reading the index back (which may be in its file),
  // with its texts, until a record value takes them.
  std::int64_t scannedRecord_ = -1;
  // The entries and the ends of the fields of the record scanned last (its texts are the record
  // units of the scan), reused from record to record.
  std::vector<Token> scanEntries_;
  std::vector<std::uint32_t> scanEnds_;
  bool headersProcessed_ = false;
  core::HandleBank<const CsvHeader> headerHandles_;
  bool retain_;
  // The records and their values, side by side in shared blocks.
  core::ObjectBlocks blocks_;
  // The input's mapping as far as it was asked for (heldBytes from 0), and whether it has none.
  std::span<const std::uint8_t> mapped_;
  bool unmapped_ = false;

  Ref<FileSourceProvider> source_;
  Ref<CsvPieceScan> pieces_;
  bool piecesOff_ = false;
  // The piece the index takes records from, the number of its first record, how many it has
  // given and its next warning.
  std::unique_ptr<CsvPiece> piece_;
  std::int64_t pieceBase_ = 0;
  std::int64_t pieceEntryBase_ = 0;  // where the piece's entries start in the index
  std::size_t pieceRecord_ = 0;
  std::size_t pieceWarning_ = 0;
  // Whether the piece's record tokens went into the index with its entries (all of them valid),
  // else one by one as reached.
  bool pieceTokensIndexed_ = false;
  std::vector<std::int64_t> pieceTokens_;
  std::vector<std::int64_t> pieceLines_;
  // The fields' ends and units of a plain line being made into a record.
  std::vector<std::uint32_t> plainEnds_;
  std::u16string plainUnits_;
};

// A record of the index: its entry tokens and, for the record just scanned, the texts its scan
// made, in the room after the object (one allocation). Any other record reads its line from the
// input when a field is first asked for, and its texts from the line. The texts are kept while the
// record lives; field values are made from them on each access, and kept only with the retain
// setting. A line with multi-byte characters (positions and units differ) reads each field on its
// own. The record's location is its raw text, a field's its text and offset; both are made only
// when asked for. A scanned record whose entries stand where its texts do (no quote, escape or
// multi-byte character: each entry's offset is the first one's plus its text's start, its length
// its text's) keeps the first offset alone instead of its entry tokens.
class IndexedCSVObjectSeq final : public CSVObjectSeq, public parser::LocationCapable {
 public:
  // ends and units: the texts of the fields as scanned, or empty to read them when asked for.
  // plainLine: the scan took the record as a whole line, whose entries are those its texts give.
  // record: the record's number.
  static Ref<IndexedCSVObjectSeq> make(core::ObjectBlocks& blocks, Ref<IndexedCSVParser> parser, std::int64_t record,
                                       std::span<const Token> entries, std::span<const std::uint32_t> ends,
                                       std::u16string_view units, bool plainLine = false);
  // A record whose entries are those its texts give, its first field at offset first.
  static Ref<IndexedCSVObjectSeq> makeDerived(core::ObjectBlocks& blocks, Ref<IndexedCSVParser> parser,
                                              std::int64_t record, std::int64_t first,
                                              std::span<const std::uint32_t> ends, std::u16string_view units);
  // Room made by ObjectBlocks::makeWithRoom on the heap is given back whole.
  static void operator delete(void* room) noexcept { ::operator delete(room); }

  std::optional<model::KeyValuePair> apply(std::int64_t index, model::EvaluationContext& ctx) override;
  model::ValueRef field(std::int32_t position, model::EvaluationContext& ctx) override;
  std::u16string_view fieldText(std::int32_t position, model::EvaluationContext& ctx) override;
  parser::LocationRef location() const override;
  const RefCounted* countedSelf() const noexcept override { return static_cast<const CSVObjectSeq*>(this); }
  // The parser as the holder of its records and the record's number.
  const model::HeldValues* heldIn(std::uint32_t& position) const noexcept {
    if (record_ > UINT32_MAX) return nullptr;
    position = static_cast<std::uint32_t>(record_);
    return parser_.get();
  }

 private:
  friend class core::ObjectBlocks;
  struct Texts {
    std::u16string units;
    std::vector<std::uint32_t> ends;
  };
  IndexedCSVObjectSeq(Ref<IndexedCSVParser> parser, std::int64_t record, std::span<const Token> entries,
                      std::span<const std::uint32_t> ends, std::u16string_view units, bool derived);
  IndexedCSVObjectSeq(Ref<IndexedCSVParser> parser, std::int64_t record, std::int64_t first,
                      std::span<const std::uint32_t> ends, std::u16string_view units);
  // Whether the entries of scanned texts are those the texts give (see the class comment).
  static bool entriesDerived(std::span<const Token> entries, std::span<const std::uint32_t> ends) noexcept;
  // The room: the entry tokens (unless derived), then the texts' ends and units (when scanned).
  const Token* entries() const noexcept {
    return reinterpret_cast<const Token*>(reinterpret_cast<const std::byte*>(this) + sizeof(IndexedCSVObjectSeq));
  }
  const std::uint32_t* ends() const noexcept {
    return reinterpret_cast<const std::uint32_t*>(entries() + (derived_ ? 0 : fieldCount()));
  }
  const char16_t* units() const noexcept { return reinterpret_cast<const char16_t*>(ends() + fieldCount()); }
  // Where the field's raw text starts in the input, and where it ends.
  std::int64_t entryOffset(std::size_t p) const noexcept {
    return derived_ ? first_ + (p == 0 ? 0 : ends()[p - 1] + 1) : entries()[p].offset;
  }
  std::int64_t entryEnd(std::size_t p) const noexcept {
    return derived_ ? first_ + ends()[p] : entries()[p].offset + CsvTokenHelper::length(entries()[p]);
  }
  // The texts of a record not scanned (its entry tokens in the room) read back from the input.
  Texts load() const;
  // The text of a field of a record read back from the input (its line loaded once).
  [[gnu::noinline]] std::u16string_view loadedText(std::size_t p);

  Ref<IndexedCSVParser> parser_;
  std::int64_t record_;
  std::int64_t first_;  // the first entry's offset, for derived entries
  bool scanned_;        // the room holds the texts
  bool derived_;        // the room holds no entry tokens: the texts give them
  core::PublishedOnce<Texts> loaded_;
  std::unique_ptr<model::ValueRef[]> retained_;  // a value a field, with the retain setting
  [[no_unique_address]] model::ObjectSeqKindStamp<model::ObjectSeqKind::IndexedCSVObjectSeq> kindStamp_{this};
};

// The value of an indexed record: it names its parser and number as where it is held
// (Value::heldIn), so a collection of records keeps numbers and remakes each at its visit.
class IndexedCSVRecordValue final : public model::ObjectSeqObjectValue {
 public:
  IndexedCSVRecordValue(Ref<IndexedCSVObjectSeq> record, model::LocationProvider&& place) noexcept
      : ObjectSeqObjectValue(WithoutSchema{}, model::ObjectSeqRef(std::move(record)), std::move(place)) {}
  const model::HeldValues* heldIn(std::uint32_t& position) const noexcept override {
    return static_cast<const IndexedCSVObjectSeq&>(*seq_).heldIn(position);
  }
};

[[noreturn]] void throwRecordTooLong(std::size_t units);
// A record's units so far as the end of a field; CSVParsingException past 32 bits.
inline std::uint32_t checkedEnd(std::size_t units) {
  if (units > UINT32_MAX) [[unlikely]] throwRecordTooLong(units);
  return static_cast<std::uint32_t>(units);
}

}  // namespace corvane::module
