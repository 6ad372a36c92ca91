#include "core/util/BinaryHelper.h"

#include <algorithm>
#include <array>

#include "core/exception/InvalidBase64ContentException.h"
#include "core/exception/binary/InvalidHexStringContentException.h"
#include "core/io/BinaryStreams.h"
#include "core/io/SeekableStream.h"
#include "core/Utf.h"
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
  std::u16string result;
  result.reserve(text.size());
  for (char16_t c : text) {
    if (!isBase64Whitespace(c)) result += c;
  }
  return result;
}

std::vector<std::uint8_t> BinaryHelper::fromBase64String(std::u16string_view text, const parser::LocationCapable& locatable) {
  auto fail = [&](std::string reason) { throw InvalidBase64ContentException(locatable.location(), std::move(reason)); };
  // Every character becomes one byte: its code up to U+00FF, else '?' (a surrogate pair is one
  // character, a lone surrogate one too).
  const std::u16string sanitized = Base64Helper::sanitize(text);
  std::vector<std::uint8_t> src;
  src.reserve(sanitized.size());
  for (std::size_t i = 0; i < sanitized.size(); ++i) {
    const char16_t c = sanitized[i];
    if (isHighSurrogate(c) && i + 1 < sanitized.size() && isLowSurrogate(sanitized[i + 1])) ++i;
    src.push_back(c <= 0xFF ? static_cast<std::uint8_t>(c) : static_cast<std::uint8_t>('?'));
  }
  const std::size_t length = src.size();
  std::vector<std::uint8_t> out;
  if (length == 0) return out;
  if (length < 2) fail("Input byte[] should at least have 2 bytes for base64 bytes");
  out.reserve(length / 4 * 3 + 2);
  std::uint32_t bits = 0;
  int shiftTo = 18;  // 18, 12, 6, 0: none, one, two or three characters of the unit read
  std::size_t sp = 0;
  while (sp < length) {
    const std::uint8_t byte = src[sp++];
    const int value = kDecode[byte];
    if (value < 0) {
      if (value == kPadding) {
        if ((shiftTo == 6 && (sp == length || src[sp++] != '=')) || shiftTo == 18) {
          fail("Input byte array has wrong 4-byte ending unit");
        }
        break;
      }
      fail("Illegal base64 character " + signedHex(byte));
    }
    bits |= static_cast<std::uint32_t>(value) << shiftTo;
    shiftTo -= 6;
    if (shiftTo < 0) {
      out.push_back(static_cast<std::uint8_t>(bits >> 16));
      out.push_back(static_cast<std::uint8_t>(bits >> 8));
      out.push_back(static_cast<std::uint8_t>(bits));
      shiftTo = 18;
      bits = 0;
    }
  }
  if (shiftTo == 6) {
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
  } else if (shiftTo == 0) {
    out.push_back(static_cast<std::uint8_t>(bits >> 16));
    out.push_back(static_cast<std::uint8_t>(bits >> 8));
  } else if (shiftTo == 12) {
    fail("Last unit does not have enough valid bits");
  }
  if (sp < length) fail("Input byte array has incorrect ending byte at " + std::to_string(sp));
  return out;
}

std::u16string BinaryHelper::toBase64String(std::span<const std::uint8_t> bytes) {
  std::u16string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const std::uint32_t unit = (static_cast<std::uint32_t>(bytes[i]) << 16) | (static_cast<std::uint32_t>(bytes[i + 1]) << 8) | bytes[i + 2];
    out += static_cast<char16_t>(kAlphabet[(unit >> 18) & 63]);
    out += static_cast<char16_t>(kAlphabet[(unit >> 12) & 63]);
    out += static_cast<char16_t>(kAlphabet[(unit >> 6) & 63]);
    out += static_cast<char16_t>(kAlphabet[unit & 63]);
  }
  const std::size_t rest = bytes.size() - i;
  if (rest > 0) {
    const std::uint32_t unit =
        (static_cast<std::uint32_t>(bytes[i]) << 16) | (rest == 2 ? static_cast<std::uint32_t>(bytes[i + 1]) << 8 : 0);
    out += static_cast<char16_t>(kAlphabet[(unit >> 18) & 63]);
    out += static_cast<char16_t>(kAlphabet[(unit >> 12) & 63]);
    out += rest == 2 ? static_cast<char16_t>(kAlphabet[(unit >> 6) & 63]) : u'=';
    out += u'=';
  }
  return out;
}

std::u16string BinaryHelper::toBase64String(SeekableStream& stream, MemoryService& memoryService) {
  return toBase64String(getBytesFromSeekableStream(stream, false, memoryService));
}

std::int32_t BinaryHelper::base64ChunkSize(std::int32_t sizeLimit) noexcept {
  const std::int32_t chunk = sizeLimit / 3 * 3;
  return chunk < 4 ? 3 : chunk;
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

}  // namespace corvane::core
