/*
 * Reads stream content through one movable window buffer and builds seekable streams from plain
 * inputs, files or pairs of streams. A read first takes what the window holds; when that runs out,
 * it either loads the window again from the source or, for a large request, lets the source fill
 * the caller's span directly. The position is derived from bufferOffset_ and the window's own
 * position, so each step that moves one must keep the other in line. Seeks choose the size of the
 * next load, and a detached window leaves the position behind in bufferOffset_ alone.
 */
#include "core/io/SeekableStream.h"

#include <algorithm>
#include <cstring>

#include "core/RuntimeConfigProperties.h"
#include "core/io/DefaultSeekableStream.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "core/io/MemoryService.h"
#include "core/io/RandomAccessBytesSeekableStream.h"
#include "core/io/SequenceSeekableStream.h"
#include "io/IOHelper.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "module/AutoPersistedOutputStream.h"

namespace corvane::core {

namespace {
constexpr std::size_t kCopyBufferSize = 2048;
constexpr std::size_t kWindowReadSize = 8192;
}  // namespace

void SeekableStream::checkOffset(std::int64_t offset) {
  if (offset < 0) throw IOException("Negative seek offset: " + std::to_string(offset));
}

Ref<OutputStream> SeekableStream::copyTo(Ref<OutputStream> out, model::EvaluationContext& context) {
  Ref<OutputStream> target = out ? std::move(out) : Ref<OutputStream>(makeRef<module::DefaultAutoPersistedOutputStream>(context));
  std::uint8_t scratch[kCopyBufferSize];
  io::IOHelper::copyLarge(*this, *target, scratch);
  return target;
}

std::string SeekableStream::toString() { return "SeekableStream(" + id() + ")"; }

Ref<SeekableStream> SeekableStream::apply(Ref<InputStream> input, model::EvaluationContext& context) {
  // A seekable input that cannot be read twice is wrapped like a plain one. An input returned here
  // is not registered with the context, so closing it stays with whoever owned it.
  if (auto* seekable = input->asSeekable(); seekable && seekable->canBeConsumedMultipleTimes()) {
    return Ref<SeekableStream>(seekable);
  }
  return context.registerCloseable(Ref<SeekableStream>(DefaultSeekableStream::apply(std::move(input), context)));
}

Ref<SeekableStream> SeekableStream::apply(const std::filesystem::path& file, model::EvaluationContext& context) {
  auto& services = context.serviceManager();
  auto bytes = FileBasedReadOnlyRandomAccessBytes::createAndManage(file, services.workingDirectoryService(),
                                                                   *services.randomAccessBytesManager());
  auto stream = makeRef<DefaultRandomAccessBytesSeekableStream>(std::move(bytes), file.filename().string(),
                                                                services.memoryService(), false);
  return context.registerCloseable(Ref<SeekableStream>(std::move(stream)));
}

// Flattens sequences instead of nesting them: (A, B) appended with C gives (A, B, C). The parts
// are shared with the arguments, so reading or closing the result also moves or closes the
// originals.
Ref<SequenceSeekableStream> SeekableStream::append(const Ref<SeekableStream>& left, const Ref<SeekableStream>& right) {
  std::vector<Ref<SeekableStream>> parts;
  for (const auto* side : {&left, &right}) {
    if (auto* sequence = core::dynCast<SequenceSeekableStream>(side->get())) {
      parts.insert(parts.end(), sequence->parts().begin(), sequence->parts().end());
    } else {
      parts.push_back(*side);
    }
  }
  return makeRef<SequenceSeekableStream>(std::move(parts));
}

std::int32_t SeekableStream::initialBufferSize() {
  static const std::int32_t size = RuntimeConfigProperties::INITIAL_BUFFER_SIZE();
  return size;
}

std::int64_t readIntoSpan(InputStream& input, std::span<std::uint8_t> into) {
  std::size_t total = 0;
  while (total < into.size()) {
    // The first read may block, as the caller needs at least one byte or the end. Later reads go
    // on only for bytes reported as available, so a slow source gives a short result instead of a
    // wait.
    if (total > 0 && input.available() <= 0) break;
    const std::size_t chunk = std::min(into.size() - total, kWindowReadSize);
    const std::int64_t n = input.read(into.subspan(total, chunk));
    // A source that places nothing is taken as ended, as at its end.
    if (n <= 0) break;
    total += static_cast<std::size_t>(n);
  }
  // An empty span gives 0, not -1, since nothing was asked for and the end was not seen.
  return total == 0 && !into.empty() ? -1 : static_cast<std::int64_t>(total);
}

std::int32_t readIntoWindow(InputStream& input, ByteBuffer& window) {
  const std::int64_t n = readIntoSpan(input, window.remainingSpan());
  if (n > 0) window.advance(static_cast<std::int32_t>(n));
  return static_cast<std::int32_t>(n);
}

ByteBuffer& DelegateSeekableStream::buffer() {
  // Double-checked: the acquire load pairs with the release store below, so a thread that sees the
  // flag also sees window_ set. The second check under the lock keeps two threads from both making
  // a window.
  if (!windowMade_.load(std::memory_order_acquire)) {
    std::lock_guard guard(windowLock_);
    if (!windowMade_.load(std::memory_order_relaxed)) {
      if (windowReleased_) {
        // The window went back to the memory service with the close.
        assertNotClosed();
        throw IOException(TrackingClosable::kClosedMessage);
      }
      window_ = initByteBuffer();
      windowMade_.store(true, std::memory_order_release);
    }
  }
  return *window_;
}

Ref<ByteBuffer> DelegateSeekableStream::detachWindow() {
  std::lock_guard guard(windowLock_);
  // Set even when no window was made, so that a later buffer() throws instead of making a window
  // after the release.
  windowReleased_ = true;
  if (!windowMade_.load(std::memory_order_relaxed)) return nullptr;
  // Folds the window's position into the offset, because position() counts bufferOffset_ alone
  // once the window is gone: offset 4096 with 100 bytes read becomes 4196.
  bufferOffset_ += window_->position();
  bufferLimit_ = 0;
  windowMade_.store(false, std::memory_order_release);
  return std::move(window_);
}

void DelegateSeekableStream::releaseWindow(MemoryService& memoryService, std::string_view requester) noexcept {
  try {
    if (Ref<ByteBuffer> window = detachWindow()) memoryService.release(window, requester);
  } catch (...) {
    // Releasing to the pool does not fail; a failing custom memory service only loses the window.
  }
}

std::int64_t DelegateSeekableStream::position() {
  return bufferOffset_ + (hasBuffer() ? window_->position() : 0);
}

std::int32_t DelegateSeekableStream::reloadBuffer(std::int64_t offset, std::int32_t maxBytes) {
  ByteBuffer& window = buffer();
  bufferOffset_ = offset;
  window.clear();
  // clear() opened the whole capacity; a smaller maxBytes narrows it, while a negative or larger
  // one leaves it whole.
  if (maxBytes >= 0 && maxBytes < window.capacity()) window.setLimit(maxBytes);
  std::int32_t n;
  try {
    n = loadFromDelegate(window);
  } catch (...) {
    // Leave an empty window at the offset, so that the next read loads again.
    window.setLimit(0);
    bufferLimit_ = 0;
    throw;
  }
  window.flip();
  // At the end n is -1, which puts the end computed in seek() one below the offset. A seek to this
  // same offset then loads again instead of trusting the empty window.
  bufferLimit_ = n;
  return n;
}

void DelegateSeekableStream::loadFully() {
  std::int64_t t = position();
  std::int32_t n;
  do {
    // Each load replaces the one before, so the window ends up empty at the end of the content; a
    // caller that wants to read from elsewhere must seek afterwards.
    n = reloadBuffer(t);
    if (n > 0) t += n;
  } while (n >= 1);
}

std::int32_t DelegateSeekableStream::nextLoadBytes() noexcept {
  if (rampBytes_ == 0) return -1;
  // With a window of 8192 bytes, a jump loads 512, the loads after it 1024, 2048 and 4096, and the
  // next one fills the window and ends the ramp. window_ must exist here, so callers go through
  // buffer() first.
  rampBytes_ = rampBytes_ >= window_->capacity() / 2 ? 0 : 2 * rampBytes_;
  return rampBytes_ == 0 ? -1 : rampBytes_;
}

void DelegateSeekableStream::seek(std::int64_t offset) {
  assertNotClosed();
  checkOffset(offset);
  ByteBuffer& window = buffer();
  const std::int64_t end = bufferOffset_ + bufferLimit_;
  // An offset equal to end counts as held: the window is just left empty there and the next read
  // loads.
  if (bufferOffset_ > offset || offset > end) {
    seekDelegate(offset);
    // With bytes 0 to 511 held, a seek to 2000 is 1488 past the end and continues the ramp; a seek
    // to 3000 is 2488 past it, not under kNearBytes, and starts again at kJumpBytes.
    if (offset > end && offset - end < kNearBytes) {
      reloadBuffer(offset, nextLoadBytes());
    } else {
      rampBytes_ = kJumpBytes;
      reloadBuffer(offset, kJumpBytes);
    }
  } else {
    window.setPosition(static_cast<std::int32_t>(offset - bufferOffset_));
  }
}

int DelegateSeekableStream::read() {
  assertNotClosed();
  ByteBuffer& window = buffer();
  if (!window.hasRemaining()) {
    if (reloadBuffer(position(), nextLoadBytes()) < 0 || !window.hasRemaining()) return -1;
  }
  return window.get();
}

std::int64_t DelegateSeekableStream::read(std::span<std::uint8_t> into) {
  assertNotClosed();
  if (into.empty()) return 0;
  ByteBuffer& window = buffer();
  // Taken before anything is copied, since loads move bufferOffset_ and this is where a failed
  // read must return to.
  const std::int64_t start = bufferOffset_ + window.position();
  std::size_t count = 0;
  try {
    readInto(into, window, count);
  } catch (...) {
    // A load that failed once bytes were copied (the run's time limit, say) leaves the stream where
    // the read began, so the read after it hands those bytes out again.
    if (count > 0) backTo(start, window);
    throw;
  }
  return count == 0 ? -1 : static_cast<std::int64_t>(count);
}

void DelegateSeekableStream::backTo(std::int64_t offset, ByteBuffer& window) noexcept {
  try {
    // The source goes first because it can fail; the window and offset are then still untouched
    // and agree with each other.
    seekDelegate(offset);
  } catch (...) {
    return;
  }
  bufferOffset_ = offset;
  window.clear();
  window.setLimit(0);
  bufferLimit_ = 0;
}

void DelegateSeekableStream::readInto(std::span<std::uint8_t> into, ByteBuffer& window, std::size_t& count) {
  while (count < into.size()) {
    if (!window.hasRemaining()) {
      // Tested against what is still missing, not the whole request: with 100 bytes left in the
      // window, a read of 20000 copies those first and then asks the source for 19900.
      if (into.size() - count >= kDirectReadBytes) {
        // The bytes go straight to the caller; the window stays empty, after them.
        const std::int64_t at = position();
        bufferOffset_ = at;
        window.clear();
        window.setLimit(0);
        bufferLimit_ = 0;
        const std::int64_t n = readFromDelegate(into.subspan(count));
        if (n != kNoDirectRead) {
          if (n <= 0) break;
          bufferOffset_ = at + n;
          count += static_cast<std::size_t>(n);
          continue;
        }
      }
      // Also reached when the source refused the direct read; bufferOffset_ is still at the same
      // position, so no byte is skipped.
      reloadBuffer(position(), nextLoadBytes());
      if (!window.hasRemaining()) break;
    }
    const std::size_t n = std::min(into.size() - count, static_cast<std::size_t>(window.remaining()));
    std::memcpy(into.data() + count, window.remainingSpan().data(), n);
    window.advance(static_cast<std::int32_t>(n));
    count += n;
  }
}

}  // namespace corvane::core
