/*
 * Stores tokens as pairs of words that pass through a fixed batch into a long array, and reads
 * them back by index from joined segments, the long array or the batch. Each bulk path flushes the
 * batch first, which keeps the tokens in order and frees the batch to serve as writing room. A
 * caller that takes room must report with wrote, which relies on flags the room call left behind.
 * The number parsing at the end builds bit masks from text.
 */
#include "module/core/common/TokenArray.h"

#include <algorithm>
#include <bit>
#include <stdexcept>
#include <limits>
#include <string>

#include "model/EvaluationContext.h"
#include "platform/math/MathErrors.h"

namespace corvane::module {

Ref<TokenArray> TokenArray::apply(model::EvaluationContext& context) {
  Ref<TokenArray> made = makeRef<TokenArray>(makeRef<DefaultLongArray>(10, context));
  // Only arrays made here hold a context; a piece has none and so cannot make pieces itself.
  made->context_.emplace(context);
  return context.registerCloseable(std::move(made));
}

Ref<TokenArray> TokenArray::piece() const {
  if (!context_) throw std::logic_error("a token array not made by apply has no pieces");
  return makeRef<TokenArray>(makeRef<DefaultLongArray>(10, context_->get(), true));
}

void TokenArray::append(TokenArray& piece) {
  assertNotClosed();
  piece.assertNotClosed();
  // Both batches must reach their long arrays first, since the index arithmetic below counts
  // stored words only.
  flush();
  piece.flush();
  if (!piece.segments_.empty()) throw std::logic_error("a joined piece has segments of its own");
  // An empty array is closed rather than kept, so no two segments start at the same index. Joining
  // a piece to 1000 tokens files them as a segment and sets base_ to 2000 / 2 = 1000.
  if (longArray_->size() > 0) {
    segments_.push_back({std::move(longArray_), base_});
    base_ = segments_.back().first + segments_.back().words->size() / kTokenSize;
  } else {
    longArray_->close();
  }
  longArray_ = std::move(piece.longArray_);
  piece.longArray_ = makeRef<LongArray>(1);
  piece.close();
}

bool TokenArray::isPersisted() const {
  for (const Segment& segment : segments_) {
    if (segment.words->isPersisted()) return true;
  }
  return longArray_->isPersisted();
}

Token TokenArray::fromSegment(std::int64_t index) {
  // Tries the segment of the previous read first, which spares reads in sequence the search. The
  // caller has checked 0 <= index < base_, so a segment exists and the last one needs no upper
  // bound.
  std::size_t k = lastSegment_ < segments_.size() ? lastSegment_ : 0;
  if (index < segments_[k].first || (k + 1 < segments_.size() && index >= segments_[k + 1].first)) {
    // Finds the first segment starting after index; the one before it holds the token. With
    // segments starting at 0, 1000 and 1500, index 1200 falls in the second, at word 2 * 200 =
    // 400.
    const auto after = std::upper_bound(segments_.begin(), segments_.end(), index,
                                        [](std::int64_t i, const Segment& segment) { return i < segment.first; });
    k = static_cast<std::size_t>(after - segments_.begin()) - 1;
    lastSegment_ = k;
  }
  ILongArray& words = *segments_[k].words;
  const std::int64_t at = kTokenSize * (index - segments_[k].first);
  return {words.apply(at), words.apply(at + 1)};
}

void TokenArray::flush() {
  if (pending_ == 0) return;
  longArray_->appendAll(std::span<const std::int64_t>(batch_.data(), static_cast<std::size_t>(2 * pending_)));
  pending_ = 0;
}

void TokenArray::append(std::span<const Token> tokens) {
  static_assert(sizeof(Token) == 2 * sizeof(std::int64_t), "a token is its two words");
  flush();
  longArray_->appendAll(std::span<const std::int64_t>(reinterpret_cast<const std::int64_t*>(tokens.data()), 2 * tokens.size()));
}

std::span<std::int64_t> TokenArray::room() {
  flush();
  batchSwapped_ = false;
  return inPlace({longArray_->room(), false}).words;
}

ILongArray::EncodedRoom TokenArray::encodedRoom() {
  flush();
  batchSwapped_ = false;
  return inPlace(longArray_->encodedRoom());
}

std::span<std::int64_t> TokenArray::room(bool bigEndian) {
  if (!bigEndian) return room();
  flush();
  ILongArray::EncodedRoom encoded = longArray_->encodedRoom();
  // Emptied so that inPlace falls back to the batch; the caller writes big-endian there and wrote
  // swaps the words back.
  if (!encoded.bigEndian) encoded.words = {};
  const ILongArray::EncodedRoom given = inPlace(encoded);
  batchSwapped_ = !roomInPlace_;
  return given.words;
}

ILongArray::EncodedRoom TokenArray::inPlace(const ILongArray::EncodedRoom& room) {
  const std::span<std::int64_t> words = room.words;
  roomInPlace_ = words.size() >= static_cast<std::size_t>(kTokenSize);
  // Cut to whole tokens: room for 7 words is given as 6.
  if (roomInPlace_) return {words.first(words.size() - words.size() % kTokenSize), room.bigEndian};
  return {{batch_.data(), batch_.size()}, false};
}

void TokenArray::wrote(std::size_t n) {
  if (roomInPlace_) {
    longArray_->appended(kTokenSize * n);
    return;
  }
  if (batchSwapped_ && std::endian::native == std::endian::little) {
    for (std::size_t i = 0; i < kTokenSize * n; ++i) {
      batch_[i] = static_cast<std::int64_t>(__builtin_bswap64(static_cast<std::uint64_t>(batch_[i])));
    }
  }
  // Set, not added to: the room call flushed the batch, so these n tokens are all it holds.
  pending_ = static_cast<std::int32_t>(n);
}

Token TokenArray::apply(std::int64_t index) {
  assertNotClosed();
  // A negative index skips the segments and reaches the long array below, as does one past the
  // end, and fails there.
  if (index < base_ && index >= 0) return fromSegment(index);
  index -= base_;
  const std::int64_t stored = longArray_->size() / kTokenSize;
  // Reads unflushed tokens from the batch. With base_ 1000, 300 stored and 5 pending, index 1302
  // becomes 302 and is read from batch words 4 and 5.
  if (index >= stored && index < stored + pending_) {
    const auto k = static_cast<std::size_t>(2 * (index - stored));
    return {batch_[k], batch_[k + 1]};
  }
  return {longArray_->apply(kTokenSize * index), longArray_->apply(kTokenSize * index + 1)};
}

void TokenArray::close() {
  if (!claimClose()) return;
  trackClose();
  // Tokens still in the batch are dropped, not written out.
  pending_ = 0;
  for (Segment& segment : segments_) segment.words->close();
  longArray_->close();
}

namespace {

[[noreturn]] void invalid(const std::string& message) { throw platform::NumberFormatError(message); }

// The digit of c in the radix, or -1.
int digitOf(char c, std::int32_t radix) {
  int d = -1;
  if (c >= '0' && c <= '9') d = c - '0';
  if (c >= 'a' && c <= 'z') d = c - 'a' + 10;
  if (c >= 'A' && c <= 'Z') d = c - 'A' + 10;
  return d < radix ? d : -1;
}

// The signed parse of the head: an optional '+' (or '-'), then digits of the radix, within the
// signed 64-bit range.
std::int64_t parseSigned(std::string_view text, std::int32_t radix) {
  std::size_t i = 0;
  bool negative = false;
  if (!text.empty() && (text[0] == '+' || text[0] == '-')) {
    negative = text[0] == '-';
    i = 1;
  }
  if (i == text.size()) invalid("For input string: \"" + std::string(text) + "\"");
  const std::uint64_t limit = negative ? std::uint64_t{1} << 63 : (std::uint64_t{1} << 63) - 1;
  std::uint64_t value = 0;
  for (; i < text.size(); ++i) {
    const int d = digitOf(text[i], radix);
    // Tests before multiplying, so value cannot wrap. In radix 10 after 922337203685477580, a
    // final 7 is accepted and a final 8 fails, unless the number is negative, where the limit is
    // one higher.
    if (d < 0 || value > (limit - static_cast<std::uint64_t>(d)) / static_cast<std::uint64_t>(radix)) {
      invalid("For input string: \"" + std::string(text) + "\"" +
              (radix == 10 ? std::string() : " under radix " + std::to_string(radix)));
    }
    value = value * static_cast<std::uint64_t>(radix) + static_cast<std::uint64_t>(d);
  }
  return negative ? static_cast<std::int64_t>(0 - value) : static_cast<std::int64_t>(value);
}

}  // namespace

std::uint64_t LongUtils::parseUnsignedLong(std::string_view text, std::int32_t radix) {
  const std::string shown(text);
  if (radix < 2 || radix > 36) invalid("radix " + std::to_string(radix) + " out of range");
  if (text.empty()) invalid("For input string: \"\"");
  if (text[0] == '-') invalid("Illegal leading minus sign on unsigned string " + shown + ".");
  // Texts this short fit the signed range in any allowed radix: 36^12 is below 2^63, and so is
  // 10^18.
  if (text.size() <= 12 || (radix == 10 && text.size() <= 18)) {
    return static_cast<std::uint64_t>(parseSigned(text, radix));
  }
  // For a number that fits 64 bits, dropping the last digit leaves at most 2^63 - 1 even in radix
  // 2, so the signed parse suffices for the head. The 128-bit product then shows an overflow
  // instead of wrapping.
  const auto head = static_cast<unsigned __int128>(parseSigned(text.substr(0, text.size() - 1), radix));
  const int last = digitOf(text.back(), radix);
  if (last < 0) invalid("Bad digit at end of " + shown);
  const unsigned __int128 value = head * static_cast<unsigned __int128>(radix) + static_cast<unsigned __int128>(last);
  if (value > std::numeric_limits<std::uint64_t>::max()) {
    invalid("String value " + shown + " exceeds range of unsigned long.");
  }
  return static_cast<std::uint64_t>(value);
}

// For n = 64 the head is 63 ones, and 2 * (2^63 - 1) + 1 gives all bits set. Both 0 (empty text)
// and 65 (head too large) fail with NumberFormatError.
std::uint64_t LongUtils::lengthToMask(std::int32_t n) { return parseUnsignedLong(std::string(static_cast<std::size_t>(n), '1'), 2); }

}  // namespace corvane::module
