/*
 * Turns bytes into Base64 and hexadecimal text and back, and answers a few questions about text.
 * Decoding untrusted Base64 goes through one state machine that consumes characters one at a time,
 * with a shortcut for whole groups of four, so text may arrive in pieces of any length. The
 * raw-buffer functions instead work on characters the caller has already checked: the alphabet run
 * is measured first, then the units are decoded without any error path. Those functions consult
 * one process-wide switch for 32-character vector steps and finish whatever these leave with
 * narrower code. The results are the same whichever steps run.
 */
#include "core/util/BinaryHelper.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
// Guards everything that needs AVX2 intrinsics, the target attribute or inline assembly. Without
// it the same entry points still work, through the SSE2 or the plain loops.
#define CORVANE_BASE64_WIDE 1
#include <cpuid.h>
#include <immintrin.h>
#endif
#include <atomic>

#include "core/exception/InvalidBase64ContentException.h"
#include "core/exception/binary/InvalidHexStringContentException.h"
#include "core/io/BinaryStreams.h"
#include "core/io/SeekableStream.h"
#include "core/Utf.h"
#include "model/structure/Base64DecodedInputStream.h"
#include "model/structure/Base64EncodedBufferedCharSequence.h"
#include "parser/location/Location.h"

namespace corvane::core {
namespace {

// The position of a letter is its six-bit value, for the encoders and for the decode table alike,
// so the order must not change.
constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
// Both markers are negative while real values are 0 to 63, so one sign test, even on several
// entries ORed together, tells whether all are letters of the alphabet.
constexpr int kPadding = -2;
constexpr int kInvalid = -1;

// Built at compile time. Entries start as invalid, because a zero left in place would read as the
// letter 'A'.
constexpr std::array<int, 256> decodeTable() {
  std::array<int, 256> table{};
  for (int& entry : table) entry = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  table['='] = kPadding;
  return table;
}
constexpr std::array<int, 256> kDecode = decodeTable();

// Narrower than isBlankChar: other control characters and U+00A0 stay in the text, and the decoder
// then refuses them.
constexpr bool isBase64Whitespace(char16_t c) noexcept {
  return c == u' ' || c == u'\t' || c == u'\n' || c == 0x0B || c == u'\f' || c == u'\r';
}

// A signed byte in hexadecimal, as the decoder names an illegal character: "2d", "-17".
std::string signedHex(std::uint8_t byte) {
  // Read as signed, 0xE9 is -23, whose magnitude 23 is 0x17, hence "-17". The negation happens in
  // int, so 0x80 gives 128 without overflow.
  const int value = static_cast<std::int8_t>(byte);
  static constexpr char kLower[] = "0123456789abcdef";
  unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  std::string digits;
  // Runs at least once, so a zero byte yields "0" and not an empty string.
  do {
    digits.insert(digits.begin(), kLower[magnitude % 16]);
    magnitude /= 16;
  } while (magnitude != 0);
  return value < 0 ? "-" + digits : digits;
}


// Accepts both cases. The -1 for anything else lets the caller test the sign before combining two
// digits.
int hexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

// Writes every character at n but moves n on only past those kept, so whitespace is overwritten by
// what follows. From "A B" the space lands at index 1 and 'B' replaces it. n never passes the read
// position, so the buffer of the input's size is enough, and the final resize cuts the unused end.
std::u16string Base64Helper::sanitize(std::u16string_view text) {
  std::u16string result(text.size(), u'\0');
  std::size_t n = 0;
  for (char16_t c : text) {
    result[n] = c;
    n += isBase64Whitespace(c) ? 0 : 1;
  }
  result.resize(n);
  return result;
}

// The shortcut of both feed methods. It stops at the first group holding anything but four letters
// and leaves that group unread, so padding and errors are judged by decode alone, with exact
// positions.
template <class Char>
std::size_t Base64Decoder::feedUnits(const Char* chars, std::size_t at, std::size_t size, std::vector<std::uint8_t>& out) {
  // Only valid on a group boundary with nothing held back. count_ of 0 is excluded because the
  // first byte of a text must go through feedByte, and a held first_ or high surrogate must be
  // consumed before later characters.
  if (state_ != State::Data || shift_ != 18 || count_ == 0 || first_ || pendingHigh_ || size - at < 4) return at;
  const std::size_t units = (size - at) / 4;
  const std::size_t base = out.size();
  // Grown once for the best case so the loop can write through a raw pointer; cut back below to
  // the groups really decoded.
  out.resize(base + units * 3);
  std::uint8_t* to = out.data() + base;
  std::size_t done = 0;
  for (; done < units; ++done, at += 4) {
    const auto* c = chars + at;
    if constexpr (sizeof(Char) > 1) {
      // Checked before narrowing to a byte: U+0141 would otherwise become 0x41 and pass as 'A'.
      if ((c[0] | c[1] | c[2] | c[3]) > 0xFF) break;
    }
    const int a = kDecode[static_cast<std::uint8_t>(c[0])], b = kDecode[static_cast<std::uint8_t>(c[1])];
    const int d = kDecode[static_cast<std::uint8_t>(c[2])], e = kDecode[static_cast<std::uint8_t>(c[3])];
    // The OR is negative as soon as one of the four entries is.
    if ((a | b | d | e) < 0) break;
    const auto unit = static_cast<std::uint32_t>(a << 18 | b << 12 | d << 6 | e);
    *to++ = static_cast<std::uint8_t>(unit >> 16);
    *to++ = static_cast<std::uint8_t>(unit >> 8);
    *to++ = static_cast<std::uint8_t>(unit);
  }
  out.resize(base + done * 3);
  // Keeps positions in later errors right, as these characters bypass feedByte.
  count_ += static_cast<std::int64_t>(done * 4);
  return at;
}

// Alternates between the shortcut and single characters: after one character goes through feedByte
// inside a group, the shortcut declines until that group is complete.
void Base64Decoder::feed(std::u16string_view chars, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < chars.size()) {
    i = feedUnits(chars.data(), i, chars.size(), out);
    if (i >= chars.size()) break;
    const char16_t c = chars[i++];
    // A high surrogate waits because its partner may come in the next piece. It becomes one '?',
    // and a low surrogate right after it is swallowed, so a pair counts as one byte. Any other
    // character is still handled below.
    if (pendingHigh_) {
      pendingHigh_ = false;
      feedByte('?', out);
      if (isLowSurrogate(c)) continue;
    }
    if (isHighSurrogate(c)) {
      pendingHigh_ = true;
    } else {
      feedByte(c <= 0xFF ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?'), out);
    }
  }
}

void Base64Decoder::feed(std::string_view bytes, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < bytes.size()) {
    i = feedUnits(bytes.data(), i, bytes.size(), out);
    if (i >= bytes.size()) break;
    const auto c = static_cast<std::uint8_t>(bytes[i++]);
    // Each byte of a multi-byte UTF-8 character becomes its own '?', so positions count bytes
    // here, not characters.
    feedByte(c < 0x80 ? c : static_cast<std::uint8_t>('?'), out);
  }
}

// Holds the first byte back, since a one-byte text has its own error whatever the byte is: "="
// alone fails in finish for being too short, while "==" fails in decode as a wrong ending unit.
void Base64Decoder::feedByte(std::uint8_t byte, std::vector<std::uint8_t>& out) {
  if (count_ == 0) {
    first_ = byte;
  } else {
    // The held byte is cleared before it is decoded and reports position 0, its true place; the
    // current one reports count_, not yet advanced.
    if (first_) decode(*std::exchange(first_, std::nullopt), 0, out);
    decode(byte, count_, out);
  }
  ++count_;
}

// Collects six bits a character in bits_, from the top of a 24-bit unit down. For "TWE=" the
// values 19, 22 and 4 give 0x4D6100; the '=' then emits 0x4D and 0x61.
void Base64Decoder::decode(std::uint8_t byte, std::int64_t position, std::vector<std::uint8_t>& out) {
  switch (state_) {
    case State::Ended:
      throw Base64DecodingError("Input byte array has incorrect ending byte at " + std::to_string(position),
                                Base64DecodingError::Flaw::AfterEnd, position);
    case State::SecondPadding:
      if (byte != '=') {
        throw Base64DecodingError("Input byte array has wrong 4-byte ending unit", Base64DecodingError::Flaw::SecondPadding,
                                  position);
      }
      // The group had two letters, so only the top byte is complete; the four bits left over are
      // dropped.
      out.push_back(static_cast<std::uint8_t>(bits_ >> 16));
      state_ = State::Ended;
      return;
    case State::Data:
      break;
  }
  const int value = kDecode[byte];
  if (value >= 0) {
    bits_ |= static_cast<std::uint32_t>(value) << shift_;
    shift_ -= 6;
    // The fourth letter was placed at shift 0, so the unit is full. Resetting shift_ to 18 also
    // lets feedUnits take over again.
    if (shift_ < 0) {
      out.push_back(static_cast<std::uint8_t>(bits_ >> 16));
      out.push_back(static_cast<std::uint8_t>(bits_ >> 8));
      out.push_back(static_cast<std::uint8_t>(bits_));
      shift_ = 18;
      bits_ = 0;
    }
    return;
  }
  if (value != kPadding) {
    throw Base64DecodingError("Illegal base64 character " + signedHex(byte), Base64DecodingError::Flaw::Character,
                              position);
  }
  // shift_ tells how many letters came before this '=': none at 18, one at 12, two at 6, three at
  // 0. One letter holds six bits, too few for a byte.
  switch (shift_) {
    case 18:
      throw Base64DecodingError("Input byte array has wrong 4-byte ending unit", Base64DecodingError::Flaw::EarlyPadding,
                                position);
    case 12:
      throw Base64DecodingError("Last unit does not have enough valid bits", Base64DecodingError::Flaw::EarlyPadding,
                                position);
    // Two letters need two '='. The byte is held until the second arrives, which may be in another
    // piece.
    case 6:
      state_ = State::SecondPadding;
      return;
    default:
      out.push_back(static_cast<std::uint8_t>(bits_ >> 16));
      out.push_back(static_cast<std::uint8_t>(bits_ >> 8));
      state_ = State::Ended;
  }
}

// Must be called once the last piece is fed, since an unpadded last group is emitted only here.
// The decoder is never reset to Data afterwards, so each text needs a new one.
void Base64Decoder::finish(std::vector<std::uint8_t>& out) {
  // An unpaired high surrogate at the end still counts as a byte, and may itself throw or become
  // the single held byte tested next.
  if (pendingHigh_) {
    pendingHigh_ = false;
    feedByte('?', out);
  }
  // Still held means exactly one byte came. An empty text holds nothing, passes every test below
  // and yields no bytes.
  if (first_) {
    throw Base64DecodingError("Input byte[] should at least have 2 bytes for base64 bytes",
                              Base64DecodingError::Flaw::ShortGroup, count_);
  }
  switch (state_) {
    case State::Ended:
      return;
    case State::SecondPadding:
      throw Base64DecodingError("Input byte array has wrong 4-byte ending unit",
                                Base64DecodingError::Flaw::MissingPadding, count_);
    case State::Data:
      break;
  }
  if (shift_ == 12) {
    throw Base64DecodingError("Last unit does not have enough valid bits", Base64DecodingError::Flaw::ShortGroup, count_);
  }
  // Unpadded endings: two letters (shift_ 6) give one byte, three (shift_ 0) give two, so "TWE"
  // decodes like "TWE=". At 18 nothing is pending.
  if (shift_ <= 6) out.push_back(static_cast<std::uint8_t>(bits_ >> 16));
  if (shift_ == 0) out.push_back(static_cast<std::uint8_t>(bits_ >> 8));
  state_ = State::Ended;
}

// Any offset within the reason counts characters of the sanitized text, without the whitespace.
std::vector<std::uint8_t> BinaryHelper::fromBase64String(std::u16string_view text, const parser::LocationCapable& locatable) {
  const std::u16string sanitized = Base64Helper::sanitize(text);
  std::vector<std::uint8_t> out;
  // The most the text can yield: 7 characters are one full group and three letters, 3 + 2 = 5
  // bytes.
  out.reserve(sanitized.size() / 4 * 3 + 2);
  try {
    Base64Decoder decoder;
    decoder.feed(sanitized, out);
    decoder.finish(out);
  } catch (const Base64DecodingError& e) {
    throw InvalidBase64ContentException(locatable.location(), e.what());
  }
  return out;
}

Ref<InputStream> BinaryHelper::fromBase64CharSequence(Ref<const model::CharSequence> text,
                                                      const parser::LocationCapable& locatable) {
  // Nothing is decoded yet, so bad text shows only when the stream is read. The location is asked
  // for now, as the stream gets it and not the locatable.
  return makeRef<model::Base64DecodedInputStream>(std::move(text), locatable.location());
}

namespace {

// Writes exactly (size + 2) / 3 * 4 characters and no terminator, and returns the end so a caller
// can continue from there.
template <class Char>
Char* encodeBase64Into(std::span<const std::uint8_t> bytes, Char* to) noexcept {
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t unit = (static_cast<std::uint32_t>(bytes[i]) << 16) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2];
    to[0] = static_cast<Char>(kAlphabet[(unit >> 18) & 63]);
    to[1] = static_cast<Char>(kAlphabet[(unit >> 12) & 63]);
    to[2] = static_cast<Char>(kAlphabet[(unit >> 6) & 63]);
    to[3] = static_cast<Char>(kAlphabet[unit & 63]);
    to += 4;
  }
  const std::size_t rest = bytes.size() - i;
  // One byte left gives two letters and "==", two give three letters and "=". The missing bytes
  // count as zero bits: 0x4D 0x61 becomes 0x4D6100, values 19, 22, 4, "TWE=".
  if (rest > 0) {
    const std::uint32_t unit =
        (static_cast<std::uint32_t>(bytes[i]) << 16) | (rest == 2 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0);
    to[0] = static_cast<Char>(kAlphabet[(unit >> 18) & 63]);
    to[1] = static_cast<Char>(kAlphabet[(unit >> 12) & 63]);
    to[2] = rest == 2 ? static_cast<Char>(kAlphabet[(unit >> 6) & 63]) : Char('=');
    to[3] = Char('=');
    to += 4;
  }
  return to;
}

