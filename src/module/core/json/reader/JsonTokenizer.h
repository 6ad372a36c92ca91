#pragma once

// The character scanner the JSON parsers share: one character of look-ahead with its position,
// whitespace, punctuation, the literal words, numbers, string content with its escapes, and the
// reader errors with their places. It is a template over the cursor that reads the input, so
// that the hot loops make no virtual call per character: TextCursor reads text in memory by its
// code units, ReaderCursor any source reader through its byte window where it has one.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/Utf.h"
#include "module/core/json/exception/JsonReaderException.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/reader/SourceReader.h"
#include "module/reader/StreamingSourceReader.h"

namespace corvane::module {

namespace jsonscan {

// The length of the run at p of bytes that may stand unchanged in a string: none of '"', '\\'
// and the bytes below 0x20, and with kAsciiOnly none at or above 0x80 either.
template <bool kAsciiOnly>
[[gnu::always_inline]] inline std::size_t plainRun(const std::uint8_t* p, const std::uint8_t* end) noexcept {
  const std::uint8_t* s = p;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i control = _mm_set1_epi8(0x1F);
  const __m128i space = _mm_set1_epi8(0x20);
  while (end - s >= 16) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    // Signed, the bytes from 0x80 on are below 0x20 as well; unsigned, only the control bytes.
    const __m128i low = kAsciiOnly ? _mm_cmplt_epi8(v, space) : _mm_cmpeq_epi8(_mm_max_epu8(v, control), control);
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), low);
    if (const int mask = _mm_movemask_epi8(hit)) return static_cast<std::size_t>(s - p) + static_cast<unsigned>(__builtin_ctz(mask));
    s += 16;
  }
#endif
  while (s < end && *s != '"' && *s != '\\' && *s >= 0x20 && (!kAsciiOnly || *s < 0x80)) ++s;
  return static_cast<std::size_t>(s - p);
}

// The same over code units: none of '"', '\\' and the units below 0x20.
[[gnu::always_inline]] inline std::size_t plainRun(const char16_t* p, const char16_t* end) noexcept {
  const char16_t* s = p;
#if defined(__SSE2__)
  const __m128i quote = _mm_set1_epi16('"');
  const __m128i backslash = _mm_set1_epi16('\\');
  const __m128i high = _mm_set1_epi16(static_cast<short>(0xFFE0));
  const __m128i zero = _mm_setzero_si128();
  while (end - s >= 8) {
    const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s));
    const __m128i low = _mm_cmpeq_epi16(_mm_and_si128(v, high), zero);
    const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash)), low);
    if (const int mask = _mm_movemask_epi8(hit)) return static_cast<std::size_t>(s - p) + static_cast<unsigned>(__builtin_ctz(mask)) / 2;
    s += 8;
  }
#endif
  while (s < end && *s != '"' && *s != '\\' && *s >= 0x20) ++s;
  return static_cast<std::size_t>(s - p);
}

// The count of ASCII digits at the start of the 16 bytes at p.
[[gnu::always_inline]] inline std::size_t digitRun(const std::uint8_t* p) noexcept {
#if defined(__SSE2__)
  const __m128i v = _mm_sub_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), _mm_set1_epi8('0'));
  // Unsigned, a digit minus '0' is at most 9; every other byte is above.
  const __m128i other = _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(10)), v);
  const int mask = _mm_movemask_epi8(other);
  return mask ? static_cast<std::size_t>(__builtin_ctz(static_cast<unsigned>(mask))) : 16;
#else
  std::size_t n = 0;
  while (n < 16 && p[n] >= '0' && p[n] <= '9') ++n;
  return n;
#endif
}

