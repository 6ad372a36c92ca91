#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace corvane::platform {

// How a coding step stopped: all input that can be handled now was consumed (Underflow), or the
// output has no room left while input or pending output remains (Overflow).
enum class CoderResult { Underflow, Overflow };

// Turns bytes of one character set into UTF-16 code units. Malformed and unmappable input becomes
// U+FFFD; decoding never fails. A sequence cut off at the end of one input is either left in the
// input (the caller hands it back with the next bytes) or kept inside the decoder (counted by
// pendingBytes); with endOfInput set, what is cut off becomes U+FFFD.
class TextDecoder {
 public:
  virtual ~TextDecoder() = default;
  virtual CoderResult decode(const std::uint8_t*& in, const std::uint8_t* inEnd, char16_t*& out, char16_t* outEnd,
                             bool endOfInput) = 0;
  // Bytes consumed from earlier input that have not produced characters yet.
  virtual std::int32_t pendingBytes() const = 0;
  // Back to the initial state; pending bytes and characters are dropped.
  virtual void reset() = 0;
};

// Input a strict decoder cannot decode: bytes malformed for the set, or without a mapping in it.
class MalformedInputError final : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Turns UTF-16 code units into bytes of one character set. A lone surrogate or a character the
// set cannot represent becomes the set's replacement (U+FFFD for the Unicode sets, "?" for the
// others); encoding never fails. A high surrogate at the end of one input is kept until the next
// input or the flush, so a pair split across writes is encoded once, whole.
class TextEncoder {
 public:
  virtual ~TextEncoder() = default;
  // With flush, the input is the last: a pending high surrogate becomes the replacement, and any
  // final bytes are written. Call with flush until it answers Underflow.
  virtual CoderResult encode(const char16_t*& in, const char16_t* inEnd, std::uint8_t*& out, std::uint8_t* outEnd,
                             bool flush) = 0;
  virtual void reset() = 0;
};

// A named character set. Instances are process-wide and never destroyed: compare them by
// identity, hold them by pointer or reference. UTF-8, US-ASCII and ISO-8859-1 are coded by the
// engine itself; every other set goes through the ICU converters.
class Charset final {
 public:
  enum class Kind { Utf8, Ascii, Latin1, Icu };

  // The set of a name or alias (letter case does not matter), or null when the name is not valid
  // or no such set is supported.
  static const Charset* forName(std::string_view name);
  // Whether the text has the legal form of a set's name: a letter or digit, then letters, digits
  // and - + . : _ (a legal name may still name no supported set).
  static bool isLegalName(std::u16string_view name);
  static const Charset& utf8();
  static const Charset& usAscii();
  static const Charset& iso88591();
  static const Charset& utf16le();
  static const Charset& utf16be();

  // The canonical name ("UTF-8", "windows-1252", "UTF-16LE").
  const std::string& name() const noexcept { return name_; }
  Kind kind() const noexcept { return kind_; }
  bool isUtf8() const noexcept { return kind_ == Kind::Utf8; }
  // Whether the set is one of the Unicode encodings (its canonical name starts with "UTF").
  bool isUnicode() const noexcept { return unicode_; }

  std::unique_ptr<TextDecoder> newDecoder() const;
  // A decoder that fails with MalformedInputError at input it cannot decode instead of writing
  // U+FFFD (a sequence cut off at the end of the input included).
  std::unique_ptr<TextDecoder> newStrictDecoder() const;
  // "UTF-16" and "UTF-32", which name no byte order, encode big-endian: UTF-16 after a byte-order
  // mark, UTF-32 without one.
  std::unique_ptr<TextEncoder> newEncoder() const;

  // Whole-text conversions.
  std::u16string decode(std::span<const std::uint8_t> bytes) const;
  void decodeAppend(std::span<const std::uint8_t> bytes, std::u16string& out) const;
  std::vector<std::uint8_t> encode(std::u16string_view text) const;
  void encodeAppend(std::u16string_view text, std::vector<std::uint8_t>& out) const;

  Charset(const Charset&) = delete;
  Charset& operator=(const Charset&) = delete;

 private:
  friend class CharsetRegistry;
  Charset(std::string name, std::string converterName, Kind kind);

  std::string name_;
  std::string converterName_;          // the ICU converter's own name
  std::string encodingConverterName_;  // the ICU converter the encoders use
  Kind kind_;
  bool unicode_;
};

}  // namespace corvane::platform
