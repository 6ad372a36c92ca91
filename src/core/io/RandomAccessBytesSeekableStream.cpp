/*
 * Serves seekable streams from random-access buffers through a window that initByteBuffer prepares
 * and loadFromDelegate refills. One stream reads a finished buffer, another grows its buffer from
 * a source as far as it is asked, and a spin-off borrows such a stream as its parent, moving it
 * only under the parent's lock. Each close leaves the registry, claims the close, marks the stream
 * closed and then frees what it holds.
 */
#include "core/io/RandomAccessBytesSeekableStream.h"

#include <algorithm>
#include <exception>

#include "core/exception/OutputFileSizeExceeded.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"

namespace corvane::core {
namespace {

constexpr std::size_t kPullChunk = 8192;

// Runs each step of a close, keeping the first failure to rethrow after the last step.
class CloseSteps {
 public:
  template <class F>
  void run(F&& step) noexcept {
    try {
      step();
    } catch (...) {
      if (!first_) first_ = std::current_exception();
    }
  }
  void rethrow() {
    if (first_) std::rethrow_exception(first_);
  }

 private:
  std::exception_ptr first_;
};

// Closes a buffer, deleting its file when asked and the buffer is file-based.
void closeBuffer(model::ReadOnlyRandomAccessBytes& bytes, bool deleteFile) {
  if (auto* fileBased = bytes.asFileBased()) fileBased->closeAndDeleteFile(deleteFile);
  else bytes.close();
}

}  // namespace

void SourceDrainLimits::exceeded() const { throw InputFileSizeExceeded(inputName_, maxFileBytes_); }

Ref<SeekableStream> RandomAccessBytesSeekableStream::spinOff(model::EvaluationContext& context) {
  auto spinOff = makeRef<SpinOffDelegateSeekableStream>(Ref<RandomAccessBytesSeekableStream>(this),
                                                        context.serviceManager().memoryService());
  return context.registerCloseable(Ref<SeekableStream>(std::move(spinOff)));
}

void RandomAccessBytesSeekableStream::seekDelegate(std::int64_t offset) {
  assertNotClosed();
  randomAccessBytes().seek(offset);
}

DefaultRandomAccessBytesSeekableStream::DefaultRandomAccessBytesSeekableStream(
    Ref<model::ReadOnlyRandomAccessBytes> randomAccessBytes, std::string name, Ref<MemoryService> memoryService,
    bool deleteOnClose)
    : RandomAccessBytesSeekableStream(std::move(name), std::move(memoryService)),
      randomAccessBytes_(std::move(randomAccessBytes)),
      deleteOnClose_(deleteOnClose) {
  if (deleteOnClose_) {
    if (auto* fileBased = randomAccessBytes_->asFileBased()) {
      fileBased->markDeleteFileOnClose();
    }
  }
}

Ref<ByteBuffer> DefaultRandomAccessBytesSeekableStream::initByteBuffer() {
  Ref<ByteBuffer> window = takeWindow();
  // Flipping the unfilled window leaves nothing in it to read, so the first bytes have to come
  // from a load.
  window->flip();
  return window;
}

std::int32_t DefaultRandomAccessBytesSeekableStream::loadFromDelegate(ByteBuffer& window) {
  assertNotClosed();
  return randomAccessBytes_->read(window);
}

std::int64_t DefaultRandomAccessBytesSeekableStream::readFromDelegate(std::span<std::uint8_t> into) {
  assertNotClosed();
  const std::int64_t n = randomAccessBytes_->readInto(into);
  // Only the buffer's answer for an unsupported direct read is translated; other results, a
  // negative one included, pass through as they are.
  return n == model::ReadOnlyRandomAccessBytes::kNoSpanRead ? kNoDirectRead : n;
}

std::int64_t DefaultRandomAccessBytesSeekableStream::size() {
  return cachedSize([this] { return randomAccessBytes_->getLength(); });
}

void DefaultRandomAccessBytesSeekableStream::close() {
  const Ref<Closeable> registration = leaveRegistry();
  // Only the caller that claims the close goes on, so the buffer is closed and the window given
  // back once.
  if (!claimClose()) return;
  trackClose();
  CloseSteps steps;
  // A failure here is held until rethrow, so the window goes back even when the buffer's close
  // throws.
  steps.run([&] { closeBuffer(*randomAccessBytes_, deleteOnClose_); });
  releaseWindow();
  steps.rethrow();
}

// Both counters take their start from the member, as the parameter is moved from by then; this
// needs firstWindow_ declared before them. With 8192 first bytes, both start at 8192.
PipeRandomAccessBytesSeekableStream::PipeRandomAccessBytesSeekableStream(
    Ref<model::ReadWriteRandomAccessBytes> randomAccessBytes, std::string name, Ref<MemoryService> memoryService,
    std::vector<std::uint8_t> firstWindow, Ref<InputStream> source, SourceDrainLimits limits)
    : RandomAccessBytesSeekableStream(std::move(name), std::move(memoryService)),
      randomAccessBytes_(std::move(randomAccessBytes)),
      firstWindow_(std::move(firstWindow)),
      source_(std::move(source)),
      limits_(std::move(limits)),
      cursor_(static_cast<std::int64_t>(firstWindow_.size())),
      pulled_(static_cast<std::int64_t>(firstWindow_.size())) {}

Ref<ByteBuffer> PipeRandomAccessBytesSeekableStream::initByteBuffer() {
  Ref<ByteBuffer> window = takeWindow();
  // A window smaller than the first bytes holds what fits; the rest is in the buffer already.
  const std::size_t n = std::min(firstWindow_.size(), static_cast<std::size_t>(window->capacity()));
  window->put(std::span<const std::uint8_t>(firstWindow_.data(), n));
  setBufferLimit(static_cast<std::int32_t>(n));
  window->flip();
  // The buffer's cursor stands after the first bytes; the window must end there too.
  if (cursor_ != static_cast<std::int64_t>(n)) {
    // With 10000 first bytes and a window of 4096, the cursor goes back from 10000 to 4096, and
    // the next load reads the other 5904 from the buffer.
    randomAccessBytes_->seek(static_cast<std::int64_t>(n));
    cursor_ = static_cast<std::int64_t>(n);
  }
  // Swapping with an empty vector frees the memory, which clear() need not do.
  std::vector<std::uint8_t>().swap(firstWindow_);
  return window;
}

std::int32_t PipeRandomAccessBytesSeekableStream::loadFromDelegate(ByteBuffer& window) {
  assertNotClosed();
  const std::int32_t n = randomAccessBytes_->read(window);
  if (n >= 0) {
    cursor_ += n;
    return n;
  }
  // Past the pulled bytes: only the source can give more, and only at the buffer's end.
  if (sourceEnded_ || cursor_ != pulled_) return -1;
  limits_.failIfPassed();
  const std::int32_t m = readIntoWindow(*source_, window);
  if (m < 0) {
    sourceEnded_ = true;
    return -1;
  }
  // The limit is asked about the length after the write: 8192 pulled and 4096 new bytes ask for
  // 12288.
  limits_.fileGrowsTo(pulled_ + m);
  window.flip();
  randomAccessBytes_->write(window);
  // Counted before the time check, since the bytes are in the buffer even if that check throws.
  pulled_ += m;
  try {
    limits_.drained(m);
  } catch (...) {
    // Cut by the time limit: the bytes stay in the buffer, and the next load reads them there.
    randomAccessBytes_->seek(cursor_);
    throw;
  }
  // Moves only after the time check. Cut at 8192 with 4096 new bytes, cursor_ stays at 8192 while
  // pulled_ is 12288, so the next load finds them in the buffer.
  cursor_ += m;
  return m;
}

// Appends source bytes until pulled_ reaches the offset or the source ends. On success the cursor
// is left at the buffer's end, and seekDelegate then moves it to the offset.
void PipeRandomAccessBytesSeekableStream::pullTo(std::int64_t offset) {
  limits_.failIfPassed();
  const std::int64_t savedCursor = cursor_;
  try {
    // An earlier seek may have left the cursor inside the pulled bytes, where a write would
    // overwrite them.
    randomAccessBytes_->seek(pulled_);
    cursor_ = pulled_;
    std::vector<std::uint8_t> scratch(kPullChunk);
    while (pulled_ < offset) {
      // Never asks for more than the offset needs: from 10000 to 20000, a source that fills each
      // request gives 8192 and then 1808 bytes.
      const auto want = static_cast<std::size_t>(std::min<std::int64_t>(offset - pulled_, kPullChunk));
      const std::int64_t m = readIntoSpan(*source_, std::span<std::uint8_t>(scratch.data(), want));
      if (m < 0) {
        sourceEnded_ = true;
        break;
      }
      limits_.fileGrowsTo(pulled_ + m);
      randomAccessBytes_->write(std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(m)));
      pulled_ += m;
      cursor_ = pulled_;
      limits_.drained(m);
    }
  } catch (...) {
    // Put the cursor back after the current window, where sequential loads expect it.
    try {
      // A failure of this seek is swallowed so that the caller gets the one that stopped the pull;
      // cursor_ changes only if the seek worked.
      randomAccessBytes_->seek(savedCursor);
      cursor_ = savedCursor;
    } catch (...) {
    }
    throw;
  }
}

