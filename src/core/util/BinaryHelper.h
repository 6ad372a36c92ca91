#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::parser {
class LocationCapable;
}

namespace corvane::core {

class MemoryService;
class SeekableStream;

// Removes whitespace from Base64 text before it is decoded.
class Base64Helper {
 public:
  // Without space, tab, line feed, vertical tab, form feed and carriage return; nothing else goes.
  static std::u16string sanitize(std::u16string_view text);
};

// Bytes to and from Base64 (RFC 4648 section 4, padding optional on input, none of the line
// breaks of the MIME form) and hexadecimal text.
class BinaryHelper {
 public:
  // Throws InvalidBase64ContentException with the decoder's reason, at the locatable's location.
  static std::vector<std::uint8_t> fromBase64String(std::u16string_view text, const parser::LocationCapable& locatable);
  static std::u16string toBase64String(std::span<const std::uint8_t> bytes);
  // The bytes from the stream's position to its end; the stream stays open, at its end.
  static std::u16string toBase64String(SeekableStream& stream, MemoryService& memoryService);
  // The chunk size of lazily encoded Base64 text: a multiple of 3 bytes, at least 3.
  static std::int32_t base64ChunkSize(std::int32_t sizeLimit) noexcept;

  // Throws InvalidHexStringContentException at the locatable's location: for an odd length
  // first, then for a non-digit.
  static std::vector<std::uint8_t> fromHexString(std::u16string_view text, const parser::LocationCapable& locatable);
  // Two upper-case digits per byte.
  static std::u16string toHexString(std::span<const std::uint8_t> bytes);
};

// Equality, blankness and emptiness of text.
class CharSequenceUtils {
 public:
  // The one blank rule of the engine's text: every character at most U+0020, so that trimming
  // leaves nothing.
  static constexpr bool isBlankChar(char16_t c) noexcept { return c <= u' '; }

  static bool equals(std::u16string_view first, std::u16string_view second) noexcept { return first == second; }
  static bool isBlank(std::u16string_view text) noexcept;
  static bool isEmpty(std::u16string_view text) noexcept { return text.empty(); }
};

// The default character set of input sources and of the read built-in.
class CharsetUtil {
 public:
  static constexpr std::string_view utf8 = "UTF-8";
};

}  // namespace corvane::core
