#include "core/io/DefaultSeekableStream.h"

#include <algorithm>
#include <stdexcept>

#include "core/io/BinaryStreams.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "core/io/RandomAccessBytesSeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/service/SettingsService.h"

namespace corvane::core {

Ref<DefaultSeekableStream> DefaultSeekableStream::apply(Ref<InputStream> source, model::EvaluationContext& context) {
  auto& services = context.serviceManager();
  return makeRef<DefaultSeekableStream>(std::move(source), services.memoryService(), services.fileSystemService(),
                                        services.settingsService()->memorySettings().maxMemoryAllocation());
}

DefaultSeekableStream::DefaultSeekableStream(Ref<InputStream> source, Ref<MemoryService> memoryService,
                                             Ref<model::FileSystemService> fileSystemService,
                                             std::int32_t maxMemoryAllocation)
    : source_(std::move(source)),
      memoryService_(std::move(memoryService)),
      fileSystemService_(std::move(fileSystemService)),
      maxMemoryAllocation_(std::max<std::int32_t>(maxMemoryAllocation, 0)) {}

SeekableStream& DefaultSeekableStream::delegate() {
  if (!delegateMade_.load(std::memory_order_acquire)) {
    std::lock_guard guard(lock_);
    if (!delegateMade_.load(std::memory_order_relaxed)) {
      delegate_ = makeDelegate();
      delegateMade_.store(true, std::memory_order_release);
    }
  }
  return *delegate_;
}

Ref<SeekableStream> DefaultSeekableStream::makeDelegate() {
  const std::int32_t m = maxMemoryAllocation_;
  auto collected = makeRef<FastByteArrayOutputStream>(memoryService_);
  std::vector<std::uint8_t> scratch = memoryService_->newByteArray("DefaultSeekableStream", memoryService_->byteArrayBuffer());
  if (scratch.empty()) scratch.resize(8192);
  std::int64_t count = 1;
  while (count >= 1 && collected->size() < m) {
    const auto chunk = std::min<std::size_t>(scratch.size(), static_cast<std::size_t>(m - collected->size()));
    count = source_->read(std::span<std::uint8_t>(scratch.data(), chunk));
    if (count >= 1) collected->write(std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(count)));
  }
  std::vector<std::uint8_t> bytes = collected->toByteArray();
  collected = nullptr;
  if (static_cast<std::int64_t>(bytes.size()) < m) {
    source_->close();
    return makeRef<ByteArraySeekableStream>(std::move(bytes));
  }
  Ref<model::ReadWriteRandomAccessBytes> buffer = fileSystemService_->newRandomAccessBytes({"input"});
  if (auto* fileBased = dynamic_cast<FileBasedRandomAccessBytes*>(buffer.get())) fileBased->markDeleteFileOnClose();
  buffer->write(std::span<const std::uint8_t>(bytes));
  return makeRef<PipeRandomAccessBytesSeekableStream>(std::move(buffer), "input", memoryService_, std::move(bytes), source_);
}

void DefaultSeekableStream::seek(std::int64_t offset) {
  assertNotClosed();
  delegate().seek(offset);
}

bool DefaultSeekableStream::inMemoryStream() {
  if (!delegateMade_.load(std::memory_order_acquire) && source_->isPipeReadingEnd()) return false;
  return delegate().inMemoryStream();
}

void DefaultSeekableStream::close() {
  trackClose();
  SeekableStream* d;
  try {
    d = &delegate();
  } catch (...) {
    // The source could not be read: close it all the same, and report the reading failure.
    try {
      source_->close();
    } catch (...) {
    }
    throw;
  }
  d->close();
}

std::int64_t StreamingSeekableStream::position() { throw std::runtime_error("Random access is not supported"); }

void StreamingSeekableStream::seek(std::int64_t) { throw std::runtime_error("Random access is not supported"); }

Ref<SeekableStream> StreamingSeekableStream::spinOff(model::EvaluationContext&) {
  throw std::runtime_error("Random access is not supported");
}

std::int64_t StreamingSeekableStream::size() { return getSizeFromInputStream(*source_, *memoryService_, false); }

}  // namespace corvane::core
