#pragma once

// What both CSV parsers share: the options, the header, the scan of one entry, line skipping,
// what follows a closing quote and the two parse warnings. Both parsers scan by the same rules,
// so one input gives the same records whichever parser reads it:
// - an entry is quoted when its first character after characters at or below U+0020 is the
//   quote; a quote after other content is an ordinary character;
// - outside quotes the escape makes a following quote, separator, line feed, carriage return or
//   escape literal; inside quotes a following quote or escape; a doubled quote inside quotes
//   stands for one quote; an escape before anything else stays;
// - after a closing quote, characters up to the end of the entry are dropped with a warning
//   (blanks silently); an unclosed quote runs to the end of the input, with a warning;
// - LF, CR and CR LF end a record; with ignoreEmptyLine, an empty line (its only entry of length 0)
//   is no record, while a line of blanks is a record of one entry of blanks.

#include <array>
#include <cstdint>
#include <memory>
#include <span>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include <vector>

#include "module/core/csv/reader/parser/CSVObjectSeq.h"
#include "module/core/csv/reader/parser/CSVSettings.h"
#include "module/reader/SourceReader.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

class CSVParser {
 public:
  static constexpr std::int32_t kEnd = SourceReader::kEndOfInput;

  CSVParser(Ref<SourceReader> reader, Ref<const CSVSettings> settings, model::EvaluationContext& ctx);
  virtual ~CSVParser() = default;

  const CSVSettingsHelper& settingsHelper() const noexcept { return helper_; }
  Ref<const CsvHeader> header() const noexcept { return header_; }
  const Ref<SourceReader>& sourceReader() const noexcept { return reader_; }

 protected:
  // One entry as scanned: the range of its raw text in reader positions (for a quoted entry the
  // text between the quotes), and, when collecting, where its text starts and ends in the record's
  // units (one unit follows each entry's text there).
  struct Entry {
    std::int64_t start = 0;
    std::int64_t length = 0;
    std::size_t textStart = 0;
    std::size_t textEnd = 0;
    bool quoted = false;
    bool endOfRecord = false;
  };

  // The entry starting at the reader's position.
  Entry scanEntry();
  // The text of the entry scanned last, when collecting; valid until the next scan.
  std::u16string_view entryUnits(const Entry& entry) const {
    return units_.view().substr(entry.textStart, entry.textEnd - entry.textStart);
  }
  std::u16string entryText(const Entry& entry) const { return std::u16string(entryUnits(entry)); }
  // The texts of the record scanned last, when collecting: each entry's text and one unit after
  // it, so that entry i starts one unit after the end of entry i - 1.
  std::u16string_view recordUnits() const noexcept { return units_.view(); }
  // The bytes of the record scanned last when it was a line taken whole with deferPlainUnits_ on
  // (its units are then not in recordUnits(): they are these bytes widened), else empty. Valid
  // until the reader is next read.
  std::span<const std::uint8_t> plainBytes() const noexcept { return {plainBytes_, plainCount_}; }
  // Where plainBytes() start in the input.
  std::int64_t plainBytesPosition() const noexcept { return plainPosition_; }
  // A line of the window that plainLine would take whole, taken in one pass for a parser that
  // defers its units (plainBytes): where each of its fields ends written to ends from the start
  // (grown as needed, never shrunk) and the count of its fields answered; 0, nothing taken, for
  // any other line.
  [[gnu::always_inline]] std::size_t takePlainLineEnds(std::vector<std::uint32_t>& ends);
  // Whether lines may be taken whole (every option ASCII, the separator no other), and the
  // separator.
  bool takesPlainLines() const noexcept { return plainLines_; }
  std::int32_t separator() const noexcept { return separator_; }
  // n bytes as n units, sixteen at a time where n allows: nothing read or written past n.
  static void widenExact(const std::uint8_t* from, std::size_t n, char16_t* to) noexcept {
#if defined(__SSE2__)
    if (n >= 16) {
      const __m128i zero = _mm_setzero_si128();
      const auto sixteen = [&](std::size_t i) {
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + i));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i), _mm_unpacklo_epi8(b, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + i + 8), _mm_unpackhi_epi8(b, zero));
      };
      std::size_t i = 0;
      for (; i + 16 <= n; i += 16) sixteen(i);
      // The last sixteen again, overlapping what is written: no unit past n.
      if (i < n) sixteen(n - 16);
      return;
    }