#ifdef CORVANE_BASE64_WIDE
// Asked of the processor itself on first use: __builtin_cpu_supports would link the compiler
// runtime's feature table, whose initializer asks dozens of questions at every library load.
bool processorHasAvx2() noexcept {
  unsigned a, b, c, d;
  // OSXSAVE has to be tested before xgetbv runs, as that instruction faults where the system has
  // not enabled it.
  if (!__get_cpuid(1, &a, &b, &c, &d) || (c & bit_OSXSAVE) == 0 || (c & bit_AVX) == 0) return false;
  // The system saves the vector registers' upper halves (XCR0's SSE and AVX state bits).
  unsigned low, high;
  __asm__("xgetbv" : "=a"(low), "=d"(high) : "c"(0));
  if ((low & 0x6) != 0x6) return false;
  return __get_cpuid_count(7, 0, &a, &b, &c, &d) && (b & bit_AVX2) != 0;
}

// A local static, so the processor is asked once, on first use, even with several threads arriving
// together.
std::atomic<bool>& wideSteps() noexcept {
  static std::atomic<bool> wide(processorHasAvx2());
  return wide;
}

// Relaxed order is enough: the flag publishes no other data, and either answer leads to the same
// result.
bool wide() noexcept { return wideSteps().load(std::memory_order_relaxed); }

