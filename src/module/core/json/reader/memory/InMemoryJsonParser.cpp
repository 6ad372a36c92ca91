#include "module/core/json/reader/memory/InMemoryJsonParser.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <iterator>
#include <limits>
#include <tuple>
#include <memory>
#include <vector>

#include "model/structure/ArraySeq.h"
#include "model/structure/InlineCharSequence.h"
#include "model/structure/ObjectSeq.h"
#include "model/structure/ReleasedOnThreads.h"
#include "model/structure/UnownedCharSequence.h"
#include "model/values/ArrayValue.h"
#include "model/values/BooleanValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/core/json/reader/JsonNumbers.h"
#include "module/core/json/reader/memory/InlineSeqs.h"
#include "platform/math/MathContext.h"
#include "platform/math/MathErrors.h"

namespace corvane::module {

namespace {
// Keys of at most this many units are shared within one read, up to this many of them.
constexpr std::size_t kSharedKeyLength = 32;
constexpr std::size_t kSharedKeys = 4096;
// Plain string texts of at most this many units are shared with the same text met last.
constexpr std::size_t kSharedTextLength = 16;

// The handles of a held item (released with it).
void releaseHeld(const model::Value* value) noexcept { model::ValueRef::adopt(value); }
void releaseHeld(const HeldPair& pair) noexcept {
  model::ValueRef::adopt(pair.key);
  model::ValueRef::adopt(pair.value);
}
// The handles as the items of a list, which adopts them.
std::vector<model::ValueRef> adoptedList(std::span<const model::Value* const> values) {
  std::vector<model::ValueRef> list;
  list.reserve(values.size());
  for (const model::Value* value : values) list.push_back(model::ValueRef::adopt(value));
  return list;
}
std::vector<model::KeyValuePair> adoptedList(std::span<const HeldPair> pairs) {
  std::vector<model::KeyValuePair> list;
  list.reserve(pairs.size());
  for (const HeldPair& pair : pairs) list.emplace_back(model::ValueRef::adopt(pair.key), model::ValueRef::adopt(pair.value));
  return list;
}

// The value of a closed container: the read's shared empty sequence, the items placed inline in
// the sequence's block room, or a list of its own. The container adopts the held handles.
template <class ValueKind, class ListSeq, class InlineSeq, class Held, class Seq>
model::ValueRef containerValue(Held& held, HandleBank<Seq>& none, ObjectBlocks& blocks, ObjectBlocks& lasting,
                               model::LocationProvider place) {
  using Item = typename decltype(adoptedList(held.items()))::value_type;
  if (held.empty()) {
    if (!none) none.reset(makeRef<ListSeq>(lasting.makeShared<const std::vector<Item>>(), true));
    return blocks.make<const ValueKind>(typename ValueKind::WithoutSchema{}, none.take(), std::move(place));
  }
  // The container stands in front of its sequence, which is what a reader of it reaches next.
  void* room = blocks.reserve<const ValueKind>();
  Ref<Seq> seq;
  try {
    if (held.size() <= InlineSeq::kMaxInline) {
      seq = InlineSeq::make(blocks, held.items());
      held.adopted();
    } else {
      // Nothing is adopted until the list has its room.
      std::vector<Item> list = adoptedList(held.items());
      held.adopted();
      seq = blocks.make<ListSeq>(blocks.makeShared<const std::vector<Item>>(std::move(list)), true);
    }
  } catch (...) {
    blocks.abandon(room);
    throw;
  }
  return blocks.makeIn<const ValueKind>(room, typename ValueKind::WithoutSchema{}, std::move(seq), std::move(place));
}

// A number in the JSON grammar read where the units hold it.
struct HeldNumber {
  std::size_t length = 0;  // 0: malformed, or it may go on past the units
  bool decimal = false;    // a fraction or an exponent
  bool plain = false;      // no exponent and at most 18 digits: converted from the digits below
  bool negative = false;
  std::int64_t digits = 0;  // the digits as one integer
  std::int32_t scale = 0;   // the digits of the fraction
};

// The number at p when it ends before end (the character after it is there to see); a length of
// 0 otherwise. Every path returns the one named result, so that it is built in place (a copy
// read back at once stalls on the stores just made).
// The top bit of each byte of w that is not a digit. A byte is a digit when its low seven bits
// are at least 0x30 and below 0x3A and its top bit is clear; the sums stay within each byte.
inline std::uint64_t otherBytes(std::uint64_t w) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  const std::uint64_t low = w & (0x7F * kOnes);
  return (~(low + 0x50 * kOnes) | (low + 0x46 * kOnes) | w) & (0x80 * kOnes);
}

// How many of the eight bytes in w (the first in the low byte) are digits before the first that
// is not.
inline unsigned leadingDigitBytes(std::uint64_t w) noexcept {
  const std::uint64_t other = otherBytes(w);
  return other == 0 ? 8U : static_cast<unsigned>(std::countr_zero(other)) / 8U;
}

// The value of the first k (1 to 8) digit bytes of w, the first in the low byte.
[[gnu::always_inline]] inline std::uint64_t digitBytesValue(std::uint64_t w, unsigned k) noexcept {
  constexpr std::uint64_t kOnes = 0x0101010101010101ULL;
  // The digits move to the high end; the bytes left below them stand for leading zeros.
  std::uint64_t v = (w - 0x30 * kOnes) << (8 * (8 - k));
  v = ((v * 10) + (v >> 8)) & 0x00FF00FF00FF00FFULL;
  v = ((v * 100) + (v >> 16)) & 0x0000FFFF0000FFFFULL;
  return ((v * 10000) + (v >> 32)) & 0xFFFFFFFFULL;
}

inline constexpr std::uint64_t kPowersOfTen[9] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000, 100000000};

