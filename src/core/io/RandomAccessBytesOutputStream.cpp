/*
 * Writes output into a random-access buffer and builds the chain for persisted output. A write
 * enters the stream the settings select, goes on to the background stream and ends in the stream
 * here, which checks that it is open before it touches the buffer.
 */
#include "core/io/RandomAccessBytesOutputStream.h"

#include "core/io/BackgroundOutputStream.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "io/IOHelper.h"
#include "module/AutoPersistedOutputStream.h"

namespace corvane::core {

void RandomAccessBytesOutputStream::ensureOpen() const {
  if (isClosed()) throw IOException("Stream closed");
}

void RandomAccessBytesOutputStream::write(int byte) {
  ensureOpen();
  bytes_->write(byte);
}

void RandomAccessBytesOutputStream::write(std::span<const std::uint8_t> bytes) {
  ensureOpen();
  bytes_->write(bytes);
}

void RandomAccessBytesOutputStream::close() {
  if (isClosed()) return;
  std::lock_guard guard(lock_);
  // The release store pairs with the acquire load in isClosed, through which ensureOpen sees the
  // close without taking the lock.
  closed_.store(true, std::memory_order_release);
}

Ref<module::RandomAccessBytesAutoPersistedOutputStream> RandomAccessBytesHelper::newAutoPersistedOutputStream(
    const std::string& name, model::FileSystemService& fileSystemService, const Ref<model::SettingsService>& settings) {
  Ref<model::ReadWriteRandomAccessBytes> bytes = fileSystemService.newRandomAccessBytes({name});
  if (auto* fileBased = bytes->asFileBased()) fileBased->markDeleteFileOnClose();
  // (The file's writes go on a thread of their own, beside the run that makes the bytes.)
  Ref<OutputStream> out = io::IOHelper::wrapOutputStream(
      makeRef<BackgroundOutputStream>(makeRef<RandomAccessBytesOutputStream>(bytes)), settings);
  // The innermost stream took its own handle above, so this one can be moved.
  return makeRef<module::RandomAccessBytesAutoPersistedOutputStream>(std::move(bytes), std::move(out));
}

}  // namespace corvane::core
