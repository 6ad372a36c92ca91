#include "module/core/json/writer/JsonWriter.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstring>
#include <memory>
#include <span>
#include <typeinfo>
#include <unordered_map>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/PageRoom.h"
#include "core/Utf.h"
#include "core/io/BinaryStreams.h"
#include "core/util/DecimalDigits.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/DataFormatSettings.h"
#include "model/service/ExecutionSettings.h"
#include "model/service/SettingsService.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/Schema.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/ArrayValue.h"
#include "model/values/AttributesValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "model/values/Value.h"
#include "module/ModuleServices.h"
#include "module/core/csv/reader/parser/CSVObjectSeq.h"
#include "module/DataFormats.h"
#include "module/core/json/reader/indexed/JsonValues.h"
#include "module/core/json/reader/memory/InMemoryJsonParser.h"
#include "module/core/json/reader/memory/InlineSeqs.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

namespace {

// Per code unit: 0 for none, 'u' for the \u%04x form, else the letter after the backslash.
const std::array<char, 65536>& escapeTable() {
  static const auto* table = [] {
    // Fresh pages, zero until written: of the 16, those that the ranges below fall in are taken.
    // The room is kept for the process (held here, so that it is not taken for a leak).
    static core::PageRoom* const room = new core::PageRoom(65536, 0);
    auto* t = reinterpret_cast<std::array<char, 65536>*>(room->data());
    auto range = [&](unsigned from, unsigned to) {
      for (unsigned c = from; c <= to; ++c) (*t)[c] = 'u';
    };
    range(0x0000, 0x001F);
    range(0x007F, 0x009F);
    range(0x00AD, 0x00AD);
    range(0x0600, 0x0604);
    range(0x070F, 0x070F);
    range(0x17B4, 0x17B5);
    range(0x200C, 0x200F);
    range(0x2060, 0x206F);
    range(0xFEFF, 0xFEFF);
    range(0xFFF0, 0xFFFF);
    (*t)[0x08] = 'b';
    (*t)[0x09] = 't';
    (*t)[0x0A] = 'n';
    (*t)[0x0C] = 'f';
    (*t)[0x0D] = 'r';
    (*t)['"'] = '"';
    (*t)['\\'] = '\\';
    return t;
  }();
  return *table;
}

#if defined(__SSE2__)
// Two bits for each of the eight units that is not printable ASCII or is '"' or '\\' (the units
// the table may change or that are not one byte of UTF-8).
[[gnu::always_inline]] inline int printableJsonMask(__m128i v) noexcept {
  const __m128i space = _mm_set1_epi16(0x20);
  const __m128i tilde = _mm_set1_epi16('~');
  const __m128i quote = _mm_set1_epi16('"');
  const __m128i backslash = _mm_set1_epi16('\\');
  // Signed, the units from 0x8000 on are below 0x20 as well.
  const __m128i outside = _mm_or_si128(_mm_cmplt_epi16(v, space), _mm_cmpgt_epi16(v, tilde));
  return _mm_movemask_epi8(_mm_or_si128(outside, _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash))));
}
#endif

// The length of a run at p of printable ASCII units other than '"' and '\\', which the table
// leaves as they are, found in blocks of eight (the last units are left to the table).
[[gnu::always_inline]] inline std::size_t printableJsonRun(const char16_t* p, const char16_t* end) noexcept {
  const char16_t* s = p;
#if defined(__SSE2__)
  while (end - s >= 8) {
    const int mask = printableJsonMask(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
    if (mask != 0) return static_cast<std::size_t>(s - p) + static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
    s += 8;
  }
#endif
  (void)end;
  return static_cast<std::size_t>(s - p);
}


// A number's text is made backwards in a buffer of this size, ending at kJsonNumberEnd, so that a
// fixed 32 bytes from its start can be copied out.
constexpr std::size_t kJsonNumberBuffer = 64;
constexpr std::size_t kJsonNumberEnd = 32;

// The text of a 64-bit integer; answers its start.
[[gnu::always_inline]] inline char* jsonLongText(std::int64_t v, char (&buffer)[kJsonNumberBuffer]) noexcept {
  const std::uint64_t magnitude = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  char* start = core::digitsBefore(magnitude, buffer + kJsonNumberEnd);
  if (v < 0) *--start = '-';
  return start;
}

// How many elements ahead of the one written the walk asks for its value, and (for a plain
// object, its value having come in by then) for its sequence (three lines: seven members) and,
// that come in too, for its members' values. On a machine whose memory is shared with other
// work, 16 and 8 wrote 10-15 % faster than 8 and 4; 24 and 12 were slower again.
constexpr std::size_t kWriterLookAhead = 16;
constexpr std::size_t kWriterSeqLookAhead = 8;
constexpr std::size_t kWriterPairLookAhead = 2;

// The value kinds the walk knows by their kind tag and reads without a virtual call: JsonWriter::kindOf
// tells them and these read them. A new kind of plain value is taught to the writer here and in
// JsonWriter::kindOf.
using JsonWriterString = model::StringValue;
using JsonWriterNumber = model::NumberValue;
using JsonWriterBoolean = model::BooleanValue;
using JsonWriterObject = model::ObjectSeqObjectValue;
using JsonWriterArray = model::DefaultArrayValue;
using JsonWriterFieldText = module::CsvFieldValue;
// The indexed read's strings and numbers, written as the input holds them where that is their own
// written form (plain ASCII text, a 64-bit integer's digits), else from their values.
using JsonWriterIndexedText = module::JsonString;
using JsonWriterIndexedNumber = module::JsonNumber;
[[gnu::always_inline]] inline const model::TextRef& jsonStringText(const model::Value& v) noexcept {
  return static_cast<const JsonWriterString&>(v).text();
}
[[gnu::always_inline]] inline std::u16string_view jsonFieldUnits(const model::Value& v) noexcept {
  return static_cast<const JsonWriterFieldText&>(v).units();
}
[[gnu::always_inline]] inline const model::Number& jsonNumber(const model::Value& v) noexcept {
  return static_cast<const JsonWriterNumber&>(v).number();
}
[[gnu::always_inline]] inline bool jsonBoolean(const model::Value& v) noexcept { return static_cast<const JsonWriterBoolean&>(v).value(); }
[[gnu::always_inline]] inline const model::ObjectSeqRef& jsonObjectMembers(const model::Value& v) noexcept {
  return static_cast<const JsonWriterObject&>(v).seq();
}
[[gnu::always_inline]] inline const model::ArraySeqRef& jsonArrayElements(const model::Value& v) noexcept {
  return static_cast<const JsonWriterArray&>(v).seq();
}
[[gnu::always_inline]] inline bool jsonIsPlainObject(const model::Value& v) noexcept {
  return v.valueKind() == model::ValueKind::ObjectSeqObjectValue;
}
[[gnu::always_inline]] inline bool jsonIsPlainArray(const model::Value& v) noexcept { return v.valueKind() == model::ValueKind::DefaultArrayValue; }

// How the writer reads a sequence: its items in place, through the shared list it hands out, or
// through its iterator.
enum class JsonSeqAccess : std::uint8_t { Inline, List, Iterator };
[[gnu::always_inline]] inline JsonSeqAccess jsonSeqAccess(const model::ArraySeq& seq) noexcept {
  switch (seq.seqKind()) {
    case model::ArraySeqKind::InlineArraySeq:
      return JsonSeqAccess::Inline;
    case model::ArraySeqKind::SeqArraySeq:
    case model::ArraySeqKind::ArrayArraySeq:
      return JsonSeqAccess::List;
    default:
      return JsonSeqAccess::Iterator;
  }
}

// A line feed and 31 levels of indentation, copied whole (64 bytes) for a line of up to 31 levels.
constexpr char kJsonIndentedLine[] = "\n                                                              ";
static_assert(sizeof kJsonIndentedLine == 64);
// A line of n bytes (at most 64) at t, t moved past it: sixteen bytes copied for a line that fits.
[[gnu::always_inline]] inline std::uint8_t* jsonLineAt(std::uint8_t* t, std::size_t n) noexcept {
  if (n <= 16) [[likely]] {
    std::memcpy(t, kJsonIndentedLine, 16);
  } else {
    std::memcpy(t, kJsonIndentedLine, sizeof kJsonIndentedLine);
  }
  return t + n;
}

struct NameHash {
  std::size_t operator()(const model::QualifiedName& name) const noexcept { return static_cast<std::size_t>(name.hashCode()); }
};

}  // namespace

// The text on its way out, with the escape table and the indentation. For UTF-8 (the common
// output) it is encoded here into a byte buffer that goes to the SmartWriter as bytes, the same
// bytes its encoder makes (a surrogate without its partner is U+FFFD); for any other charset a
// buffer of code units goes to the SmartWriter's encoder.
class JsonWriter::Output {
 public:
  Output(Ref<core::OutputStream> out, const platform::Charset& charset, std::int32_t bufferSize, bool indent)
      : text_(std::move(out), charset, bufferSize), indent_(indent), utf8_(&charset == &platform::Charset::utf8()) {
    if (!utf8_) buffer_ = std::make_unique_for_overwrite<char16_t[]>(kSize);
  }

  const platform::Charset& charset() const noexcept { return text_.charset(); }
  SmartWriter& text() {
    drain();
    return text_;
  }

