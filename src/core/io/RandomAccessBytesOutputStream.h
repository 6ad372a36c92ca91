#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "core/io/InputStream.h"
#include "model/service/RandomAccessBytes.h"

namespace corvane::model {
class SettingsService;
}
namespace corvane::module {
class RandomAccessBytesAutoPersistedOutputStream;
}

namespace corvane::core {

// Writes into a read-write buffer at its cursor. Closing it leaves the buffer open: the buffer's
// owner closes that.
class RandomAccessBytesOutputStream final : public OutputStream {
 public:
  explicit RandomAccessBytesOutputStream(Ref<model::ReadWriteRandomAccessBytes> bytes) : bytes_(std::move(bytes)) {}

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  void close() override;
  bool isClosed() const noexcept { return closed_.load(std::memory_order_acquire); }

 private:
  // Throws IOException "Stream closed" once closed.
  void ensureOpen() const;

  Ref<model::ReadWriteRandomAccessBytes> bytes_;
  std::atomic<bool> closed_{false};
  std::mutex lock_;
};

class RandomAccessBytesHelper {
 public:
  // The file stage of persisted output: a new buffer of the file-system service, written on a
  // thread of its own (BackgroundOutputStream) through the output-stream wrapper the settings
  // select (which may limit its size, checked as each write is made). The buffer is marked
  // for deletion, so that its file goes with it even when nobody reads the output back.
  static Ref<module::RandomAccessBytesAutoPersistedOutputStream> newAutoPersistedOutputStream(
      const std::string& name, model::FileSystemService& fileSystemService, const Ref<model::SettingsService>& settings);
};

}  // namespace corvane::core
