/*
 * Checks a stream that gathers writes into buffers and passes the full ones to a wrapped stream on
 * another thread. A recording target keeps the bytes, counts the closes, notes whether a different
 * thread wrote, and can be told to fail at a size. Errors raised on the thread surface in a later
 * call by the writer, so the failure tests look for them in a write, a flush or a close. Closing
 * the stream, or letting it go unclosed, must leave the target closed once.
 */
#include "core/io/BackgroundOutputStream.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "core/exception/IOException.h"

namespace corvane::core {
namespace {

constexpr std::size_t kBuffer = BackgroundOutputStream::kBuffer;

// Keeps what it is given, with the thread that wrote it; fails once it holds `failFrom` bytes.
class RecordingStream final : public OutputStream {
 public:
  explicit RecordingStream(std::size_t failFrom = SIZE_MAX) : failFrom_(failFrom) {}
  // Goes through the span form without locking first: the mutex is not recursive and must not be
  // taken twice by one thread.
  void write(int byte) override {
    const auto b = static_cast<std::uint8_t>(byte);
    write(std::span<const std::uint8_t>(&b, 1));
  }
  void write(std::span<const std::uint8_t> bytes) override {
    std::lock_guard guard(lock_);
    // A span that would pass the limit is refused whole: with a limit of kBuffer + 10, the first
    // full buffer is kept and the second leaves nothing behind.
    if (bytes_.size() + bytes.size() > failFrom_) throw IOException("No space left on device");
    bytes_.insert(bytes_.end(), bytes.begin(), bytes.end());
    if (std::this_thread::get_id() != caller_) elsewhere_ = true;
  }
  void flush() override { flushes_.fetch_add(1); }
  void close() override { closes_.fetch_add(1); }

  std::vector<std::uint8_t> bytes() {
    std::lock_guard guard(lock_);
    return bytes_;
  }
  bool writtenElsewhere() {
    std::lock_guard guard(lock_);
    return elsewhere_;
  }
  int flushes() const { return flushes_.load(); }
  int closes() const { return closes_.load(); }