// 24 bytes to 32 characters a step while 28 bytes can be read. Each lane takes 12 bytes, spread so
// that every 32-bit word holds one unit's bytes b, a, c, b; two masks and multiplies move its four
// six-bit values into its four bytes, and a lookup by range adds each value's offset to its letter.
// Answers how many bytes it encoded.
__attribute__((target("avx2"))) std::size_t encodeWide(const std::uint8_t* bytes, std::size_t size, char* to) noexcept {
  const __m256i spread = _mm256_setr_epi8(1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10,  //
                                          1, 0, 2, 1, 4, 3, 5, 4, 7, 6, 8, 7, 10, 9, 11, 10);
  // The multiplies act as a different shift for each 16-bit half. For bytes 4D 61 6E the low half
  // is 0x4D61: its top six bits shifted down by 10 give 19, and the next six, moved up by 4, put
  // 22 in the second byte. The high half 0x616E gives 5 and 46 likewise, together "TWFu".
  const __m256i firstThird = _mm256_set1_epi32(0x0fc0fc00), firstThirdDown = _mm256_set1_epi32(0x04000040);
  const __m256i secondFourth = _mm256_set1_epi32(0x003f03f0), secondFourthUp = _mm256_set1_epi32(0x01000010);
  // By range: 0-25 'A', 26-51 'a' - 26, 52-61 '0' - 52, 62 '+' - 62, 63 '/' - 63.
  const __m256i offsets = _mm256_setr_epi8(65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0,  //
                                           65, 71, -4, -4, -4, -4, -4, -4, -4, -4, -4, -4, -19, -16, 0, 0);
  const __m256i above51 = _mm256_set1_epi8(51), above25 = _mm256_set1_epi8(25);
  std::size_t done = 0;
  // The second load starts 12 bytes in and reads 16, hence 28 readable bytes for 24 used. Inputs
  // below 28 bytes are left entirely to the caller.
  for (; size - done >= 28; done += 24, to += 32) {
    const __m128i low = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done));
    const __m128i high = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + done + 12));
    const __m256i in = _mm256_shuffle_epi8(_mm256_inserti128_si256(_mm256_castsi128_si256(low), high, 1), spread);
    const __m256i sixes = _mm256_or_si256(_mm256_mulhi_epu16(_mm256_and_si256(in, firstThird), firstThirdDown),
                                          _mm256_mullo_epi16(_mm256_and_si256(in, secondFourth), secondFourthUp));
    // Builds the index into offsets: 0 for values to 25, 1 to 51, then 2 to 11 for the digits, 12
    // and 13 for the signs. The saturating subtraction gives 0 up to 51, and subtracting the
    // comparison's -1 adds one above 25. Value 62 gets index 12, and 62 - 19 is 43, '+'.
    const __m256i range = _mm256_sub_epi8(_mm256_subs_epu8(sixes, above51), _mm256_cmpgt_epi8(sixes, above25));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to), _mm256_add_epi8(sixes, _mm256_shuffle_epi8(offsets, range)));
  }
  return done;
}

