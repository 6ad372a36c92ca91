#pragma once

#include <atomic>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <thread>
#include <variant>

#include "core/Casting.h"
#include "core/Closeable.h"
#include "core/exception/OutOfMemoryExceptions.h"
#include "model/structure/CharSequence.h"
#include "module/reader/TimeLimitPoll.h"
#include "module/reader/UTF8BufferedCharSequenceReader.h"
#include "platform/charset/Charset.h"

namespace corvane::core {
class SeekableStream;
}

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

class SourceProvider;

// The source reader classes, each stamped by its class in the Closeable's tag byte (core::isa,
// cast and dynCast over a SourceReader).
enum class SourceReaderKind : std::uint8_t {
  Other,
  String,
  UTF8Stream,
  SeekableStream,
  Streaming,
};

// The text of a range of the input: in memory, or, for a very large range, a chunk reader that
// decodes it on demand.
using EncodedCharSequence = std::variant<std::u16string, Ref<UTF8BufferedCharSequenceReader>>;

// Turns an input into UTF-16 characters for a data format's parser: one character at a time, one
// character of look-ahead, positions of characters, seeking back, and strings cut out of the
// input by position and length. Positions count bytes in the byte-based readers (a skipped
// byte-order mark included) and characters in the reader over text in memory.
//
// The end of the input is kEndOfInput (-1), outside the range of characters, so that a U+FFFF in
// the input is read as itself. Malformed input never fails a read: it becomes U+FFFD.
class SourceReader : public core::Closeable {
 public:
  static constexpr std::int32_t kEndOfInput = -1;

  // The reader for an input source, registered with the context: text in memory gets a
  // StringSourceReader; anything else a reader over a seekable stream of its bytes, in the given
  // character set or else the source's own (the fast reader for UTF-8).
  static Ref<SourceReader> apply(SourceProvider& source, const platform::Charset* charset,
                                 model::EvaluationContext& context);

  // The next character, consumed, or kEndOfInput; the position does not move at the end.
  std::int32_t read() {
    if (fastCursor_ < fastLimit_ && *fastCursor_ < 0x80) return *fastCursor_++;
    return readNext();
  }
  // The next character where the caller knows the input to be ASCII: the byte-based fast reader
  // takes one byte as the character (0 to 255); the other kinds read a character.
  std::int32_t readAscii() {
    if (fastCursor_ < fastLimit_) return *fastCursor_++;
    return readAsciiNext();
  }
  // What readAscii would return, without consuming it.
  std::int32_t lookAheadAscii() {
    if (fastCursor_ < fastLimit_) return *fastCursor_;
    return lookAheadAsciiNext();
  }

  // The bytes that readAscii serves next without a virtual call (read serves those below 0x80),
  // one byte per character, and the position of the first. Empty when the kind keeps no such
  // window or has used it up. A parser may scan it in bulk and consume what it took with
  // skipWindow, which reads exactly like that many calls of readAscii.
  struct Window {
    const std::uint8_t* begin;
    const std::uint8_t* end;
    std::int64_t position;
  };
  Window window() const noexcept { return {fastCursor_, fastLimit_, fastOriginPosition_ + (fastCursor_ - fastOrigin_)}; }
  void skipWindow(std::size_t n) noexcept { fastCursor_ += n; }

  // The character set decoded with; null for text in memory.
  virtual const platform::Charset* charset() const = 0;
  // Whether the whole input is held in memory.
  virtual bool inMemoryReader() = 0;
  // The position of the next character.
  virtual std::int64_t position() = 0;
  // The position at which the last character read started.
  virtual std::int64_t previousPosition() = 0;
  // The text of length units at the offset, known to be ASCII; the position does not move.
  virtual std::u16string readAsciiString(std::int64_t offset, std::int32_t length) = 0;
  // The same as one byte per character, each the low byte of readAsciiString's: a view of bytes
  // the reader holds where it can, valid until the reader is used again, else of `scratch`.
  virtual std::string_view readAsciiView(std::int64_t offset, std::int32_t length, std::string& scratch);
  // The bytes offset to offset + length as they stand in the input, where they stay readable and
  // unmoved until the reader closes (a mapping of the input's file); empty otherwise.
  virtual std::span<const std::uint8_t> heldBytes(std::int64_t offset, std::int64_t length) {
    static_cast<void>(offset);
    static_cast<void>(length);
    return {};
  }
  // The text of length units at the offset; the position does not move.
  virtual std::u16string readEncodedString(std::int64_t offset, std::int32_t length) = 0;
  // The same, where a kind may hand out a very large text as a chunk reader: the execution's
  // switch for lazily read texts and its memory threshold decide.
  EncodedCharSequence readEncodedCharSequence(std::int64_t offset, std::int32_t length, model::EvaluationContext& ctx);
  // The same, where a kind may hand out a very large text as a chunk reader (only when lazy is on
  // and the length is above the threshold).
  virtual EncodedCharSequence readEncodedCharSequence(std::int64_t offset, std::int32_t length, bool lazy,
                                                      std::int32_t threshold);
  // Moves to a position obtained from position or previousPosition.
  virtual void seek(std::int64_t position) = 0;
  // Whether seek and the positional reads work.
  virtual bool supportsSeek() = 0;