#endif
    for (std::size_t i = 0; i < n; ++i) to[i] = from[i];
  }
  // Scans the next record, giving each entry to onEntry in order; false at the end of input. An
  // empty line is passed over when ignoreEmptyLine is on.
  template <class OnEntry>
  bool parseRecord(OnEntry&& onEntry) {
    for (;;) {
      if (peek() == kEnd) return false;
      beginRecord();
      if (plainLine(onEntry)) return true;
      Entry entry = nextEntry();
      if (entry.endOfRecord && emptyEntry(entry) && settings_.ignoreEmptyLine()) continue;
      onEntry(entry);
      while (!entry.endOfRecord) {
        entry = nextEntry();
        onEntry(entry);
      }
      return true;
    }
  }
  // Consumes one line, its line break included; nothing at the end of input.
  void skipLine();
  void skipLines(std::int32_t count);
  // The lines between the header and the body.
  std::int32_t linesToSkipBeforeBody() const;
  // The header steps: the lines before the header skipped, the header record read (when header
  // is on) and the lines before the body skipped.
  void processHeaderSteps();

  std::int32_t next() {
    if (hasPending_) {
      hasPending_ = false;
      return pending_;
    }
    return reader_->read();
  }
  // The next character, not consumed. Where every option is ASCII a byte of a multi-byte
  // character stands for it, since only ASCII characters are compared.
  [[gnu::always_inline]] std::int32_t peek() {
    if (hasPending_) return pending_;
    const std::int32_t c = reader_->lookAheadAscii();
    if (c < 0x80 || asciiOptions_) return c;
    pendingPosition_ = reader_->position();
    pendingPrevious_ = reader_->previousPosition();
    pending_ = reader_->read();
    hasPending_ = true;
    return pending_;
  }
  std::int64_t position() { return hasPending_ ? pendingPosition_ : reader_->position(); }
  // position(), from the window when there is one.
  [[gnu::always_inline]] std::int64_t here() {
    if (!hasPending_) {
      const SourceReader::Window window = reader_->window();
      if (window.begin != window.end) return window.position;
    }
    return position();
  }
  std::int64_t previousPosition() { return hasPending_ ? pendingPrevious_ : reader_->previousPosition(); }
  void seek(std::int64_t position) {
    hasPending_ = false;
    reader_->seek(position);
  }

  Ref<SourceReader> reader_;
  Ref<const CSVSettings> settingsHold_;
  const CSVSettings& settings_;
  model::EvaluationContext& ctx_;
  TimeLimitPoll timeLimit_;
  CSVSettingsHelper helper_;
  Ref<CsvHeader> header_;
  bool collect_ = true;  // whether scans keep the entry's text
  // Whether a line taken whole leaves its units to plainBytes() rather than widening them into
  // the record's units (the streaming parser's body: the record widens them into its own room).
  bool deferPlainUnits_ = false;
  // Where the scan's warnings go instead of the log while deferWarnings_ is on (made with the
  // first): a scan on another thread than the consumer's leaves them to be logged in order.
  bool deferWarnings_ = false;
  std::unique_ptr<std::vector<std::string>> deferredWarnings_;

 private:
  // Whether the entry has no text: its units when collecting (a streaming reader's positions are
  // not exact), else its raw range.
  bool emptyEntry(const Entry& entry) const noexcept {
    return collect_ ? entry.textEnd == entry.textStart : entry.length == 0;
  }
  // The entry starting at the reader's position, with the unit that follows its text.
  Entry nextEntry() {
    Entry entry = scanEntry();
    entry.textEnd = units_.size();
    if (collect_) *units_.grow(1) = u'\n';
    return entry;
  }
  // A line of the window that no rule but the separator looks at (no quote, escape, byte from
  // 0x80, carriage return but one before the line feed) and is no blank line, taken whole: its
  // entries given to onEntry, its units the line's bytes. False, nothing taken, for any other line
  // or one that the window does not hold with room to spare.
  template <class OnEntry>
  bool plainLine(OnEntry&& onEntry) {
    const std::int64_t length = plainLineLength();
    if (length < 0) return false;
    const SourceReader::Window window = reader_->window();
    const auto n = static_cast<std::size_t>(length);
    const std::size_t textEnd = n > 0 && window.begin[n - 1] == u'\r' ? n - 1 : n;
    if (deferPlainUnits_) {
      plainBytes_ = window.begin;
      plainCount_ = n + 1;
      plainPosition_ = window.position;
    } else if (collect_) {
      // Widened sixteen bytes at a time (the window holds them), cut back to the line after.
      const std::size_t base = units_.size();
      widen(window.begin, n + 1, units_.grow(n + 16));
      units_.truncate(base + n + 1);
    }
    Entry entry;
    std::size_t from = 0;
    const auto take = [&](std::size_t to) {
      entry.start = window.position + static_cast<std::int64_t>(from);
      entry.length = static_cast<std::int64_t>(to - from);
      entry.textStart = from;
      entry.textEnd = to;
      onEntry(entry);
      from = to + 1;
    };
#if defined(__SSE2__)
    const __m128i separator = _mm_set1_epi8(static_cast<char>(separator_));
    for (std::size_t chunk = 0; chunk < textEnd; chunk += 16) {
      auto mask = static_cast<unsigned>(_mm_movemask_epi8(
          _mm_cmpeq_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(window.begin + chunk)), separator)));
      if (textEnd - chunk < 16) mask &= (1U << (textEnd - chunk)) - 1;
      for (; mask != 0; mask &= mask - 1) take(chunk + static_cast<std::size_t>(__builtin_ctz(mask)));
    }