// Eight units a step. A step stores 32 bytes of which 24 are its own, so it runs while 11 units
// are left: the 8 bytes past its own lie in the room of the units after it. A character's value
// is the character plus an offset by its high nibble ('/' three less than '+'); multiply-adds join
// four values into each 32-bit word, whose three bytes are then packed. Answers the units decoded.
__attribute__((target("avx2"))) std::size_t decodeWide(const char* chars, std::size_t units, std::uint8_t* to) noexcept {
  const __m256i offsets = _mm256_setr_epi8(0, 0, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0,  //
                                           0, 0, 19, 4, -65, -65, -71, -71, 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f), slash = _mm256_set1_epi8('/'), slashLess = _mm256_set1_epi8(-3);
  const __m256i pairs = _mm256_set1_epi32(0x01400140), quads = _mm256_set1_epi32(0x00011000);
  const __m256i order = _mm256_setr_epi8(2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1,  //
                                         2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, -1, -1, -1, -1);
  const __m256i pack = _mm256_setr_epi32(0, 1, 2, 4, 5, 6, 3, 7);
  std::size_t done = 0;
  // Eleven units have room for 33 bytes, enough for the 32 stored; ten would have only 30.
  for (; units - done >= 11; done += 8, chars += 32, to += 24) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars));
    // The shift works on 32-bit words and drags in bits of the neighbouring byte, so the mask is
    // needed to leave the nibble.
    const __m256i high = _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble);
    const __m256i offset =
        _mm256_add_epi8(_mm256_shuffle_epi8(offsets, high), _mm256_and_si256(_mm256_cmpeq_epi8(c, slash), slashLess));
    // Joins by weight: for "TWFu", 19 * 64 + 22 = 1238 and 5 * 64 + 46 = 366, then 1238 * 4096 +
    // 366 = 0x4D616E.
    const __m256i words = _mm256_madd_epi16(_mm256_maddubs_epi16(_mm256_add_epi8(c, offset), pairs), quads);
    // The shuffle reverses each word's three bytes into text order and leaves four zero bytes at
    // each lane's end; the permutation closes the gap between the lanes, so the 24 bytes are
    // contiguous.
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(to),
                        _mm256_permutevar8x32_epi32(_mm256_shuffle_epi8(words, order), pack));
  }
  return done;
}