// A run of digits from s, gathered into digits (a run past 18 digits wraps, and is then not
// plain): how many, bounded.
template <class U>
[[gnu::always_inline]] inline std::int32_t digitRun(const U*& s, const U* end, std::uint64_t& digits) noexcept {
  const U* first = s;
  if constexpr (sizeof(U) == 1 && std::endian::native == std::endian::little) {
    // Eight bytes a step while eight are there to read.
    while (end - s >= 8) {
      std::uint64_t w;
      std::memcpy(&w, s, 8);
      const unsigned k = leadingDigitBytes(w);
      if (k == 0) break;
      digits = digits * kPowersOfTen[k] + digitBytesValue(w, k);
      s += k;
      if (k < 8) return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(s - first, 1 << 20));
    }
  }
  while (s != end && static_cast<std::uint32_t>(*s - '0') < 10) {
    digits = digits * 10 + static_cast<std::uint32_t>(*s - '0');
    ++s;
  }
  return static_cast<std::int32_t>(std::min<std::ptrdiff_t>(s - first, 1 << 20));
}

// The number at p (its digits from s, after the sign), byte by byte or a run at a time.
template <class U>
[[gnu::noinline]] HeldNumber scanNumberInParts(const U* p, const U* s, const U* end, bool negative) noexcept {
  HeldNumber number;
  number.negative = negative;
  std::uint64_t digits = 0;
  std::int32_t count;
  if (s != end && *s == '0') {
    count = 1;
    ++s;
  } else if ((count = digitRun(s, end, digits)) == 0) {
    return number;
  }
  bool exponent = false;
  if (s != end && *s == '.') {
    number.decimal = true;
    ++s;
    const std::int32_t fraction = digitRun(s, end, digits);
    if (fraction == 0) return number;
    number.scale = fraction;
    count += fraction;
  }
  if (s != end && (*s == 'e' || *s == 'E')) {
    number.decimal = exponent = true;
    ++s;
    if (s != end && (*s == '+' || *s == '-')) ++s;
    const std::uint64_t mantissa = digits;
    if (digitRun(s, end, digits) == 0) return number;
    digits = mantissa;
  }
  if (s == end) return number;
  number.length = static_cast<std::size_t>(s - p);
  number.plain = !exponent && count <= 18;
  number.digits = static_cast<std::int64_t>(digits);
  return number;
}

// The number at p when it ends before end (the character after it is there to see); a length of
// 0 otherwise. Every path returns a named result, so that it is built in place (a copy read back
// at once stalls on the stores just made). kShortOnly: the short form alone, a length of 0 for
// any other (no call, so that the result stays in registers).
template <bool kShortOnly = false, class U>
[[gnu::always_inline]] inline HeldNumber scanHeldNumber(const U* p, const U* end) noexcept {
  const U* s = p;
  const bool negative = *s == '-';
  s += negative;
  if constexpr (sizeof(U) == 1 && std::endian::native == std::endian::little) {
    // The common short form, 1 to 7 digits with at most a fraction, ending within eight bytes,
    // from one load. What it leaves (an exponent, a leading zero before digits, longer runs, a
    // dot without digits) goes the general way.
    if (end - s >= 8) {
      std::uint64_t w;
      std::memcpy(&w, s, 8);
      const std::uint64_t other = otherBytes(w);
      const unsigned whole = other == 0 ? 8U : static_cast<unsigned>(std::countr_zero(other)) / 8U;
      if (whole != 0 && whole != 8 && (s[0] != '0' || whole == 1)) {
        unsigned digitCount = whole;
        unsigned stop = whole;
        std::int32_t scale = 0;
        U after = s[whole];
        if (after == '.' && whole < 7) {
          const unsigned past = 8 * (whole + 1);
          if (const std::uint64_t rest = other >> past << past; rest != 0) {
            const unsigned next = static_cast<unsigned>(std::countr_zero(rest)) / 8U;
            if (next > whole + 1) {
              // The dot is taken out: the bytes after it move down one.
              const std::uint64_t below = (std::uint64_t{1} << (8 * whole)) - 1;
              w = (w & below) | ((w >> 8) & ~below);
              scale = static_cast<std::int32_t>(next - whole - 1);
              digitCount = next - 1;
              stop = next;
              after = s[next];
            }
          }
        }
        if (after != '.' && after != 'e' && after != 'E') {
          HeldNumber number;
          number.length = static_cast<std::size_t>(s - p) + stop;
          number.decimal = scale != 0;
          number.plain = true;
          number.negative = negative;
          number.digits = static_cast<std::int64_t>(digitBytesValue(w, digitCount));
          number.scale = scale;
          return number;
        }
      }
    }
  }
  if constexpr (kShortOnly) {
    return HeldNumber();
  } else {
    return scanNumberInParts(p, s, end, negative);
  }
}

// Whether the word (n units, its first already seen at p) is held whole at p.
template <class U>
[[gnu::always_inline]] inline bool heldWord(const U* p, const U* end, const char* word, std::size_t n) noexcept {
  if (!p || static_cast<std::size_t>(end - p) < n) return false;
  if constexpr (sizeof(U) == 1) {
    if (n == 4) return std::memcmp(p, word, 4) == 0;
    return std::memcmp(p + 1, word + 1, 4) == 0;
  }
  return std::equal(word, word + n, p);
}

// The hash that picks the slot of a short text (n units at p, room units readable there; n at
// most 16): bytes with room for 16 of them are hashed in two loads, other units one by one.
template <class U>
[[gnu::always_inline]] inline std::uint32_t textSlotHash(const U* p, std::size_t n, std::size_t room) noexcept {
  if constexpr (sizeof(U) == 1) {
    if (room >= 16) {
      std::uint64_t low;
      std::uint64_t high;
      std::memcpy(&low, p, 8);
      std::memcpy(&high, p + 8, 8);
      // Only the text's own bytes count.
      if (n < 8) {
        low &= (std::uint64_t(1) << (8 * n)) - 1;
        high = 0;
      } else if (n < 16) {
        high &= (std::uint64_t(1) << (8 * (n - 8))) - 1;
      }
      const std::uint64_t mixed = (low * 0x9E3779B97F4A7C15ull) ^ ((high + n) * 0xC2B2AE3D27D4EB4Full);
      return static_cast<std::uint32_t>(mixed >> 32) ^ static_cast<std::uint32_t>(mixed);
    }
  }
  std::uint32_t hash = static_cast<std::uint32_t>(n);
  for (std::size_t i = 0; i < n; ++i) hash = 31 * hash + p[i];
  return hash;
}

