#pragma once

// The token index of the indexed readers: tokens of two 64-bit words laid end to end in a long
// array that moves to a temporary file past "indexsize"; a token is read back by value.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "core/io/TrackingClosable.h"
#include "model/CapturedContext.h"
#include "module/reader/LongArray.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// One token: the input offset of its first character and the reader's header word.
struct Token {
  std::int64_t offset = 0;
  std::int64_t header = 0;
  friend bool operator==(const Token&, const Token&) = default;
};

// The tokens of one document in the order appended; token i is words 2i and 2i + 1 of the long
// array. Appends are collected in a small batch before they reach the array, so that a token
// costs no virtual call. Arrays filled apart (the pieces of a scan on several threads) are joined
// by taking over their long arrays, which then stand one after the other as segments. A closed
// array refuses every use with the resource-closed error. Used by one thread at a time.
class TokenArray final : public core::Closeable, public core::TrackingClosable {
 public:
  static constexpr std::int32_t kTokenSize = 2;

  explicit TokenArray(Ref<ILongArray> longArray) : longArray_(std::move(longArray)) {}
  // Over a new DefaultLongArray of pages of 1024 values, registered with the context.
  static Ref<TokenArray> apply(model::EvaluationContext& context);
  // An array for a piece of this one's tokens, filled on any thread and then joined to it
  // (append(TokenArray&)): over a new DefaultLongArray of the same context that writes its index
  // file on the filling thread, not registered (it is closed when joined or dropped).
  Ref<TokenArray> piece() const;
  bool makesPieces() const noexcept { return context_.has_value(); }

  [[gnu::always_inline]] void append(const Token& token) {
    if (pending_ == kBatch) flush();
    batch_[2 * pending_] = token.offset;
    batch_[2 * pending_ + 1] = token.header;
    ++pending_;
  }
  // Tokens appended in order, in one step.
  void append(std::span<const Token> tokens);
  // The piece's tokens after these, without a copy: its long array becomes this one's last
  // segment, and the piece is left closed.
  void append(TokenArray& piece);
  // Words for tokens written in place at the end, two a token, at least one token's: the long
  // array's own slots while it has room, else the batch. wrote(n) appends the first n tokens
  // written there; nothing else may touch the array between the two calls.
  std::span<std::int64_t> room();
  // The same, the words big-endian where the long array keeps them so (its file's write buffer).
  ILongArray::EncodedRoom encodedRoom();
  // Room for words in the encoding asked for: the long array's own where it takes them so, else
  // the batch (whose words wrote turns back to the native order).
  std::span<std::int64_t> room(bool bigEndian);
  void wrote(std::size_t n);
  TokenArray& operator+=(const Token& token) {
    append(token);
    return *this;
  }
  // Fails as the long array fails for a number outside 0 to length - 1.
  Token apply(std::int64_t index);
  std::int64_t length() const { return base_ + longArray_->size() / kTokenSize + pending_; }
  void close() override;
  // Takes the array out of the resources its execution closes at the end: whoever holds it then
  // closes it.
  void leaveExecution() noexcept { (void)leaveRegistry(); }
  // Whether the words moved to a file (those of any segment).
  bool isPersisted() const;

 private:
  static constexpr std::int32_t kBatch = 256;
  void flush();
  // The long array's room where it holds a token, else the batch.
  ILongArray::EncodedRoom inPlace(const ILongArray::EncodedRoom& room);
  // A token of the segments before the last.
  Token fromSegment(std::int64_t index);

  struct Segment {
    Ref<ILongArray> words;
    std::int64_t first;  // the index of its first token
  };
  std::vector<Segment> segments_;  // the segments before longArray_, in order
  std::size_t lastSegment_ = 0;    // the segment the last read found
  std::int64_t base_ = 0;          // the index of longArray_'s first token
  std::optional<model::CapturedContext> context_;  // of an array made by apply, for its pieces
  Ref<ILongArray> longArray_;
  std::array<std::int64_t, 2 * kBatch> batch_{};
  std::int32_t pending_ = 0;
  bool roomInPlace_ = false;  // the last room lies in the long array
  bool batchSwapped_ = false;  // the last room is the batch, written big-endian
};

// The unsigned parse of the mask builders.
class LongUtils {
 public:
  // The bit pattern of the unsigned number the text writes in the radix (2 to 36). Failures are
  // NumberFormatError: "For input string: \"\"", "Illegal leading minus sign on unsigned string
  // -1.", "Bad digit at end of ...", "String value ... exceeds range of unsigned long.".
  static std::uint64_t parseUnsignedLong(std::string_view text, std::int32_t radix);
  // 2^n - 1 for 1 <= n <= 64: the text of n ones parsed in radix 2.
  static std::uint64_t lengthToMask(std::int32_t n);
};

// The text every index limit failure starts with.
inline constexpr std::string_view kIndexOverflowMessage =
    "An invalid value was found using an indexed reader. Most likely due to an overflow because the input size "
    "exceeded the supported limits. Please try using streaming for this if possible";

// A token field that does not fit its layout; not a script error kind.
class AssertionError final : public std::logic_error {
 public:
  explicit AssertionError(const std::string& message) : std::logic_error("assertion failed: " + message) {}
};

}  // namespace corvane::module