// How many of the `steps` times 32 characters from the start are of the alphabet. By a
// character's low nibble a mask of the high nibbles that make it a letter of the alphabet, tested
// against the bit of its own high nibble (none for 8 and above).
__attribute__((target("avx2"))) std::size_t alphabetRunWide(const char* chars, std::size_t steps) noexcept {
  const auto b = [](int value) { return static_cast<char>(value); };
  // Bit h of an entry allows high nibble h. Low nibble 0 has 0xA8, bits 3, 5 and 7: '0', 'P' and
  // 'p' pass, while '@' (0x40) needs bit 4 and is refused.
  const __m256i masks = _mm256_setr_epi8(b(0xA8), b(0xF8), b(0xF8), b(0xF8), b(0xF8), b(0xF8), b(0xF8), b(0xF8),
                                         b(0xF8), b(0xF8), b(0xF0), b(0x54), b(0x50), b(0x50), b(0x50), b(0x54),
                                         b(0xA8), b(0xF8), b(0xF8), b(0xF8), b(0xF8), b(0xF8), b(0xF8), b(0xF8),
                                         b(0xF8), b(0xF8), b(0xF0), b(0x54), b(0x50), b(0x50), b(0x50), b(0x54));
  const __m256i bits = _mm256_setr_epi8(1, 2, 4, 8, 16, 32, 64, b(0x80), 0, 0, 0, 0, 0, 0, 0, 0,  //
                                        1, 2, 4, 8, 16, 32, 64, b(0x80), 0, 0, 0, 0, 0, 0, 0, 0);
  const __m256i nibble = _mm256_set1_epi8(0x0f), zero = _mm256_setzero_si256();
  for (std::size_t step = 0; step < steps; ++step) {
    const __m256i c = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(chars + step * 32));
    const __m256i mask = _mm256_shuffle_epi8(masks, _mm256_and_si256(c, nibble));
    const __m256i bit = _mm256_shuffle_epi8(bits, _mm256_and_si256(_mm256_srli_epi32(c, 4), nibble));
    const auto refused = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(_mm256_and_si256(mask, bit), zero)));
    // The lowest set bit is the first refused character of this step.
    if (refused != 0) return step * 32 + static_cast<std::size_t>(__builtin_ctz(refused));
  }
  return steps * 32;
}
#endif

}  // namespace

