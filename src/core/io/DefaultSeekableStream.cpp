#include "core/io/DefaultSeekableStream.h"

#include <algorithm>
#include <cstring>
#include <memory>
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
  if (heldUpTo_ > maxMemoryAllocation_) return holdOrContinue();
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
  return continueInFile(std::move(bytes), source_);
}

namespace {
constexpr std::size_t kPiece = std::size_t{1} << 20;

// The pieces already taken from a source, then the rest of the source: what follows the first
// window of a source that turned out longer than the bound, read as if it came straight from it.
class HeldThenRest final : public InputStream {
 public:
  HeldThenRest(std::vector<std::unique_ptr<std::uint8_t[]>> pieces, std::size_t from, std::size_t total,
               Ref<InputStream> rest)
      : pieces_(std::move(pieces)), at_(from), total_(total), rest_(std::move(rest)) {}

  int read() override {
    std::uint8_t byte;
    return read(std::span<std::uint8_t>(&byte, 1)) == 1 ? byte : -1;
  }
  std::int64_t read(std::span<std::uint8_t> into) override {
    if (at_ >= total_) return rest_->read(into);
    if (into.empty()) return 0;
    const std::size_t piece = at_ / kPiece, within = at_ % kPiece;
    const std::size_t n = std::min({into.size(), kPiece - within, total_ - at_});
    std::memcpy(into.data(), pieces_[piece].get() + within, n);
    at_ += n;
    if (at_ % kPiece == 0 || at_ == total_) pieces_[piece].reset();
    return static_cast<std::int64_t>(n);
  }
  void close() override {
    pieces_.clear();
    at_ = total_;
    rest_->close();
  }

 private:
  std::vector<std::unique_ptr<std::uint8_t[]>> pieces_;
  std::size_t at_;
  std::size_t total_;
  Ref<InputStream> rest_;
};
}  // namespace

// Reads into pieces of 1 MiB left uncleared. A source that ends within the bound is joined into
// one array of its exact size (fewer fresh pages than an array doubling toward the size, each step
// cleared and copied); a longer one goes on as any longer source does, its first window in the
// buffer file and the pieces read after it as if from the source.
Ref<SeekableStream> DefaultSeekableStream::holdOrContinue() {
  const auto bound = static_cast<std::size_t>(heldUpTo_);
  std::vector<std::unique_ptr<std::uint8_t[]>> pieces;
  std::size_t total = 0, inLast = kPiece;
  bool ended = false;
  while (total < bound) {
    if (inLast == kPiece) {
      pieces.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(kPiece));
      inLast = 0;
    }
    const std::size_t room = std::min(kPiece - inLast, bound - total);
    const std::int64_t count = source_->read(std::span<std::uint8_t>(pieces.back().get() + inLast, room));
    if (count < 1) {
      ended = true;
      break;
    }
    inLast += static_cast<std::size_t>(count);
    total += static_cast<std::size_t>(count);
  }
  if (!ended) {
    const std::size_t first = std::min(total, static_cast<std::size_t>(maxMemoryAllocation_));
    std::vector<std::uint8_t> window(first);
    for (std::size_t k = 0, at = 0; at < first; ++k, at += kPiece) {
      std::memcpy(window.data() + at, pieces[k].get(), std::min(kPiece, first - at));
    }
    return continueInFile(std::move(window), makeRef<HeldThenRest>(std::move(pieces), first, total, source_));
  }
  std::vector<std::uint8_t> bytes(total);
  for (std::size_t k = 0, at = 0; at < total; ++k, at += kPiece) {
    std::memcpy(bytes.data() + at, pieces[k].get(), std::min(kPiece, total - at));
    pieces[k].reset();
  }
  source_->close();
  return makeRef<ByteArraySeekableStream>(std::move(bytes));
}

Ref<SeekableStream> DefaultSeekableStream::continueInFile(std::vector<std::uint8_t> bytes, Ref<InputStream> rest) {
  Ref<model::ReadWriteRandomAccessBytes> buffer = fileSystemService_->newRandomAccessBytes({"input"});
  if (auto* fileBased = dynamic_cast<FileBasedRandomAccessBytes*>(buffer.get())) fileBased->markDeleteFileOnClose();
  buffer->write(std::span<const std::uint8_t>(bytes));
  return makeRef<PipeRandomAccessBytesSeekableStream>(std::move(buffer), "input", memoryService_, std::move(bytes), std::move(rest));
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
