#include "core/util/BinaryHelper.h"

#include <algorithm>
#include <array>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
constexpr char16_t kHexDigits[] = u"0123456789ABCDEF";
constexpr int kPadding = -2;
constexpr int kInvalid = -1;

constexpr std::array<int, 256> decodeTable() {
  std::array<int, 256> table{};
  for (int& entry : table) entry = kInvalid;
  for (int i = 0; i < 64; ++i) table[static_cast<unsigned char>(kAlphabet[i])] = i;
  table['='] = kPadding;
  return table;
}
constexpr std::array<int, 256> kDecode = decodeTable();

constexpr bool isBase64Whitespace(char16_t c) noexcept {
  return c == u' ' || c == u'\t' || c == u'\n' || c == 0x0B || c == u'\f' || c == u'\r';
}

// A signed byte in hexadecimal, as the decoder names an illegal character: "2d", "-17".
std::string signedHex(std::uint8_t byte) {
  const int value = static_cast<std::int8_t>(byte);
  static constexpr char kLower[] = "0123456789abcdef";
  unsigned magnitude = static_cast<unsigned>(value < 0 ? -value : value);
  std::string digits;
  do {
    digits.insert(digits.begin(), kLower[magnitude % 16]);
    magnitude /= 16;
  } while (magnitude != 0);
  return value < 0 ? "-" + digits : digits;
}


int hexValue(char16_t c) noexcept {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  return -1;
}

}  // namespace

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

template <class Char>
std::size_t Base64Decoder::feedUnits(const Char* chars, std::size_t at, std::size_t size, std::vector<std::uint8_t>& out) {
  if (state_ != State::Data || shift_ != 18 || count_ == 0 || first_ || pendingHigh_ || size - at < 4) return at;
  const std::size_t units = (size - at) / 4;
  const std::size_t base = out.size();
  out.resize(base + units * 3);
  std::uint8_t* to = out.data() + base;
  std::size_t done = 0;
  for (; done < units; ++done, at += 4) {
    const auto* c = chars + at;
    if constexpr (sizeof(Char) > 1) {
      if ((c[0] | c[1] | c[2] | c[3]) > 0xFF) break;
    }
    const int a = kDecode[static_cast<std::uint8_t>(c[0])], b = kDecode[static_cast<std::uint8_t>(c[1])];
    const int d = kDecode[static_cast<std::uint8_t>(c[2])], e = kDecode[static_cast<std::uint8_t>(c[3])];
    if ((a | b | d | e) < 0) break;
    const auto unit = static_cast<std::uint32_t>(a << 18 | b << 12 | d << 6 | e);
    *to++ = static_cast<std::uint8_t>(unit >> 16);
    *to++ = static_cast<std::uint8_t>(unit >> 8);
    *to++ = static_cast<std::uint8_t>(unit);
  }
  out.resize(base + done * 3);
  count_ += static_cast<std::int64_t>(done * 4);
  return at;
}

void Base64Decoder::feed(std::u16string_view chars, std::vector<std::uint8_t>& out) {
  std::size_t i = 0;
  while (i < chars.size()) {
    i = feedUnits(chars.data(), i, chars.size(), out);
    if (i >= chars.size()) break;
    const char16_t c = chars[i++];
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
    feedByte(c < 0x80 ? c : static_cast<std::uint8_t>('?'), out);
  }
}

void Base64Decoder::feedByte(std::uint8_t byte, std::vector<std::uint8_t>& out) {
  if (count_ == 0) {
    first_ = byte;
  } else {
    if (first_) decode(*std::exchange(first_, std::nullopt), 0, out);
    decode(byte, count_, out);
  }
  ++count_;
}

void Base64Decoder::decode(std::uint8_t byte, std::int64_t position, std::vector<std::uint8_t>& out) {
  switch (state_) {
    case State::Ended:
      throw Base64DecodingError("Input byte array has incorrect ending byte at " + std::to_string(position));
    case State::SecondPadding:
      if (byte != '=') throw Base64DecodingError("Input byte array has wrong 4-byte ending unit");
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
    if (shift_ < 0) {
      out.push_back(static_cast<std::uint8_t>(bits_ >> 16));
      out.push_back(static_cast<std::uint8_t>(bits_ >> 8));
      out.push_back(static_cast<std::uint8_t>(bits_));
      shift_ = 18;
      bits_ = 0;
    }
    return;
  }
  if (value != kPadding) throw Base64DecodingError("Illegal base64 character " + signedHex(byte));
  switch (shift_) {
    case 18:
      throw Base64DecodingError("Input byte array has wrong 4-byte ending unit");
    case 12:
      throw Base64DecodingError("Last unit does not have enough valid bits");
    case 6:
      state_ = State::SecondPadding;
      return;
    default:
      out.push_back(static_cast<std::uint8_t>(bits_ >> 16));
      out.push_back(static_cast<std::uint8_t>(bits_ >> 8));
      state_ = State::Ended;
  }
}

void Base64Decoder::finish(std::vector<std::uint8_t>& out) {
  if (pendingHigh_) {
    pendingHigh_ = false;
    feedByte('?', out);
  }
  if (first_) throw Base64DecodingError("Input byte[] should at least have 2 bytes for base64 bytes");
  switch (state_) {
    case State::Ended:
      return;
    case State::SecondPadding:
      throw Base64DecodingError("Input byte array has wrong 4-byte ending unit");
    case State::Data:
      break;
  }
  if (shift_ == 12) throw Base64DecodingError("Last unit does not have enough valid bits");
  if (shift_ <= 6) out.push_back(static_cast<std::uint8_t>(bits_ >> 16));
  if (shift_ == 0) out.push_back(static_cast<std::uint8_t>(bits_ >> 8));
  state_ = State::Ended;
}