// Changes the switch for the whole process, not just the calling thread.
bool BinaryHelper::useWideBase64Steps(bool on) noexcept {
#ifdef CORVANE_BASE64_WIDE
  wideSteps().store(on && processorHasAvx2(), std::memory_order_relaxed);
  return wide();
#else
  (void)on;
  return false;
#endif
}

std::u16string BinaryHelper::toBase64String(std::span<const std::uint8_t> bytes) {
  // Rounds up to whole groups: 4 bytes need 8 characters.
  std::u16string out((bytes.size() + 2) / 3 * 4, u'=');
  encodeBase64Into(bytes, out.data());
  return out;
}

char* BinaryHelper::encodeBase64(std::span<const std::uint8_t> bytes, char* to) noexcept {
#ifdef CORVANE_BASE64_WIDE
  if (wide()) {
    const std::size_t done = encodeWide(bytes.data(), bytes.size(), to);
    // done is a multiple of 24, so it falls on a group boundary and the text continues seamlessly
    // (24 bytes, 32 characters). Padding can only come from this tail.
    return encodeBase64Into(bytes.subspan(done), to + done / 3 * 4);
  }
#endif
  return encodeBase64Into(bytes, to);
}

// True for an empty text.
bool BinaryHelper::isBase64Alphabet(std::string_view chars) noexcept { return base64AlphabetRun(chars) == chars.size(); }

