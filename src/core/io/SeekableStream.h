#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>

#include "core/io/ByteBuffer.h"
#include "core/io/InputStream.h"
#include "core/io/TrackingClosable.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::core {

class MemoryService;
class SequenceSeekableStream;

// An input byte stream that can go back: it reports the offset of the next byte, seeks to any
// offset, knows the size of its whole content, hands out independent second readers and copies
// the rest of its bytes to an output stream. Offsets run from 0; a negative offset is refused
// with an IOException.
class SeekableStream : public InputStream, public TrackingClosable {
 public:
  // Whether seeking back and spinning off work.
  virtual bool canBeConsumedMultipleTimes() = 0;
  // Copies the bytes from the position to the end into the given stream or, when it is null, into
  // a new auto-persisted output stream named "output"; returns the stream that received them,
  // neither flushed nor closed.
  virtual Ref<OutputStream> copyTo(Ref<OutputStream> out, model::EvaluationContext& context);
  // Labels the window buffers a stream takes from the memory service.
  virtual std::string id() const { return {}; }
  // Whether the whole content is held in memory.
  virtual bool inMemoryStream() = 0;
  virtual std::int64_t position() = 0;
  bool requireClose() override { return !inMemoryStream(); }
  SeekableStream* asSeekable() noexcept final { return this; }
  virtual void seek(std::int64_t offset) = 0;
  virtual std::int64_t size() = 0;
  // A new stream over the same content at offset 0, with a position and a close of its own.
  virtual Ref<SeekableStream> spinOff(model::EvaluationContext& context) = 0;
  virtual std::string toString();
  // Takes the stream out of the resources its execution closes at the end: whoever holds it then
  // closes it.
  void leaveExecution() noexcept { (void)leaveRegistry(); }

  // The factories. An input that can already be read more than once is returned unchanged;
  // anything else becomes a DefaultSeekableStream registered with the context.
  static Ref<SeekableStream> apply(Ref<InputStream> input, model::EvaluationContext& context);
  // A stream over an existing file, registered with the context; closing it leaves the file.
  static Ref<SeekableStream> apply(const std::filesystem::path& file, model::EvaluationContext& context);
  // The parts of both streams, one after the other; nothing is registered or read.
  static Ref<SequenceSeekableStream> append(const Ref<SeekableStream>& left, const Ref<SeekableStream>& right);
  // INITIAL_BUFFER_SIZE of the runtime settings, taken once.
  static std::int32_t initialBufferSize();

 protected:
  // Throws IOException for a negative offset.
  static void checkOffset(std::int64_t offset);
};

// Reads the input into the free space of the window, in reads of at most 8192 bytes. After the
// first read it goes on only while the input reports available bytes, so a load blocks at most
// once. Returns the bytes placed, or -1 when the input ended before any byte was placed.
std::int32_t readIntoWindow(InputStream& input, ByteBuffer& window);
// The same into a span; returns the bytes placed, or -1.
std::int64_t readIntoSpan(InputStream& input, std::span<std::uint8_t> into);

// The window machinery of the streams that read their content through a window buffer: the window
// holds the content bytes from bufferOffset up to bufferOffset plus its limit, and the position is
// bufferOffset plus the window's position. Loads fill the whole window, except after a jump: a seek
// outside the bytes held, other than one less than kNearBytes past their end, loads kJumpBytes only,
// and each load that reads on from there (or seeks just past) loads twice as many as the one before,
// up to the whole window again. Values visited in sorted order jump across a spilled input a few
// kilobytes at a time, and a whole window per jump was most of the copying.
class DelegateSeekableStream : public SeekableStream {
 public:
  static constexpr std::int32_t kJumpBytes = 512;
  static constexpr std::int32_t kNearBytes = 4 * kJumpBytes;

  std::int64_t position() override;
  int read() override;
  std::int64_t read(std::span<std::uint8_t> into) override;
  void seek(std::int64_t offset) override;

  std::int64_t bufferOffset() const noexcept { return bufferOffset_; }
  std::int32_t bufferLimit() const noexcept { return bufferLimit_; }

 protected:
  // Makes the window; called once.
  virtual Ref<ByteBuffer> initByteBuffer() = 0;
  // Fills the free space of the window with content bytes from bufferOffset on; returns the count,
  // or -1 when the content has no byte there.
  virtual std::int32_t loadFromDelegate(ByteBuffer& window) = 0;
  // Prepares the source so that the next load reads from the offset.
  virtual void seekDelegate(std::int64_t offset) = 0;
  // Reads content bytes from the end of the window on straight into the span, as a load would
  // into the window: the count, -1 at the end, or kNoDirectRead when the source cannot (the read
  // then goes through the window).
  static constexpr std::int64_t kNoDirectRead = -2;
  virtual std::int64_t readFromDelegate(std::span<std::uint8_t> into) {
    static_cast<void>(into);
    return kNoDirectRead;
  }
  // A read of at least this many bytes that finds the window empty skips it where the source can.
  static constexpr std::size_t kDirectReadBytes = 8192;

  // The window, made on first use under the stream's lock.
  ByteBuffer& buffer();
  bool hasBuffer() const noexcept { return windowMade_.load(std::memory_order_acquire); }
  // Fills the window from the offset, with at most maxBytes (the whole window by default).
  std::int32_t reloadBuffer(std::int64_t offset, std::int32_t maxBytes = -1);
  // Pulls every remaining byte of the source through the window.
  void loadFully();
  // The bytes the next load that reads on takes: -1 for the whole window.
  std::int32_t nextLoadBytes() noexcept;
  void setBufferLimit(std::int32_t limit) noexcept { bufferLimit_ = limit; }
  // Takes the window away for its release to the memory service, keeping the position; null when
  // it was never made or is already gone.
  Ref<ByteBuffer> detachWindow();
  // Gives the window back to the memory service, once; for close and destructors.
  void releaseWindow(MemoryService& memoryService, std::string_view requester) noexcept;

 private:
  std::mutex windowLock_;
  std::atomic<bool> windowMade_{false};
  bool windowReleased_ = false;
  Ref<ByteBuffer> window_;
  std::int64_t bufferOffset_ = 0;
  std::int32_t bufferLimit_ = 0;
  std::int32_t rampBytes_ = 0;  // the bytes of the last load after a jump; 0 once loads fill the window

  // Fills the span on from count, counting each byte copied.
  void readInto(std::span<std::uint8_t> into, ByteBuffer& window, std::size_t& count);
  // An empty window at the offset, the source prepared to load from there; as it was when that fails.
  void backTo(std::int64_t offset, ByteBuffer& window) noexcept;
};

}  // namespace corvane::core