  // An ASCII character.
  [[gnu::always_inline]] void put(char16_t c) {
    if (utf8_) {
      if (b_ == kBytes) [[unlikely]] drain();
      bytes_[b_++] = static_cast<std::uint8_t>(c);
      return;
    }
    if (n_ == kSize) [[unlikely]] drain();
    buffer_[n_++] = c;
  }
  void put(std::u16string_view s) {
    if (utf8_) {
      encodeUtf8(s.data(), s.data() + s.size());
      return;
    }
    if (s.size() > kSize - n_) {
      drain();
      if (s.size() > kSize) {
        text_.write(s);
        return;
      }
    }
    std::copy(s.begin(), s.end(), buffer_.get() + n_);
    n_ += s.size();
  }
  [[gnu::always_inline]] void putAscii(std::string_view s) {
    if (utf8_) [[likely]] {
      if (s.size() > kBytes - b_) drain();
      if (s.size() > kBytes) return text_.write(std::span(reinterpret_cast<const std::uint8_t*>(s.data()), s.size()));
      // (An empty view may have no data, which memcpy may not be given.)
      if (!s.empty()) std::memcpy(bytes_.data() + b_, s.data(), s.size());
      b_ += s.size();
      return;
    }
    if (s.size() > kSize - n_) drain();
    if (s.size() > kSize) {
      for (char c : s) put(static_cast<char16_t>(c));
      return;
    }
    for (char c : s) buffer_[n_++] = static_cast<char16_t>(c);
  }
  // A number's text, n characters at text, which can be read 32 bytes on.
  [[gnu::always_inline]] void putNumber(const char* text, std::size_t n) {
    if (utf8_ && kBytes - b_ >= 32) [[likely]] {
      // 32 copied (a copy of known size takes two moves), n of them kept.
      std::memcpy(bytes_.data() + b_, text, 32);
      b_ += n;
      return;
    }
    putAscii(std::string_view(text, n));
  }
  // Printable ASCII other than '"' and '\\', between quotes.
  void quotedAscii(std::string_view s) {
    put(u'"');
    putAscii(s);
    put(u'"');
  }
  // The text between quotes, escaped by the table; runs that need no escape are copied whole.
  void escaped(std::u16string_view s) {
    escapedChunk(s);
    settle();
  }
  // A whole text between quotes.
  // s has at least eight units readable from its start (a std::u16string's room, an inline text's).
  [[gnu::always_inline]] void quoted(std::u16string_view s) {
    if (utf8_ && kBytes - b_ >= 2 * kSlack) [[likely]] {
      std::uint8_t* o = bytes_.data() + b_;
      if (quotedShort(s, o)) [[likely]] {
        b_ = static_cast<std::size_t>(o - bytes_.data());
        return;
      }
    }
    quotedText(s);
  }
  // A text of up to sixteen units of printable ASCII other than '"' and '\\', between quotes as
  // UTF-8 at o (room for 2 * kSlack bytes), o moved past it; false, nothing counted, for any other.
  [[gnu::always_inline]] bool quotedShort(std::u16string_view s, std::uint8_t*& o) const noexcept {
#if defined(__SSE2__)
    // Up to eight units in one load: a string's room holds at least eight (its own buffer of
    // seven and the terminator), the units past its end left out of the test. Up to sixteen in
    // two.
    const std::size_t n = s.size();
    if (n <= 8) {
      if (!wholeLoads_) [[unlikely]] return false;
      const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
      const unsigned used = n == 8 ? 0xFFFFu : (1u << (2 * n)) - 1;
      if ((static_cast<unsigned>(printableJsonMask(v)) & used) != 0) [[unlikely]] return false;
      *o = '"';
      _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 1), _mm_packus_epi16(v, v));
      o[1 + n] = '"';
      o += n + 2;
      return true;
    }
    if (n > 16) return false;
    // Nine to sixteen units: the first eight and the last eight, which may overlap.
    const __m128i head = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data()));
    const __m128i tail = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s.data() + n - 8));
    if ((printableJsonMask(head) | printableJsonMask(tail)) != 0) [[unlikely]] return false;
    *o = '"';
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 1), _mm_packus_epi16(head, head));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(o + 1 + n - 8), _mm_packus_epi16(tail, tail));
    o[1 + n] = '"';
    o += n + 2;
    return true;
#else
    (void)s;
    (void)o;
    return false;
#endif
  }
  // A whole text between quotes at o, o moved past it: room for six bytes a unit and 2 * kSlack
  // more, the text at most kPiece units and eight units readable from its start.
  [[gnu::always_inline]] void quotedAt(std::u16string_view s, std::uint8_t*& o) noexcept {
    if (quotedShort(s, o)) [[likely]] return;
    *o++ = '"';
    const char16_t* p = s.data();
    o = escapeUnitsUtf8(p, p + s.size(), p + s.size(), false, o);
    *o++ = '"';
  }
  void quotedText(std::u16string_view s) {
    if (utf8_ && s.size() <= kPiece) [[likely]] {
      room(6 * s.size() + kSlack);
      std::uint8_t* o = bytes_.data() + b_;
      *o++ = '"';
      const char16_t* p = s.data();
      o = escapeUnitsUtf8(p, p + s.size(), p + s.size(), false, o);
      *o++ = '"';
      b_ = static_cast<std::size_t>(o - bytes_.data());
      return;
    }
    put(u'"');
    escaped(s);
    put(u'"');
  }
  // The same for a text given in chunks, which ends with settle(): a pair split between two
  // chunks stays a pair.
  [[gnu::always_inline]] void escapedChunk(std::u16string_view s) {
    if (utf8_) return escapedUtf8(s.data(), s.data() + s.size());
    const std::size_t plain = printableJsonRun(s.data(), s.data() + s.size());
    const char* const table = escapes_;
    std::size_t start = 0;
    for (std::size_t i = plain; i < s.size(); ++i) {
      const char e = table[s[i]];
      if (e == 0) continue;
      if (i > start) put(s.substr(start, i - start));
      start = i + 1;
      put(u'\\');
      if (e != 'u') {
        put(static_cast<char16_t>(e));
        continue;
      }
      char hex[6];
      putAscii(hexEscape(s[i], hex));
    }
    if (start < s.size()) put(s.substr(start));
  }
  // A high surrogate that ended the last chunk and found no partner.
  void settle() {
    if (!pendingHigh_) [[likely]] return;
    pendingHigh_ = 0;
    room(3);
    putReplacement();
  }
  [[gnu::always_inline]] void newline(std::int32_t depth) {
    if (indent_) indentedLine(depth);
  }
  [[gnu::always_inline]] void key(const model::QualifiedName& name) {
    if (utf8_ && name.name().size() <= kCachedKeyUnits) return cachedKey(name);
    put(u'"');
    escaped(name.name());
    putAscii("\": ");
  }
  // Key values are mostly shared between the objects of a document: the bytes of a short key
  // are kept with the key value (held, so that its address stays its own) and written again for
  // the same value. False when the value is not kept.
  [[gnu::always_inline]] bool keptKey(const model::Value& key) {
    const KeptKey* entry = keptKeyOf(key);
    if (entry == nullptr || kBytes - b_ < 32) return false;
    std::memcpy(bytes_.data() + b_, entry->bytes.data(), 32);
    b_ += entry->length;
    return true;
  }
  // The bytes kept with a key value (32 of them can be copied, `length` count), or null.
  struct KeptKey;
  [[gnu::always_inline]] const KeptKey* keptKeyOf(const model::Value& key) const noexcept {
    if (!keys_) [[unlikely]] return nullptr;
    const KeptKey* pair = &keys_->kept[keptKeyAt(key)];
    return pair[0].key.get() == &key ? &pair[0] : (pair[1].key.get() == &key ? &pair[1] : nullptr);
  }
  // The same for the key of a plain object's member at a position, tried first at the entry the
  // member at that position found last (a document's objects mostly hold the same keys in order).
  [[gnu::always_inline]] const KeptKey* keptKeyOf(const model::Value& key, std::size_t position) noexcept {
    const KeptKey*& hint = positionHints_[position % positionHints_.size()];
    if (hint != nullptr && hint->key.get() == &key) [[likely]] return hint;
    const KeptKey* entry = keptKeyOf(key);
    if (entry != nullptr) hint = entry;
    return entry;
  }
  // Bytes written straight at a cursor: room for n bytes from the cursor answered, which commit()
  // then moves the output to.
  [[gnu::always_inline]] std::uint8_t* reserve(std::size_t n) {
    if (kBytes - b_ < n) [[unlikely]] drain();
    return bytes_.data() + b_;
  }
  [[gnu::always_inline]] void commit(const std::uint8_t* o) noexcept { b_ = static_cast<std::size_t>(o - bytes_.data()); }
  // The room left after the cursor o.
  [[gnu::always_inline]] std::size_t room(const std::uint8_t* o) const noexcept {
    return kBytes - static_cast<std::size_t>(o - bytes_.data());
  }
  // How much room reserve() may ask for.
  static constexpr std::size_t kMostReserved = 256;
  // How much room a record written whole may ask reserve() for.
  static constexpr std::size_t kMostRecord = 8192;
  bool utf8() const noexcept { return utf8_; }
  bool indented() const noexcept { return indent_; }
  // Lets the kept key values go (a write does not hold them past its end).
  void forgetKeys() noexcept {
    if (!keys_) return;
    for (KeptKey& entry : keys_->kept) entry.key = nullptr;
  }
  // Writes the key value's name and keeps the bytes with the value when they are short.
  void keepKey(const model::Value& key, const model::QualifiedName& name) {
    if (!utf8_ || name.name().size() > kCachedKeyUnits) return this->key(name);
    room(6 * kCachedKeyUnits + 8);
    const std::size_t start = b_;
    this->key(name);
    if (b_ - start > 32) return;
    // Two places a set: the newer in the first, the one there moving to the second.
    KeptKey* pair = &keys().kept[keptKeyAt(key)];
    pair[1] = std::move(pair[0]);
    pair[0].key = key.self();
    pair[0].length = b_ - start;
    std::memcpy(pair[0].bytes.data(), bytes_.data() + start, pair[0].length);
  }

  void drain() {
    if (b_ > 0) {
      const std::size_t n = b_;
      b_ = 0;
      text_.write(std::span<const std::uint8_t>(bytes_.data(), n));
    }
    if (n_ == 0) return;
    const std::size_t n = n_;
    n_ = 0;
    text_.write(std::u16string_view(buffer_.get(), n));
  }
  void flush() {
    drain();
    text_.flush();
  }
  void close() {
    drain();
    text_.close();
  }

 private:
  // A line feed and two spaces a level; up to 31 levels one copy of known size, in line.
  [[gnu::always_inline]] void indentedLine(std::int32_t depth) {
    static constexpr const char (&kLine)[64] = kJsonIndentedLine;
    const auto n = 1 + 2 * static_cast<std::size_t>(depth);
    if (utf8_ && n < sizeof kLine && kBytes - b_ >= sizeof kLine) [[likely]] {
      std::memcpy(bytes_.data() + b_, kLine, sizeof kLine);
      b_ += n;
      return;
    }
    longLine(depth);
  }
  [[gnu::noinline]] void longLine(std::int32_t depth) {
    put(u'\n');
    for (std::int32_t i = 0; i < depth; ++i) putAscii("  ");
  }
  // "u" and four lowercase hexadecimal digits.
  static std::string_view hexEscape(char16_t c, char (&hex)[6]) noexcept {
    static constexpr char kDigits[] = "0123456789abcdef";
    hex[0] = 'u';
    for (int i = 0; i < 4; ++i) hex[1 + i] = kDigits[(c >> (12 - 4 * i)) & 0xF];
    return std::string_view(hex, 5);
  }
  // Makes room for n more bytes.
  void room(std::size_t n) {
    if (kBytes - b_ < n) drain();
  }
  static void putReplacement(std::uint8_t*& o) noexcept {
    o[0] = 0xEF;
    o[1] = 0xBF;
    o[2] = 0xBD;
    o += 3;
  }
  void putReplacement() noexcept {
    std::uint8_t* o = bytes_.data() + b_;
    putReplacement(o);
    b_ += 3;
  }
  // One unit from 0x80 on, or a pair, as UTF-8 at o (room for four bytes made); answers the units
  // taken. A high surrogate at the end is held when `hold`, else it is U+FFFD.
  std::size_t putNonAscii(const char16_t* p, const char16_t* end, bool hold, std::uint8_t*& o) noexcept {
    const char32_t c = *p;
    if (c < 0x800) {
      o[0] = static_cast<std::uint8_t>(0xC0 | (c >> 6));
      o[1] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
      o += 2;
      return 1;
    }
    if (core::isHighSurrogate(*p)) {
      if (p + 1 == end && hold) {
        pendingHigh_ = *p;
        return 1;
      }
      if (p + 1 < end && core::isLowSurrogate(p[1])) {
        const char32_t cp = 0x10000 + ((c - 0xD800) << 10) + (char32_t(p[1]) - 0xDC00);
        o[0] = static_cast<std::uint8_t>(0xF0 | (cp >> 18));
        o[1] = static_cast<std::uint8_t>(0x80 | ((cp >> 12) & 0x3F));
        o[2] = static_cast<std::uint8_t>(0x80 | ((cp >> 6) & 0x3F));
        o[3] = static_cast<std::uint8_t>(0x80 | (cp & 0x3F));
        o += 4;
        return 2;
      }
      putReplacement(o);
      return 1;
    }
    if (core::isLowSurrogate(*p)) {
      putReplacement(o);
      return 1;
    }
    o[0] = static_cast<std::uint8_t>(0xE0 | (c >> 12));
    o[1] = static_cast<std::uint8_t>(0x80 | ((c >> 6) & 0x3F));
    o[2] = static_cast<std::uint8_t>(0x80 | (c & 0x3F));
    o += 3;
    return 1;
  }
  // Units as they are, as UTF-8.
  void encodeUtf8(const char16_t* p, const char16_t* end) {
    while (p < end) {
      room(4);
      std::uint8_t* o = bytes_.data() + b_;
      if (*p < 0x80) {
        *o++ = static_cast<std::uint8_t>(*p++);
      } else {
        p += putNonAscii(p, end, false, o);
      }
      b_ = static_cast<std::size_t>(o - bytes_.data());
    }
  }
  // Units escaped by the table, as UTF-8, in pieces for which the buffer has room whatever they
  // hold (six bytes a unit at most); runs of printable ASCII eight units a step.
  void escapedUtf8(const char16_t* p, const char16_t* end) {
    if (pendingHigh_ && p < end) {
      room(4);
      const char16_t units[2] = {pendingHigh_, *p};
      pendingHigh_ = 0;
      std::uint8_t* o = bytes_.data() + b_;
      p += putNonAscii(units, units + 2, false, o) - 1;
      b_ = static_cast<std::size_t>(o - bytes_.data());
    }
    while (p < end) {
      const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(end - p), kPiece);
      room(6 * n + kSlack);
      const char16_t* const pieceEnd = p + n;
      b_ = static_cast<std::size_t>(escapeUnitsUtf8(p, pieceEnd, end, true, bytes_.data() + b_) - bytes_.data());
    }
  }
  // Units p to pieceEnd escaped by the table as UTF-8 at o, where there is room for six bytes a
  // unit and kSlack more; answers the end of the bytes. Eight units that need nothing go in one
  // step; a pair that pieceEnd splits is taken whole (end is the text's end).
  [[gnu::always_inline]] std::uint8_t* escapeUnitsUtf8(const char16_t*& p, const char16_t* pieceEnd, const char16_t* end, bool hold,
                                                       std::uint8_t* o) noexcept {
    const char* const table = escapes_;
    // Where the units written one byte each without a break began.
    const char16_t* clean = p;
    while (p < pieceEnd) {
#if defined(__SSE2__)
      while (pieceEnd - p >= 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
        const int mask = printableJsonMask(v);
        // The eight bytes are stored whatever they hold; those of the clean units before the
        // first that needs work count.
        _mm_storel_epi64(reinterpret_cast<__m128i*>(o), _mm_packus_epi16(v, v));
        if (mask == 0) {
          p += 8;
          o += 8;
          continue;
        }
        const auto cleanUnits = static_cast<unsigned>(__builtin_ctz(static_cast<unsigned>(mask))) / 2;
        p += cleanUnits;
        o += cleanUnits;
        break;
      }
      if (p == pieceEnd) break;
      // Fewer than eight left: the last eight units again, when those before p among them were
      // written one byte each (the same bytes are written over them).
      if (const auto left = pieceEnd - p; left < 8 && p - clean >= 8 - left) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pieceEnd - 8));
        if (printableJsonMask(v) == 0) {
          _mm_storel_epi64(reinterpret_cast<__m128i*>(o - (8 - left)), _mm_packus_epi16(v, v));
          o += left;
          p = pieceEnd;
          break;
        }
        clean = pieceEnd;  // not again for this piece
      }