std::size_t BinaryHelper::base64AlphabetRun(std::string_view chars) noexcept {
  std::size_t at = 0;
#ifdef CORVANE_BASE64_WIDE
  if (wide()) {
    at = alphabetRunWide(chars.data(), chars.size() / 32);
    // Stopping before the last whole step means a refused character was found, and its exact index
    // is already known. Otherwise fewer than 32 characters remain for the code below.
    if (at < chars.size() / 32 * 32) return at;
  }
#endif
#if defined(__SSE2__)
  // Sixteen at a time: a letter is one whatever its case bit, a digit is in its range, and '+' and
  // '/' are themselves (bytes above 0x7F are negative, so no range holds them). The characters of
  // a block with another are looked at one by one below.
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i beforeLower = _mm_set1_epi8('a' - 1), afterLower = _mm_set1_epi8('z' + 1);
  const __m128i beforeDigit = _mm_set1_epi8('0' - 1), afterDigit = _mm_set1_epi8('9' + 1);
  const __m128i plus = _mm_set1_epi8('+'), slash = _mm_set1_epi8('/');
  for (; chars.size() - at >= 16; at += 16) {
    const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars.data() + at));
    // Setting the case bit maps no other byte into the letters: '@' becomes 0x60 and '[' becomes
    // 0x7B, just outside both bounds.
    const __m128i folded = _mm_or_si128(c, caseBit);
    const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, beforeLower), _mm_cmplt_epi8(folded, afterLower));
    const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, beforeDigit), _mm_cmplt_epi8(c, afterDigit));
    const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(c, plus), _mm_cmpeq_epi8(c, slash));
    if (_mm_movemask_epi8(_mm_or_si128(_mm_or_si128(letter, digit), sign)) != 0xFFFF) break;
  }
#endif
  // Invalid characters and padding have negative entries.
  while (at < chars.size() && kDecode[static_cast<std::uint8_t>(chars[at])] >= 0) ++at;
  return at;
}

namespace {
// A character's six bits already in the place of the unit's first, second, third or fourth.
constexpr std::array<std::uint32_t, 256> placedTable(int shift) {
  std::array<std::uint32_t, 256> table{};
  // Characters outside the alphabet add no bits, so decoding with these tables cannot report them.
  for (int c = 0; c < 256; ++c) table[c] = kDecode[c] >= 0 ? static_cast<std::uint32_t>(kDecode[c]) << shift : 0;
  return table;
}
// With one table per place, a unit is four lookups ORed together, with no shifts: 'T' is stored in
// the first as 19 << 18.
constexpr std::array<std::uint32_t, 256> kPlaced[] = {placedTable(18), placedTable(12), placedTable(6), placedTable(0)};
}  // namespace