// Whether a short text held inline (n units, at least eight of them readable) is the n units at
// p, room units readable there: bytes with room for sixteen are widened and compared eight at a
// time.
template <class U>
[[gnu::always_inline]] inline bool sameText(const char16_t* held, const U* p, std::size_t n, std::size_t room) noexcept {
#if defined(__SSE2__)
  if constexpr (sizeof(U) == 1) {
    if (n <= 16 && room >= 16) {
      // The match mask of the eight units from at.
      auto eight = [held, p](std::size_t at) {
        const __m128i units = _mm_unpacklo_epi8(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p + at)), _mm_setzero_si128());
        const __m128i mine = _mm_loadu_si128(reinterpret_cast<const __m128i*>(held + at));
        return static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi16(units, mine)));
      };
      if (n <= 8) {
        const unsigned mask = (1u << (2 * n)) - 1;
        return (eight(0) & mask) == mask;
      }
      return eight(0) == 0xFFFF && eight(n - 8) == 0xFFFF;
    }
  }
#endif
  return std::equal(p, p + n, held);
}
}  // namespace

template <class Cursor>
template <class T>
void InMemoryJsonParser<Cursor>::HeldItems<T>::drop() noexcept {
  for (const T& item : items()) releaseHeld(item);
  size_ = 0;
}

template <class Cursor>
template <class T>
void InMemoryJsonParser<Cursor>::HeldItems<T>::grow() {
  const std::size_t capacity = std::max<std::size_t>(16, 2 * capacity_);
  auto items = std::make_unique_for_overwrite<T[]>(capacity);
  std::copy(items_.get(), items_.get() + size_, items.get());
  items_ = std::move(items);
  capacity_ = capacity;
}

template <class Cursor>
InMemoryJsonParser<Cursor>::InMemoryJsonParser(std::string name, Ref<SourceReader> reader, Cursor cursor,
                                               Ref<const JsonStreamPosition> stream)
    : Tokenizer(name, reader, cursor), places_(name, reader, stream), blocks_(kHeapFirst) {
  if constexpr (std::is_same_v<Cursor, TextCursor>) shortText_ = !stream && cursor.room() <= static_cast<std::ptrdiff_t>(kShortText);
  if (stream) {
    blocks_.useSizedBlocks();
  } else if (shortText_) {
    // Its values side by side in a block about their size, as a streamed record's, naming their
    // places by the input (no place objects).
    blocks_.useSizedBlocks();
    blocks_.sizeNextGroup(shortTextRoom(static_cast<std::size_t>(cursor.room())));
  } else {
    blocks_.takeBlocksFromRegions();
  }
  places_.keepWith(blocks_);
  true_.reset(model::BooleanValue::of(true));
  false_.reset(model::BooleanValue::of(false));
  this->stream_ = std::move(stream);
  this->start();
}

template <class Cursor>
InMemoryJsonParser<Cursor>::InMemoryJsonParser(std::string name, Ref<SourceReader> input, Cursor cursor, PieceOf piece)
    : Tokenizer(name, input, cursor), places_(name, input, nullptr), blocks_(kHeapFirst) {
  blocks_.takeBlocksFromRegions();
  places_.keepWith(blocks_);
  true_.reset(model::BooleanValue::of(true));
  false_.reset(model::BooleanValue::of(false));
  this->stream_ = std::move(piece.failures);
  this->start();
}

namespace {
// The most the short texts read lately took (their blocks' bytes), a 256th of it let go at each
// read; 0 before the first.
std::atomic<std::uint32_t> shortTextsTook{0};
// The least bound of a short text's first block past kShortTextRoom bytes a unit.
constexpr std::size_t kLeastShortTextBound = 512;

// A plain string of a short text (n units at p, at least one): a value over its units where they
// stand in the text, with no copy of them, the value and its text in one room of the sized
// blocks. Every block of the read keeps the text (JsonPlaces' input holds a text in memory).
[[gnu::always_inline]] inline model::ValueRef unownedString(ObjectBlocks& blocks, const char16_t* p, std::size_t n,
                                                            model::LocationProvider&& place) {
  static_assert(alignof(model::StringValue) <= model::UnownedCharSequence::kValueAlignment);
  Ref<const model::UnownedCharSequence> text = model::UnownedCharSequence::makeSizedWithValueRoom(blocks, p, n, sizeof(model::StringValue));
  auto* value = ::new (text->valueRoom())
      model::StringValue(model::StringValue::WithoutSchema{}, model::TextRef::adopt(text.detach()), std::move(place));
  value->retainNew();
  return model::ValueRef::adopt(value);
}
}  // namespace

template <class Cursor>
std::size_t InMemoryJsonParser<Cursor>::shortTextRoom(std::size_t units) noexcept {
  const std::size_t took = shortTextsTook.load(std::memory_order_relaxed);
  if (took == 0) return kShortTextRoom * units;
  return std::min(took, std::max(2 * kShortTextRoom * units, kLeastShortTextBound));
}

template <class Cursor>
void InMemoryJsonParser<Cursor>::noteShortText() noexcept {
  // (Threads that read at once may each step it: any of their figures will do.)
  const std::uint32_t took = shortTextsTook.load(std::memory_order_relaxed);
  const auto taken = static_cast<std::uint32_t>(std::min<std::size_t>(blocks_.groupTaken(), std::numeric_limits<std::uint32_t>::max()));
  shortTextsTook.store(std::max(taken, took - took / 256), std::memory_order_relaxed);
}

template <class Cursor>
model::ValueRef InMemoryJsonParser<Cursor>::parse() {
  model::ValueRef value = retrieveNextValue(0);
  this->ws();
  this->eof();
  if (shortText_) noteShortText();
  return value;
}

template <class Cursor>
void InMemoryJsonParser<Cursor>::readString(std::u16string& text) {
  this->requireChar('"');
  this->parseString(text);
  this->require('"');
}