#else
    for (std::size_t i = 0; i < textEnd; ++i) {
      if (window.begin[i] == separator_) take(i);
    }
#endif
    entry.endOfRecord = true;
    take(textEnd);
    reader_->skipWindow(n + 1);
    return true;
  }
  // The length of the plain line at the start of the window (its line feed not counted), or -1;
  // the window holds at least sixteen bytes past the line feed.
  std::int64_t plainLineLength() const;
  // n bytes as units, sixteen at a time: reads and writes up to fifteen past n.
  static void widen(const std::uint8_t* from, std::size_t n, char16_t* to) noexcept;
  // The quoted entry after its opening quote; its text starts at textStart of the units.
  Entry scanQuoted(std::size_t textStart);
  // After a closing quote: drops what is left of the entry, with a warning at offset (the
  // reader's position after the quote) unless it is blank; true when the record ended.
  bool consumeUntilEndOfEntry(std::int64_t offset);
  void logIgnoringCharsWarn(const std::u16string& chars, std::int64_t offset);
  void logInvalidEndOfString();
  void warn(std::string message);
  void store(std::int32_t c) {
    if (collect_) *units_.grow(1) = static_cast<char16_t>(c);
  }
  // The ASCII characters that end a run of bytes, five of them (repeated to fill), and every byte
  // from 0x80.
  struct Stops {
    Stops() = default;
    explicit Stops(std::array<std::uint8_t, 5> bytes) : bytes(bytes) {
#if defined(__SSE2__)
      for (std::size_t i = 0; i < 5; ++i) v[i] = _mm_set1_epi8(static_cast<char>(bytes[i]));
#endif
    }
    bool isStop(std::uint8_t b) const noexcept {
      return b >= 0x80 || b == bytes[0] || b == bytes[1] || b == bytes[2] || b == bytes[3] || b == bytes[4];
    }
    std::array<std::uint8_t, 5> bytes{};
#if defined(__SSE2__)
    __m128i v[5]{};
#endif
  };
  // Takes the bytes of the reader's window up to the first one the scan must look at (a stop),
  // storing them; nothing when the reader has no window or stands on such a byte. Clears atStart
  // when one of them is above U+0020.
  void takeRun(const Stops& stops, bool& atStart);
  // The record's units start anew; a buffer grown past a large record is given back.
  void beginRecord() {
    units_.clear();
    plainCount_ = 0;
  }
  // Drops the text of the entry being scanned (a quoted entry starts over).
  void resetText(const Entry& entry) { units_.truncate(entry.textStart); }

  // The units of a record, reused from record to record (given back past a large one).
  class UnitBuffer {
   public:
    std::size_t size() const noexcept { return size_; }
    std::u16string_view view() const noexcept { return {data_.get(), size_}; }
    // Room for n more units at the end, counted in the size.
    [[gnu::always_inline]] char16_t* grow(std::size_t n) {
      if (capacity_ - size_ < n) reserve(size_ + n);
      char16_t* to = data_.get() + size_;
      size_ += n;
      return to;
    }
    void truncate(std::size_t size) noexcept { size_ = size; }
    void clear() noexcept {
      size_ = 0;
      if (capacity_ > kKeptUnits) {
        data_.reset();
        capacity_ = 0;
      }
    }

   private:
    static constexpr std::size_t kKeptUnits = 1 << 16;
    void reserve(std::size_t size);
    std::unique_ptr<char16_t[]> data_;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
  };

  std::int32_t separator_;
  std::int32_t quote_;
  std::int32_t escape_;
  bool asciiOptions_;
  // What ends a run: unquoted, the separator, the quote, the escape and the two line breaks;
  // quoted, the quote and the escape.
  Stops stopUnquoted_;
  Stops stopQuoted_;
  // Whether lines may be taken whole (plainLine): every option ASCII, the separator no other.
  bool plainLines_ = false;
  UnitBuffer units_;
  const std::uint8_t* plainBytes_ = nullptr;
  std::size_t plainCount_ = 0;
  std::int64_t plainPosition_ = 0;
  bool hasPending_ = false;
  std::int32_t pending_ = 0;
  std::int64_t pendingPosition_ = 0;
  std::int64_t pendingPrevious_ = 0;
};

