#include "core/io/DefaultSeekableStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <stdexcept>
#include <utility>

#include "core/PageRoom.h"
#include "core/exception/OutputFileSizeExceeded.h"
#include "core/io/BinaryStreams.h"
#include "core/io/ByteArraySeekableStream.h"
#include "core/io/FastByteArrayOutputStream.h"
#include "core/io/FileBasedRandomAccessBytes.h"
#include "core/io/RandomAccessBytesSeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"

namespace corvane::core {

Ref<DefaultSeekableStream> DefaultSeekableStream::apply(Ref<InputStream> source, model::EvaluationContext& context) {
  auto& services = context.serviceManager();
  const model::SettingsService& settings = *services.settingsService();
  SourceDrainLimits limits(module::TimeLimitPoll(context), settings.workingDirectorySettings().maxInputBufferSize(),
                           std::string(source->inputName()));
  return makeRef<DefaultSeekableStream>(std::move(source), services.memoryService(), services.fileSystemService(),
                                        settings.memorySettings().maxMemoryAllocation(), std::move(limits));
}

DefaultSeekableStream::DefaultSeekableStream(Ref<InputStream> source, Ref<MemoryService> memoryService,
                                             Ref<model::FileSystemService> fileSystemService,
                                             std::int32_t maxMemoryAllocation, SourceDrainLimits limits)
    : source_(std::move(source)),
      memoryService_(std::move(memoryService)),
      fileSystemService_(std::move(fileSystemService)),
      maxMemoryAllocation_(std::max<std::int32_t>(maxMemoryAllocation, 0)),
      limits_(std::move(limits)) {}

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
  limits_.failIfPassed();
  if (heldUpTo_ > maxMemoryAllocation_) return holdOrContinue();
  const std::int32_t m = maxMemoryAllocation_;
  if (!collected_) collected_ = makeRef<FastByteArrayOutputStream>(memoryService_);
  std::vector<std::uint8_t> scratch = memoryService_->newByteArray("DefaultSeekableStream", memoryService_->byteArrayBuffer());
  if (scratch.empty()) scratch.resize(8192);
  while (!sourceEnded_ && collected_->size() < m) {
    const auto chunk = std::min<std::size_t>(scratch.size(), static_cast<std::size_t>(m - collected_->size()));
    const std::int64_t count = source_->read(std::span<std::uint8_t>(scratch.data(), chunk));
    if (count < 1) {
      sourceEnded_ = true;
      break;
    }
    collected_->write(std::span<const std::uint8_t>(scratch.data(), static_cast<std::size_t>(count)));
    limits_.drained(count);
  }
  std::vector<std::uint8_t> bytes = collected_->toByteArray();
  collected_ = nullptr;
  if (static_cast<std::int64_t>(bytes.size()) < m) {
    source_->close();
    return makeRef<ByteArraySeekableStream>(std::move(bytes));
  }
  return continueInFile(std::move(bytes), source_);
}

namespace {
// What the held read makes room for at a time: cleared just before the source's bytes overwrite it,
// so both passes over it stay in the cache.
constexpr std::size_t kStep = std::size_t{256} << 10;
// The room reserved first: most inputs end within it, and past it the array moves once into room
// for the whole bound, so that a short input does not reserve the bound's address space.
constexpr std::size_t kFirstRoom = std::size_t{32} << 20;

// The bytes already taken from a source, then the rest of the source: what follows the first
// window of a source that turned out longer than the bound, read as if it came straight from it.
class HeldThenRest final : public InputStream {
 public:
  HeldThenRest(std::vector<std::uint8_t> held, std::size_t from, Ref<InputStream> rest)
      : held_(std::move(held)), at_(from), rest_(std::move(rest)) {}