template <class Cursor>
std::pair<model::ValueRef, bool> InMemoryJsonParser<Cursor>::keyOf(const std::u16string& name) {
  if (name.size() > kSharedKeyLength) return {makeRef<const model::MaterializedKeyValue>(model::QualifiedName(name)), false};
  if (auto found = keys_.find(name); found != keys_.end()) return {found->second, true};
  model::ValueRef key = model::MaterializedKeyValue::shared(name);
  if (keys_.size() >= kSharedKeys) return {std::move(key), false};
  keys_.emplace(name, key);
  return {std::move(key), true};
}

template <class Cursor>
inline bool InMemoryJsonParser<Cursor>::KeySlot::holds(const typename Cursor::Unit* p, std::size_t room) const noexcept {
  if constexpr (sizeof(typename Cursor::Unit) == 1) {
    if (length <= 16 && room >= 16) {
      std::uint64_t words[2];
      std::memcpy(words, p, 16);
      return (((words[0] ^ head[0]) & headMask[0]) | ((words[1] ^ head[1]) & headMask[1])) == 0;
    }
  }
  return std::equal(units.begin(), units.begin() + length, p);
}

template <class Cursor>
model::ValueRef InMemoryJsonParser<Cursor>::plainKey(const typename Cursor::Unit* p, std::size_t n, std::uint16_t* slotUsed) {
  static_assert(kSharedKeyLength <= std::tuple_size_v<decltype(KeySlot::units)>);
  if constexpr (std::is_same_v<Cursor, TextCursor>) {
    // A short text's few names go to the shared keys at once: a table of the names met last, made
    // for each such document, took longer to clear than its names took to find.
    if (shortText_) {
      keyText_.assign(p, p + n);
      if (n > kSharedKeyLength) return makeRef<const model::MaterializedKeyValue>(model::QualifiedName(keyText_));
      return model::MaterializedKeyValue::shared(keyText_);
    }
  }
  std::uint32_t hash = static_cast<std::uint32_t>(n);
  for (std::size_t i = 0; i < n; ++i) hash = 31 * hash + p[i];
  if (!keySlots_) keySlots_ = std::make_unique<std::array<KeySlot, kKeySlots>>();
  const std::size_t index = (hash ^ (hash >> 7)) % kKeySlots;
  KeySlot& slot = (*keySlots_)[index];
  if (slot.key && slot.hash == hash && slot.length == n && std::equal(p, p + n, slot.units.begin())) {
    if (slotUsed) *slotUsed = static_cast<std::uint16_t>(index);
    return slot.key.take();
  }
  keyText_.assign(p, p + n);
  auto [key, shared] = keyOf(keyText_);
  if (shared) {
    if (slotUsed) *slotUsed = static_cast<std::uint16_t>(index);
    slot.hash = hash;
    slot.length = static_cast<std::uint32_t>(n);
    std::copy(p, p + n, slot.units.begin());
    if constexpr (sizeof(typename Cursor::Unit) == 1) {
      std::uint8_t head[16] = {};
      std::uint8_t mask[16] = {};
      for (std::size_t i = 0; i < std::min<std::size_t>(n, 16); ++i) {
        head[i] = p[i];
        mask[i] = 0xFF;
      }
      std::memcpy(slot.head, head, 16);
      std::memcpy(slot.headMask, mask, 16);
    }
    slot.key.reset(key);
  }
  return std::move(key);
}

template <class Cursor>
inline model::TextRef InMemoryJsonParser<Cursor>::plainText(const typename Cursor::Unit* p, std::size_t n) {
  if (model::TextRef text = reusedText(p, n)) return text;
  return model::InlineCharSequence::make(blocks_, p, n);
}

template <class Cursor>
inline model::ValueRef InMemoryJsonParser<Cursor>::freshString(const typename Cursor::Unit* p, std::size_t n,
                                                               model::LocationProvider&& place) {
  static_assert(alignof(model::StringValue) <= model::InlineCharSequence::kValueAlignment);
  Ref<const model::InlineCharSequence> text =
      model::InlineCharSequence::makeSizedWithValueRoom(blocks_, p, n, sizeof(model::StringValue));
  auto* value = ::new (text->valueRoom())
      model::StringValue(model::StringValue::WithoutSchema{}, model::TextRef::adopt(text.detach()), std::move(place));
  value->retainNew();
  return model::ValueRef::adopt(value);
}

template <class Cursor>
inline model::TextRef InMemoryJsonParser<Cursor>::reusedText(const typename Cursor::Unit* p, std::size_t n) {
  if (n == 0) return model::StringCharSequence::empty();
  static_assert(kSharedTextLength <= std::tuple_size_v<decltype(TextSlot::units)>);
  // (A short text's strings are seldom met again: each stands in the document's block.)
  if (n > kSharedTextLength || shortText_) return nullptr;
  const std::uint32_t hash = textSlotHash(p, n, static_cast<std::size_t>(this->in_.restEnd() - p));
  if (!textSlots_) textSlots_ = std::make_unique<std::array<TextSlot, kTextSlots>>();
  TextSlot& slot = (*textSlots_)[(hash ^ (hash >> 8)) % kTextSlots];
  if (slot.text && slot.hash == hash && slot.length == n &&
      sameText(slot.units.data(), p, n, static_cast<std::size_t>(this->in_.restEnd() - p))) {
    return slot.text.take();
  }
  // A text takes the slot when its hash missed there before: texts met once (names, ids) leave
  // the slot to the one that repeats.
  if (slot.text && slot.missed != hash) {
    slot.missed = hash;
    return nullptr;
  }
  slot.hash = hash;
  slot.text.reset(model::InlineCharSequence::make(lasting(), p, n));
  slot.length = static_cast<std::uint32_t>(n);
  slot.units.fill(0);
  std::copy(p, p + n, slot.units.begin());
  return slot.text.take();
}