void PipeRandomAccessBytesSeekableStream::seekDelegate(std::int64_t offset) {
  assertNotClosed();
  if (offset > pulled_ && !sourceEnded_) pullTo(offset);
  randomAccessBytes_->seek(offset);
  cursor_ = offset;
}

std::int64_t PipeRandomAccessBytesSeekableStream::size() {
  // Loading everything moves the position, hence the seek back. If the pull throws, no size is
  // cached and the next call tries again.
  return cachedSize([this] {
    const std::int64_t p = position();
    loadFully();
    seek(p);
    return randomAccessBytes_->getLength();
  });
}

std::span<const std::uint8_t> PipeRandomAccessBytesSeekableStream::mappedBytes(std::int64_t offset, std::int64_t length) {
  if (offset < 0 || length <= 0 || offset + length > pulled_ || unmappable_.load(std::memory_order_relaxed)) return {};
  std::lock_guard guard(mappingLock_);
  // Checked under the lock: close marks the stream before it clears the mappings under the same
  // lock, so none is added after that.
  if (isClosed()) return {};
  // The newest mapping is reused while it reaches far enough. If it covers 8192 bytes and 12000
  // are pulled, a request ending at 9000 maps all 12000 anew.
  if (mappings_.empty() || offset + length > mappings_.back()->size()) {
    auto* file = randomAccessBytes_->asFileBased();
    std::unique_ptr<FileReadMapping> mapping = file ? file->mapForReading(pulled_) : nullptr;
    if (!mapping) {
      // One failed try, or a buffer without a file, ends mapping for the life of this stream.
      unmappable_.store(true, std::memory_order_relaxed);
      return {};
    }
    mappings_.push_back(std::move(mapping));
  }
  return {mappings_.back()->data() + offset, static_cast<std::size_t>(length)};
}