#if defined(__SSE2__)
// The low 16 bits of h = 31 h + c over the first n (at most 16) bytes of v: the sum of each byte
// times 31 to the power of the bytes after it, taken modulo 2^16 lane by lane.
[[gnu::always_inline]] inline std::uint32_t shortNameHashOf(__m128i v, std::size_t n) noexcept {
  // kPowers[k] = 31^(15 - k) modulo 2^16 for k < 16, then zeros: from kPowers + 16 - n, byte i
  // meets 31^(n - 1 - i), and the bytes from n on meet 0.
  alignas(16) static constexpr std::uint16_t kPowers[32] = {
      0xDDDF, 0x6A41, 0xC99F, 0x0681, 0xA55F, 0xB2C1, 0x711F, 0x6F01,
      0x2CDF, 0x3B41, 0xD89F, 0x1781, 0x745F, 0x03C1, 0x001F, 0x0001,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  const __m128i zero = _mm_setzero_si128();
  const std::uint16_t* powers = kPowers + 16 - n;
  // Products and sums taken signed (pairs summed in 32 bits) agree with the unsigned ones modulo
  // 2^16, which is all that is kept.
  const __m128i low = _mm_madd_epi16(_mm_unpacklo_epi8(v, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(powers)));
  const __m128i high = _mm_madd_epi16(_mm_unpackhi_epi8(v, zero), _mm_loadu_si128(reinterpret_cast<const __m128i*>(powers + 8)));
  __m128i sum = _mm_add_epi32(low, high);
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(1, 0, 3, 2)));
  sum = _mm_add_epi32(sum, _mm_shuffle_epi32(sum, _MM_SHUFFLE(2, 3, 0, 1)));
  return static_cast<std::uint32_t>(_mm_cvtsi128_si32(sum)) & 0xFFFF;
}

// The place of the first byte among the 16 in v that may not stand unchanged in a string (as
// plainRun has it), 16 when there is none.
template <bool kAsciiOnly>
[[gnu::always_inline]] inline std::size_t plainPrefix(__m128i v) noexcept {
  const __m128i low = kAsciiOnly ? _mm_cmplt_epi8(v, _mm_set1_epi8(0x20))
                                 : _mm_cmpeq_epi8(_mm_max_epu8(v, _mm_set1_epi8(0x1F)), _mm_set1_epi8(0x1F));
  const __m128i hit = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, _mm_set1_epi8('"')), _mm_cmpeq_epi8(v, _mm_set1_epi8('\\'))), low);
  const unsigned mask = static_cast<unsigned>(_mm_movemask_epi8(hit)) | 0x10000u;
  return static_cast<std::size_t>(__builtin_ctz(mask));
}

// A member name of at most 15 plain ASCII bytes closed by its quote, read in one load of the 16
// bytes at p (all readable): its length, its hash's low 16 bits in hash; -1 for any other name.
[[gnu::always_inline]] inline std::int32_t shortName(const std::uint8_t* p, std::uint32_t& hash) noexcept {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
  const std::size_t n = plainPrefix<true>(v);
  if (n == 16 || p[n] != '"') return -1;
  hash = shortNameHashOf(v, n);
  return static_cast<std::int32_t>(n);
}

// The same for string content of at most 15 bytes (any from 0x80 on): its length, or -1.
[[gnu::always_inline]] inline std::int32_t shortString(const std::uint8_t* p) noexcept {
  const std::size_t n = plainPrefix<false>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)));
  return n == 16 || p[n] != '"' ? -1 : static_cast<std::int32_t>(n);
}
#endif

// The low 16 bits of h = 31 h + c over the first n (at most 16) of the 16 bytes at p.
[[gnu::always_inline]] inline std::uint32_t shortNameHash(const std::uint8_t* p, std::size_t n) noexcept {
#if defined(__SSE2__)
  return shortNameHashOf(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p)), n);
#else
  std::uint32_t h = 0;
  for (std::size_t i = 0; i < n; ++i) h = 31 * h + p[i];
  return h & 0xFFFF;
#endif
}