template <class Cursor>
model::ValueRef InMemoryJsonParser<Cursor>::readMemberKey(Frame& frame) {
  const std::size_t position = frame.pairs.size();
  if (position < frame.shape.size() && frame.shape[position].slot != kNoSlot) {
    // Most objects of a level repeat the names of the one before: the name is compared with the
    // slot's where the cursor holds it with its closing quote and colon.
    KeySlot& slot = (*keySlots_)[frame.shape[position].slot];
    const auto* p = this->in_.here();
    const std::size_t n = slot.length;
    if (p && *p == '"' && static_cast<std::size_t>(this->in_.restEnd() - p) > n + 2 && p[n + 1] == '"' && p[n + 2] == ':' &&
        slot.holds(p + 1, static_cast<std::size_t>(this->in_.restEnd() - p) - 1)) {
      this->in_.skip(n + 2);
      this->in_.advance();
      return slot.key.take();
    }
  }
  std::uint16_t slot = kNoSlot;
  model::ValueRef key = readKey(&slot);
  // (A short text's objects keep no shapes: they seldom repeat one another's names, and a list of
  // shapes, aligned to cache lines, made for each such document was allocations that left the
  // heap of many documents kept in pieces.)
  if (!shortText_) noteShape(frame, position, slot);
  return key;
}

template <class Cursor>
void InMemoryJsonParser<Cursor>::noteShape(Frame& frame, std::size_t position, std::uint16_t slot) {
  if (position >= frame.shape.size()) frame.shape.resize(position + 1);
  MemberShape& shape = frame.shape[position];
  shape = MemberShape();
  shape.slot = slot;
  if (slot == kNoSlot) return;
  KeySlot& held = (*keySlots_)[slot];
  shape.held = &held;
  shape.key = held.key.get();
  if constexpr (sizeof(typename Cursor::Unit) == 1) {
    const std::size_t n = held.length;
    if (n + 4 > 16) return;
    // What nextMemberInPlace takes: the lead (a brace before the first name, a comma before the
    // others), the quoted name and the colon.
    std::uint8_t bytes[16] = {};
    std::uint8_t mask[16] = {};
    bytes[0] = position == 0 ? '{' : ',';
    bytes[1] = '"';
    std::copy(held.units.begin(), held.units.begin() + n, bytes + 2);
    bytes[n + 2] = '"';
    bytes[n + 3] = ':';
    std::fill(mask, mask + n + 4, std::uint8_t{0xFF});
    std::memcpy(shape.lead, bytes, 16);
    std::memcpy(shape.leadMask, mask, 16);
    shape.span = static_cast<std::uint8_t>(n + 4);
  }
}

template <class Cursor>
inline bool InMemoryJsonParser<Cursor>::nextMemberInPlace(Frame& frame, char lead) {
  const std::size_t position = frame.pairs.size();
  if (position >= frame.shape.size()) return false;
  const MemberShape& shape = frame.shape[position];
  // The comma or brace, the quoted name and the colon, with the character after them.
  if constexpr (sizeof(typename Cursor::Unit) == 1) {
    if (shape.span != 0 && this->in_.room() > 16) {
      std::uint64_t words[2];
      std::memcpy(words, this->in_.here(), 16);
      if ((((words[0] ^ shape.lead[0]) & shape.leadMask[0]) | ((words[1] ^ shape.lead[1]) & shape.leadMask[1])) != 0) {
        return false;
      }
      // (The slot may have taken another name since; then the name goes the general way.)
      KeySlot& slot = *shape.held;
      if (slot.key.get() != shape.key) return false;
      this->in_.jump(shape.span);
      frame.key = slot.key.take();
      return true;
    }
  }
  const auto* p = this->in_.here();
  if (!p) return false;
  const std::size_t room = static_cast<std::size_t>(this->in_.restEnd() - p);
  if (*p != lead || shape.slot == kNoSlot) return false;
  KeySlot& slot = (*keySlots_)[shape.slot];
  const std::size_t n = slot.length;
  if (room <= n + 4 || p[1] != '"' || p[n + 2] != '"' || p[n + 3] != ':' ||
      !slot.holds(p + 2, room - 2)) {
    return false;
  }
  this->in_.skip(n + 3);
  this->in_.advance();
  frame.key = slot.key.take();
  return true;
}

template <class Cursor>
inline model::ValueRef InMemoryJsonParser<Cursor>::scalarInPlace(const typename Cursor::Unit*& p, const typename Cursor::Unit* end) {
  using Unit = typename Cursor::Unit;
  const Unit ch = *p;
  if (ch == '"') {
    // As scalar: the closing quote and the character after it in the buffer.
    // (A content longer than a piece goes the general way, which polls the time limit.)
    const Unit* pieceEnd = this->pieceEnd(p + 1, end);
    std::size_t n;
    if constexpr (sizeof(Unit) == 1) {
      n = jsonscan::plainRun<true>(p + 1, pieceEnd);
    } else {
      n = jsonscan::plainRun(p + 1, pieceEnd);
    }
    if (static_cast<std::ptrdiff_t>(n) + 2 >= end - p || p[n + 1] != '"') return nullptr;
    const std::int64_t place = this->in_.positionOf(p);
    model::TextRef chars = reusedText(p + 1, n);
    const Unit* at = p + 1;
    p += n + 2;
    if (!chars && n <= kFreshStringLength && blocks_.sizedBlocks()) return freshString(at, n, places_.sizedPlace(place));
    if (!chars) chars = model::InlineCharSequence::make(blocks_, at, n);
    return made<model::StringValue>(place, std::move(chars));
  }
  if (ch == '-' || jsonscan::isDigit(ch)) {
    // (Any other form the general way reads.)
    const HeldNumber held = scanHeldNumber<true>(p, end);
    if (held.length == 0) return nullptr;
    const std::int64_t digits = held.negative ? -held.digits : held.digits;
    p += held.length;
    return made<model::NumberValue>(this->in_.positionOf(p),
                                    held.decimal ? model::Number::decimal128(digits, held.scale) : model::Number(digits));
  }
  if (ch == 't' && end - p > 4 && heldWord(p, end, "true", 4)) {
    p += 4;
    return boolean(true);
  }
  if (ch == 'f' && end - p > 5 && heldWord(p, end, "false", 5)) {
    p += 5;
    return boolean(false);
  }
  if (ch == 'n' && end - p > 4 && heldWord(p, end, "null", 4)) {
    p += 4;
    return model::NullValue::instance();
  }
  return nullptr;
}