inline std::size_t CSVParser::takePlainLineEnds(std::vector<std::uint32_t>& ends) {
#if defined(__SSE2__)
  if (!plainLines_ || hasPending_) return 0;
  const SourceReader::Window window = reader_->window();
  // The separator, the quote, the escape, the line feed and the carriage return, as made.
  const __m128i separator = stopUnquoted_.v[0];
  const __m128i quote = stopUnquoted_.v[1];
  const __m128i escape = stopUnquoted_.v[2];
  const __m128i lineFeed = stopUnquoted_.v[3];
  const __m128i carriageReturn = stopUnquoted_.v[4];
  const __m128i blank = _mm_set1_epi8(0x20);
  bool entries = false;  // a separator or a character above U+0020 seen: no blank line
  std::size_t count = 0;
  std::uint32_t* out = ends.data();
  std::size_t room = ends.size();
  for (const std::uint8_t* q = window.begin; window.end - q >= 32; q += 16) {
    // Room for every separator of the chunk and the line's last end.
    if (room - count < 17) [[unlikely]] {
      ends.resize(room * 2 + 32);
      out = ends.data();
      room = ends.size();
    }
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(q));
    // The quote, the escape, every byte from 0x80 (its sign bit) and the carriage return.
    const auto stop = static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(
        _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, escape)), _mm_or_si128(_mm_cmpeq_epi8(b, carriageReturn), b))));
    const auto lf = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(b, lineFeed)));
    const __m128i isSeparator = _mm_cmpeq_epi8(b, separator);
    const auto separators = static_cast<unsigned>(_mm_movemask_epi8(isSeparator));
    const auto base = static_cast<std::uint32_t>(q - window.begin);
    const auto seen = [&] {
      return static_cast<unsigned>(_mm_movemask_epi8(_mm_or_si128(isSeparator, _mm_cmpgt_epi8(b, blank))));
    };
    if (lf == 0) {
      if (stop != 0) return 0;
      entries = entries || seen() != 0;
      for (unsigned mask = separators; mask != 0; mask &= mask - 1) {
        out[count++] = base + static_cast<std::uint32_t>(__builtin_ctz(mask));
      }
      continue;
    }
    const auto k = static_cast<unsigned>(__builtin_ctz(lf));
    const unsigned before = (1U << k) - 1;
    if ((stop & before) != 0) {
      // Only a carriage return just before the line feed may stand there.
      if (k == 0 || (stop & before) != 1U << (k - 1) || q[k - 1] != u'\r') return 0;
    }
    if (!entries && (seen() & before) == 0) return 0;
    for (unsigned mask = separators & before; mask != 0; mask &= mask - 1) {
      out[count++] = base + static_cast<std::uint32_t>(__builtin_ctz(mask));
    }
    const std::uint32_t n = base + k;
    out[count++] = n > 0 && window.begin[n - 1] == u'\r' ? n - 1 : n;
    // The record's units are these bytes (plainBytes): the unit buffer is left as it is until the
    // next record scanned by entries.
    plainBytes_ = window.begin;
    plainCount_ = n + 1;
    plainPosition_ = window.position;
    reader_->skipWindow(n + 1);
    timeLimit_.count(static_cast<std::int64_t>(n + 1 + count));
    return count;
  }
#endif
  static_cast<void>(ends);
  return 0;
}

}  // namespace corvane::module
