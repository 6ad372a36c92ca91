#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <vector>

#include "core/Casting.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "core/io/MemoryService.h"
#include "core/io/SeekableStream.h"
#include "core/io/SourceDrainLimits.h"
#include "model/service/RandomAccessBytes.h"

namespace corvane::core {

// Makes any source seekable. On first use it reads up to the memory allotment M
// ("com.ostrandel.cv.max_memory_allocation") of the source: a shorter source stays in memory (and
// is closed at once), a longer one continues in a temporary buffer file that the rest of the
// source follows into as readers reach further. Every read of the source asks the limits (the
// context's time limit; the buffer file's bound, "com.ostrandel.cv.workingdirectory.
// max_input_buffer_size", whose failure names the source's input).
class DefaultSeekableStream final : public SeekableStream {
 public:
  static Ref<DefaultSeekableStream> apply(Ref<InputStream> source, model::EvaluationContext& context);

  DefaultSeekableStream(Ref<InputStream> source, Ref<MemoryService> memoryService,
                        Ref<model::FileSystemService> fileSystemService, std::int32_t maxMemoryAllocation,
                        SourceDrainLimits limits = {});

  int read() override { return delegate().read(); }
  std::int64_t read(std::span<std::uint8_t> into) override { return delegate().read(into); }
  std::int64_t position() override { return delegate().position(); }
  void seek(std::int64_t offset) override;
  std::int64_t size() override { return delegate().size(); }
  Ref<SeekableStream> spinOff(model::EvaluationContext& context) override { return delegate().spinOff(context); }
  std::string toString() override { return delegate().toString(); }
  // The stream it reads through, once made; null before.
  SeekableStream* madeDelegate() noexcept { return delegateMade_.load(std::memory_order_acquire) ? delegate_.get() : nullptr; }
  // False for a pipe's reading end, without reading it; otherwise whether the delegate holds the
  // whole content in memory.
  bool inMemoryStream() override;
  bool canBeConsumedMultipleTimes() override { return true; }
  // Closes the delegate, making it first when needed, so that the source ends up closed.
  void close() override;

  // The stream that serves every read, made on first use.
  SeekableStream& delegate();
  // Before first use: a source shorter than `bytes` (when more than M) stays in memory whole, a
  // longer one continues in the buffer file as before. Whether it is held depends on its size alone.
  void holdInMemoryUpTo(std::int64_t bytes) noexcept { heldUpTo_ = bytes; }

 private:
  Ref<SeekableStream> makeDelegate();
  Ref<SeekableStream> holdOrContinue();
  // The first window's bytes in the buffer file, the rest read from `rest` as readers reach it.
  Ref<SeekableStream> continueInFile(std::vector<std::uint8_t> bytes, Ref<InputStream> rest);

  Ref<InputStream> source_;
  Ref<MemoryService> memoryService_;
  Ref<model::FileSystemService> fileSystemService_;
  std::int32_t maxMemoryAllocation_;
  SourceDrainLimits limits_;
  std::int64_t heldUpTo_ = 0;
  // The bytes taken from the source before the delegate is made, kept across a read that the
  // time limit cuts (the source has gone on past them): in memory up to M, or held up to the bound.
  Ref<FastByteArrayOutputStream> collected_;
  std::vector<std::uint8_t> held_;
  std::size_t heldBytes_ = 0;
  bool sourceEnded_ = false;
  std::mutex lock_;
  std::atomic<bool> delegateMade_{false};
  Ref<SeekableStream> delegate_;
  [[no_unique_address]] InputStreamKindStamp<InputStreamKind::DefaultSeekable> kindStamp_{this};
};

template <>
struct KindOf<DefaultSeekableStream> : InputStreamKindOf<InputStreamKind::DefaultSeekable> {};

// Passes a source through, to be read once: random access is refused.
class StreamingSeekableStream final : public SeekableStream {
 public:
  StreamingSeekableStream(Ref<InputStream> source, Ref<MemoryService> memoryService)
      : source_(std::move(source)), memoryService_(std::move(memoryService)) {}

  int read() override { return source_->read(); }
  std::int64_t read(std::span<std::uint8_t> into) override { return source_->read(into); }
  std::int64_t available() override { return source_->available(); }
  std::int64_t skip(std::int64_t count) override { return source_->skip(count); }
  void mark(std::int32_t readLimit) override { source_->mark(readLimit); }
  bool markSupported() override { return source_->markSupported(); }
  void reset() override { source_->reset(); }
  // Throw "Random access is not supported".
  std::int64_t position() override;
  void seek(std::int64_t offset) override;
  Ref<SeekableStream> spinOff(model::EvaluationContext& context) override;
  // Reads the rest of the source, counting: the bytes not yet read.
  std::int64_t size() override;
  // Marks the stream closed; the source stays open.
  void close() override { trackClose(); }
  bool canBeConsumedMultipleTimes() override { return false; }
  bool inMemoryStream() override { return false; }
  bool requireClose() override { return true; }

 private:
  Ref<InputStream> source_;
  Ref<MemoryService> memoryService_;
};

}  // namespace corvane::core
