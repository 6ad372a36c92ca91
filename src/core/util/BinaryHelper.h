#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Ref.h"
#include "core/exception/IOException.h"

namespace corvane::parser {
class LocationCapable;
}

namespace corvane::module {
class TimeLimitPoll;
}

namespace corvane::model {
class CharSequence;
}

namespace corvane::core {

class InputStream;
class MemoryService;
class SeekableStream;

// The reason a Base64 text cannot be decoded: the message, and what the flaw is and the offset of
// the character it is at (the text's end for a text that ends too soon), for callers that word it
// their own way.
class Base64DecodingError : public IOException {
 public:
  enum class Flaw {
    Character,      // a character outside the alphabet
    EarlyPadding,   // '=' after fewer than two characters of its group of four
    SecondPadding,  // the character after a group's first '=' is not the second
    AfterEnd,       // a character after the padding that ended the text
    ShortGroup,     // the text ends one character into a group of four
    MissingPadding  // the text ends after a group's first '=' without the second
  };
  Base64DecodingError(const std::string& message, Flaw flaw, std::int64_t position)
      : IOException(message), flaw_(flaw), position_(position) {}
  Flaw flaw() const noexcept { return flaw_; }
  std::int64_t position() const noexcept { return position_; }

 private:
  Flaw flaw_;
  std::int64_t position_;
};

// The one Base64 decoder of the engine (RFC 4648 section 4, strict), fed a text piece by piece:
// the whole-text decoding and the decoding stream share it, so both accept and refuse the same
// texts with the same reasons. Each character counts as one byte: its code up to U+00FF, else
// '?' (a surrogate pair counts once). Padding is optional; after accepted padding any further
// character fails. Failures are Base64DecodingError with the reason.
class Base64Decoder {
 public:
  // Decodes the characters and appends the bytes they complete.
  void feed(std::u16string_view chars, std::vector<std::uint8_t>& out);
  // The same over the bytes of a UTF-8 text, each byte one character: those above 0x7F as '?'.
  void feed(std::string_view bytes, std::vector<std::uint8_t>& out);
  // The end of the text: appends the last bytes.
  void finish(std::vector<std::uint8_t>& out);

 private:
  enum class State { Data, SecondPadding, Ended };
  void feedByte(std::uint8_t byte, std::vector<std::uint8_t>& out);
  // Decodes whole units of four alphabet characters from `at` while the decoder stands between
  // units; answers where it stopped.
  template <class Char>
  std::size_t feedUnits(const Char* chars, std::size_t at, std::size_t size, std::vector<std::uint8_t>& out);
  void decode(std::uint8_t byte, std::int64_t position, std::vector<std::uint8_t>& out);

  State state_ = State::Data;
  std::uint32_t bits_ = 0;
  int shift_ = 18;  // 18, 12, 6, 0: none, one, two or three characters of the unit read
  std::int64_t count_ = 0;
  std::optional<std::uint8_t> first_;  // held until a second byte shows the text is not a single one
  bool pendingHigh_ = false;
};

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
  // A stream that decodes the text as it is read; its reads fail with
  // InvalidBase64ContentException at the locatable's location.
  static Ref<InputStream> fromBase64CharSequence(Ref<const model::CharSequence> text, const parser::LocationCapable& locatable);
  static std::u16string toBase64String(std::span<const std::uint8_t> bytes);
  // Writes the Base64 text of the bytes, (size + 2) / 3 * 4 characters, from `to`; answers its end.
  static char* encodeBase64(std::span<const std::uint8_t> bytes, char* to) noexcept;
  // Whether every character is one of the 64 of the alphabet (no padding, no blank).
  static bool isBase64Alphabet(std::string_view chars) noexcept;
  // How many characters from the start are of the alphabet.
  static std::size_t base64AlphabetRun(std::string_view chars) noexcept;
  // Decodes `units` units of four alphabet characters (isBase64Alphabet) into 3 bytes each from `to`.
  static void decodeBase64Units(const char* chars, std::size_t units, std::uint8_t* to) noexcept;
  // These functions take 32 characters a step with AVX2 where the processor has it
  // (asked once), else plain steps. Tests turn the wide steps off to compare both; turning them on
  // where the processor lacks them leaves them off. Answers whether they are on.
  static bool useWideBase64Steps(bool wide) noexcept;
  // The bytes from the stream's position to its end; the stream stays open, at its end. With a
  // time limit, the bytes read count against it.
  static std::u16string toBase64String(SeekableStream& stream, MemoryService& memoryService,
                                       module::TimeLimitPoll* timeLimit = nullptr);
  // The chunk size of lazily encoded Base64 text: a multiple of 3 bytes, at least 3.
  static std::int32_t base64ChunkSize(std::int32_t sizeLimit) noexcept;
  // A text that encodes the stream chunk by chunk as it is read, in chunks of
  // base64ChunkSize(sizeLimit) bytes.
  static Ref<const model::CharSequence> toBase64CharSequence(Ref<SeekableStream> stream, std::int32_t sizeLimit,
                                                             Ref<MemoryService> memoryService);

  // Throws InvalidHexStringContentException at the locatable's location: for an odd length
  // first, then for a non-digit.
  static std::vector<std::uint8_t> fromHexString(std::u16string_view text, const parser::LocationCapable& locatable);
  // Two upper-case digits per byte.
  static std::u16string toHexString(std::span<const std::uint8_t> bytes);
};

// Equality, blankness and emptiness of text.
class CharSequenceUtils {
 public:
  // The one blank rule of the engine's text, for every form: every character at most U+0020, so
  // that trimming leaves nothing.
  static constexpr bool isBlankChar(char16_t c) noexcept { return c <= u' '; }

  static bool equals(std::u16string_view first, std::u16string_view second) noexcept { return first == second; }
  static bool isBlank(std::u16string_view text) noexcept;
  static bool isEmpty(std::u16string_view text) noexcept { return text.empty(); }
  // The same for any form; a form that does not hold its text is read chunk by chunk, only as far
  // as the answer needs. An absent first text equals nothing.
  static bool equals(const model::CharSequence* first, const model::CharSequence& second);
  static bool isBlank(const model::CharSequence& text);
  static bool isEmpty(const model::CharSequence& text);
};

// The default character set of input sources and of the read built-in.
class CharsetUtil {
 public:
  static constexpr std::string_view utf8 = "UTF-8";
};

}  // namespace corvane::core
