/*
 * Supplies what the text forms share (copying, comparing, hashing, trimming, chunked reading) and
 * two plain in-memory forms. Comparing, hashing and the blank test first ask heldUnits() and work
 * on that view in one go; a form that holds nothing is walked chunk by chunk through its iterator.
 * The default iterator hands out text() as a single chunk, so a form that is to be read in parts
 * must override it.
 */
#include "model/structure/CharSequence.h"

#include <algorithm>
#include <cstring>

#include "core/Utf.h"
#include "core/util/BinaryHelper.h"

namespace corvane::model {

namespace chars {

std::int32_t copyFrom(std::u16string_view text, std::int32_t start, std::span<char16_t> into) noexcept {
  if (start < 0 || static_cast<std::size_t>(start) >= text.size()) return 0;
  const std::size_t n = std::min(into.size(), text.size() - static_cast<std::size_t>(start));
  // An empty span may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (n > 0) std::memcpy(into.data(), text.data() + start, n * sizeof(char16_t));
  return static_cast<std::int32_t>(n);
}

// For two blanks, "ab" and one blank the result is {2, 4}. In a text of blanks only, the first
// loop runs to the end and leaves an empty range there, with s equal to e.
std::pair<std::int32_t, std::int32_t> trimBounds(std::u16string_view text) noexcept {
  std::size_t s = 0, e = text.size();
  while (s < e && core::CharSequenceUtils::isBlankChar(text[s])) ++s;
  while (s < e && core::CharSequenceUtils::isBlankChar(text[e - 1])) --e;
  return {static_cast<std::int32_t>(s), static_cast<std::int32_t>(e)};
}

std::pair<std::int32_t, std::int32_t> trimBounds(const CharSequence& text, std::int32_t n) {
  std::int32_t s = 0, e = n;
  while (s < n && core::CharSequenceUtils::isBlankChar(text.charAt(s))) ++s;
  while (s < e && core::CharSequenceUtils::isBlankChar(text.charAt(e - 1))) --e;
  return {s, e};
}

namespace {
// The optional keeps one empty chunk apart from no chunk at all; next() clears it, so the chunk is
// handed out once.
class FixedChunks final : public TextChunkIterator {
 public:
  explicit FixedChunks(std::optional<std::u16string_view> chunk) : chunk_(chunk) {}
  bool hasNext() override { return chunk_.has_value(); }
  std::u16string_view next() override {
    if (!chunk_) throw CharElementError();
    return *std::exchange(chunk_, std::nullopt);
  }

 private:
  std::optional<std::u16string_view> chunk_;
};
}  // namespace

TextChunks single(std::u16string_view chunk) { return std::make_unique<FixedChunks>(chunk); }
TextChunks none() { return std::make_unique<FixedChunks>(std::nullopt); }

std::int32_t checkedLength(std::int64_t length) {
  if (length > INT32_MAX) throw CharIndexError::tooLong(length);
  return static_cast<std::int32_t>(length);
}

}  // namespace chars

namespace {

// Compares the chunks of two iterators as one text each.
bool sameChunks(TextChunkIterator& a, TextChunkIterator& b) {
  // x and y are the uncompared rests of the current chunks. Each is refilled only when empty,
  // because next() invalidates the chunk before it. Chunks "abc", "de" against "ab", "cde" are
  // compared in steps of 2, 1 and 2 characters.
  std::u16string_view x, y;
  for (;;) {
    while (x.empty() && a.hasNext()) x = a.next();
    while (y.empty() && b.hasNext()) y = b.next();
    // A side still empty after the refill has ended; the texts are equal only when both ended
    // together.
    if (x.empty() || y.empty()) return x.empty() && y.empty();
    const std::size_t n = std::min(x.size(), y.size());
    if (std::memcmp(x.data(), y.data(), n * sizeof(char16_t)) != 0) return false;
    x.remove_prefix(n);
    y.remove_prefix(n);
  }
}

}  // namespace

std::string CharSequence::toUtf8() const {
  if (const auto held = heldUnits()) return core::toUtf8(*held);
  return core::toUtf8(text());
}

std::int32_t CharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  if (start < 0) return 0;
  std::size_t n = 0;
  for (; n < into.size(); ++n) {
    // Counted in 64 bits, as a start near INT32_MAX plus n would overflow 32 bits.
    const std::int64_t index = static_cast<std::int64_t>(start) + static_cast<std::int64_t>(n);
    if (index > INT32_MAX) break;
    const std::int32_t unit = unitAt(static_cast<std::int32_t>(index));
    if (unit < 0) break;
    into[n] = static_cast<char16_t>(unit);
  }
  return static_cast<std::int32_t>(n);
}

TextChunks CharSequence::iterator() const { return chars::single(text()); }

bool CharSequence::equals(const CharSequence& other) const {
  if (this == &other) return true;
  const auto mine = heldUnits();
  const auto theirs = other.heldUnits();
  if (mine && theirs) return sameText(*mine, *theirs);
  if (mine) return other.equals(*mine);
  if (theirs) return equals(*theirs);
  TextChunks a = iterator();
  TextChunks b = other.iterator();
  return sameChunks(*a, *b);
}