template <class Cursor>
inline model::ValueRef InMemoryJsonParser<Cursor>::textArray(const typename Cursor::Unit*& p, const typename Cursor::Unit* end) {
  using Unit = typename Cursor::Unit;
  if constexpr (sizeof(Unit) != 1) {
    return nullptr;
  } else {
    const Unit* const first = p + 1;
    if (*first != '"' || !blocks_.sizedBlocks()) return nullptr;
    const Unit* q = first;
    std::uint32_t count = 0;
    for (;;) {
      // A string as scalarInPlace takes it, then a comma and the next quote, or the bracket
      // with the character after it.
      const std::size_t n = jsonscan::plainRun<true>(q + 1, this->pieceEnd(q + 1, end));
      if (static_cast<std::ptrdiff_t>(n) + 3 >= end - q || q[n + 1] != '"') return nullptr;
      q += n + 2;
      ++count;
      if (static_cast<std::size_t>(q - first) > TextArraySeq::kMaxBytes || count > TextArraySeq::kMaxElements) return nullptr;
      if (*q == ']') break;
      if (*q != ',' || q[1] != '"') return nullptr;
      ++q;
    }
    this->countRead(kValueUnits * count);
    const std::int64_t place = this->in_.positionOf(first);
    const auto bytes = static_cast<std::uint32_t>(q - first);
    this->in_.jumpTo(q);
    this->advanceIf(']');
    void* room = blocks_.reserveSized<const model::DefaultArrayValue>();
    Ref<TextArraySeq> seq;
    try {
      seq = TextArraySeq::makeSized(blocks_, places_.sizedPlaces(), place, count, first, bytes);
    } catch (...) {
      blocks_.abandon(room);
      throw;
    }
    p = this->in_.here();
    return blocks_.makeIn<const model::DefaultArrayValue>(room, model::DefaultArrayValue::WithoutSchema{}, std::move(seq),
                                                          places_.sizedPlace(this->loc()));
  }
}

template <class Cursor>
typename InMemoryJsonParser<Cursor>::InPlace InMemoryJsonParser<Cursor>::membersInPlace(std::size_t& top, std::int64_t deepest,
                                                                                       model::ValueRef& closed) {
  if constexpr (sizeof(typename Cursor::Unit) != 1) {
    static_cast<void>(top);
    static_cast<void>(deepest);
    static_cast<void>(closed);
    return InPlace::kAtValue;
  } else {
    using Unit = typename Cursor::Unit;
    const Unit* p = this->in_.here();
    if (!p) return InPlace::kAtValue;
    const Unit* const end = this->in_.restEnd();
    Frame* frame = &frames_[top - 1];
    for (;;) {
      this->countRead(kValueUnits);
      model::ValueRef value = scalarInPlace(p, end);
      if (!value) {
        if (*p != '[' || end - p <= 2 || static_cast<std::int64_t>(top) >= deepest) break;
        value = textArray(p, end);
      }
      if (!value) {
        // An array of such scalars, read as the general way reads it, while its elements and the
        // character after its bracket stand in the buffer.
        if (top == frames_.size()) {
          frames_.emplace_back();
          frame = &frames_[top - 1];
        }
        Frame& array = frames_[top++];
        array.object = false;
        ++p;
        bool opened = true;
        if (*p != ']') {
          for (;;) {
            this->countRead(kValueUnits);
            model::ValueRef element = scalarInPlace(p, end);
            if (!element) {
              // (Before the first element the general way opens the array itself: blanks may
              // stand before its bracket.)
              opened = !array.values.empty();
              if (!opened) break;
              this->in_.jumpTo(p);
              return InPlace::kAtValue;
            }
            array.values.push(element.get());
            static_cast<void>(element.detach());
            if (*p == ',' && end - p > 1) {
              ++p;
              continue;
            }
            if (*p == ']' && end - p > 1) break;
            this->in_.jumpTo(p);
            return InPlace::kAfterItem;
          }
        }
        if (!opened) {
          --top;
          --p;
          break;
        }
        this->in_.jumpTo(p);
        value = close(array);
        --top;
        p = this->in_.here();
      }
      frame->pairs.push({frame->key.get(), value.get()});
      static_cast<void>(frame->key.detach());
      static_cast<void>(value.detach());
      // The next name as nextMemberInPlace takes it.
      const std::size_t position = frame->pairs.size();
      if (position < frame->shape.size() && end - p > 16) {
        const MemberShape& shape = frame->shape[position];
        std::uint64_t words[2];
        std::memcpy(words, p, 16);
        if (shape.span != 0 &&
            (((words[0] ^ shape.lead[0]) & shape.leadMask[0]) | ((words[1] ^ shape.lead[1]) & shape.leadMask[1])) == 0 &&
            shape.held->key.get() == shape.key) {
          p += shape.span;
          frame->key = shape.held->key.take();
          continue;
        }
      }
      this->in_.jumpTo(p);
      if (*p == '}' && top == 1 && end - p > 1) {
        // The value read is this object: made as close makes it.
        closed = close(*frame);
        top = 0;
        return InPlace::kClosed;
      }
      return InPlace::kAfterItem;
    }
    this->in_.jumpTo(p);
    return InPlace::kAtValue;
  }
}

template <class Cursor>
model::ValueRef InMemoryJsonParser<Cursor>::readKey(std::uint16_t* slotUsed) {
  this->requireChar('"');
  model::ValueRef key;
  if (const std::ptrdiff_t n = this->plainContent(); n >= 0 && static_cast<std::size_t>(n) <= kSharedKeyLength) {
    key = plainKey(this->plainStart(), static_cast<std::size_t>(n), slotUsed);
    this->skipPlain(static_cast<std::size_t>(n));
  } else {
    keyText_.clear();
    this->parseString(keyText_);
    key = keyOf(keyText_).first;
  }
  this->require('"');
  this->ws();
  this->require(':');
  return key;
}

template <class Cursor>
model::Number InMemoryJsonParser<Cursor>::convertNumber(std::string_view text, bool decimal) {
  try {
    return jsonNumber(text, decimal);
  } catch (const platform::NumberFormatError&) {
    throw JsonNumberFormatException(std::string(text), this->location());
  } catch (const platform::ArithmeticError&) {
    throw JsonNumberFormatException(std::string(text), this->location());
  }
}