#endif
      const char16_t c = *p;
      const char e = table[c];
      if (e == 0) [[likely]] {
        if (c < 0x80) [[likely]] {
          *o++ = static_cast<std::uint8_t>(c);
          ++p;
        } else {
          p += putNonAscii(p, end, hold, o);
          clean = p;
        }
        continue;
      }
      *o++ = '\\';
      if (e != 'u') {
        *o++ = static_cast<std::uint8_t>(e);
      } else {
        char hex[6];
        std::memcpy(o, hexEscape(c, hex).data(), 5);
        o += 5;
      }
      clean = ++p;
    }
    return o;
  }

  // Member names repeat, and their texts are mostly shared: the bytes of a short name (its quotes
  // and the colon included) are kept with the name, whose text cannot change, and used again for
  // the same text.
  static constexpr std::size_t kCachedKeyUnits = 32;
  struct CachedKey {
    std::optional<model::QualifiedName> name;
    std::size_t length = 0;
    std::array<std::uint8_t, 200> bytes;  // the most a name can make
  };
  [[gnu::always_inline]] void cachedKey(const model::QualifiedName& name) {
    const std::u16string& text = name.name();
    CachedKey& entry = keys().named[(reinterpret_cast<std::uintptr_t>(&text) >> 4) % kNamedKeys];
    if (entry.name && &entry.name->name() == &text && entry.length <= 32 && kBytes - b_ >= 32) [[likely]] {
      // 32 bytes copied (a copy of known size), what goes beyond the name overwritten later.
      std::memcpy(bytes_.data() + b_, entry.bytes.data(), 32);
      b_ += entry.length;
      return;
    }
    uncachedKey(name, entry);
  }
  [[gnu::noinline]] void uncachedKey(const model::QualifiedName& name, CachedKey& entry) {
    const std::u16string& text = name.name();
    if (entry.name && &entry.name->name() == &text) {
      putAscii(std::string_view(reinterpret_cast<const char*>(entry.bytes.data()), entry.length));
      return;
    }
    room(6 * text.size() + 8);
    const std::size_t start = b_;
    put(u'"');
    escapedUtf8(text.data(), text.data() + text.size());
    settle();
    putAscii("\": ");
    entry.name = name;
    entry.length = b_ - start;
    std::memcpy(entry.bytes.data(), bytes_.data() + start, entry.length);
  }

 public:
  struct KeptKey {
    model::ValueRef key;
    std::size_t length = 0;
    std::array<std::uint8_t, 32> bytes;
  };

 private:
  // The first of the set's two places.
  std::size_t keptKeyAt(const model::Value& key) const noexcept {
    const auto at = reinterpret_cast<std::uintptr_t>(&key);
    return ((at >> 4) ^ (at >> 11)) % (kKeptKeys / 2) * 2;
  }
  static constexpr std::size_t kKeptKeys = 128;
  static constexpr std::size_t kNamedKeys = 64;
  // The bytes of keys written before: by key value, and by the name's text.
  struct KeyCaches {
    // Provided, so that make_unique does not zero the bytes first: only what was kept is read.
    KeyCaches() {}
    std::array<KeptKey, kKeptKeys> kept;
    std::array<CachedKey, kNamedKeys> named;
  };
  // Made at the first key (an output of no object makes none).
  KeyCaches& keys() {
    if (!keys_) [[unlikely]] keys_ = std::make_unique<KeyCaches>();
    return *keys_;
  }
  // Entries of the kept keys by member position (their keys checked again at each use).
  std::array<const KeptKey*, 8> positionHints_{};

  static constexpr std::size_t kPiece = 1024;
  // Room beyond six bytes a unit, for the quotes around a text and a store of eight bytes.
  static constexpr std::size_t kSlack = 16;
  static constexpr std::size_t kSize = 8192;
  // More than the stream buffer the SmartWriter keeps at the default bufferSize (twice 8192
  // bytes) by the most reserve() asks for, so that a buffer drained for want of that room still
  // passes it without a copy.
  static constexpr std::size_t kBytes = 16384 + kMostReserved + 64;
  SmartWriter text_;
  bool indent_;
  bool utf8_;
  const char* escapes_ = escapeTable().data();
  // Whether every std::u16string holds room for eight units (the library's own buffer).
  const bool wholeLoads_ = std::u16string().capacity() >= 7;
  char16_t pendingHigh_ = 0;
  // Units for a charset other than UTF-8 (none for UTF-8); not zero-filled: only what was put is read.
  std::unique_ptr<char16_t[]> buffer_;
  std::size_t n_ = 0;
  std::array<std::uint8_t, kBytes> bytes_;
  std::size_t b_ = 0;
  std::unique_ptr<KeyCaches> keys_;
};