  // The time limit of the run that reads: the readers made for a context poll it, each refill of
  // their bytes counting; the parsers over a reader take a copy for their own loops.
  const TimeLimitPoll& timeLimit() const noexcept { return timeLimit_; }
  void limitTimeBy(model::EvaluationContext& ctx) { timeLimit_ = TimeLimitPoll(ctx); }
  // What memory running out says as a text this reader hands out lazily is read (the reader's
  // input: Reader::outOfMemoryText); null: the failure goes on as it is.
  const core::OutOfMemoryText& outOfMemoryText() const noexcept { return outOfMemory_; }
  void sayWhenMemoryRunsOut(core::OutOfMemoryText text) { outOfMemory_ = std::move(text); }

  // Marks the stream under a byte-based reader as opened for it alone (a file, a URL's content),
  // not the run's (a host's input, a binary value).
  void ownStream() noexcept { ownsStream_ = true; }
  // Takes a reader over its own stream, and the stream, out of the resources its execution closes
  // at the end, for values that outlive the run (a module's lazy variable): the reader is then
  // closed when its last holder lets it go. Any other reader stays. Answers whether it left.
  // A reader that left is shared: runs on several threads may read it at once, each in a Reading.
  bool leaveExecution() noexcept;
  bool shared() const noexcept { return leftExecution_; }

  // One use of a shared reader (its position, its window, the index beside it) by one run at a
  // time: the reader's lock, held by the thread for the scope, which may nest. The outermost
  // Reading makes the reader poll the time limit of the run that reads (its context's), or none
  // when the run is not known, never a limit another run left there. On a reader that is not
  // shared (the run's own) nothing is taken and the limit stays the run's.
  class Reading {
   public:
    explicit Reading(SourceReader& reader) : reader_(reader.shared() ? &reader : nullptr) {
      if (reader_) [[unlikely]] enter(nullptr);
    }
    Reading(SourceReader& reader, model::EvaluationContext& ctx) : reader_(reader.shared() ? &reader : nullptr) {
      if (reader_) [[unlikely]] enter(&ctx);
    }
    Reading(const Reading&) = delete;
    Reading& operator=(const Reading&) = delete;
    ~Reading() {
      if (reader_) [[unlikely]] leave();
    }

   private:
    void enter(model::EvaluationContext* ctx);
    void leave() noexcept;
    SourceReader* reader_;
  };

 protected:
  // The stream a byte-based reader reads; null for the others.
  virtual core::SeekableStream* byteStream() noexcept { return nullptr; }
  // Whether leaveExecution took the reader out: its destructor closes it then.
  bool leftExecution() const noexcept { return leftExecution_; }
  // Counts the bytes a refill read.
  void countRead(std::int64_t bytes) { timeLimit_.count(bytes); }

  virtual std::int32_t readNext() = 0;
  virtual std::int32_t readAsciiNext() { return readNext(); }
  virtual std::int32_t lookAheadAsciiNext() = 0;

  // A window of raw bytes that read, readAscii and lookAheadAscii serve without a virtual call, one
  // byte per character (ASCII bytes only, for read). A kind that does not use it leaves both null;
  // a kind that does keeps its position in step with the cursor.
  const std::uint8_t* fastCursor_ = nullptr;
  const std::uint8_t* fastLimit_ = nullptr;
  // The position of the byte at fastOrigin_, for window().
  const std::uint8_t* fastOrigin_ = nullptr;
  std::int64_t fastOriginPosition_ = 0;

 private:
  TimeLimitPoll timeLimit_;
  core::OutOfMemoryText outOfMemory_;
  bool ownsStream_ = false;
  bool leftExecution_ = false;
  // Of a shared reader: the lock of its Readings (1 while held), the thread that holds it, and how
  // deep that thread's Readings nest (its own to touch).
  std::atomic<std::int32_t> readingHeld_{0};
  std::atomic<std::thread::id> readingOwner_{};
  std::int32_t readingDepth_ = 0;
};

// The KindOf entry of a listed source reader class.
template <SourceReaderKind K>
using SourceReaderKindOf = core::KindRange<SourceReader, SourceReaderKind, K, K>;

// A reader over text in memory; positions are character indices.
class StringSourceReader final : public SourceReader {
 public:
  explicit StringSourceReader(std::u16string text) : StringSourceReader(model::StringCharSequence::make(std::move(text))) {}
  // Reads the text of a run-time text, shared with it (values read from it keep the reader for their
  // places: a copy would be kept too): its units where it holds them, else its text.
  explicit StringSourceReader(model::TextRef text) : kept_(std::move(text)), text_(kept_->wholeUnits()) {}

  void close() override {}
  bool requireClose() override { return false; }
  const platform::Charset* charset() const override { return nullptr; }
  bool inMemoryReader() override { return true; }
  std::int64_t position() override { return index_; }
  std::int64_t previousPosition() override { return index_ - 1; }
  // Both fail with std::out_of_range outside the text.
  std::u16string readAsciiString(std::int64_t offset, std::int32_t length) override {
    return readEncodedString(offset, length);
  }
  std::u16string readEncodedString(std::int64_t offset, std::int32_t length) override;
  // Positions outside the text read as its end.
  void seek(std::int64_t position) override { index_ = position; }
  bool supportsSeek() override { return true; }

  std::u16string_view text() const noexcept { return text_; }
  const model::TextRef& sharedText() const noexcept { return kept_; }

 protected:
  std::int32_t readNext() override;
  std::int32_t lookAheadAsciiNext() override;

 private:
  model::TextRef kept_;
  std::u16string_view text_;  // kept_'s
  std::int64_t index_ = 0;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<SourceReaderKind::String> kindStamp_{this};
};

}  // namespace corvane::module

namespace corvane::core {
template <>
struct KindOf<module::StringSourceReader> : module::SourceReaderKindOf<module::SourceReaderKind::String> {};
}  // namespace corvane::core
