#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "core/io/InputStream.h"
#include "core/util/BinaryHelper.h"
#include "model/structure/CharSequenceReader.h"
#include "parser/location/Location.h"

namespace corvane::model {

// The bytes a Base64 text decodes to, decoded as they are read: the text is read once, front to
// back, chunk by chunk without its white space (space, tab, line feed, vertical tab, form feed,
// carriage return), and neither it nor the bytes are ever held whole. Decoding is the engine's one
// Base64 decoder (core::Base64Decoder). Reads raise InvalidBase64ContentException at the given
// location for every input failure, "Stream is closed" after close; skip raises the plain failure.
class Base64DecodedInputStream final : public core::InputStream {
 public:
  static constexpr std::int32_t kSanitizedChunk = 4096;
  static constexpr std::size_t kCharBlock = 8192;

  Base64DecodedInputStream(TextRef text, parser::LocationRef location);

  int read() override;
  std::int64_t read(std::span<std::uint8_t> into) override;
  std::int64_t skip(std::int64_t count) override;
  // 0 while open.
  std::int64_t available() override;
  // Closes the chain's reader; the text stays usable. A second close does nothing.
  void close() override;

 private:
  // Decodes until a byte is pending or the text has ended; false at the end.
  bool fill();
  template <class F>
  auto wrapped(F&& read) -> decltype(read());

  parser::LocationRef location_;
  CharSequenceReader chars_;
  core::Base64Decoder decoder_;
  std::u16string block_;
  std::vector<std::uint8_t> pending_;
  std::size_t taken_ = 0;
  bool finished_ = false;
  bool closed_ = false;
};

}  // namespace corvane::model