// One open container. The items of an in-memory sequence are read in place (`inPlace`, the
// sequence or its array kept in `keep`); other sequences through their iterators, the item
// handed out last kept in `held` (`heldPair`). What a frame hands out stays alive while the
// frame is open and not stepped, so a container opened from it needs no count of its own.
struct JsonWriter::Frame {
  bool object = false;
  bool first = true;
  bool inPlace = false;
  // Whether the next member was found not plain already (plainObjectAt).
  bool tried = false;
  // Whether the array's elements are taken without a sink (one was not an object).
  bool unwritten = false;
  const model::Value* value = nullptr;
  // The container's value when nothing else keeps it (an unwrapped one).
  model::ValueRef owned;
  Ref<const RefCounted> keep;
  std::shared_ptr<const void> keepArray;
  std::span<const model::ValueRef> elementItems;
  // An in-place sequence's pairs, or the run the members' cursor holds in place (nextHeld).
  std::span<const model::KeyValuePair> pairItems;
  std::size_t index = 0;
  model::ValueIteratorRef elements;
  model::PairIteratorRef members;
  // A record read from CSV, its members written from its keys and field texts (no pair made).
  module::CSVObjectSeq* record = nullptr;
  // The record when it is a streamed one: its texts read in place, eight units at once.
  module::StreamedCSVObjectSeq* streamed = nullptr;
  // A streamed record's array of short strings, its elements written from its text (none made).
  const module::TextArraySeq* text = nullptr;
  model::ValueRef held;
  std::optional<model::KeyValuePair> heldPair;
  // duplicateKeyAsArray: the members by name, in order of first appearance.
  bool grouped = false;
  std::vector<std::pair<model::QualifiedName, std::vector<model::KeyValuePair>>> groups;
  std::size_t group = 0;
  std::size_t member = 0;

  // The members' next run held in place, read from its first pair.
  bool nextRun() {
    if (!members->nextHeld(pairItems)) return false;
    index = 0;
    return true;
  }
  // Back to a fresh frame; releases what it holds and keeps its room.
  void reset() {
    value = nullptr;
    owned = nullptr;
    keep = nullptr;
    keepArray.reset();
    index = 0;
    record = nullptr;
    streamed = nullptr;
    text = nullptr;
    held = nullptr;
    // A frame that reads in place has no iterator and hands out no pair of its own.
    if (!inPlace) {
      elements = nullptr;
      members = nullptr;
      heldPair.reset();
    }
    pairItems = {};
    inPlace = false;
    unwritten = false;
    if (grouped) {
      groups.clear();
      grouped = false;
      group = member = 0;
    }
  }
};

JsonWriter::JsonWriter(Ref<core::OutputStream> out, Ref<JsonWriterSettings> settings)
    : out_(std::move(out)), settings_(std::move(settings)) {}

// The bytes that lead each member of a streamed record: for the header's key at a position, the
// separator and line before it (none for the first) and the key, at most 64 bytes; kept for the
// keys and the depth they were made for.
struct JsonWriter::RecordLeads {
  static constexpr std::size_t kLeadBytes = 64;
  // Longer names are not kept: a lead is written within the room reserve() answers.
  static constexpr std::size_t kLeadNameUnits = 20;
  std::vector<model::ValueRef> keys;
  std::vector<std::array<std::uint8_t, kLeadBytes>> bytes;
  std::vector<std::uint8_t> lengths;
  std::int32_t depth = -1;
  // The keys are kept but cannot be: a key or its lead is too long.
  bool refused = false;
  // Every lead is at most 32 bytes: each is copied as 32.
  bool short32 = false;
};

JsonWriter::~JsonWriter() = default;

const DataFormat* JsonWriter::dataFormat() { return &builtInFormat<kJsonDataFormat>(); }

void JsonWriter::close() {
  if (output_) {
    output_->close();
  } else {
    out_->close();
  }
}

void JsonWriter::flush() {
  if (output_) output_->flush();
}

JsonWriter::Output& JsonWriter::output(model::EvaluationContext& ctx) {
  if (!output_) {
    output_ = std::make_unique<Output>(out_, settings_->charset(ctx), settings_->bufferSize(), settings_->indent());
  }
  return *output_;
}

void JsonWriter::doWriteValue(const model::ValueRef& value, model::EvaluationContext& ctx) {
  output(ctx);
  options_ = {settings_->skipNullOnArrays(), settings_->skipNullOnObjects(), settings_->writeAttributes(),
              settings_->duplicateKeyAsArray()};
  plainMembers_ = output_->utf8() && !options_.skipNullOnObjects && !options_.writeAttributes;
  plainArrays_ = !output_->indented() && !options_.skipNullOnArrays;
  const std::size_t base = active_;
  writing_ = value.get();
  try {
    writeOne(*writing_, ctx);
    while (active_ > base) {
      Frame& frame = *frames_[active_ - 1];
      writing_ = frame.value;
      if (const model::Value* next = step(frame, ctx)) {
        writing_ = next;
        writeOne(*next, ctx);
      }
    }
  } catch (...) {
    const model::ValueRef failing = writing_->self();
    // A frame that was being opened lets go of what it took as well.
    if (active_ < frames_.size()) *frames_[active_] = Frame();
    while (active_ > base) *frames_[--active_] = Frame();
    output_->forgetKeys();
    rethrowAsWriteFailure(*failing);
  }
  output_->forgetKeys();
}

JsonWriter::Kind JsonWriter::unlistedKind(const model::Value& value) noexcept {
  // The tests ask dynamic_cast, whose type comparisons compare names: once for the class of the
  // values before.
  const std::type_info& type = typeid(value);
  if (&type == unlistedType_) return unlistedTypeKind_;
  Kind kind = Kind::Plain;
  if (core::isa<model::KeyValue>(&value)) {
    kind = Kind::Key;
  } else if (core::isa<model::AttributeDelegateValue>(&value)) {
    kind = Kind::Attributed;
  }
  unlistedType_ = &type;
  unlistedTypeKind_ = kind;
  return kind;
}

[[gnu::always_inline]] inline JsonWriter::Kind JsonWriter::kindOf(const model::Value& value) noexcept {
  using model::ValueKind;
  static constexpr auto kinds = [] {
    std::array<Kind, model::kValueKindCount> table{};
    const auto at = [](ValueKind kind) { return static_cast<std::size_t>(kind); };
    for (std::size_t k = 0; k < table.size(); ++k) {
      const auto kind = static_cast<ValueKind>(k);
      if (core::inKinds<model::AttributeDelegateValue>(kind)) table[k] = Kind::Attributed;
      if (core::inKinds<model::KeyValue>(kind)) table[k] = Kind::Key;
    }
    table[at(core::kKindOf<JsonWriterString>)] = Kind::String;
    table[at(core::kKindOf<JsonWriterNumber>)] = Kind::Number;
    table[at(core::kKindOf<JsonWriterBoolean>)] = Kind::Boolean;
    table[at(core::kKindOf<JsonWriterObject>)] = Kind::Object;
    table[at(core::kKindOf<JsonWriterArray>)] = Kind::Array;
    table[at(core::kKindOf<JsonWriterFieldText>)] = Kind::FieldText;
    table[at(core::kKindOf<JsonWriterIndexedText>)] = Kind::IndexedText;
    table[at(core::kKindOf<JsonWriterIndexedNumber>)] = Kind::IndexedNumber;
    return table;
  }();
  const ValueKind kind = value.valueKind();
  if (kind == ValueKind::Other) [[unlikely]] return unlistedKind(value);
  return kinds[static_cast<std::size_t>(kind)];
}

[[gnu::always_inline]] inline void JsonWriter::writeKey(const model::Value& key, model::EvaluationContext& ctx) {
  Output& out = *output_;
  if (out.keptKey(key)) [[likely]] return;
  if (kindOf(key) == Kind::Key) return out.keepKey(key, static_cast<const model::KeyValue&>(key).name());
  out.key(keyName(key, ctx));
}

[[gnu::always_inline]] inline const model::QualifiedName& JsonWriter::keyName(const model::Value& key, model::EvaluationContext& ctx) {
  if (kindOf(key) == Kind::Key) return static_cast<const model::KeyValue&>(key).name();
  scratchName_ = model::ObjectSeq::nameOf(key, ctx);
  return *scratchName_;
}

void JsonWriter::addFrame() {
  // Room for four at once: a document seldom nests deeper (a frame is made only when first needed).
  if (frames_.empty()) frames_.reserve(4);
  frames_.push_back(std::make_unique<Frame>());
}

[[gnu::always_inline]] inline JsonWriter::Frame& JsonWriter::pushFrame(bool object, const model::Value& value, model::ValueRef* owner) {
  if (active_ == frames_.size()) [[unlikely]] addFrame();
  Frame& frame = *frames_[active_];
  frame.object = object;
  frame.first = true;
  frame.tried = false;
  frame.grouped = false;
  frame.index = 0;
  frame.value = &value;
  // A frame comes fresh or reset, owning nothing.
  if (owner) frame.owned = std::move(*owner);
  return frame;
}

[[gnu::always_inline]] inline void JsonWriter::opened(bool object) {
  Output& out = *output_;
  out.put(object ? u'{' : u'[');
  ++depth_;
  out.newline(depth_);
  ++active_;
}

[[gnu::always_inline]] inline void JsonWriter::openObject(const model::ObjectSeqRef& members, const model::Value& value, model::ValueRef* owner,
                                                          model::EvaluationContext& ctx) {
  Frame& frame = pushFrame(true, value, owner);
  const model::ObjectSeqKind kind = members->seqKind();
  if (std::span<const model::KeyValuePair> run; model::heldPairRun(*members, run)) [[likely]] {
    // The members of the reader's objects and of script-made ones, read in place.
    frame.inPlace = true;
    frame.pairItems = run;
    // The plain object value, kept while the frame is open, keeps its sequence.
    if (!jsonIsPlainObject(value)) frame.keep = members;
  } else if (kind == model::ObjectSeqKind::SeqObjectSeq || kind == model::ObjectSeqKind::ArrayObjectSeq ||
             kind == model::ObjectSeqKind::WithoutKeyObjectSeq) {
    model::KeyValueArray pairs = members->toArray(ctx);
    frame.inPlace = true;
    frame.pairItems = *pairs;
    frame.keepArray = std::move(pairs);
  } else if (module::CSVObjectSeq* record = module::CSVObjectSeq::of(*members);
             record && !options_.writeAttributes && !options_.skipNullOnObjects && !options_.duplicateKeyAsArray &&
             static_cast<std::int64_t>(active_) + 1 <= kJsonMaxDepth) {
    // Its fields are texts, written as their values would be (writePlain), none made.
    frame.record = record;
    frame.streamed = core::dynCast<module::StreamedCSVObjectSeq>(record);
    frame.keep = members;
  } else {
    frame.members = members->toIterator(ctx);
  }
  if (options_.duplicateKeyAsArray) [[unlikely]] groupMembers(frame, ctx);
  opened(true);
}