std::vector<std::uint8_t> BinaryHelper::fromBase64String(std::u16string_view text, const parser::LocationCapable& locatable) {
  const std::u16string sanitized = Base64Helper::sanitize(text);
  std::vector<std::uint8_t> out;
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
  return makeRef<model::Base64DecodedInputStream>(std::move(text), locatable.location());
}

namespace {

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

}  // namespace

std::u16string BinaryHelper::toBase64String(std::span<const std::uint8_t> bytes) {
  std::u16string out((bytes.size() + 2) / 3 * 4, u'=');
  encodeBase64Into(bytes, out.data());
  return out;
}

char* BinaryHelper::encodeBase64(std::span<const std::uint8_t> bytes, char* to) noexcept {
  return encodeBase64Into(bytes, to);
}

bool BinaryHelper::isBase64Alphabet(std::string_view chars) noexcept {
  std::size_t at = 0;
#if defined(__SSE2__)
  // Sixteen at a time: a letter is one whatever its case bit, a digit is in its range, and '+' and
  // '/' are themselves (bytes above 0x7F are negative, so no range holds them). A block's verdicts
  // are and-ed, looked at once per block.
  const __m128i caseBit = _mm_set1_epi8(0x20);
  const __m128i beforeLower = _mm_set1_epi8('a' - 1), afterLower = _mm_set1_epi8('z' + 1);
  const __m128i beforeDigit = _mm_set1_epi8('0' - 1), afterDigit = _mm_set1_epi8('9' + 1);
  const __m128i plus = _mm_set1_epi8('+'), slash = _mm_set1_epi8('/');
  constexpr std::size_t kBlock = 4096;
  while (chars.size() - at >= 16) {
    const std::size_t end = at + std::min(kBlock, (chars.size() - at) / 16 * 16);
    __m128i all = _mm_set1_epi8(-1);
    for (; at < end; at += 16) {
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars.data() + at));
      const __m128i folded = _mm_or_si128(c, caseBit);
      const __m128i letter = _mm_and_si128(_mm_cmpgt_epi8(folded, beforeLower), _mm_cmplt_epi8(folded, afterLower));
      const __m128i digit = _mm_and_si128(_mm_cmpgt_epi8(c, beforeDigit), _mm_cmplt_epi8(c, afterDigit));
      const __m128i sign = _mm_or_si128(_mm_cmpeq_epi8(c, plus), _mm_cmpeq_epi8(c, slash));
      all = _mm_and_si128(all, _mm_or_si128(_mm_or_si128(letter, digit), sign));
    }
    if (_mm_movemask_epi8(all) != 0xFFFF) return false;
  }
#endif
  // Invalid characters and padding have negative entries.
  for (; at < chars.size(); ++at) {
    if (kDecode[static_cast<std::uint8_t>(chars[at])] < 0) return false;
  }
  return true;
}

namespace {
// A character's six bits already in the place of the unit's first, second, third or fourth.
constexpr std::array<std::uint32_t, 256> placedTable(int shift) {
  std::array<std::uint32_t, 256> table{};
  for (int c = 0; c < 256; ++c) table[c] = kDecode[c] >= 0 ? static_cast<std::uint32_t>(kDecode[c]) << shift : 0;
  return table;
}
constexpr std::array<std::uint32_t, 256> kPlaced[] = {placedTable(18), placedTable(12), placedTable(6), placedTable(0)};
}  // namespace

void BinaryHelper::decodeBase64Units(const char* chars, std::size_t units, std::uint8_t* to) noexcept {
  for (std::size_t k = 0; k < units; ++k, chars += 4, to += 3) {
    const std::uint32_t unit =
        kPlaced[0][static_cast<std::uint8_t>(chars[0])] | kPlaced[1][static_cast<std::uint8_t>(chars[1])] |
        kPlaced[2][static_cast<std::uint8_t>(chars[2])] | kPlaced[3][static_cast<std::uint8_t>(chars[3])];
    to[0] = static_cast<std::uint8_t>(unit >> 16);
    to[1] = static_cast<std::uint8_t>(unit >> 8);
    to[2] = static_cast<std::uint8_t>(unit);
  }
}

std::u16string BinaryHelper::toBase64String(SeekableStream& stream, MemoryService& memoryService) {
  return toBase64String(getBytesFromSeekableStream(stream, false, memoryService));
}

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
    out += kHexDigits[b >> 4];
    out += kHexDigits[b & 0x0F];
  }
  return out;
}

bool CharSequenceUtils::isBlank(std::u16string_view text) noexcept {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return isBlankChar(c); });
}

bool CharSequenceUtils::equals(const model::CharSequence* first, const model::CharSequence& second) {
  return first == &second || (first && first->equals(second));
}

bool CharSequenceUtils::isBlank(const model::CharSequence& text) { return text.isBlank(); }

bool CharSequenceUtils::isEmpty(const model::CharSequence& text) { return text.isEmptyCharSequence(); }

}  // namespace corvane::core