inline bool isDigit(std::int32_t c) noexcept { return c >= '0' && c <= '9'; }
inline bool isBlank(std::int32_t c) noexcept {
  constexpr std::uint64_t kBlanks =
      (std::uint64_t(1) << ' ') | (std::uint64_t(1) << '\n') | (std::uint64_t(1) << '\r') | (std::uint64_t(1) << '\t');
  return static_cast<std::uint32_t>(c) <= ' ' && ((kBlanks >> c) & 1) != 0;
}
inline int hexValue(std::int32_t c) noexcept {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace jsonscan

// Text in memory, read by its code units; positions are indices.
class TextCursor {
 public:
  using Unit = char16_t;

  explicit TextCursor(std::u16string_view text) noexcept
      : begin_(text.data()), cur_(text.data()), end_(text.data() + text.size()) {}

  std::int32_t c() const noexcept { return c_; }
  std::int64_t location() const noexcept { return cur_ - begin_; }
  // The first character, at position 0.
  void start() noexcept { c_ = cur_ < end_ ? *cur_ : SourceReader::kEndOfInput; }
  [[gnu::always_inline]] void advance() noexcept {
    if (cur_ < end_) ++cur_;
    c_ = cur_ < end_ ? *cur_ : SourceReader::kEndOfInput;
  }
  void advanceChar() noexcept { advance(); }
  // The characters after the current one that can be read in bulk; skip takes n of them.
  const Unit* rest() const noexcept { return cur_ < end_ ? cur_ + 1 : end_; }
  const Unit* restEnd() const noexcept { return end_; }
  // The current character's unit in the text (null at the end).
  const Unit* here() const noexcept { return cur_ < end_ ? cur_ : nullptr; }
  void skip(std::size_t n) noexcept { cur_ += n; }
  // The units from the current one to restEnd (0 at the end); jump makes the unit n after the
  // current one current, for n below room().
  std::ptrdiff_t room() const noexcept { return end_ - cur_; }
  void jump(std::size_t n) noexcept {
    cur_ += n;
    c_ = *cur_;
  }
  // For a scan over rest: the position of a unit before restEnd, and making it current.
  std::int64_t positionOf(const Unit* p) const noexcept { return p - begin_; }
  void jumpTo(const Unit* p) noexcept {
    cur_ = p;
    c_ = *p;
  }
  void sync() noexcept {}
  // Makes the unit at the index current (the end beyond the text).
  void seek(std::int64_t position) noexcept {
    cur_ = begin_ + std::min<std::int64_t>(std::max<std::int64_t>(position, 0), end_ - begin_);
    c_ = cur_ < end_ ? *cur_ : SourceReader::kEndOfInput;
  }

 private:
  const char16_t* begin_;
  const char16_t* cur_;  // at the current character; end_ at the end of the text
  const char16_t* end_;
  std::int32_t c_ = SourceReader::kEndOfInput;
};

// Any source reader. While the reader keeps a byte window the cursor stands in it (attached):
// the current character is the byte at cur_ (readAscii's rule: one byte a character; read's rule
// decodes a byte from 0x80 on through the reader), and the reader's own cursor is brought to the
// current character (sync) before the reader is used. Otherwise (detached) the current character
// was read from the reader and its position kept; over a forward-only reader positions are the
// count of characters read before the current one (a forward-only reader's window counts
// characters too).
class ReaderCursor {
 public:
  using Unit = std::uint8_t;

  explicit ReaderCursor(SourceReader& reader) : reader_(&reader), counting_(!reader.supportsSeek()) {}

  std::int32_t c() const noexcept { return c_; }
  std::int64_t location() const noexcept { return cur_ < end_ ? origin_ + (cur_ - start_) : loc_; }
  // The first character; its position counts as 0 (a byte-order mark is not counted).
  void start() {
    reader_->lookAheadAscii();
    fetch();
    if (cur_ < end_) {
      c_ = *cur_;
      return;
    }
    loc_ = 0;
    c_ = reader_->readAscii();
    if (c_ != SourceReader::kEndOfInput) count_ = 1;
  }
  // (Pointer differences, so that a detached cursor's null pointers are never offset.)
  [[gnu::always_inline]] void advance() {
    if (end_ - cur_ > 1) [[likely]] {
      c_ = *++cur_;
      return;
    }
    next(false);
  }
  [[gnu::always_inline]] void advanceChar() {
    if (end_ - cur_ > 1 && cur_[1] < 0x80) [[likely]] {
      c_ = *++cur_;
      return;
    }
    next(true);
  }
  // The bytes after the current one that can be read in bulk; skip takes n of them.
  const Unit* rest() const noexcept { return cur_ < end_ ? cur_ + 1 : end_; }
  const Unit* restEnd() const noexcept { return end_; }
  // The current character's byte in the window, while attached (else null).
  const Unit* here() const noexcept { return cur_ < end_ ? cur_ : nullptr; }
  void skip(std::size_t n) noexcept { cur_ += n; }
  // The bytes from the current one to restEnd (0 or less while detached); jump makes the byte n
  // after the current one current (readAscii's rule), for n below room().
  std::ptrdiff_t room() const noexcept { return end_ - cur_; }
  void jump(std::size_t n) noexcept {
    cur_ += n;
    c_ = *cur_;
  }
  // For a scan over the window: the position of a byte before restEnd, and making it current
  // (readAscii's rule).
  std::int64_t positionOf(const Unit* p) const noexcept { return origin_ + (p - start_); }
  void jumpTo(const Unit* p) noexcept {
    cur_ = p;
    c_ = *p;
  }
  // Brings the reader's cursor to the current character (not consumed).
  void sync() noexcept {
    reader_->skipWindow(static_cast<std::size_t>(cur_ - start_));
    origin_ += cur_ - start_;
    count_ += cur_ - start_;
    start_ = cur_;
  }
  // Makes the character at the position of a seekable reader current (readAscii's rule).
  void seek(std::int64_t position) {
    reader_->seek(position);
    reader_->lookAheadAscii();
    fetch();
    if (cur_ < end_) {
      c_ = *cur_;
      return;
    }
    loc_ = reader_->position();
    c_ = reader_->readAscii();
  }

 private:
  void fetch() noexcept {
    const SourceReader::Window w = reader_->window();
    start_ = cur_ = w.begin;
    end_ = w.end;
    origin_ = w.position;
  }
  [[gnu::noinline]] void next(bool decode) {
    if (cur_ < end_) {  // attached: the current character is consumed
      ++cur_;
      sync();
    }
    if (!decode || reader_->lookAheadAscii() < 0x80) {
      fetch();
      if (cur_ < end_) {
        c_ = *cur_;
        return;
      }
    } else {
      start_ = cur_ = end_ = nullptr;
    }
    // Detached: the character comes from the reader.
    loc_ = counting_ ? count_ : reader_->position();
    c_ = decode ? reader_->read() : reader_->readAscii();
    if (c_ != SourceReader::kEndOfInput) ++count_;
  }

  SourceReader* reader_;
  bool counting_;
  const std::uint8_t* start_ = nullptr;  // the reader's own cursor, while attached
  const std::uint8_t* cur_ = nullptr;
  const std::uint8_t* end_ = nullptr;
  std::int64_t origin_ = 0;  // the position of start_
  std::int32_t c_ = SourceReader::kEndOfInput;
  std::int64_t loc_ = 0;     // the position of a detached character
  std::int64_t count_ = 0;
};

// Where a number's text goes while it is scanned: collected (NumberText) or dropped (NoText).
struct NoText {
  void put(char) noexcept {}
};
class NumberText {
 public:
  void put(char c) { text_.push_back(c); }
  const std::string& text() const noexcept { return text_; }
  void clear() noexcept { text_.clear(); }

 private:
  std::string text_;
};

// The scanner. The parser that includes it sets the input and name and calls start; from then
// on c() is the current, unconsumed character (kEndOfInput at the end) and location() its
// position. Failures throw JsonReaderException and leave the scanner unusable.
template <class Cursor>
class JsonTokenizer {
 public:
  static constexpr std::int32_t kEnd = SourceReader::kEndOfInput;

  JsonTokenizer(std::string name, Ref<SourceReader> reader, Cursor cursor)
      : in_(cursor), name_(std::move(name)), reader_(std::move(reader)), timeLimit_(reader_->timeLimit()) {}

  // A run of string content is taken a piece of at most this many units at a time, so that the
  // time limit is polled within a long string too.
  static constexpr std::ptrdiff_t kRunPiece = TimeLimitPoll::kStride;
  template <class Unit>
  static const Unit* pieceEnd(const Unit* p, const Unit* end) noexcept {
    return end - p > kRunPiece ? p + kRunPiece : end;
  }
  // Counts units read for the run's time limit.
  void countRead(std::int64_t units) { timeLimit_.count(units); }
  const TimeLimitPoll& timeLimit() const noexcept { return timeLimit_; }

  const std::string& name() const noexcept { return name_; }
  const Ref<SourceReader>& input() const noexcept { return reader_; }
  std::int32_t cursorChar() const noexcept { return in_.c(); }
  std::int64_t cursorCharLocation() const noexcept { return in_.location(); }

 protected:
  void start() { in_.start(); }
  std::int32_t c() const noexcept { return in_.c(); }
  std::int64_t loc() const noexcept { return in_.location(); }
  void advance() { in_.advance(); }
  void advanceChar() { in_.advanceChar(); }
  [[gnu::always_inline]] bool advanceIf(char ch) {
    if (in_.c() != ch) return false;
    in_.advance();
    return true;
  }
  [[gnu::always_inline]] void ws() {
    while (jsonscan::isBlank(in_.c())) [[unlikely]] in_.advance();
  }
  // Whitespace, then the character with the whitespace after it; false (the whitespace before
  // stays consumed) when the character is not there.
  bool ws(char ch) {
    ws();
    if (!advanceIf(ch)) return false;
    ws();
    return true;
  }
  void require(char ch) {
    if (!advanceIf(ch)) failExpecting(ch);
  }
  // The same, reading what follows as a whole character (string content follows).
  void requireChar(char ch) {
    if (in_.c() != ch) failExpecting(ch);
    in_.advanceChar();
  }
  void requireTrue() { requireWord("rue"); }
  void requireFalse() { requireWord("alse"); }
  void requireNull() { requireWord("ull"); }
  void eof() {
    if (in_.c() == kEnd) return;
    std::string expected = "Expecting end of input but got `";
    const char16_t unit = static_cast<char16_t>(in_.c());
    core::appendUtf8(expected, std::u16string_view(&unit, 1));
    fail(expected);
  }

  // The place of the current character.
  Ref<const JsonLocation> location() {
    if (stream_) return JsonLocation::atStream(name_, stream_, in_.location());
    return JsonLocation::atReader(name_, reader_, in_.location());
  }
  Ref<const JsonLocation> locationAt(std::int64_t index) const {
    if (stream_) return JsonLocation::atStream(name_, stream_, index);
    return JsonLocation::atReader(name_, reader_, index);
  }
  [[noreturn]] void fail(std::string_view expected) {
    in_.sync();
    throw JsonReaderException::apply(expected, location(), in_.c(), name_, streamedLineAndColumn(in_.location()));
  }
  // On a forward-only read, the line and column of a position on the line the reader stands on
  // (the reading thread asks, for the character it fails at); none otherwise.
  std::optional<std::pair<std::int64_t, std::int64_t>> streamedLineAndColumn(std::int64_t position) const {
    auto* streaming = stream_ ? core::dynCast<StreamingSourceReader>(reader_.get()) : nullptr;
    if (!streaming || position < streaming->lineStart()) return std::nullopt;
    return std::pair{streaming->line(), position - streaming->lineStart() + 1};
  }
  [[noreturn]] void failExpecting(char ch) { fail(std::string("'") + ch + "'"); }
  [[noreturn]] void failWithText(std::string message) {
    in_.sync();
    throw JsonReaderException(std::move(message), location());
  }
  // The value dispatch found no value.
  [[noreturn]] void failValue() {
    std::string expected = "false or true or null or {...} or [...] or number but was ";
    if (in_.c() == kEnd) {
      expected += "end-of-input";
    } else {
      const char16_t unit = static_cast<char16_t>(in_.c());
      core::appendUtf8(expected, std::u16string_view(&unit, 1));
    }
    fail(expected + ".");
  }

  // A number in the JSON grammar from the current character, its text going to the sink:
  // -? (0 | [1-9][0-9]*) (. [0-9]+)? ([eE] [+-]? [0-9]+)?. Answers whether it has a fraction or
  // an exponent.
  template <class Text>
  bool readNumber(Text& text) {
    bool decimal = false;
    if (in_.c() == '-') {
      text.put('-');
      in_.advance();
    }
    if (in_.c() == '0') {
      text.put('0');
      in_.advance();
    } else {
      readOneOrMoreDigits(text);
    }
    if (in_.c() == '.') {
      decimal = true;
      text.put('.');
      in_.advance();
      readOneOrMoreDigits(text);
    }
    if (in_.c() == 'e' || in_.c() == 'E') {
      decimal = true;
      text.put(static_cast<char>(in_.c()));
      in_.advance();
      if (in_.c() == '-' || in_.c() == '+') {
        text.put(static_cast<char>(in_.c()));
        in_.advance();
      }
      readOneOrMoreDigits(text);
    }
    return decimal;
  }

  // The four characters after "\u", strict: exactly four hexadecimal digits. The cursor stands
  // on the u and ends on the fourth digit. Fails with "Unable to parse " + the characters + " as
  // number." (the end of input is not shown).
  char16_t readHexEscape() {
    std::int32_t value = 0;
    bool valid = true;
    std::u16string seen;
    for (int i = 0; i < 4; ++i) {
      in_.advance();
      const int digit = jsonscan::hexValue(in_.c());
      if (digit < 0) valid = false;
      if (in_.c() != kEnd) seen.push_back(static_cast<char16_t>(in_.c()));
      value = value * 16 + (digit < 0 ? 0 : digit);
    }
    if (!valid) failWithText("Unable to parse " + core::toUtf8(seen) + " as number.");
    return static_cast<char16_t>(value);
  }

  // Where string content goes: a text, or the name hash of the indexed reader's keys.
  struct TextSink {
    std::u16string& out;
    void put(char16_t c) { out.push_back(c); }
    template <class U>
    void run(const U* p, std::size_t n) {
      out.append(p, p + n);
    }
  };
  struct HashSink {
    std::uint32_t h = 0;
    void put(char16_t c) noexcept { h = 31 * h + c; }
    template <class U>
    void run(const U* p, std::size_t n) noexcept {
      for (std::size_t i = 0; i < n; ++i) h = 31 * h + p[i];
    }
  };

  // The content of a string from the current character (read whole, after the opening quote) up
  // to the closing quote, the end of input or a control character, which stays current; escape
  // sequences decoded. A bad escape letter fails with "Unexpected character " + the letter.
  void parseString(std::u16string& out) {
    TextSink sink{out};
    parseStringTo(sink);
  }
  template <class Sink>
  void parseStringTo(Sink& sink) {
    for (;;) {
      const std::int32_t ch = in_.c();
      if (ch == '"' || ch < 0x20) return;  // the end of input is below 0x20 as well
      if (ch == '\\') {
        sink.put(readEscape());
      } else {
        sink.put(static_cast<char16_t>(ch));
        sinkPlainRun(sink);
      }
      in_.advanceChar();
    }
  }

  // With the cursor on a string's first content character: the length of the content when it is
  // a run of plain characters (ASCII over bytes) that the cursor holds up to the closing quote,
  // read from plainStart(); else -1. skipPlain(n) then leaves the cursor on the closing quote.
  std::ptrdiff_t plainContent() const noexcept {
    const auto* p = in_.here();
    if (!p) return -1;
    // A longer content is read a piece at a time (parseString).
    const auto* end = pieceEnd(p, in_.restEnd());
    std::size_t n;
    if constexpr (sizeof(typename Cursor::Unit) == 1) {
      n = jsonscan::plainRun<true>(p, end);
    } else {
      n = jsonscan::plainRun(p, end);
    }
    return static_cast<std::ptrdiff_t>(n) < end - p && p[n] == '"' ? static_cast<std::ptrdiff_t>(n) : -1;
  }
  const typename Cursor::Unit* plainStart() const noexcept { return in_.here(); }
  void skipPlain(std::size_t n) {
    if (n == 0) return;
    in_.skip(n - 1);
    in_.advance();
  }

  // Validates string content as parseString reads it, keeping nothing; the raw characters are
  // read one unit each (readAscii's rule), so that the extent is in the reader's positions.
  void skipString() {
    for (;;) {
      const std::int32_t ch = in_.c();
      if (ch == '"' || ch < 0x20) return;
      if (ch == '\\') {
        in_.advance();
        switch (in_.c()) {
          case '"': case '\\': case '/': case 'b': case 'f': case 'n': case 'r': case 't':
            break;
          case 'u':
            readHexEscape();
            break;
          default:
            fail("JSON escape sequence");
        }
      } else {
        const std::size_t n = rawPlainRun();
        timeLimit_.count(static_cast<std::int64_t>(n) + 1);
        in_.skip(n);
      }
      in_.advance();
    }
  }

  // With the cursor on the backslash: the escape's code unit; the cursor ends on its last
  // character.
  char16_t readEscape() {
    in_.advance();
    switch (in_.c()) {
      case '"': return u'"';
      case '\\': return u'\\';
      case '/': return u'/';
      case 'b': return u'\b';
      case 'f': return u'\f';
      case 'n': return u'\n';
      case 'r': return u'\r';
      case 't': return u'\t';
      case 'u': return readHexEscape();
      default: {
        std::string message = "Unexpected character ";
        if (in_.c() != kEnd) {
          const char16_t unit = static_cast<char16_t>(in_.c());
          core::appendUtf8(message, std::u16string_view(&unit, 1));
        }
        failWithText(std::move(message));
      }
    }
  }

  Cursor in_;
  std::string name_;
  Ref<SourceReader> reader_;
  // Set by a forward-only read: its locations name the stream position.
  Ref<const JsonStreamPosition> stream_;
  // This parser's own countdown of the reader's time limit (parsers of pieces run on threads of
  // their own).
  TimeLimitPoll timeLimit_;

 private:
  template <class Text>
  void readOneOrMoreDigits(Text& text) {
    if (!jsonscan::isDigit(in_.c())) fail("readDigit");
    do {
      text.put(static_cast<char>(in_.c()));
      in_.advance();
    } while (jsonscan::isDigit(in_.c()));
  }

  void requireWord(const char* rest) {
    in_.advance();
    for (const char* p = rest; *p; ++p) require(*p);
  }

  // Hands the run of plain characters after the current one to the sink and consumes it.
  template <class Sink>
  void sinkPlainRun(Sink& sink) {
    const auto* p = in_.rest();
    const auto* end = pieceEnd(p, in_.restEnd());
    std::size_t n;
    if constexpr (sizeof(typename Cursor::Unit) == 1) {
      n = jsonscan::plainRun<true>(p, end);
    } else {
      n = jsonscan::plainRun(p, end);
    }
    timeLimit_.count(static_cast<std::int64_t>(n) + 1);
    if (n == 0) return;
    sink.run(p, n);
    in_.skip(n);
  }
  std::size_t rawPlainRun() const {
    const auto* end = pieceEnd(in_.rest(), in_.restEnd());
    if constexpr (sizeof(typename Cursor::Unit) == 1) {
      return jsonscan::plainRun<false>(in_.rest(), end);
    } else {
      return jsonscan::plainRun(in_.rest(), end);
    }
  }
};

}  // namespace corvane::module
