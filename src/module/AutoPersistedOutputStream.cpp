/*
 * Collects output in memory and moves it to a buffer file on the first write that would pass the
 * configured maximum. The stream users hold forwards its calls to a delegate; the in-memory
 * delegate fills a file stage and then replaces itself in its owner through persistTo. Later
 * writes go straight to the file stage, and nothing here moves them back.
 */
#include "module/AutoPersistedOutputStream.h"

#include "core/exception/OutputFileSizeExceeded.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/RandomAccessBytesOutputStream.h"
#include "core/io/RandomAccessBytesSeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "parser/exception/CorvRuntimeException.h"
#include "parser/location/CorvLocation.h"

namespace corvane::module {

DefaultAutoPersistedOutputStream::DefaultAutoPersistedOutputStream(model::EvaluationContext& context) {
  auto& services = context.serviceManager();
  // The stage gets a plain pointer back to this object; an owning one would form a cycle, since
  // delegate_ already owns the stage.
  delegate_ = makeRef<ByteArrayAutoPersistedOutputStream>(this, services.fileSystemService(), services.settingsService(),
                                                          "output",
                                                          makeRef<core::PiecedByteArrayOutputStream>(services.memoryService()));
}

ByteArrayAutoPersistedOutputStream::ByteArrayAutoPersistedOutputStream(DefaultAutoPersistedOutputStream* owner,
                                                                       Ref<model::FileSystemService> fileSystemService,
                                                                       Ref<model::SettingsService> settings, std::string name,
                                                                       Ref<core::PiecedByteArrayOutputStream> buffer)
    : owner_(owner),
      fileSystemService_(std::move(fileSystemService)),
      settings_(std::move(settings)),
      name_(std::move(name)),
      buffer_(std::move(buffer)) {}

std::int64_t ByteArrayAutoPersistedOutputStream::threshold() const {
  return settings_->memorySettings().maxMemoryAllocation();
}

void ByteArrayAutoPersistedOutputStream::write(int byte) {
  // The same limit as for blocks, as size < threshold means size + 1 <= threshold: with a
  // threshold of 10, the tenth byte stays and the eleventh causes the move.
  if (buffer_->size() < threshold()) {
    buffer_->write(byte);
    return;
  }
  const auto b = static_cast<std::uint8_t>(byte);
  persist(std::span<const std::uint8_t>(&b, 1));
}

void ByteArrayAutoPersistedOutputStream::write(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return;
  // A block is never split: with a threshold of 10 and 8 bytes held, 2 more stay in memory, while
  // 3 more go to the file along with the 8.
  if (static_cast<std::int64_t>(buffer_->size()) + static_cast<std::int64_t>(bytes.size()) <= threshold()) {
    buffer_->write(bytes);
    return;
  }
  persist(bytes);
}

void ByteArrayAutoPersistedOutputStream::persist(std::span<const std::uint8_t> pending) {
  auto fileStage = core::RandomAccessBytesHelper::newAutoPersistedOutputStream(name_, *fileSystemService_, settings_);
  try {
    // Held bytes go before the pending ones to keep the order of writing, and the owner switches
    // only after both succeed.
    buffer_->writeTo(*fileStage->out());
    fileStage->out()->write(pending);
  } catch (...) {
    // The in-memory stage stays; the file stage (past the size limit, say) gives its file back now.
    fileStage->discard();
    throw;
  }
  // The swap drops the owner's handle on this stage; this one keeps it alive until the call returns.
  Ref<AutoPersistedOutputStream> self(this);
  owner_->persistTo(std::move(fileStage));
}

Ref<core::SeekableStream> ByteArrayAutoPersistedOutputStream::toInputStream(model::EvaluationContext&) {
  return buffer_->toInputStream();
}

RandomAccessBytesAutoPersistedOutputStream::~RandomAccessBytesAutoPersistedOutputStream() {
  // A stream made by toInputStream still uses bytes_, so the buffer is then left open for it.
  if (!seekableStream_ && !bytes_->isClosed()) discard();
}

void RandomAccessBytesAutoPersistedOutputStream::discard() noexcept {
  try {
    out_->close();
  } catch (...) {
  }
  // A separate try, so that a failure to close the writing side does not leave the buffer open.
  try {
    bytes_->close();
  } catch (...) {
  }
}

Ref<core::SeekableStream> RandomAccessBytesAutoPersistedOutputStream::toInputStream(model::EvaluationContext& context) {
  out_->close();
  std::lock_guard guard(lock_);
  if (!seekableStream_) {
    // Rewinds only when the stream is made, under the lock, so simultaneous first callers share
    // one stream and later calls leave the position alone.
    bytes_->seek(0);
    seekableStream_ = makeRef<core::DefaultRandomAccessBytesSeekableStream>(bytes_, "output",
                                                                            context.serviceManager().memoryService(), true);
  }
  return seekableStream_;
}

void ReadOnlyByteArrayAutoPersistedOutputStream::write(int) {
  throw parser::CorvRuntimeException("This is a read only output stream", parser::UnknownLocation::ref());
}

void ReadOnlyByteArrayAutoPersistedOutputStream::write(std::span<const std::uint8_t> bytes) {
  if (!bytes.empty()) write(bytes[0]);
}

void LimitedOutputStream::verifySizeAndUpdateRemainder(std::int64_t count) {
  // With 10 left, a block of 4 leaves 6; a following 7 throws and the remainder stays 6, so a
  // block of 6 still fits.
  if (remainder_ - count < 0) {
    throw core::OutputFileSizeExceeded(parser::UnknownLocation::ref(), settings_);
  }
  remainder_ -= count;
}

void LimitedOutputStream::write(int byte) {
  verifySizeAndUpdateRemainder(1);
  out_->write(byte);
}

void LimitedOutputStream::write(std::span<const std::uint8_t> bytes) {
  verifySizeAndUpdateRemainder(static_cast<std::int64_t>(bytes.size()));
  out_->write(bytes);
}

}  // namespace corvane::module
