#pragma once

#include <condition_variable>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "core/Casting.h"
#include "core/io/InputStream.h"
#include "module/reader/TimeLimitPoll.h"

namespace corvane::module {

class PipeInputStream;
class PipeOutputStream;

// A bounded byte channel between two threads: a write blocks while the channel is full, a read
// while it is empty. Closing the write end makes the reader see the end of data after what was
// written; failing it makes the reader see that failure instead, after what was written, so that
// an output cut short never passes for a complete one. Closing the read end makes every later
// write fail. An end dropped without its close is closed by its destructor (a write end so
// dropped counts as failed). A side is woken only when it waits and the other side has made
// room for it: a full channel wakes its writer once half of it is free, not after every read.
class BytePipe final : public RefCounted {
 public:
  // Both ends of a new pipe; a capacity of 0 or less is refused with std::invalid_argument.
  struct Ends {
    Ref<PipeInputStream> source;
    Ref<PipeOutputStream> sink;
  };
  static Ends make(std::int32_t capacity);

  std::int32_t capacity() const noexcept { return static_cast<std::int32_t>(capacity_); }
  // The most bytes the channel has held at once.
  std::int32_t highWaterMark() const;

 private:
  friend class PipeInputStream;
  friend class PipeOutputStream;
  explicit BytePipe(std::int32_t capacity);

  std::int64_t read(std::span<std::uint8_t> into);
  void write(std::span<const std::uint8_t> bytes);
  void closeWriter(std::exception_ptr failure);
  void closeReader();
  std::int64_t available();

  // Wakes the sides that wait (every change of an end).
  void wakeBoth();

  mutable std::mutex lock_;
  std::condition_variable readable_;  // a waiting reader: bytes came or an end closed
  std::condition_variable writable_;  // a waiting writer: room came or an end closed
  // Not cleared when made: a byte is read only after it is written.
  std::unique_ptr<std::uint8_t[]> ring_;
  std::size_t capacity_;
  std::size_t head_ = 0;  // next byte to read
  std::size_t size_ = 0;  // bytes held
  std::size_t highWater_ = 0;
  std::int32_t readersWaiting_ = 0;
  std::int32_t writersWaiting_ = 0;
  std::size_t writerWants_ = 0;  // the free room a waiting writer waits for
  bool writerClosed_ = false;
  bool readerClosed_ = false;
  std::exception_ptr failure_;
};

// The reading end; it counts as fed by another thread. Once limited by a run, its reads ask that
// run's time limit as the bytes come, so that whatever drains it (a reader, a copy, a count, a
// spill) ends with the run's time.
class PipeInputStream final : public core::InputStream {
 public:
  ~PipeInputStream() override { pipe_->closeReader(); }
  int read() override;
  // Blocks until a byte is there; -1 once the writer has closed and everything was read; the
  // writer's failure, rethrown, where the writer failed.
  // The bytes a read hands out are counted at the next read, before it takes more: a read that the
  // limit fails has taken nothing, so the reader that goes on from there misses no byte.
  std::int64_t read(std::span<std::uint8_t> into) override {
    if (uncounted_ > 0) timeLimit_.count(std::exchange(uncounted_, 0));
    const std::int64_t n = pipe_->read(into);
    if (n > 0) uncounted_ = n;
    return n;
  }
  // Asks the time limit of the context's run from now on; before the reads.
  void limitTimeBy(model::EvaluationContext& ctx) { timeLimit_.follow(ctx); }
  std::int64_t available() override { return pipe_->available(); }
  bool isPipeReadingEnd() const override { return true; }
  std::string_view inputName() const override { return inputName_; }
  // Names the input the pipe carries; before the reads.
  void nameInput(std::string name) { inputName_ = std::move(name); }
  void close() override { pipe_->closeReader(); }
  const BytePipe& pipe() const noexcept { return *pipe_; }

 private:
  friend class BytePipe;
  explicit PipeInputStream(Ref<BytePipe> pipe) : pipe_(std::move(pipe)) {}
  Ref<BytePipe> pipe_;
  std::string inputName_;
  TimeLimitPoll timeLimit_;
  std::int64_t uncounted_ = 0;
  [[no_unique_address]] core::InputStreamKindStamp<core::InputStreamKind::PipeInput> kindStamp_{this};
};

// The writing end.
class PipeOutputStream final : public core::OutputStream {
 public:
  ~PipeOutputStream() override;
  void write(int byte) override;
  // Fails with IOException "Pipe closed" once the reader has closed its end, or this end is closed.
  void write(std::span<const std::uint8_t> bytes) override { pipe_->write(bytes); }
  // The end of data for the reader; later closes and fails change nothing.
  void close() override { pipe_->closeWriter(nullptr); }
  // Ends the data with a failure that the reader raises once it has read what came before.
  void fail(std::exception_ptr failure) { pipe_->closeWriter(std::move(failure)); }

 private:
  friend class BytePipe;
  explicit PipeOutputStream(Ref<BytePipe> pipe) : pipe_(std::move(pipe)) {}
  Ref<BytePipe> pipe_;
};

}  // namespace corvane::module

namespace corvane::core {
template <>
struct KindOf<module::PipeInputStream> : InputStreamKindOf<InputStreamKind::PipeInput> {};
}  // namespace corvane::core
