#pragma once

// The unescaping of the raw string texts the token index points at: eagerly for texts held in
// memory, chunk by chunk (at most 4096 characters a chunk) for texts read lazily from the
// input. Both decode the same escapes and refuse the same malformed ones (a letter outside
// \" \\ \/ \b \f \n \r \t \u, or \u without exactly four hexadecimal digits) with
// JsonReaderException.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "model/structure/CharSequence.h"
#include "model/structure/ReaderBasedBufferedCharSequence.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

// One unescaped chunk: the raw index of the last raw character it consumed, and its text.
struct UnescapeChars {
  std::int32_t lastIndex;
  std::u16string text;
  friend bool operator==(const UnescapeChars&, const UnescapeChars&) = default;
};

// The text with its escapes decoded; the text itself (no copy) when it holds no backslash. The
// time limit, when given, is counted a piece of the raw text at a time.
model::TextRef unescapeChars(std::u16string raw, TimeLimitPoll* timeLimit = nullptr);
// The same for a name.
std::u16string unescapeName(std::u16string raw, TimeLimitPoll* timeLimit = nullptr);

// The chunk reader behind the lazily unescaped text of a large string; positions are raw indices.
class UnescapedJsonBufferedCharSequenceReader final : public model::BufferedCharSequenceReader {
 public:
  UnescapedJsonBufferedCharSequenceReader(model::TextRef escapedText, std::int32_t position = 0, std::int32_t chunkSize = 4096)
      : escapedText_(std::move(escapedText)), position_(position), chunkSize_(chunkSize) {}

  Position position() const override { return position_; }
  std::u16string readAll() override;
  std::optional<std::u16string> readChunk() override;
  void reset() override { position_ = 0; }
  void seek(Position position) override { position_ = static_cast<std::int32_t>(position); }

  // At most size items (a plain character or an escape each) from the raw index from; stops at
  // the end of the text.
  static UnescapeChars unescapeCharsUntilSize(std::int32_t from, std::int32_t size, const model::CharSequence& escaped);

 private:
  model::TextRef escapedText_;
  std::int32_t position_;
  std::int32_t chunkSize_;
};

}  // namespace corvane::module
