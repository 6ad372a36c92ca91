#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>

#include "core/Casting.h"
#include "core/Ref.h"
#include "model/structure/TextHash.h"

namespace corvane::model {

class EvaluationContext;

// The index failure of character sequences ("Index out of range: " and the index, or a form's
// own text); distinct from the runtime errors of scripts.
class CharIndexError : public std::out_of_range {
 public:
  explicit CharIndexError(const std::string& message) : std::out_of_range(message) {}
  static CharIndexError at(std::int64_t index) { return CharIndexError("Index out of range: " + std::to_string(index)); }
  // A text whose length does not fit in 32 bits.
  static CharIndexError tooLong(std::int64_t length) {
    return CharIndexError("Text too long: " + std::to_string(length) + " characters");
  }
};

// next() of a chunk iterator that has no chunk left.
class CharElementError : public std::out_of_range {
 public:
  CharElementError() : std::out_of_range("next on empty iterator") {}
};

// The chunks of a text, in order; their concatenation is the whole text. A chunk stays valid
// until the next call of next() or the end of the iterator; the sequence must outlive the
// iterator.
class TextChunkIterator {
 public:
  virtual ~TextChunkIterator() = default;
  virtual bool hasNext() = 0;
  // Throws CharElementError when no chunk is left.
  virtual std::u16string_view next() = 0;
};
using TextChunks = std::unique_ptr<TextChunkIterator>;

class CharSequence;
using TextRef = Ref<const CharSequence>;

// The kinds of the text classes, kept in the TaggedRefCounted byte of every text and tested by
// core::isa, cast and dynCast: a class is one kind, BufferedCharSequence and
// StreamingBufferedCharSequence the ranges of their classes (listed one after another). A class not
// listed has the kind Other: a kind test answers false, a group test asks dynamic_cast.
enum class CharSequenceKind : std::uint8_t {
  Other,
  String,
  Inline,
  Appended,
  Slice,
  SubText,
  Unowned,
  InMemoryBuffered,
  BufferedSubSequence,
  Base64EncodedBuffered,
  MultiBuffered,
  ReaderBasedBuffered,
};
class StringCharSequence;
class InlineCharSequence;
class AppendedCharSequence;
class SliceCharSequence;
class SubTextCharSequence;
class UnownedCharSequence;
class BufferedCharSequence;
class InMemoryBufferedCharSequence;
class BufferedCharSequenceSubSequence;
class Base64EncodedBufferedCharSequence;
class StreamingBufferedCharSequence;
class MultiBufferedCharSequence;
class ReaderBasedBufferedCharSequence;

// Every run-time text: 16-bit UTF-16 code units, indices and lengths in 32 bits. Forms compare
// equal to one another (and to plain text) when their texts are equal and hash like plain text
// (31 * h + c), the hash being computed once per instance. Equality and hashing walk the chunks
// of forms that do not hold their text, so a large text being read never has to be loaded whole
// for them. A form that is not held in memory computes its whole text on the first text() and
// keeps it.
class CharSequence : public core::TaggedRefCounted {
 public:
  // The code unit at index, or -1 when the index lies outside the text: the non-throwing form of
  // charAt, by which readers and the multi-piece walk find the end of a text.
  virtual std::int32_t unitAt(std::int32_t index) const = 0;
  // Throws CharIndexError ("Index out of range: " and the index) outside the text.
  char16_t charAt(std::int32_t index) const {
    const std::int32_t unit = unitAt(index);
    if (unit < 0) throw CharIndexError::at(index);
    return static_cast<char16_t>(unit);
  }
  virtual std::int32_t length() const = 0;
  virtual TextRef subSequence(std::int32_t start, std::int32_t end) const = 0;
  // The whole text, kept by the sequence (stable for its life).
  virtual const std::u16string& text() const = 0;
  std::u16string toString() const { return text(); }
  std::string toUtf8() const;
  // The whole text when the form holds it in memory already (nothing is read), else null.
  virtual const std::u16string* heldText() const noexcept { return nullptr; }
  // The whole text's code units when the form holds them in memory (nothing is read or made),
  // else none: for callers that only compare, hash, measure or write the text.
  virtual std::optional<std::u16string_view> heldUnits() const noexcept {
    if (const std::u16string* held = heldText()) return std::u16string_view(*held);
    return std::nullopt;
  }
  // The whole text's code units, stable for the sequence's life: those it holds, else its text()
  // (made and kept by the form).
  std::u16string_view wholeUnits() const {
    if (const std::optional<std::u16string_view> held = heldUnits()) return *held;
    return text();
  }

  // Copies the characters from start on into the span, as many as fit or remain; answers the
  // count, 0 at or past the end (or for a negative start).
  virtual std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const;
  // The chunks of the text. A plain text is one chunk, itself, even when empty.
  virtual TextChunks iterator() const;
  template <class F>
  void foreach(F&& f) const {
    TextChunks chunks = iterator();
    while (chunks->hasNext()) f(chunks->next());
  }

  bool equals(const CharSequence& other) const;
  bool equals(std::u16string_view other) const;
  std::int32_t hashCode() const;
  // The hash once computed.
  std::optional<std::int32_t> cachedHashCode() const noexcept;

  // Negative, zero or positive as the length is below, equal to or above len; 1 for len < 0.
  virtual std::int32_t lengthCompare(std::int32_t len) const;
  virtual bool isEmptyCharSequence() const { return lengthCompare(0) == 0; }
  // Every character at most U+0020 (the engine's one blank rule, that of trimming); the chunks
  // are read only up to the first other character.
  bool isBlank() const;