bool CharSequence::equals(std::u16string_view other) const {
  if (const auto mine = heldUnits()) return sameText(*mine, other);
  TextChunks chunks = iterator();
  std::size_t position = 0;
  while (chunks->hasNext()) {
    const std::u16string_view chunk = chunks->next();
    // position never passes other.size(), so the subtraction cannot wrap. With 5 characters to
    // match and chunks of 3 and 3, the second exceeds the 2 left and the answer is false.
    if (chunk.size() > other.size() - position) return false;
    if (!chunk.empty() && std::memcmp(chunk.data(), other.data() + position, chunk.size() * sizeof(char16_t)) != 0) {
      return false;
    }
    position += chunk.size();
  }
  return position == other.size();
}

// The hash and its filled flag share one atomic word, so a reader sees both or neither, and a hash
// of 0 still counts as computed. Threads that race here compute the same value, so a second store
// changes nothing.
std::int32_t CharSequence::hashCode() const {
  constexpr std::uint64_t kFilled = std::uint64_t{1} << 32;
  const std::uint64_t cached = hash_.load(std::memory_order_acquire);
  if (cached & kFilled) return static_cast<std::int32_t>(static_cast<std::uint32_t>(cached));
  std::uint32_t h = 0;
  if (const auto held = heldUnits()) {
    h = foldTextHash(0, *held);
  } else {
    // h is carried from chunk to chunk, so the split does not matter: "a" then "b" gives 97, then
    // 31 * 97 + 98 = 3105, as "ab" does in one piece.
    foreach([&h](std::u16string_view chunk) { h = foldTextHash(h, chunk); });
  }
  hash_.store(kFilled | h, std::memory_order_release);
  return static_cast<std::int32_t>(h);
}

std::optional<std::int32_t> CharSequence::cachedHashCode() const noexcept {
  const std::uint64_t cached = hash_.load(std::memory_order_acquire);
  if (!(cached & (std::uint64_t{1} << 32))) return std::nullopt;
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(cached));
}

std::int32_t CharSequence::lengthCompare(std::int32_t len) const {
  if (len < 0) return 1;
  return compareLength(length(), len);
}

// An empty text counts as blank, as it has no other character.
bool CharSequence::isBlank() const {
  auto blank = [](std::u16string_view chunk) {
    return std::all_of(chunk.begin(), chunk.end(), [](char16_t c) { return core::CharSequenceUtils::isBlankChar(c); });
  };
  if (const auto held = heldUnits()) return blank(*held);
  TextChunks chunks = iterator();
  while (chunks->hasNext()) {
    if (!blank(chunks->next())) return false;
  }
  return true;
}

TextRef StringCharSequence::fromUtf8(std::string_view utf8) { return make(core::toUtf16(utf8)); }

const TextRef& StringCharSequence::empty() {
  static const TextRef instance = [] {
    TextRef t = make(std::u16string());
    t->makeImmortal();
    return t;
  }();
  return instance;
}

std::int32_t StringCharSequence::unitAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= text_.size()) return -1;
  return text_[static_cast<std::size_t>(index)];
}

std::int32_t StringCharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  return chars::copyFrom(text_, start, into);
}

TextRef StringCharSequence::subSequence(std::int32_t start, std::int32_t end) const {
  // A negative end needs no test of its own: with start at least 0 it lies below start.
  if (start < 0 || end > length() || start > end) {
    throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                         std::to_string(length()));
  }
  return make(text_.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start)));
}

// Copies the range, so the result does not depend on text staying alive. The sign of end is tested
// before the cast, which would turn a negative value into a huge one.
TextRef InMemoryBufferedCharSequence::subSequenceOf(std::u16string_view text, std::int32_t start, std::int32_t end) {
  if (start < 0 || end < 0 || static_cast<std::size_t>(end) > text.size() || start > end) {
    throw CharIndexError("start: " + std::to_string(start) + ", end: " + std::to_string(end) +
                         ", length lower than end index");
  }
  return make(std::u16string(text.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
}

// Gives a new sequence even when nothing is trimmed; a text of blanks only becomes an empty one.
TextRef InMemoryBufferedCharSequence::trimOf(std::u16string_view text) {
  const auto [s, e] = chars::trimBounds(text);
  return make(std::u16string(text.substr(static_cast<std::size_t>(s), static_cast<std::size_t>(e - s))));
}

std::int32_t InMemoryBufferedCharSequence::unitAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= text_.size()) return -1;
  return text_[static_cast<std::size_t>(index)];
}

std::int32_t InMemoryBufferedCharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  return chars::copyFrom(text_, start, into);
}

TextChunks InMemoryBufferedCharSequence::iterator() const { return text_.empty() ? chars::none() : chars::single(text_); }

}  // namespace corvane::model