// Has no way to fail, so the caller must have checked the characters and kept padding out; a last
// group with '=' does not belong in `units`. `to` needs units * 3 bytes.
void BinaryHelper::decodeBase64Units(const char* chars, std::size_t units, std::uint8_t* to) noexcept {
#ifdef CORVANE_BASE64_WIDE
  if (wide()) {
    const std::size_t done = decodeWide(chars, units, to);
    chars += done * 4;
    to += done * 3;
    units -= done;
  }
#endif
  for (std::size_t k = 0; k < units; ++k, chars += 4, to += 3) {
    const std::uint32_t unit =
        kPlaced[0][static_cast<std::uint8_t>(chars[0])] | kPlaced[1][static_cast<std::uint8_t>(chars[1])] |
        kPlaced[2][static_cast<std::uint8_t>(chars[2])] | kPlaced[3][static_cast<std::uint8_t>(chars[3])];
    to[0] = static_cast<std::uint8_t>(unit >> 16);
    to[1] = static_cast<std::uint8_t>(unit >> 8);
    to[2] = static_cast<std::uint8_t>(unit);
  }
}

std::u16string BinaryHelper::toBase64String(SeekableStream& stream, MemoryService& memoryService,
                                            module::TimeLimitPoll* timeLimit) {
  // All the bytes are fetched before encoding begins, so memory grows with the stream;
  // toBase64CharSequence is the lazy way.
  return toBase64String(getBytesFromSeekableStream(stream, false, memoryService, timeLimit));
}

// Whole groups of 3 keep '=' out of the middle of the text when chunks are encoded separately.
// 8192 gives 8190 and 5 gives 3; zero and negative limits also end at 3.
std::int32_t BinaryHelper::base64ChunkSize(std::int32_t sizeLimit) noexcept {
  const std::int32_t chunk = sizeLimit / 3 * 3;
  return chunk < 4 ? 3 : chunk;
}

Ref<const model::CharSequence> BinaryHelper::toBase64CharSequence(Ref<SeekableStream> stream, std::int32_t sizeLimit,
                                                                  Ref<MemoryService> memoryService) {
  return model::Base64EncodedBufferedCharSequence::apply(std::move(stream), std::move(memoryService),
                                                         base64ChunkSize(sizeLimit));
}

std::vector<std::uint8_t> BinaryHelper::fromHexString(std::u16string_view text, const parser::LocationCapable& locatable) {
  // Comes first because the loop reads text[i + 1] without a bounds check. An empty text passes
  // and gives no bytes.
  if (text.size() % 2 != 0) {
    throw InvalidHexStringContentException(locatable.location(), "hexBinary needs to be even-length: " + toUtf8(text));
  }
  std::vector<std::uint8_t> out(text.size() / 2);
  for (std::size_t i = 0; i < text.size(); i += 2) {
    const int high = hexValue(text[i]);
    const int low = hexValue(text[i + 1]);
    if (high < 0 || low < 0) {
      throw InvalidHexStringContentException(locatable.location(), "contains illegal character for hexBinary: " + toUtf8(text));
    }
    out[i / 2] = static_cast<std::uint8_t>(high * 16 + low);
  }
  return out;
}

std::u16string BinaryHelper::toHexString(std::span<const std::uint8_t> bytes) {
  std::u16string out;
  out.reserve(bytes.size() * 2);
  for (std::uint8_t b : bytes) {
    // High digit first and always two, so 0x0A is written "0A" and fromHexString can read it back.
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out;
}

// An empty text is blank too, as no character breaks the rule.
bool CharSequenceUtils::isBlank(std::u16string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return isBlankChar(c); });
}

// The same object is equal without reading any text. A null first fails both tests, since the
// address of second is never null.
bool CharSequenceUtils::equals(const model::CharSequence* first, const model::CharSequence& second) {
  return first == &second || (first && first->equals(second));
}

bool CharSequenceUtils::isBlank(const model::CharSequence& text) { return text.isBlank(); }

bool CharSequenceUtils::isEmpty(const model::CharSequence& text) { return text.isEmptyCharSequence(); }

}  // namespace corvane::core