void JsonWriter::groupMembers(Frame& frame, model::EvaluationContext& ctx) {
  frame.grouped = true;
  std::unordered_map<model::QualifiedName, std::size_t, NameHash> index;
  while (const model::KeyValuePair* pair = nextMember(frame, ctx)) {
    const model::QualifiedName name = model::ObjectSeq::nameOf(*pair->key(), ctx);
    auto [it, added] = index.try_emplace(name, frame.groups.size());
    if (added) frame.groups.emplace_back(name, std::vector<model::KeyValuePair>{});
    frame.groups[it->second].second.push_back(*pair);
  }
}

[[gnu::always_inline]] inline void JsonWriter::openArray(const model::ArraySeqRef& elements, const model::Value& value, model::ValueRef* owner,
                                                         model::EvaluationContext&) {
  Frame& frame = pushFrame(false, value, owner);
  const JsonSeqAccess access = jsonSeqAccess(*elements);
  if (access == JsonSeqAccess::Inline) [[likely]] {
    frame.inPlace = true;
    frame.elementItems = static_cast<const InlineArraySeq&>(*elements).values();
    if (!jsonIsPlainArray(value)) frame.keep = elements;
  } else if (access == JsonSeqAccess::List) {
    model::ValueArray values = elements->toArray();
    frame.inPlace = true;
    frame.elementItems = *values;
    frame.keepArray = std::move(values);
  } else if (const auto* text = dynamic_cast<const TextArraySeq*>(elements.get());
             text && static_cast<std::int64_t>(active_) < kJsonMaxDepth) {
    // (Elements one level deeper than the limit allows go the general way, which fails.)
    frame.inPlace = true;
    frame.text = text;
    frame.keep = elements;
  } else {
    frame.elements = elements->toIterator();
  }
  opened(false);
}

// A short text is read eight units at once: one of fewer is copied into eight first.
[[gnu::always_inline]] inline void JsonWriter::writeUnits(std::u16string_view units) {
  if (units.size() >= 8) return output_->quoted(units);
  char16_t eight[8] = {};
  std::copy(units.begin(), units.end(), eight);
  output_->quoted(std::u16string_view(eight, units.size()));
}

[[gnu::always_inline]] inline void JsonWriter::writeText(const model::CharSequence& text) {
  Output& out = *output_;
  // The common kind without the virtual call.
  if (const auto* string = core::dynCast<model::StringCharSequence>(&text)) return out.quoted(*string->heldText());
  if (const auto* inlined = core::dynCast<model::InlineCharSequence>(&text)) return out.quoted(inlined->units());
  if (const std::u16string* held = text.heldText()) return out.quoted(*held);
  // Units held in memory (a field read from CSV) are written in place, no chunk iterator made.
  if (const auto units = text.heldUnits()) return writeUnits(*units);
  out.put(u'"');
  text.foreach([&](std::u16string_view chunk) { out.escapedChunk(chunk); });
  out.settle();
  out.put(u'"');
}

[[gnu::always_inline]] inline const JsonWriter::RecordLeads* JsonWriter::recordLeads(std::span<const model::ValueRef> keys, std::size_t n,
                                                                                     std::int32_t depth) {
  if (n > keys.size()) return nullptr;
  const RecordLeads* const leads = recordLeads_.get();
  if (!leads || leads->depth != depth || leads->keys.size() < n) return madeRecordLeads(keys, n, depth);
  const model::ValueRef* const held = leads->keys.data();
  for (std::size_t i = 0; i < n; ++i) {
    if (held[i].get() != keys[i].get()) return madeRecordLeads(keys, n, depth);
  }
  return leads->refused ? nullptr : leads;
}

const JsonWriter::RecordLeads* JsonWriter::madeRecordLeads(std::span<const model::ValueRef> keys, std::size_t n, std::int32_t depth) {
  Output& out = *output_;
  RecordLeads* leads = recordLeads_.get();
  if (!leads) leads = (recordLeads_ = std::make_unique<RecordLeads>()).get();
  // Made again for these keys: each lead written at the cursor and copied out, the cursor put back.
  leads->keys.clear();
  leads->bytes.clear();
  leads->lengths.clear();
  leads->depth = depth;
  leads->refused = false;
  leads->short32 = true;
  for (std::size_t i = 0; i < n; ++i) {
    const model::Value* key = keys[i].get();
    if (!key || kindOf(*key) != Kind::Key ||
        static_cast<const model::KeyValue&>(*key).name().name().size() > RecordLeads::kLeadNameUnits) {
      leads->refused = true;
      leads->keys.push_back(keys[i]);
      continue;
    }
    std::uint8_t* const start = out.reserve(Output::kMostReserved);
    out.commit(start);
    if (i > 0) {
      out.put(u',');
      out.newline(depth);
    }
    out.key(static_cast<const model::KeyValue&>(*key).name());
    const std::uint8_t* const end = out.reserve(0);
    const auto length = static_cast<std::size_t>(end - start);
    std::array<std::uint8_t, RecordLeads::kLeadBytes> lead{};
    if (length > lead.size()) {
      leads->refused = true;
    } else {
      std::memcpy(lead.data(), start, length);
    }
    out.commit(start);
    leads->keys.push_back(keys[i]);
    leads->bytes.push_back(lead);
    leads->lengths.push_back(static_cast<std::uint8_t>(length));
    leads->short32 = leads->short32 && length <= 32;
  }
  return leads->refused ? nullptr : leads;
}

bool JsonWriter::streamedRecordAt(StreamedCSVObjectSeq& record, model::EvaluationContext& ctx) {
  Output& out = *output_;
  const auto n = static_cast<std::size_t>(record.fieldCount());
  const std::u16string_view units = record.fieldUnits();
  if (!out.utf8() || n == 0 || units.size() > 1024) return false;
  const RecordLeads* leads = recordLeads(record.headerKeys(), n, depth_);
  if (!leads) return false;
  // Room for every lead copied whole and every unit escaped at six bytes.
  const std::size_t room = n * (RecordLeads::kLeadBytes + 2) + 6 * units.size() + 64;
  if (room > Output::kMostRecord) return false;
  std::uint8_t* o = out.reserve(room);
  for (std::size_t i = 0; i < n; ++i) {
    std::memcpy(o, leads->bytes[i].data(), RecordLeads::kLeadBytes);
    o += leads->lengths[i];
    out.quotedAt(record.StreamedCSVObjectSeq::fieldText(static_cast<std::int32_t>(i), ctx), o);
  }
  out.commit(o);
  return true;
}

namespace {
// Whether the fields of a line of ASCII bytes go into JSON strings as they are: every byte of
// them printable ASCII other than '"' and '\\' (the units the escape table leaves alone). The
// bytes between fields are the separator, which stands nowhere else in the line. At least 16
// bytes can be read past the last field.
[[gnu::always_inline]] inline bool jsonPlainFields(const std::uint8_t* line, std::span<const std::uint32_t> ends) noexcept {
  const std::size_t length = ends.back();
  // (A line of one field has none: a space, which no escape touches, stands for it.)
  const std::uint8_t separator = ends.size() > 1 ? line[ends[0]] : ' ';
#if defined(__SSE2__)
  const __m128i space = _mm_set1_epi8(0x20);
  const __m128i tilde = _mm_set1_epi8('~');
  const __m128i quote = _mm_set1_epi8('"');
  const __m128i backslash = _mm_set1_epi8('\\');
  const __m128i between = _mm_set1_epi8(static_cast<char>(separator));
  for (std::size_t i = 0; i < length; i += 16) {
    const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(line + i));
    // Signed, the bytes from 0x80 on are below 0x20 as well.
    const __m128i outside = _mm_or_si128(_mm_cmplt_epi8(b, space), _mm_cmpgt_epi8(b, tilde));
    const __m128i escaped = _mm_or_si128(outside, _mm_or_si128(_mm_cmpeq_epi8(b, quote), _mm_cmpeq_epi8(b, backslash)));
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_andnot_si128(_mm_cmpeq_epi8(b, between), escaped)));
    if (length - i < 16) mask &= (1U << (length - i)) - 1;
    if (mask != 0) return false;
  }
  return true;
#else
  for (std::size_t i = 0; i < length; ++i) {
    const std::uint8_t c = line[i];
    if (c != separator && (c < 0x20 || c > 0x7E || c == '"' || c == '\\')) return false;
  }
  return true;
#endif
}
}  // namespace

bool JsonWriter::textLineAt(std::span<const model::ValueRef> keys, const std::uint8_t* line, std::span<const std::uint32_t> ends,
                            bool first) {
  const std::size_t n = ends.size();
  if (n == 0 || static_cast<std::int64_t>(active_) + 1 > kJsonMaxDepth) return false;
  const RecordLeads* leads = recordLeads(keys, n, depth_ + 1);
  return leads && leadLineAt(*leads, line, ends, first);
}

std::size_t JsonWriter::textLinesAt(std::span<const model::ValueRef> keys, const std::uint8_t* bytes, const std::uint32_t* starts,
                                    const std::uint32_t* ends, std::size_t count, bool first) {
  const std::size_t n = keys.size();
  if (count == 0 || n == 0 || static_cast<std::int64_t>(active_) + 1 > kJsonMaxDepth) return 0;
  const RecordLeads* leads = recordLeads(keys, n, depth_ + 1);
  if (!leads) return 0;
  for (std::size_t k = 0; k < count; ++k) {
    if (!leadLineAt(*leads, bytes + starts[k], {ends + k * n, n}, first && k == 0)) return k;
  }
  return count;
}

