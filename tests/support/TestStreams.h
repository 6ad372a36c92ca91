/*
 * Supplies stream tests with byte content, helpers that drain a stream, and two sources with
 * awkward delivery: one gives short reads on the calling thread, the other is fed by a thread of
 * its own. Both sources count their closes, so a test can check who closed them.
 */
#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "core/io/InputStream.h"
#include "core/io/SeekableStream.h"

namespace corvane::testing {

// The bytes of a text as written.
inline std::vector<std::uint8_t> bytesOf(std::string_view text) { return {text.begin(), text.end()}; }

// Deterministic content of the given size.
inline std::vector<std::uint8_t> randomBytes(std::size_t size, std::uint32_t seed) {
  // The standard fixes this generator's sequence, so a size and seed give the same bytes on every
  // platform; each draw keeps its low 8 bits.
  std::mt19937 random(seed);
  std::vector<std::uint8_t> bytes(size);
  for (auto& b : bytes) b = static_cast<std::uint8_t>(random());
  return bytes;
}

// The rest of the stream, read in ranges.
inline std::vector<std::uint8_t> readAll(core::SeekableStream& stream) {
  std::vector<std::uint8_t> result;
  std::uint8_t chunk[777];
  // From a stream that fills each range, 2000 bytes come as 777, 777 and 446. A read of 0 ends the
  // loop just as -1 does.
  for (std::int64_t n; (n = stream.read(chunk)) > 0;) result.insert(result.end(), chunk, chunk + n);
  return result;
}

// The rest of the stream as text (its bytes unchanged).
inline std::string readText(core::InputStream& stream) {
  std::string text;
  std::uint8_t chunk[4096];
  for (std::int64_t count; (count = stream.read(std::span<std::uint8_t>(chunk, sizeof chunk))) > 0;) {
    text.append(reinterpret_cast<const char*>(chunk), static_cast<std::size_t>(count));
  }
  return text;
}

// A source over bytes that hands them out at most chunk bytes per read and remembers its close.
class ChunkedSource final : public core::InputStream {
 public:
  explicit ChunkedSource(std::vector<std::uint8_t> bytes, std::size_t chunk = 8192, bool reportAvailable = false)
      : bytes_(std::move(bytes)), chunk_(chunk), reportAvailable_(reportAvailable) {}

  // Takes one byte whatever the chunk size, and is not counted in `reads`.
  int read() override { return position_ < bytes_.size() ? bytes_[position_++] : -1; }
  std::int64_t read(std::span<std::uint8_t> into) override {
    // Counts every ranged call, including those that give nothing because the range is empty or
    // the end is reached.
    ++reads;
    if (into.empty()) return 0;
    if (position_ >= bytes_.size()) return -1;
    // With 20 bytes and a chunk of 8, a range of 100 gets 8, 8, 4 and then -1. The chunk must be
    // at least 1, or reads would give 0 and never reach the end.
    const std::size_t n = std::min({into.size(), chunk_, bytes_.size() - position_});
    std::memcpy(into.data(), bytes_.data() + position_, n);
    position_ += n;
    return static_cast<std::int64_t>(n);
  }
  std::int64_t available() override { return reportAvailable_ ? static_cast<std::int64_t>(bytes_.size() - position_) : 0; }
  // Only counted: the bytes stay readable afterwards.
  void close() override { ++closes; }

  std::size_t position() const noexcept { return position_; }
  int closes = 0;
  int reads = 0;

 private:
  std::vector<std::uint8_t> bytes_;
  std::size_t chunk_;
  bool reportAvailable_;
  std::size_t position_ = 0;
};

// The reading end of a pipe that a producer thread fills slowly, in small pieces with pauses.
class SlowProducerSource final : public core::InputStream {
 public:
  SlowProducerSource(std::vector<std::uint8_t> bytes, std::uint32_t seed) {
    producer_ = std::thread([this, bytes = std::move(bytes), seed] {
      std::mt19937 random(seed);
      std::size_t offset = 0;
      while (offset < bytes.size()) {
        const std::size_t n = std::min<std::size_t>(1 + random() % 20000, bytes.size() - offset);
        {
          std::unique_lock guard(lock_);
          // Room is checked before the piece is added, so the queue can pass 1 MiB by almost one
          // piece: at most 1048575 + 20000 bytes.
          roomFor_.wait(guard, [&] { return stopped_ || queue_.size() < (1u << 20); });
          if (stopped_) return;
          queue_.insert(queue_.end(), bytes.begin() + static_cast<std::ptrdiff_t>(offset),
                        bytes.begin() + static_cast<std::ptrdiff_t>(offset + n));
        }
        dataReady_.notify_all();
        offset += n;
        if (random() % 8 == 0) std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
      // The flag is set under the lock, so a reader cannot miss it between testing its condition
      // and going to sleep.
      std::lock_guard guard(lock_);
      finished_ = true;
      dataReady_.notify_all();
    });
  }
  ~SlowProducerSource() override {
    {
      std::lock_guard guard(lock_);
      // Without the flag and the wake-up, a producer waiting on a full queue would never return
      // and the join would hang.
      stopped_ = true;
    }
    roomFor_.notify_all();
    producer_.join();
  }

  int read() override {
    std::uint8_t b;
    return read(std::span<std::uint8_t>(&b, 1)) < 0 ? -1 : b;
  }
  std::int64_t read(std::span<std::uint8_t> into) override {
    if (into.empty()) return 0;
    std::unique_lock guard(lock_);
    // Bytes still queued after the producer finished are handed out first; -1 comes only once the
    // queue is empty.
    dataReady_.wait(guard, [&] { return finished_ || !queue_.empty(); });
    if (queue_.empty()) return -1;
    const std::size_t n = std::min(into.size(), queue_.size());
    std::copy_n(queue_.begin(), n, into.begin());
    queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(n));
    // Released before the notification, so the woken producer does not run straight into a held
    // lock.
    guard.unlock();
    roomFor_.notify_all();
    return static_cast<std::int64_t>(n);
  }
  // Tells what is queued at this moment; 0 may mean that the producer is behind, not that the data
  // has ended.
  std::int64_t available() override {
    std::lock_guard guard(lock_);
    return static_cast<std::int64_t>(queue_.size());
  }
  bool isPipeReadingEnd() const override { return true; }
  // Does not stop the producer, which runs until its bytes are delivered or the destructor stops
  // it.
  void close() override { ++closes; }
  int closes = 0;

 private:
  std::mutex lock_;
  std::condition_variable dataReady_;
  std::condition_variable roomFor_;
  std::deque<std::uint8_t> queue_;
  bool finished_ = false;
  bool stopped_ = false;
  std::thread producer_;
};

}  // namespace corvane::testing