void PipeRandomAccessBytesSeekableStream::releaseMappedBytes(std::span<const std::uint8_t> bytes) noexcept {
  std::lock_guard guard(mappingLock_);
  // Each mapping is told, as the bytes may come from one that has since been replaced.
  for (const std::unique_ptr<FileReadMapping>& mapping : mappings_) mapping->releasePages(bytes);
}

void PipeRandomAccessBytesSeekableStream::close() {
  const Ref<Closeable> registration = leaveRegistry();
  if (!claimClose()) return;
  trackClose();
  {
    std::lock_guard guard(mappingLock_);
    mappings_.clear();
  }
  CloseSteps steps;
  // The source and the buffer close in separate steps, so a failing source doesn't keep the
  // buffer's file from being released.
  steps.run([&] { source_->close(); });
  steps.run([&] { closeBuffer(*randomAccessBytes_, true); });
  releaseWindow();
  steps.rethrow();
}

// The id is read through the member because the parameter is already moved from, so parent_ must
// stay declared before id_.
SpinOffDelegateSeekableStream::SpinOffDelegateSeekableStream(Ref<RandomAccessBytesSeekableStream> parent,
                                                             Ref<MemoryService> memoryService)
    : parent_(std::move(parent)), memoryService_(std::move(memoryService)), id_("SpinOff-" + parent_->id()) {}

SpinOffDelegateSeekableStream::~SpinOffDelegateSeekableStream() { releaseWindow(*memoryService_, id_); }

RandomAccessBytesSeekableStream& SpinOffDelegateSeekableStream::parent() {
  // Only close clears parent_, after marking the stream closed, so this assertion throws before
  // the null handle is used.
  if (!parent_) assertNotClosed();
  return *parent_;
}

Ref<ByteBuffer> SpinOffDelegateSeekableStream::initByteBuffer() {
  Ref<ByteBuffer> window = memoryService_->take(id_);
  window->flip();
  return window;
}

std::int32_t SpinOffDelegateSeekableStream::loadFromDelegate(ByteBuffer& window) {
  RandomAccessBytesSeekableStream& p = parent();
  const std::lock_guard guard(p.spinOffLock());
  // Another spin-off may have moved the parent since the last load, so the seek and the read share
  // one hold of the lock.
  p.seek(position());
  return readIntoWindow(p, window);
}

std::int64_t SpinOffDelegateSeekableStream::size() {
  RandomAccessBytesSeekableStream& p = parent();
  const std::lock_guard guard(p.spinOffLock());
  return p.size();
}

void SpinOffDelegateSeekableStream::seekDelegate(std::int64_t offset) {
  assertNotClosed();
  RandomAccessBytesSeekableStream& p = parent();
  const std::lock_guard guard(p.spinOffLock());
  // On a pipe-fed parent this can pull the source up to the offset.
  p.seek(offset);
}

Ref<OutputStream> SpinOffDelegateSeekableStream::copyTo(Ref<OutputStream> out, model::EvaluationContext& context) {
  RandomAccessBytesSeekableStream& p = parent();
  // Held for the whole copy, so loads of sibling spin-offs wait until it is done.
  const std::lock_guard guard(p.spinOffLock());
  p.seek(0);
  return p.copyTo(std::move(out), context);
}

void SpinOffDelegateSeekableStream::close() {
  // Kept alive by the registry's handle until this close is done.
  const Ref<Closeable> registration = leaveRegistry();
  if (!claimClose()) return;
  trackClose();
  releaseWindow(*memoryService_, id_);
  // Another registry may still hold a closed spin-off; it must not keep its parent.
  parent_ = nullptr;
}

}  // namespace corvane::core