[[gnu::always_inline]] inline bool JsonWriter::leadLineAt(const RecordLeads& leadsOf, const std::uint8_t* line,
                                                          std::span<const std::uint32_t> ends, bool first) {
  Output& out = *output_;
  const std::size_t n = ends.size();
  if (ends[n - 1] > 1024 || !jsonPlainFields(line, ends)) return false;
  const RecordLeads* const leads = &leadsOf;
  // Two lines, every lead copied whole and every field copied sixteen bytes or more at a time.
  const std::size_t room = 2 * sizeof kJsonIndentedLine + n * (RecordLeads::kLeadBytes + 2 + 16) + ends[n - 1] + 64;
  if (room > Output::kMostRecord) return false;
  const bool indented = out.indented();
  const std::size_t inner = indented ? 1 + 2 * static_cast<std::size_t>(depth_ + 1) : 0;
  std::uint8_t* o = out.reserve(room);
  if (!first) {
    *o++ = ',';
    if (indented) o = jsonLineAt(o, 1 + 2 * static_cast<std::size_t>(depth_));
  }
  *o++ = '{';
  if (indented) o = jsonLineAt(o, inner);
  // Each lead and field at the cursor: the lead copied whole (32 or 64 bytes), a short field as
  // sixteen bytes.
  const auto fields = [&]<std::size_t kLead>() __attribute__((always_inline)) {
    const std::array<std::uint8_t, RecordLeads::kLeadBytes>* const bytes = leads->bytes.data();
    const std::uint8_t* const lengths = leads->lengths.data();
    std::uint32_t from = 0;
    for (std::size_t i = 0; i < n; ++i) {
      std::memcpy(o, bytes[i].data(), kLead);
      o += lengths[i];
      *o++ = '"';
      const std::uint32_t size = ends[i] - from;
      if (size <= 16) [[likely]] {
        std::memcpy(o, line + from, 16);
      } else {
        std::memcpy(o, line + from, size);
      }
      o += size;
      *o++ = '"';
      from = ends[i] + 1;
    }
  };
  if (leads->short32) [[likely]] {
    fields.template operator()<32>();
  } else {
    fields.template operator()<RecordLeads::kLeadBytes>();
  }
  if (indented) o = jsonLineAt(o, inner - 2);
  *o++ = '}';
  out.commit(o);
  return true;
}

namespace {
// The canonical text of a decimal whose unscaled value fits in 64 bits and whose scale is 0 to 18,
// when that text is plain digits (Number::toCanonicalString's, without its big arithmetic), in the
// buffer, which can be read 32 bytes on from its start; empty when the decimal needs the general
// form.
[[gnu::always_inline]] inline std::string_view plainDecimalText(const model::Number& number, bool stripTrailingZeroes,
                                                           char (&buffer)[kJsonNumberBuffer]) {
  static constexpr std::uint64_t kPowers[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000, 1000000000,
                                              10000000000, 100000000000, 1000000000000};
  std::int64_t v;
  std::int32_t scale;
  if (!number.smallDecimal(v, scale) || scale < 0 || scale > 18) return {};
  if (v == 0 || v == INT64_MIN) return {};
  std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
  if (stripTrailingZeroes && scale > 0 && u % 10 == 0) [[unlikely]] {
    do {
      u /= 10;
      --scale;
    } while (scale > 0 && u % 10 == 0);
  }
  // More than six zeros after the point take the exponent form.
  if (scale > 6 && u < kPowers[scale - 6]) return {};
  char* const end = buffer + kJsonNumberEnd;
  if (scale >= 1 && scale <= 7 && u < kPowers[8]) [[likely]] {
    // The eight digits at text, then the fraction's moved one place on for the point; the
    // integer part without its leading zeros but at least one digit.
    const std::uint64_t digits = core::eightDigitValues(static_cast<std::uint32_t>(u));
    const std::uint64_t ascii = digits + 0x3030303030303030ULL;
    const auto point = static_cast<unsigned>(8 - scale);
    char* const text = buffer + 1;
    std::memcpy(text, &ascii, 8);
    const std::uint64_t fraction = ascii >> (8 * point);
    std::memcpy(text + point + 1, &fraction, 8);
    text[point] = '.';
    char* start = text + std::min(static_cast<unsigned>(__builtin_ctzll(digits)) / 8, point - 1);
    if (v < 0) *--start = '-';
    return std::string_view(start, static_cast<std::size_t>(text + 9 - start));
  }
  char* start = end;
  if (scale > 0) {
    // The digits after the point, zeros included, two a step.
    start = core::lowDigitsBefore(u, static_cast<std::size_t>(scale), start);
    *--start = '.';
    if (u == 0) {
      *--start = '0';
    } else {
      start = core::digitsBefore(u, start);
    }
  } else {
    start = core::digitsBefore(u, start);
  }
  if (v < 0) *--start = '-';
  return std::string_view(start, static_cast<std::size_t>(end - start));
}
}  // namespace

[[gnu::always_inline]] inline void JsonWriter::writeNumber(const model::Number& number, model::EvaluationContext& ctx) {
  if (number.isLong()) [[likely]] {
    char text[kJsonNumberBuffer];
    const char* start = jsonLongText(number.longValue(), text);
    return output_->putNumber(start, static_cast<std::size_t>(text + kJsonNumberEnd - start));
  }
  writeDecimal(number, ctx);
}

void JsonWriter::writeDecimal(const model::Number& number, model::EvaluationContext& ctx) {
  Output& out = *output_;
  char text[kJsonNumberBuffer];
  if (!stripTrailingZeroes_) stripTrailingZeroes_ = ctx.serviceManager().settingsService()->executionSettings().stripTrailingZeroes();
  if (const std::string_view plain = plainDecimalText(number, *stripTrailingZeroes_, text); !plain.empty()) {
    return out.putNumber(plain.data(), plain.size());
  }
  out.putAscii(number.toCanonicalString(*stripTrailingZeroes_));
}

void JsonWriter::writeOne(const model::Value& value, model::EvaluationContext& ctx) {
  if (static_cast<std::int64_t>(active_) > kJsonMaxDepth) {
    throw JsonWriterException("The value nests more than " + std::to_string(kJsonMaxDepth) + " levels deep", value.location());
  }
  const model::Value* v = &value;
  model::ValueRef unwrapped;
  Kind kind = kindOf(*v);
  switch (kind) {
    case Kind::String:
      return writeText(*jsonStringText(*v));
    case Kind::FieldText:
      return writeUnits(jsonFieldUnits(*v));
    case Kind::Number:
      return writeNumber(jsonNumber(*v), ctx);
    case Kind::Boolean:
      return output_->putAscii(jsonBoolean(*v) ? std::string_view("true") : std::string_view("false"));
    case Kind::Object:
      return openObject(jsonObjectMembers(*v), *v, nullptr, ctx);
    case Kind::Array:
      return openArray(jsonArrayElements(*v), *v, nullptr, ctx);
    case Kind::IndexedText:
      if (output_->utf8() && static_cast<const JsonWriterIndexedText&>(*v).putIfPlain([&](std::string_view text) {
            output_->quotedAscii(text);
          })) {
        return;
      }
      break;
    case Kind::IndexedNumber:
      if (output_->utf8() &&
          static_cast<const JsonWriterIndexedNumber&>(*v).putIfPlain([&](std::string_view text) { output_->putAscii(text); })) {
        return;
      }
      break;
    case Kind::Attributed:
      if (options_.writeAttributes) break;
      while (kind == Kind::Attributed) {
        unwrapped = static_cast<const model::AttributeDelegateValue*>(v)->wrapped();
        v = unwrapped.get();
        kind = kindOf(*v);
      }
      break;
    default:
      break;
  }
  Output& out = *output_;
  // The value written is kept by its container's frame or by the caller; one unwrapped here is
  // kept by its own frame.
  const model::Content content = v->evaluate(ctx);
  if (const auto* object = content.getIf<model::ObjectSeqRef>()) return openObject(*object, *v, v == &value ? nullptr : &unwrapped, ctx);
  if (const auto* array = content.getIf<model::ArraySeqRef>()) return openArray(*array, *v, v == &value ? nullptr : &unwrapped, ctx);
  if (content.is<model::RangeRef>()) {
    const model::ValueRef asArray = model::RuntimeTypes::get(model::TypeKind::Array).coerce(v->self(), ctx);
    return openArray(asArray->evaluate(ctx).as<model::ArraySeqRef>(), *v, v == &value ? nullptr : &unwrapped, ctx);
  }
  if (const auto* number = content.getIf<model::Number>()) return writeNumber(*number, ctx);
  if (const auto* boolean = content.getIf<bool>()) return out.putAscii(*boolean ? std::string_view("true") : std::string_view("false"));
  if (content.isAbsent()) return out.putAscii("null");
  if (const auto* binary = content.getIf<model::BinaryRef>()) return writeBinary(**binary, *v, ctx);
  if (const auto* chars = content.getIf<model::TextRef>()) return writeText(**chars);
  const model::ValueRef asText = model::RuntimeTypes::get(model::TypeKind::String).withSchema(v->schema(ctx))->coerce(v->self(), ctx);
  writeText(*asText->evaluate(ctx).as<model::TextRef>());
}

[[gnu::always_inline]] inline const model::Value* JsonWriter::nextElement(Frame& frame, model::EvaluationContext& ctx,
                                                                          model::MemberSink* sink) {
  const bool skipNulls = options_.skipNullOnArrays;
  for (;;) {
    const model::Value* element = nullptr;
    if (frame.inPlace) {
      const auto items = frame.elementItems;
      if (frame.index == items.size()) return nullptr;
      // The walk is bound by the latency of reaching each value: the next ones are asked for early.
      if (frame.index + kWriterLookAhead < items.size()) __builtin_prefetch(items[frame.index + kWriterLookAhead].get());
      if (frame.index + kWriterSeqLookAhead < items.size()) {
        const model::Value& soon = *items[frame.index + kWriterSeqLookAhead];
        if (jsonIsPlainObject(soon)) {
          const char* seq = reinterpret_cast<const char*>(jsonObjectMembers(soon).get());
          __builtin_prefetch(seq);
          __builtin_prefetch(seq + 64);
          __builtin_prefetch(seq + 128);
        }
      }
      if (frame.index + kWriterPairLookAhead < items.size()) {
        const model::Value& soon = *items[frame.index + kWriterPairLookAhead];
        if (jsonIsPlainObject(soon)) {
          const model::ObjectSeq& seq = *jsonObjectMembers(soon);
          if (std::span<const model::KeyValuePair> run; model::heldPairRun(seq, run)) {
            for (const model::KeyValuePair& pair : run) __builtin_prefetch(pair.value().get());
          }
        }
      }
      element = items[frame.index++].get();
    } else if (sink && !frame.unwritten) {
      // The elements the sink writes are skipped: the first it did not, or the end.
      frame.held = frame.elements->nextWrittenRun(*sink);
      if (!frame.held) return nullptr;
      // Elements that are not objects are not offered to the sink again.
      frame.unwritten = kindOf(*frame.held) != Kind::Object;
      element = frame.held.get();
    } else {
      if (!frame.elements->hasNext()) return nullptr;
      frame.held = frame.elements->next();
      element = frame.held.get();
    }
    if (!skipNulls || !model::RuntimeTypes::get(model::TypeKind::Null).accepts(*element, ctx)) return element;
  }
}