 private:
  // Bit 32 set once filled.
  mutable std::atomic<std::uint64_t> hash_{0};
};

// The answer of lengthCompare for a known length.
inline std::int32_t compareLength(std::int32_t length, std::int32_t len) noexcept {
  if (len < 0 || length > len) return 1;
  return length == len ? 0 : length - len;
}

// A plain text held in memory.
class StringCharSequence final : public CharSequence {
 public:
  explicit StringCharSequence(std::u16string text) : text_(std::move(text)) {}
  static TextRef make(std::u16string text) { return makeRef<const StringCharSequence>(std::move(text)); }
  static TextRef fromUtf8(std::string_view utf8);
  // The shared empty text.
  static const TextRef& empty();

  std::int32_t unitAt(std::int32_t index) const override;
  std::int32_t length() const override { return static_cast<std::int32_t>(text_.size()); }
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override { return text_; }
  const std::u16string* heldText() const noexcept override { return &text_; }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;

 private:
  std::u16string text_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::String> kindStamp_{this};
};

// Implemented by texts produced while their source is read (the Base64 views of a binary): a
// form that can be read at any position any number of times.
class StreamableCharSequence {
 public:
  virtual ~StreamableCharSequence() = default;
  virtual TextRef toRandomAccessCharSequence(EvaluationContext& ctx) const = 0;
};

// The forms that hold large or still arriving text and can trim it without building it whole.
class BufferedCharSequence : public CharSequence {
 public:
  // Without the leading and trailing code units up to U+0020.
  virtual TextRef trim() const = 0;
};

// A buffered sequence over one text held in memory: what the streaming forms become once read
// whole. Its sub-sequences and trimmed results are new in-memory sequences.
class InMemoryBufferedCharSequence final : public BufferedCharSequence {
 public:
  explicit InMemoryBufferedCharSequence(std::u16string text) : text_(std::move(text)) {}
  static Ref<const InMemoryBufferedCharSequence> make(std::u16string text) {
    return makeRef<const InMemoryBufferedCharSequence>(std::move(text));
  }
  // The in-memory sequence of characters start to end - 1 of text; bad bounds fail with "start: ",
  // ", end: " and ", length lower than end index".
  static TextRef subSequenceOf(std::u16string_view text, std::int32_t start, std::int32_t end);
  static TextRef trimOf(std::u16string_view text);

  std::int32_t unitAt(std::int32_t index) const override;
  std::int32_t length() const override { return static_cast<std::int32_t>(text_.size()); }
  TextRef subSequence(std::int32_t start, std::int32_t end) const override { return subSequenceOf(text_, start, end); }
  TextRef trim() const override { return trimOf(text_); }
  const std::u16string& text() const override { return text_; }
  const std::u16string* heldText() const noexcept override { return &text_; }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;
  // No chunk for the empty text, else the text as one chunk.
  TextChunks iterator() const override;

 private:
  std::u16string text_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::InMemoryBuffered> kindStamp_{this};
};

// Helpers of the forms.
namespace chars {
// Copies from text[start] on into the span; the count.
std::int32_t copyFrom(std::u16string_view text, std::int32_t start, std::span<char16_t> into) noexcept;
// The bounds of the text without its leading and trailing code units up to U+0020.
std::pair<std::int32_t, std::int32_t> trimBounds(std::u16string_view text) noexcept;
// The same over any sequence of known length n, read through unitAt.
std::pair<std::int32_t, std::int32_t> trimBounds(const CharSequence& text, std::int32_t n);
// An iterator over fixed chunks: none, or one view.
TextChunks single(std::u16string_view chunk);
TextChunks none();
// A length computed in 64 bits, checked to fit in 32.
std::int32_t checkedLength(std::int64_t length);
}  // namespace chars

}  // namespace corvane::model

namespace corvane::core {

#define CORVANE_TEXT(C, K)                                                                                  \
  template <>                                                                                               \
  struct KindOf<model::C> : KindRange<model::CharSequence, model::CharSequenceKind, model::CharSequenceKind::K, \
                                      model::CharSequenceKind::K> {};
CORVANE_TEXT(StringCharSequence, String)
CORVANE_TEXT(InlineCharSequence, Inline)
CORVANE_TEXT(AppendedCharSequence, Appended)
CORVANE_TEXT(SliceCharSequence, Slice)
CORVANE_TEXT(SubTextCharSequence, SubText)
CORVANE_TEXT(UnownedCharSequence, Unowned)
CORVANE_TEXT(InMemoryBufferedCharSequence, InMemoryBuffered)
CORVANE_TEXT(BufferedCharSequenceSubSequence, BufferedSubSequence)
CORVANE_TEXT(Base64EncodedBufferedCharSequence, Base64EncodedBuffered)
CORVANE_TEXT(MultiBufferedCharSequence, MultiBuffered)
CORVANE_TEXT(ReaderBasedBufferedCharSequence, ReaderBasedBuffered)
#undef CORVANE_TEXT

template <>
struct GroupOf<model::BufferedCharSequence>
    : KindRange<model::CharSequence, model::CharSequenceKind, model::CharSequenceKind::InMemoryBuffered,
                model::CharSequenceKind::ReaderBasedBuffered, true> {};
template <>
struct GroupOf<model::StreamingBufferedCharSequence>
    : KindRange<model::CharSequence, model::CharSequenceKind, model::CharSequenceKind::MultiBuffered,
                model::CharSequenceKind::ReaderBasedBuffered, true> {};

}  // namespace corvane::core
