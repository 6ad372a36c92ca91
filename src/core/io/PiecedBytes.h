#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "core/Casting.h"
#include "core/io/InputStream.h"
#include "core/io/MemoryService.h"
#include "core/io/SeekableStream.h"

namespace corvane::core {

// A seekable stream over bytes held in memory in pieces, one after another, shared with its
// spin-offs and never changed. Closing it only marks it closed: it still reads.
class PiecedSeekableStream final : public SeekableStream {
 public:
  using Piece = std::shared_ptr<const std::vector<std::uint8_t>>;
  using Pieces = std::shared_ptr<const std::vector<Piece>>;

  explicit PiecedSeekableStream(Pieces pieces);

  int read() override;
  // At the end it answers -1 even for an empty range.
  std::int64_t read(std::span<std::uint8_t> into) override;
  // Up to max bytes from the position on that lie in one piece, the position moved past them;
  // empty at the end.
  std::span<const std::uint8_t> readHeld(std::int64_t max) noexcept;
  // Any offset from 0 on; at or beyond the end, reads answer -1.
  void seek(std::int64_t offset) override;
  std::int64_t position() override { return position_; }
  std::int64_t size() override { return size_; }
  Ref<SeekableStream> spinOff(model::EvaluationContext& context) override;
  void close() override { trackClose(); }
  bool canBeConsumedMultipleTimes() override { return true; }
  bool inMemoryStream() override { return true; }
  // The whole content, whatever the position, as UTF-8 text.
  std::string toString() override;

 private:
  Pieces pieces_;
  std::int64_t size_ = 0;
  std::int64_t position_ = 0;
  std::size_t piece_ = 0;         // the piece that holds the position (or the one it ends)
  std::int64_t pieceStart_ = 0;   // the offset of that piece's first byte
  [[no_unique_address]] InputStreamKindStamp<InputStreamKind::PiecedSeekable> kindStamp_{this};
};

template <>
struct KindOf<PiecedSeekableStream> : InputStreamKindOf<InputStreamKind::PiecedSeekable> {};

// A growable in-memory byte sink that never moves what it holds: a full piece stays and the next
// bytes go to a new one twice its size (the first from the memory service). toInputStream hands
// the bytes written over without a copy (but for a first piece less than half full, fitted to its
// bytes); the next write then starts a piece of its own, so what was handed over never changes.
class PiecedByteArrayOutputStream final : public OutputStream {
 public:
  explicit PiecedByteArrayOutputStream(Ref<MemoryService> memoryService);

  void write(int byte) override;
  void write(std::span<const std::uint8_t> bytes) override;
  // Closing changes nothing; the stream stays usable.
  void close() override {}

  std::int64_t size() const noexcept { return size_; }
  void writeTo(OutputStream& out) const;
  // The valid bytes as (UTF-8) text.
  std::string toString() const;
  // A stream over the bytes written so far, which later writes leave as they are.
  Ref<SeekableStream> toInputStream();

 private:
  static constexpr std::size_t kLargestPiece = std::size_t{1} << 26;
  void addPiece();

  Ref<MemoryService> memoryService_;
  std::vector<std::shared_ptr<std::vector<std::uint8_t>>> pieces_;  // the last one is filled
  std::int64_t size_ = 0;
  bool handedOver_ = false;  // the pieces written so far shared by toInputStream
};

}  // namespace corvane::core