template <class Cursor>
inline model::ValueRef InMemoryJsonParser<Cursor>::scalar(bool numberPlaceBefore) {
  const std::int32_t ch = this->c();
  if (ch == '"') {
    const std::int64_t place = this->loc();
    if (const auto* p = this->in_.here()) {
      // A plain string the cursor holds with its closing quote and the character after it.
      const auto* end = this->in_.restEnd();
      const auto* pieceEnd = this->pieceEnd(p + 1, end);
      std::size_t n;
      if constexpr (sizeof(typename Cursor::Unit) == 1) {
        n = jsonscan::plainRun<true>(p + 1, pieceEnd);
      } else {
        n = jsonscan::plainRun(p + 1, pieceEnd);
      }
      if (static_cast<std::ptrdiff_t>(n) + 2 < end - p && p[n + 1] == '"') {
        if constexpr (std::is_same_v<Cursor, TextCursor>) {
          if (shortText_ && n > 0) {
            model::ValueRef value = unownedString(blocks_, p + 1, n, places_.sizedPlace(place));
            this->in_.skip(n + 1);
            this->in_.advance();
            return value;
          }
        }
        model::TextRef chars = reusedText(p + 1, n);
        if (!chars && n <= kFreshStringLength && blocks_.sizedBlocks()) {
          // A text met for the first time in a streamed record: the value in the room right after
          // its units. (The place is taken first: it depends on where the next object goes.)
          model::ValueRef value = freshString(p + 1, n, places_.sizedPlace(place));
          this->in_.skip(n + 1);
          this->in_.advance();
          return value;
        }
        if (!chars) chars = model::InlineCharSequence::make(blocks_, p + 1, n);
        this->in_.skip(n + 1);
        this->in_.advance();
        return made<model::StringValue>(place, std::move(chars));
      }
    }
    this->advanceChar();
    model::TextRef chars;
    if (const std::ptrdiff_t n = this->plainContent(); n >= 0) {
      if constexpr (std::is_same_v<Cursor, TextCursor>) {
        if (shortText_ && n > 0) {
          model::ValueRef value = unownedString(blocks_, this->plainStart(), static_cast<std::size_t>(n), places_.sizedPlace(place));
          this->skipPlain(static_cast<std::size_t>(n));
          this->require('"');
          return value;
        }
      }
      chars = plainText(this->plainStart(), static_cast<std::size_t>(n));
      this->skipPlain(static_cast<std::size_t>(n));
    } else {
      std::u16string text;
      this->parseString(text);
      chars = text.empty() ? model::StringCharSequence::empty() : blocks_.make<const model::StringCharSequence>(std::move(text));
    }
    this->require('"');
    return made<model::StringValue>(place, std::move(chars));
  }
  if (ch == '-' || jsonscan::isDigit(ch)) {
    const std::int64_t before = this->loc();
    if (const auto* p = this->in_.here()) {
      // A number the cursor holds whole, with the character after it, is converted in place.
      if (const HeldNumber held = scanHeldNumber(p, this->in_.restEnd()); held.length > 0 && held.length <= kInPlaceNumber) {
        if (held.plain) {
          // What jsonNumber makes of such a text: a 64-bit integer, or a decimal of the written
          // scale in the 34-digit context.
          const std::int64_t value = held.negative ? -held.digits : held.digits;
          this->in_.skip(held.length - 1);
          this->in_.advance();
          const std::int64_t place = numberPlaceBefore ? before : this->loc();
          return made<model::NumberValue>(
              place, held.decimal ? model::Number::decimal128(value, held.scale) : model::Number(value));
        }
        char text[kInPlaceNumber];
        std::copy(p, p + held.length, text);
        this->in_.skip(held.length - 1);
        this->in_.advance();
        model::Number number = convertNumber(std::string_view(text, held.length), held.decimal);
        const std::int64_t place = numberPlaceBefore ? before : this->loc();
        return made<model::NumberValue>(place, std::move(number));
      }
    }
    number_.clear();
    const bool decimal = this->readNumber(number_);
    const std::int64_t place = numberPlaceBefore ? before : this->loc();
    return made<model::NumberValue>(place, convertNumber(number_.text(), decimal));
  }
  switch (ch) {
    case 't':
      if (heldWord(this->in_.here(), this->in_.restEnd(), "true", 4)) {
        this->in_.skip(3);
        this->in_.advance();
      } else {
        this->requireTrue();
      }
      return boolean(true);
    case 'f':
      if (heldWord(this->in_.here(), this->in_.restEnd(), "false", 5)) {
        this->in_.skip(4);
        this->in_.advance();
      } else {
        this->requireFalse();
      }
      return boolean(false);
    case 'n':
      if (heldWord(this->in_.here(), this->in_.restEnd(), "null", 4)) {
        this->in_.skip(3);
        this->in_.advance();
      } else {
        this->requireNull();
      }
      return model::NullValue::instance();
    default:
      this->failValue();
  }
}

template <class Cursor>
model::ValueRef InMemoryJsonParser<Cursor>::readScalar(bool numberPlaceBefore) {
  return scalar(numberPlaceBefore);
}

template <class Cursor>
model::ValueRef InMemoryJsonParser<Cursor>::close(Frame& frame) {
  this->ws();
  if (!this->advanceIf(frame.object ? '}' : ']')) this->failExpecting(frame.object ? '}' : ']');
  if (blocks_.sizedBlocks()) [[likely]] {
    // (A streamed record's containers: most hold their items inline.)
    if (frame.object) {
      if (!frame.pairs.empty() && frame.pairs.size() <= InlineObjectSeq::kMaxInline) {
        frame.key = nullptr;
        return sizedContainer<model::ObjectSeqObjectValue, InlineObjectSeq, model::ObjectSeq>(frame.pairs, this->loc());
      }
    } else if (!frame.values.empty() && frame.values.size() <= InlineArraySeq::kMaxInline) {
      return sizedContainer<model::DefaultArrayValue, InlineArraySeq, model::ArraySeq>(frame.values, this->loc());
    } else if (frame.values.empty() && noElements_) {
      return blocks_.makeSized<const model::DefaultArrayValue>(model::DefaultArrayValue::WithoutSchema{}, noElements_.take(),
                                                               places_.sizedPlace(this->loc()));
    }
  }
  model::LocationProvider place = places_.nextValuePlace(this->loc(), blocks_);
  if (frame.object) {
    frame.key = nullptr;
    return containerValue<model::ObjectSeqObjectValue, model::SeqObjectSeq, InlineObjectSeq>(frame.pairs, noMembers_,
                                                                                             blocks_, lasting(), std::move(place));
  }
  return containerValue<model::DefaultArrayValue, model::SeqArraySeq, InlineArraySeq>(frame.values, noElements_, blocks_,
                                                                                      lasting(), std::move(place));
}