  int read() override {
    std::uint8_t byte;
    return read(std::span<std::uint8_t>(&byte, 1)) == 1 ? byte : -1;
  }
  std::int64_t read(std::span<std::uint8_t> into) override {
    if (at_ >= held_.size()) return rest_->read(into);
    if (into.empty()) return 0;
    const std::size_t n = std::min(into.size(), held_.size() - at_);
    std::memcpy(into.data(), held_.data() + at_, n);
    at_ += n;
    if (at_ == held_.size()) letGo();
    return static_cast<std::int64_t>(n);
  }
  void close() override {
    letGo();
    rest_->close();
  }

 private:
  void letGo() {
    std::vector<std::uint8_t>().swap(held_);
    at_ = 0;
  }
  std::vector<std::uint8_t> held_;
  std::size_t at_;
  Ref<InputStream> rest_;
};
}  // namespace

// Reads into one array with room for the bound (its pages are taken only as they are filled; the
// first room is smaller), cleared a step at a time just ahead of the read. A source that ends
// within the bound is held there as it is; a longer one goes on as any longer source does, its
// first window in the buffer file and the bytes read after it as if from the source.
Ref<SeekableStream> DefaultSeekableStream::holdOrContinue() {
  const auto bound = static_cast<std::size_t>(heldUpTo_);
  // (In huge pages: a held document is read back at random, where small pages cost a translation
  // on most visits.)
  if (held_.capacity() == 0) {
    held_.reserve(std::min(bound, kFirstRoom));
    adviseHugePages(held_.data(), held_.capacity());
  }
  // What was read stays in held_ when the time limit cuts the read: the next call reads on.
  while (!sourceEnded_ && heldBytes_ < bound) {
    if (heldBytes_ == held_.size()) {
      if (heldBytes_ == held_.capacity()) {
        std::vector<std::uint8_t> room;
        room.reserve(bound);
        adviseHugePages(room.data(), room.capacity());
        room.assign(held_.begin(), held_.end());
        held_.swap(room);
      }
      held_.resize(std::min(bound, heldBytes_ + kStep));
    }
    const std::int64_t count = source_->read(std::span<std::uint8_t>(held_.data() + heldBytes_, held_.size() - heldBytes_));
    if (count < 1) {
      sourceEnded_ = true;
      break;
    }
    heldBytes_ += static_cast<std::size_t>(count);
    limits_.drained(count);
  }
  held_.resize(heldBytes_);
  std::vector<std::uint8_t> bytes = std::exchange(held_, {});
  if (!sourceEnded_) {
    const std::size_t first = std::min(bytes.size(), static_cast<std::size_t>(maxMemoryAllocation_));
    std::vector<std::uint8_t> window(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(first));
    return continueInFile(std::move(window), makeRef<HeldThenRest>(std::move(bytes), first, source_));
  }
  source_->close();
  return makeRef<ByteArraySeekableStream>(std::move(bytes));
}

Ref<SeekableStream> DefaultSeekableStream::continueInFile(std::vector<std::uint8_t> bytes, Ref<InputStream> rest) {
  limits_.fileGrowsTo(static_cast<std::int64_t>(bytes.size()));
  Ref<model::ReadWriteRandomAccessBytes> buffer = fileSystemService_->newRandomAccessBytes({"input"});
  if (auto* fileBased = buffer->asFileBased()) fileBased->markDeleteFileOnClose();
  try {
    buffer->write(std::span<const std::uint8_t>(bytes));
  } catch (...) {
    // No stream will read the file: it goes now.
    try {
      buffer->close();
    } catch (...) {
    }
    throw;
  }
  return makeRef<PipeRandomAccessBytesSeekableStream>(std::move(buffer), "input", memoryService_, std::move(bytes),
                                                      std::move(rest), limits_);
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
    // The source could not be read: close it all the same, and report the reading failure, but the
    // bound's, which the reads that wanted the bytes met already.
    try {
      source_->close();
    } catch (...) {
    }
    try {
      throw;
    } catch (const InputFileSizeExceeded&) {
      return;
    }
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
