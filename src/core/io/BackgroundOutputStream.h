#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "core/io/InputStream.h"

namespace corvane::core {

// Writes to the wrapped stream on a thread of its own, so that the writer does not wait for the
// wrapped stream (a file's pages taken and filled by the system). The bytes are copied into
// buffers of kBuffer bytes, which the thread writes in order; at most kQueued wait, and a writer
// that fills another waits for room. The thread starts with the first full buffer. A failure of
// the wrapped stream is thrown by the next write, flush or close, and what is written after it is
// dropped; a write after the close fails with IOException "Stream closed". Flush returns once
// every byte written before it is in the wrapped stream; close writes what is left, ends the
// thread, then closes the wrapped stream. Used by one writer at a time.
class BackgroundOutputStream final : public OutputStream {
 public:
  static constexpr std::size_t kBuffer = 512 * 1024;
  static constexpr std::size_t kQueued = 4;

  explicit BackgroundOutputStream(Ref<OutputStream> out);
  ~BackgroundOutputStream() override;

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  void flush() override;
  void close() override;

 private:
  using Buffer = std::vector<std::uint8_t>;
  // The buffer being filled to the thread (started now if need be; without one, written here).
  void handOver();
  // Waits until the thread has written everything handed over.
  void drain();
  // A write after the close (IOException "Stream closed") or after a failure (that failure).
  [[noreturn]] void refuse();
  [[noreturn]] void throwFailure();
  void run();

  Ref<OutputStream> out_;
  Buffer filling_;
  bool closed_ = false;
  bool failed_ = false;  // the writer's copy of whether failure_ is set

  std::mutex lock_;
  std::condition_variable work_;  // the thread: a buffer came, or the end
  std::condition_variable room_;  // the writer: a buffer was written
  std::vector<Buffer> queued_;    // guarded by lock_, in order
  std::vector<Buffer> spare_;     // guarded by lock_: written buffers for reuse
  bool writing_ = false;          // guarded by lock_: the thread holds a buffer
  bool ending_ = false;           // guarded by lock_
  std::exception_ptr failure_;    // guarded by lock_
  std::thread thread_;
};

}  // namespace corvane::core