 private:
  std::size_t failFrom_;
  std::mutex lock_;
  std::vector<std::uint8_t> bytes_;
  std::thread::id caller_ = std::this_thread::get_id();
  bool elsewhere_ = false;
  std::atomic<int> flushes_{0};
  std::atomic<int> closes_{0};
};

// The second argument is the offset in the whole output, so parts made one after another join up:
// pattern(1, 2) gives 62, the third byte of pattern(3). The division by 251 breaks the repeat
// after 256 bytes: offset 256 gives 1 where offset 0 gives 0, so swapped blocks show up.
std::vector<std::uint8_t> pattern(std::size_t size, std::size_t from = 0) {
  std::vector<std::uint8_t> bytes(size);
  for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>((from + i) * 31 + (from + i) / 251);
  return bytes;
}

TEST(BackgroundOutputStreamTest, EveryByteArrivesOnceInOrderWhateverTheWritesSizes) {
  struct Case {
    const char* name;
    std::vector<std::size_t> writes;  // 1 is a one-byte write, the rest spans
  };
  const std::vector<Case> cases = {
      {"nothing", {}},
      {"less than a buffer", {10, 1, 200}},
      {"exactly a buffer", {kBuffer}},
      {"a buffer and a byte", {kBuffer - 1, 1, 1}},
      {"spans across buffers", {kBuffer / 3, kBuffer, kBuffer + 7, 3}},
      {"large spans at odd places", {3, 4096, 4095, 16384 + 13, 7, kBuffer - 4096 - 5, 70001}},
      {"more than the queue holds at once", {(BackgroundOutputStream::kQueued + 3) * kBuffer + 5}},
      {"single bytes past a buffer", std::vector<std::size_t>(kBuffer + 3, 1)},
  };
  for (const Case& c : cases) {
    auto target = makeRef<RecordingStream>();
    std::vector<std::uint8_t> expected;
    {
      auto out = makeRef<BackgroundOutputStream>(target);
      for (const std::size_t size : c.writes) {
        const std::vector<std::uint8_t> part = pattern(size, expected.size());
        if (size == 1) {
          out->write(part[0]);
        } else {
          out->write(part);
        }
        expected.insert(expected.end(), part.begin(), part.end());
      }
      out->close();
      EXPECT_EQ(target->closes(), 1) << c.name;
      // A second close must neither throw nor reach the target again.
      out->close();
      EXPECT_EQ(target->closes(), 1) << c.name;
    }
    EXPECT_EQ(target->bytes(), expected) << c.name;
  }
}

TEST(BackgroundOutputStreamTest, FullBuffersAreWrittenOnAnotherThreadAndAFlushWaitsForThem) {
  auto target = makeRef<RecordingStream>();
  auto out = makeRef<BackgroundOutputStream>(target);
  // Three full buffers for the thread and 11 bytes left over, so a flush that missed either kind
  // would show in the comparison.
  const std::vector<std::uint8_t> bytes = pattern(3 * kBuffer + 11);
  out->write(bytes);
  out->flush();
  EXPECT_EQ(target->bytes(), bytes);  // the part buffer too
  EXPECT_EQ(target->flushes(), 1);
  EXPECT_TRUE(target->writtenElsewhere());
  EXPECT_EQ(target->closes(), 0);
  out->close();
  EXPECT_EQ(target->bytes(), bytes);
}

TEST(BackgroundOutputStreamTest, AFailureOfTheWrappedStreamIsThrownLaterAndTheStreamStillCloses) {
  // Failing on the thread: the next write, flush or close throws it; later writes are dropped.
  for (const int thrownBy : {0, 1, 2}) {
    auto target = makeRef<RecordingStream>(kBuffer + 10);
    auto out = makeRef<BackgroundOutputStream>(target);
    out->write(pattern(2 * kBuffer));  // the second buffer fails on the thread
    const auto next = [&] {
      if (thrownBy == 0) {
        // Writes go on until the failure is seen (at the latest once the queue's room is waited for).
        for (std::size_t i = 0; i < BackgroundOutputStream::kQueued + 2; ++i) out->write(pattern(kBuffer));
      } else if (thrownBy == 1) {
        out->flush();
      } else {
        out->close();
      }
    };
    EXPECT_THROW(next(), IOException) << thrownBy;
    // The failure is not used up by being thrown once; this later write throws as well.
    EXPECT_THROW(out->write('x'), IOException) << thrownBy;
    if (thrownBy != 2) {
      EXPECT_THROW(out->close(), IOException) << thrownBy;
    }
    EXPECT_EQ(target->closes(), 1) << thrownBy;
    // The single x would still have fitted under the target's limit, so its absence shows that
    // nothing is passed on after a failure.
    EXPECT_EQ(target->bytes(), pattern(kBuffer)) << thrownBy;
  }
  // Failing on the last part, written at the close.
  auto target = makeRef<RecordingStream>(10);
  auto out = makeRef<BackgroundOutputStream>(target);
  // Twenty bytes do not fill a buffer, so they reach the target, with its limit of 10, only at the
  // close.
  out->write(pattern(20));
  EXPECT_THROW(out->close(), IOException);
  EXPECT_EQ(target->closes(), 1);
}

TEST(BackgroundOutputStreamTest, LetGoUnclosedItWritesWhatItHasAndEndsItsThread) {
  auto target = makeRef<RecordingStream>();
  const std::vector<std::uint8_t> bytes = pattern(2 * kBuffer + 3);
  {
    auto out = makeRef<BackgroundOutputStream>(target);
    out->write(bytes);
  }
  // The comparison directly follows the end of the scope, so the destructor has to finish the
  // writing before it returns.
  EXPECT_EQ(target->bytes(), bytes);
  EXPECT_EQ(target->closes(), 1);
}

}  // namespace
}  // namespace corvane::core