[[gnu::always_inline]] inline const model::KeyValuePair* JsonWriter::nextMember(Frame& frame, model::EvaluationContext& ctx) {
  const bool skipNulls = options_.skipNullOnObjects;
  for (;;) {
    const model::KeyValuePair* pair = nullptr;
    if (frame.inPlace) {
      const auto items = frame.pairItems;
      if (frame.index == items.size()) return nullptr;
      if (frame.index + 1 < items.size()) {
        __builtin_prefetch(items[frame.index + 1].key().get());
        __builtin_prefetch(items[frame.index + 1].value().get());
      }
      pair = &items[frame.index++];
    } else if (frame.index < frame.pairItems.size() || frame.nextRun()) {
      // A run of pairs its cursor holds in place.
      const auto items = frame.pairItems;
      if (frame.index + 1 < items.size()) {
        __builtin_prefetch(items[frame.index + 1].key().get());
        __builtin_prefetch(items[frame.index + 1].value().get());
      }
      pair = &items[frame.index++];
    } else {
      if (!frame.members->hasNext()) return nullptr;
      frame.heldPair = frame.members->next();
      pair = &*frame.heldPair;
    }
    if (!skipNulls || !model::RuntimeTypes::get(model::TypeKind::Null).accepts(*pair->value(), ctx)) return pair;
  }
}

[[gnu::always_inline]] inline const model::Value* JsonWriter::memberValue(Frame& frame, const model::KeyValuePair& pair, model::EvaluationContext& ctx) {
  if (!options_.writeAttributes) return pair.value().get();
  frame.held = attributedValue(pair, true, ctx);
  return frame.held.get();
}

[[gnu::always_inline]] inline JsonWriter::Plain JsonWriter::writePlain(const model::Value& item, const Frame& frame,
                                                                       model::EvaluationContext& ctx) {
  // Deeper than the limit, writeOne gives the failure.
  if (static_cast<std::int64_t>(active_) > kJsonMaxDepth) return Plain::No;
  const Kind kind = kindOf(item);
  if (kind == Kind::String) {
    writing_ = &item;
    writeText(*jsonStringText(item));
  } else if (kind == Kind::FieldText) {
    writing_ = &item;
    writeUnits(jsonFieldUnits(item));
  } else if (kind == Kind::Number) {
    writing_ = &item;
    writeNumber(jsonNumber(item), ctx);
  } else if (kind == Kind::Boolean) {
    writing_ = &item;
    output_->putAscii(jsonBoolean(item) ? std::string_view("true") : std::string_view("false"));
  } else if (kind == Kind::Object) {
    // Opened here; the walk goes on in its frame.
    writing_ = &item;
    openObject(jsonObjectMembers(item), item, nullptr, ctx);
    return Plain::Opened;
  } else if (kind == Kind::Array) {
    writing_ = &item;
    openArray(jsonArrayElements(item), item, nullptr, ctx);
    return Plain::Opened;
  } else {
    return Plain::No;
  }
  writing_ = frame.value;
  return Plain::Written;
}

// A plain text, 64-bit integer or Boolean at q, q moved past it; false (nothing counted) for any
// other value or kind. Room for 34 bytes (a number's 32 copied).
[[gnu::always_inline]] inline bool JsonWriter::plainScalarAt(const model::Value& value, Kind kind, std::uint8_t*& q) {
  if (kind == Kind::String) {
    const model::CharSequence& text = *jsonStringText(value);
    if (const auto* inlined = core::dynCast<model::InlineCharSequence>(&text)) {
      return output_->quotedShort(inlined->units(), q);
    }
    const auto* string = core::dynCast<model::StringCharSequence>(&text);
    return string && output_->quotedShort(*string->heldText(), q);
  }
  if (kind == Kind::Boolean) {
    const bool set = jsonBoolean(value);
    std::memcpy(q, set ? "true\0\0\0" : "false\0\0", 8);
    q += set ? 4 : 5;
    return true;
  }
  if (kind != Kind::Number) return false;
  const model::Number& number = jsonNumber(value);
  if (!number.isLong()) return false;
  char text[kJsonNumberBuffer];
  const char* start = jsonLongText(number.longValue(), text);
  std::memcpy(q, start, 32);
  q += text + kJsonNumberEnd - start;
  return true;
}

// A plain array of up to kPlainArrayMost elements, each a plain scalar, written whole at q
// (compact output only), q moved past it; false, nothing counted, for any other.
[[gnu::always_inline]] inline bool JsonWriter::plainArrayAt(const model::Value& value, std::uint8_t*& q) {
  const model::ArraySeq& seq = *jsonArrayElements(value);
  if (seq.seqKind() != model::ArraySeqKind::InlineArraySeq) return false;
  const std::span<const model::ValueRef> items = static_cast<const InlineArraySeq&>(seq).values();
  if (items.size() > kPlainArrayMost) return false;
  // Its elements are one level deeper than the limit allows: writeOne gives the failure.
  if (static_cast<std::int64_t>(active_) + 1 > kJsonMaxDepth) return false;
  std::uint8_t* t = q;
  *t++ = '[';
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (i != 0) *t++ = ',';
    const model::Value& item = *items[i];
    if (!plainScalarAt(item, kindOf(item), t)) return false;
  }
  *t++ = ']';
  q = t;
  return true;
}

// One member at q: its comma and line when it is not the first (a line of `line` bytes, none for
// 0), its kept key and its plain value, q moved past them; KeyOnly (q past the key) for a decimal
// that needs writeDecimal, No (nothing counted) for any other member. Room for kMemberRoom bytes.
[[gnu::always_inline]] inline JsonWriter::MemberAt JsonWriter::plainMemberAt(const model::KeyValuePair& pair, std::size_t position,
                                                                            bool first, std::size_t line, std::uint8_t*& q) {
  const Output::KeptKey* key = output_->keptKeyOf(*pair.key(), position);
  if (key == nullptr) return MemberAt::No;
  const model::Value& value = *pair.value();
  const Kind kind = kindOf(value);
  if (kind != Kind::String && kind != Kind::Number && kind != Kind::Boolean && (kind != Kind::Array || !plainArrays_)) {
    return MemberAt::No;
  }
  std::uint8_t* t = q;
  if (!first) {
    *t++ = ',';
    if (line != 0) t = jsonLineAt(t, line);
  }
  std::memcpy(t, key->bytes.data(), 32);
  t += key->length;
  if (kind == Kind::Array) {
    if (!plainArrayAt(value, t)) return MemberAt::No;
  } else if (!plainScalarAt(value, kind, t)) {
    if (kind != Kind::Number) return MemberAt::No;
    // A decimal: plain digits once the setting is known, else (and for the general form) through
    // writeDecimal.
    char text[kJsonNumberBuffer];
    const std::string_view plain =
        stripTrailingZeroes_ ? plainDecimalText(jsonNumber(value), *stripTrailingZeroes_, text) : std::string_view();
    if (plain.empty()) {
      q = t;
      return MemberAt::KeyOnly;
    }
    std::memcpy(t, plain.data(), 32);
    t += plain.size();
  }
  q = t;
  return MemberAt::Written;
}

JsonWriter::MemberAt JsonWriter::plainNumberMemberAt(const model::KeyValuePair& pair, const model::Number& number,
                                                     std::size_t position, bool first, std::size_t line,
                                                     std::uint8_t*& q) {
  const Output::KeptKey* key = output_->keptKeyOf(*pair.key(), position);
  if (key == nullptr) return MemberAt::No;
  std::uint8_t* t = q;
  if (!first) {
    *t++ = ',';
    if (line != 0) t = jsonLineAt(t, line);
  }
  std::memcpy(t, key->bytes.data(), 32);
  t += key->length;
  // As plainScalarAt and plainMemberAt write a number value's number.
  char text[kJsonNumberBuffer];
  if (number.isLong()) {
    const char* start = jsonLongText(number.longValue(), text);
    std::memcpy(t, start, 32);
    t += text + kJsonNumberEnd - start;
  } else {
    const std::string_view plain =
        stripTrailingZeroes_ ? plainDecimalText(number, *stripTrailingZeroes_, text) : std::string_view();
    if (plain.empty()) return MemberAt::No;
    std::memcpy(t, plain.data(), 32);
    t += plain.size();
  }
  q = t;
  return MemberAt::Written;
}

void JsonWriter::plainMembers(Frame& frame, model::EvaluationContext& ctx) {
  static_assert(kMemberRoom >= 1 + 64 + 32 + 34);
  static_assert(kMemberRoom <= Output::kMostReserved);
  // Deeper than the limit, writeOne gives the failure.
  if (static_cast<std::int64_t>(active_) > kJsonMaxDepth) return;
  Output& out = *output_;
  const model::KeyValuePair* const begin = frame.pairItems.data();
  const model::KeyValuePair* const end = begin + frame.pairItems.size();
  const model::KeyValuePair* p = begin + frame.index;
  const std::size_t line = out.indented() ? 1 + 2 * static_cast<std::size_t>(depth_) : 0;
  bool first = frame.first;
  std::uint8_t* o = out.reserve(kMemberRoom);
  for (; p != end; ++p) {
    if (p + 1 != end) {
      __builtin_prefetch(p[1].key().get());
      __builtin_prefetch(p[1].value().get());
    }
    // The member is written at q and kept (o moved to q) once its value is known to be plain.
    std::uint8_t* q = o;
    const MemberAt at = plainMemberAt(*p, static_cast<std::size_t>(p - begin), first, line, q);
    if (at == MemberAt::No) break;
    first = false;
    if (at == MemberAt::KeyOnly) [[unlikely]] {
      const model::Value& value = *p->value();
      out.commit(q);
      writing_ = &value;
      writeDecimal(jsonNumber(value), ctx);
      writing_ = frame.value;
      o = out.reserve(kMemberRoom);
      continue;
    }
    o = q;
    if (out.room(o) < kMemberRoom) [[unlikely]] {
      out.commit(o);
      o = out.reserve(kMemberRoom);
    }
  }
  out.commit(o);
  frame.first = first;
  frame.index = static_cast<std::size_t>(p - begin);
}