template <class Cursor>
model::ValueRef InMemoryJsonParser<Cursor>::retrieveNextValue(std::int32_t depth) {
  std::size_t top = 0;  // open containers
  const std::int64_t deepest = static_cast<std::int64_t>(kJsonMaxDepth) - depth;  // the most open at a value
  if (framesInUse_) {
    for (Frame& frame : frames_) frame = Frame();
  }
  framesInUse_ = true;
  model::ValueRef value;
  for (;;) {
    // A value starts here. (Counted as a few units: a value takes at least two.)
    this->countRead(kValueUnits);
    if (sizeof(typename Cursor::Unit) == 1 && top > 0 && static_cast<std::int64_t>(top) <= deepest && frames_[top - 1].object &&
        membersInPlace_) {
      const InPlace inPlace = membersInPlace(top, deepest, value);
      if (inPlace == InPlace::kClosed) {
        framesInUse_ = false;
        return value;
      }
      if (inPlace == InPlace::kAfterItem) {
        // After an item it put in the frame on top: the next one the general way, or the end.
        Frame& frame = frames_[top - 1];
        if (this->ws(',')) {
          if (frame.object) frame.key = readMemberKey(frame);
          continue;
        }
        value = close(frame);
        --top;
        goto complete;
      }
    }
    {
      this->ws();
      if (static_cast<std::int64_t>(top) > deepest) failDepth();
      const std::int32_t ch = this->c();
      if (ch == '[' || ch == '{') {
        if (top == frames_.size()) frames_.emplace_back();
        Frame& frame = frames_[top++];
        frame.object = ch == '{';
        if (frame.object && nextMemberInPlace(frame, '{')) continue;
        this->advance();
        this->ws();
        if (frame.object && this->c() != '}') {
          frame.key = readMemberKey(frame);
          continue;
        }
        if (!frame.object && this->c() != ']') continue;
        value = close(frame);
        --top;
      } else {
        value = scalar(false);
      }
    }
  complete:
    // The value is complete: it goes to the container it stands in, which may be complete too.
    for (;;) {
      if (top == 0) {
        framesInUse_ = false;
        return value;
      }
      Frame& frame = frames_[top - 1];
      if (frame.object) {
        frame.pairs.push({frame.key.get(), value.get()});
        static_cast<void>(frame.key.detach());
        static_cast<void>(value.detach());
        if (nextMemberInPlace(frame, ',')) break;
        if (this->ws(',')) {
          frame.key = readMemberKey(frame);
          break;
        }
      } else {
        frame.values.push(value.get());
        static_cast<void>(value.detach());
        if (this->ws(',')) break;
      }
      value = close(frame);
      --top;
    }
  }
}

template <class Cursor>
bool InMemoryJsonParser<Cursor>::openArray() {
  this->ws();
  if (this->c() != '[') return false;
  this->advance();
  this->ws();
  return this->c() != ']' && this->c() != Tokenizer::kEnd;
}

template <class Cursor>
typename InMemoryJsonParser<Cursor>::ElementRun InMemoryJsonParser<Cursor>::readElements(std::int64_t stopAt,
                                                                                          std::vector<model::ValueRef>& into,
                                                                                          const std::atomic<bool>* stop) {
  // As the array's frame at depth 0 of the whole read: an element, then a comma and the next one.
  for (;;) {
    into.push_back(retrieveNextValue(1));
    this->ws();
    if (this->c() != ',') return {this->loc(), true};
    this->advance();
    this->ws();
    const std::int64_t next = this->loc();
    if (next >= stopAt || (stop && stop->load(std::memory_order_relaxed))) return {next, false};
  }
}

template <class Cursor>
model::ValueRef InMemoryJsonParser<Cursor>::closeArray(std::vector<model::ValueRef> elements) {
  if (!this->advanceIf(']')) this->failExpecting(']');
  model::LocationProvider place = places_.nextValuePlace(this->loc(), blocks_);
  model::ValueRef value;
  if (elements.size() <= InlineArraySeq::kMaxInline) {
    HeldItems<const model::Value*> held;
    for (model::ValueRef& element : elements) {
      held.push(element.get());
      static_cast<void>(element.detach());
    }
    value = containerValue<model::DefaultArrayValue, model::SeqArraySeq, InlineArraySeq>(held, noElements_, blocks_, lasting(),
                                                                                        std::move(place));
  } else {
    // The list as the whole read makes it: exactly as long as its elements.
    if (elements.capacity() != elements.size()) elements.shrink_to_fit();
    model::ValueArray list;
    if (elements.size() >= model::kReleasedOnThreadsFrom) {
      list = model::heldReleasedOnThreads(std::move(elements));
    } else {
      list = blocks_.makeShared<const std::vector<model::ValueRef>>(std::move(elements));
    }
    Ref<model::ArraySeq> seq = blocks_.make<model::SeqArraySeq>(std::move(list), true);
    value = blocks_.make<const model::DefaultArrayValue>(std::move(seq), std::move(place));
  }
  this->ws();
  this->eof();
  return value;
}

template class InMemoryJsonParser<TextCursor>;
template class InMemoryJsonParser<ReaderCursor>;
// The held lists' members are defined here: a parser destroyed in another unit calls them.
template class InMemoryJsonParser<TextCursor>::HeldItems<const model::Value*>;
template class InMemoryJsonParser<TextCursor>::HeldItems<HeldPair>;
template class InMemoryJsonParser<ReaderCursor>::HeldItems<const model::Value*>;
template class InMemoryJsonParser<ReaderCursor>::HeldItems<HeldPair>;

}  // namespace corvane::module