// An in-memory object written at the output's cursor as openObject, the steps and the close would
// write it: whole while its members are plain; at the first that is not (or a decimal before the
// trailing-zero setting is read, or the buffer's end) it goes on in a frame of its own from that
// member, as openObject and plainMembers would have left it. No, nothing written, for any other
// value. Compact output or a nesting of at most 29 levels (its lines are copies of the fixed one).
JsonWriter::Plain JsonWriter::plainObjectAt(const model::Value& value) {
  if (kindOf(value) != Kind::Object) return Plain::No;
  const model::ObjectSeq& seq = *jsonObjectMembers(value);
  std::span<const model::KeyValuePair> pairs;
  if (!model::heldPairRun(seq, pairs)) return Plain::No;
  // Its members are one level deeper than the limit allows: writeOne gives the failure.
  if (pairs.empty() || static_cast<std::int64_t>(active_) + 1 > kJsonMaxDepth) return Plain::No;
  Output& out = *output_;
  const bool indented = out.indented();
  const std::size_t inner = indented ? 1 + 2 * static_cast<std::size_t>(depth_ + 1) : 0;
  std::uint8_t* q = out.reserve(kMemberRoom);
  *q++ = '{';
  if (indented) q = jsonLineAt(q, inner);
  std::size_t index = 0;
  MemberAt at = MemberAt::Written;
  for (; index < pairs.size(); ++index) {
    // Short of room, the frame's walk tries the member again.
    if (out.room(q) < kMemberRoom) [[unlikely]] {
      at = MemberAt::Written;
      break;
    }
    std::uint8_t* t = q;
    at = plainMemberAt(pairs[index], index, index == 0, inner, t);
    if (at != MemberAt::Written) break;
    q = t;
  }
  if (index == pairs.size() && out.room(q) > sizeof kJsonIndentedLine) [[likely]] {
    if (indented) q = jsonLineAt(q, inner - 2);
    *q++ = '}';
    out.commit(q);
    return Plain::Written;
  }
  out.commit(q);
  writing_ = &value;
  Frame& frame = pushFrame(true, value, nullptr);
  frame.inPlace = true;
  frame.pairItems = pairs;
  frame.index = index;
  frame.first = index == 0;
  // A member found not plain is written by the walk without being tried again.
  frame.tried = at == MemberAt::No;
  ++depth_;
  ++active_;
  return Plain::Opened;
}

bool JsonWriter::plainPairsAt(std::span<const model::KeyValuePair> pairs, bool first, const model::UnmadeValue* unmade) {
  if (pairs.empty() || static_cast<std::int64_t>(active_) + 1 > kJsonMaxDepth) return false;
  Output& out = *output_;
  const bool indented = out.indented();
  const std::size_t inner = indented ? 1 + 2 * static_cast<std::size_t>(depth_ + 1) : 0;
  // The separator and the bracket with its line take at most 130 bytes of the room.
  static_assert(kMemberRoom >= 2 + 2 * sizeof kJsonIndentedLine);
  std::uint8_t* q = out.reserve(kMemberRoom);
  if (!first) {
    *q++ = ',';
    if (indented) q = jsonLineAt(q, 1 + 2 * static_cast<std::size_t>(depth_));
  }
  *q++ = '{';
  if (indented) q = jsonLineAt(q, inner);
  for (std::size_t index = 0; index < pairs.size(); ++index) {
    if (out.room(q) < kMemberRoom) [[unlikely]] return false;
    std::uint8_t* t = q;
    const model::KeyValuePair& pair = pairs[index];
    const MemberAt at = !unmade || pair.value()
                            ? plainMemberAt(pair, index, index == 0, inner, t)
                            : plainNumberMemberAt(pair, *unmade[index].number, index, index == 0, inner, t);
    if (at != MemberAt::Written) return false;
    q = t;
  }
  if (out.room(q) <= sizeof kJsonIndentedLine) [[unlikely]] return false;
  if (indented) q = jsonLineAt(q, inner - 2);
  *q++ = '}';
  out.commit(q);
  return true;
}

// Takes the members of an element of the frame's array that its cursor makes only to be written.
class JsonWriter::ElementSink final : public model::MemberSink {
 public:
  ElementSink(JsonWriter& writer, Frame& frame) noexcept : MemberSink(false, true, true), writer_(writer), frame_(frame) {}
  bool takeMembers(std::span<const model::KeyValuePair> pairs, const model::UnmadeValue* unmade) override {
    if (!writer_.plainPairsAt(pairs, frame_.first, unmade)) return false;
    frame_.first = false;
    return true;
  }
  bool takeTextLine(std::span<const model::ValueRef> keys, const std::uint8_t* line, std::span<const std::uint32_t> ends) override {
    if (!writer_.textLineAt(keys, line, ends, frame_.first)) return false;
    frame_.first = false;
    return true;
  }
  std::size_t takeTextLines(std::span<const model::ValueRef> keys, const std::uint8_t* bytes, const std::uint32_t* starts,
                            const std::uint32_t* ends, std::size_t count) override {
    const std::size_t taken = writer_.textLinesAt(keys, bytes, starts, ends, count, frame_.first);
    if (taken > 0) frame_.first = false;
    return taken;
  }

 private:
  JsonWriter& writer_;
  Frame& frame_;
};

[[gnu::always_inline]] inline const model::Value* JsonWriter::step(Frame& frame, model::EvaluationContext& ctx) {
  Output& out = *output_;
  auto separate = [&]() __attribute__((always_inline)) {
    if (!frame.first) {
      out.put(u',');
      out.newline(depth_);
    }
    frame.first = false;
  };
  if (const module::TextArraySeq* text = frame.text) {
    // Plain strings, written as their values would be.
    if (frame.index == 0) {
      text->eachText([&](std::u16string_view units) __attribute__((always_inline)) {
        separate();
        out.quoted(units);
      });
      frame.index = 1;
    }
  } else if (!frame.object) {
    const bool objects = plainMembers_ && !options_.duplicateKeyAsArray && depth_ < 30;
    // Elements made only to be written: written from their members where they are plain.
    ElementSink sink(*this, frame);
    model::MemberSink* const into = objects && !frame.inPlace ? &sink : nullptr;
    while (const model::Value* element = nextElement(frame, ctx, into)) {
      separate();
      if (objects) {
        if (const Plain plain = plainObjectAt(*element); plain != Plain::No) {
          if (plain == Plain::Opened) return nullptr;
          continue;
        }
      }
      if (const Plain plain = writePlain(*element, frame, ctx); plain != Plain::Written) return plain == Plain::No ? element : nullptr;
    }
  } else if (module::CSVObjectSeq* record = frame.record) {
    if (frame.streamed && frame.index == 0 && streamedRecordAt(*frame.streamed, ctx)) frame.index = static_cast<std::size_t>(record->fieldCount());
    for (const std::int32_t count = record->fieldCount(); frame.index < static_cast<std::size_t>(count);) {
      const auto position = static_cast<std::int32_t>(frame.index++);
      separate();
      if (const model::Value* key = record->headerKeyAt(position)) {
        writeKey(*key, ctx);
      } else {
        writeKey(*record->labels(position), ctx);
      }
      if (module::StreamedCSVObjectSeq* streamed = frame.streamed) {
        // The record's room holds its slack past the last field: the field is loaded in place.
        output_->quoted(streamed->StreamedCSVObjectSeq::fieldText(position, ctx));
      } else {
        writeUnits(record->fieldText(position, ctx));
      }
    }
  } else if (!frame.grouped) {
    const bool plain = frame.inPlace && plainMembers_ && depth_ < 31;
    // A member's object written whole where its members are plain, as an array's element is.
    const bool objects = plainMembers_ && !options_.duplicateKeyAsArray && depth_ < 30;
    for (;;) {
      if (plain && !frame.tried) plainMembers(frame, ctx);
      frame.tried = false;
      const model::KeyValuePair* pair = nextMember(frame, ctx);
      if (pair == nullptr) break;
      separate();
      writeKey(*pair->key(), ctx);
      const model::Value* value = memberValue(frame, *pair, ctx);
      if (objects) {
        if (const Plain whole = plainObjectAt(*value); whole != Plain::No) {
          if (whole == Plain::Opened) return nullptr;
          continue;
        }
      }
      if (const Plain plain = writePlain(*value, frame, ctx); plain != Plain::Written) return plain == Plain::No ? value : nullptr;
    }
  } else {
    while (frame.group < frame.groups.size()) {
      auto& [name, members] = frame.groups[frame.group];
      if (members.size() == 1) {
        separate();
        out.key(name);
        ++frame.group;
        return memberValue(frame, members[0], ctx);
      }
      // Two or more: their values as one array, at the key's own level of indentation.
      if (frame.member == members.size()) {
        out.newline(depth_);
        out.put(u']');
        frame.member = 0;
        ++frame.group;
        continue;
      }
      if (frame.member == 0) {
        separate();
        out.key(name);
        out.put(u'[');
      } else {
        out.put(u',');
      }
      out.newline(depth_);
      return memberValue(frame, members[frame.member++], ctx);
    }
  }
  --depth_;
  out.newline(depth_);
  out.put(frame.object ? u'}' : u']');
  frame.reset();
  --active_;
  return nullptr;
}

void JsonWriter::writeBinary(core::SeekableStream& stream, const model::Value& value, model::EvaluationContext& ctx) {
  const platform::Charset* charset = nullptr;
  if (ctx.serviceManager().settingsService()->jsonWriterSettings().decodeBinariesWithWriterEncoding()) {
    charset = &output_->charset();
  } else if (const model::SchemaRef schema = value.schema(ctx)) {
    if (const auto name = schema->encoding(ctx)) {
      const std::string text = core::toUtf8(*name);
      charset = platform::Charset::forName(text);
      if (!charset) throw JsonWriterException("Charset " + text + " is not supported", value.location());
    }
  }
  if (!charset) charset = &ModuleServices::fallbackCharset(ctx);
  // Read and decoded whole, each piece counted for the time limit.
  TimeLimitPoll timeLimit(ctx);
  const std::vector<std::uint8_t> bytes =
      core::getBytesFromSeekableStream(stream, false, *ctx.serviceManager().memoryService(), &timeLimit);
  Output& out = *output_;
  out.put(u'"');
  out.escaped(decodeCounted(*charset, bytes, timeLimit));
  out.put(u'"');
}

}  // namespace corvane::module
