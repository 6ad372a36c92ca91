/*
 * Serves bytes held in memory as seekable streams, from one array, from Base64 text decoded at
 * each read, or from a list of pieces, and holds the sink that gathers such pieces. Spin-offs
 * share the held bytes and start at position 0 with a position of their own. The sink hands its
 * pieces to a stream without copying them, so bytes once handed over must stay as they are; later
 * writes go to a new piece.
 */
#include "core/io/ByteArraySeekableStream.h"

#include <algorithm>
#include <cstring>

#if defined(__linux__)
#include <sys/mman.h>
#endif

#include "core/io/Base64TextSeekableStream.h"
#include "core/io/PiecedBytes.h"
#include "core/util/BinaryHelper.h"

namespace corvane::core {

int ByteArraySeekableStream::read() {
  if (position_ >= size()) return -1;
  return (*bytes_)[static_cast<std::size_t>(position_++)];
}

std::int64_t ByteArraySeekableStream::read(std::span<std::uint8_t> into) {
  if (position_ >= size()) return -1;
  const std::int64_t n = std::min<std::int64_t>(static_cast<std::int64_t>(into.size()), size() - position_);
  if (n < 1) return 0;
  std::memcpy(into.data(), bytes_->data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

void ByteArraySeekableStream::seek(std::int64_t offset) {
  checkOffset(offset);
  position_ = offset;
}

Ref<SeekableStream> ByteArraySeekableStream::spinOff(model::EvaluationContext&) {
  return makeRef<ByteArraySeekableStream>(bytes_);
}

std::string ByteArraySeekableStream::toString() {
  return std::string(reinterpret_cast<const char*>(bytes_->data()), bytes_->size());
}

}  // namespace corvane::core

// The Base64 text's streams, in memory like the bytes above.
namespace corvane::core {

// Splits the text into units checked here but decoded only when read, and a tail decoded at once.
// The tail has five to eight characters when the text is longer than eight: 9 characters give 4
// and 5, 12 give 4 and 8, 13 give 8 and 5. The units remain a view of the caller's text.
std::shared_ptr<Base64Text> Base64Text::over(std::string_view text, std::size_t alphabetRun) {
  // Whole units up to the last five to eight characters, which hold any padding and the decoder's
  // checks of the end; a text of eight or fewer is all tail.
  const std::size_t unitChars = text.size() > 8 ? (text.size() - 5) / 4 * 4 : 0;
  const std::string_view units = text.substr(0, unitChars);
  // The run may reach into the tail, so it is cut to the units' length; substr throws for a start
  // past the end.
  if (!BinaryHelper::isBase64Alphabet(units.substr(std::min(alphabetRun, unitChars)))) return nullptr;
  std::vector<std::uint8_t> tail;
  try {
    Base64Decoder decoder;
    decoder.feed(text.substr(unitChars), tail);
    decoder.finish(tail);
  } catch (const Base64DecodingError&) {
    return nullptr;
  }
  return std::make_shared<Base64Text>(units, std::move(tail));
}

// The members are initialised in the order of their declaration, so size_ can use tail_ and
// unitBytes_, which are set before it.
Base64Text::Base64Text(std::string_view units, std::vector<std::uint8_t> tail)
    : units_(units),
      tail_(std::move(tail)),
      unitBytes_(static_cast<std::int64_t>(units.size() / 4 * 3)),
      size_(unitBytes_ + static_cast<std::int64_t>(tail_.size())) {}

// Decodes whole units straight into the target and goes through three spare bytes where a read
// starts or ends inside a unit. With at least 12 unit bytes, 8 bytes from offset 4 start in unit 1
// with skip 1: two bytes come from that unit, then units 2 and 3 are decoded in one call. Bytes
// past the units come from the tail.
std::size_t Base64Text::read(std::int64_t offset, std::span<std::uint8_t> into) const {
  // Shared, so that several streams can read at once; held through the decoding, because release
  // must not return while the text is in use.
  std::shared_lock guard(lock_);
  if (released_) throw IOException("The input's text is no longer there");
  std::size_t placed = 0;
  std::int64_t at = offset;
  while (placed < into.size() && at < unitBytes_) {
    const auto unit = static_cast<std::size_t>(at / 3);
    const auto skip = static_cast<std::size_t>(at % 3);
    const std::size_t room = into.size() - placed;
    if (skip == 0 && room >= 3) {
      const std::size_t units = std::min(room / 3, units_.size() / 4 - unit);
      BinaryHelper::decodeBase64Units(units_.data() + unit * 4, units, into.data() + placed);
      placed += units * 3;
      at += static_cast<std::int64_t>(units * 3);
      continue;
    }
    std::uint8_t bytes[3];
    BinaryHelper::decodeBase64Units(units_.data() + unit * 4, 1, bytes);
    const std::size_t n = std::min(3 - skip, room);
    std::memcpy(into.data() + placed, bytes + skip, n);
    placed += n;
    at += static_cast<std::int64_t>(n);
  }
  while (placed < into.size() && at < size_) into[placed++] = tail_[static_cast<std::size_t>(at++ - unitBytes_)];
  return placed;
}

std::vector<std::uint8_t> Base64Text::bytes() const {
  std::vector<std::uint8_t> bytes;
  const auto size = static_cast<std::size_t>(size_);
  bytes.reserve(size);
#ifdef MADV_HUGEPAGE
  // A large room (a mapping of its own) is taken as large pages where the system allows it: it is
  // written whole at once, and a page fault each 4 KiB was most of the decoding's time.
  constexpr std::size_t kLarge = std::size_t{4} << 20, kPage = 4096;
  if (size >= kLarge) {
    // madvise needs a start on a page boundary, so the start is rounded up and the end down, which
    // keeps the advice within the array. It comes before the resize, whose zero-filling is what
    // first touches the pages.
    const auto from = (reinterpret_cast<std::uintptr_t>(bytes.data()) + kPage - 1) & ~(kPage - 1);
    const auto to = (reinterpret_cast<std::uintptr_t>(bytes.data()) + size) & ~(kPage - 1);
    if (to > from) ::madvise(reinterpret_cast<void*>(from), to - from, MADV_HUGEPAGE);
  }
#endif
  bytes.resize(size);
  read(0, bytes);
  return bytes;
}

void Base64Text::release() noexcept {
  std::unique_lock guard(lock_);
  released_ = true;
}

int Base64TextSeekableStream::read() {
  std::uint8_t byte = 0;
  return read(std::span<std::uint8_t>(&byte, 1)) == 1 ? byte : -1;
}

std::int64_t Base64TextSeekableStream::read(std::span<std::uint8_t> into) {
  if (position_ >= size()) return -1;
  const auto n = static_cast<std::int64_t>(text_->read(position_, into));
  position_ += n;
  return n;
}

void Base64TextSeekableStream::seek(std::int64_t offset) {
  checkOffset(offset);
  position_ = offset;
}

Ref<SeekableStream> Base64TextSeekableStream::spinOff(model::EvaluationContext&) {
  return makeRef<Base64TextSeekableStream>(text_);
}

std::string Base64TextSeekableStream::toString() {
  const std::vector<std::uint8_t> bytes = text_->bytes();
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

}  // namespace corvane::core

// Bytes held in pieces, and the sink that fills them.
namespace corvane::core {


PiecedSeekableStream::PiecedSeekableStream(Pieces pieces) : pieces_(std::move(pieces)) {
  for (const Piece& piece : *pieces_) size_ += static_cast<std::int64_t>(piece->size());
}

// Hands out a run from a single piece without copying and moves the position past it, so a caller
// wanting more calls again. With pieces of 4 and 6 bytes and position 5, the first piece is passed
// over, and a max of 10 gives the 5 bytes left in the second. An empty span means the end when max
// is above 0.
std::span<const std::uint8_t> PiecedSeekableStream::readHeld(std::int64_t max) noexcept {
  const std::vector<Piece>& pieces = *pieces_;
  while (piece_ < pieces.size()) {
    const auto length = static_cast<std::int64_t>(pieces[piece_]->size());
    const std::int64_t at = position_ - pieceStart_;
    if (at < length) {
      const std::int64_t n = std::min(max, length - at);
      position_ += n;
      return {pieces[piece_]->data() + at, static_cast<std::size_t>(n)};
    }
    pieceStart_ += length;
    ++piece_;
  }
  return {};
}

int PiecedSeekableStream::read() {
  const std::span<const std::uint8_t> byte = readHeld(1);
  return byte.empty() ? -1 : byte[0];
}

std::int64_t PiecedSeekableStream::read(std::span<std::uint8_t> into) {
  if (position_ >= size_) return -1;
  std::size_t placed = 0;
  while (placed < into.size()) {
    const std::span<const std::uint8_t> run = readHeld(static_cast<std::int64_t>(into.size() - placed));
    if (run.empty()) break;
    std::memcpy(into.data() + placed, run.data(), run.size());
    placed += run.size();
  }
  return static_cast<std::int64_t>(placed);
}

void PiecedSeekableStream::seek(std::int64_t offset) {
  checkOffset(offset);
  position_ = offset;
  // readHeld only walks forward, so every seek starts again at the first piece; otherwise a seek
  // backwards would give a negative place within the current piece.
  piece_ = 0;
  pieceStart_ = 0;
}

Ref<SeekableStream> PiecedSeekableStream::spinOff(model::EvaluationContext&) {
  return makeRef<PiecedSeekableStream>(pieces_);
}

std::string PiecedSeekableStream::toString() {
  std::string text;
  text.reserve(static_cast<std::size_t>(size_));
  for (const Piece& piece : *pieces_) text.append(reinterpret_cast<const char*>(piece->data()), piece->size());
  return text;
}

PiecedByteArrayOutputStream::PiecedByteArrayOutputStream(Ref<MemoryService> memoryService)
    : memoryService_(std::move(memoryService)) {
  auto first = std::make_shared<std::vector<std::uint8_t>>(
      memoryService_->newByteArray("PiecedByteArrayOutputStream", memoryService_->byteArrayBuffer()));
  // The array's room is kept; its size is the count of bytes written to it.
  first->clear();
  pieces_.push_back(std::move(first));
}

void PiecedByteArrayOutputStream::addPiece() {
  const std::size_t last = pieces_.back()->capacity();
  auto piece = std::make_shared<std::vector<std::uint8_t>>();
  // Each piece has twice the room of the last, within the bounds: 100 bytes are followed by 200,
  // and a first array with no room by 64.
  piece->reserve(std::clamp<std::size_t>(last * 2, 64, kLargestPiece));
  pieces_.push_back(std::move(piece));
  handedOver_ = false;
}

void PiecedByteArrayOutputStream::write(int byte) {
  const auto b = static_cast<std::uint8_t>(byte);
  if (std::vector<std::uint8_t>& piece = *pieces_.back(); !handedOver_ && piece.size() < piece.capacity()) {
    piece.push_back(b);
    ++size_;
    return;
  }
  write(std::span<const std::uint8_t>(&b, 1));
}

void PiecedByteArrayOutputStream::write(std::span<const std::uint8_t> bytes) {
  while (!bytes.empty()) {
    std::vector<std::uint8_t>* piece = pieces_.back().get();
    // A handed-over piece is left alone even when it has room, since a stream may be reading that
    // same vector.
    if (handedOver_ || piece->size() == piece->capacity()) {
      addPiece();
      piece = pieces_.back().get();
    }
    // Never more than the piece has room for, so the insert does not reallocate and the bytes stay
    // where they are.
    const std::size_t n = std::min(bytes.size(), piece->capacity() - piece->size());
    piece->insert(piece->end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(n));
    bytes = bytes.subspan(n);
    size_ += static_cast<std::int64_t>(n);
  }
}

void PiecedByteArrayOutputStream::writeTo(OutputStream& out) const {
  for (const auto& piece : pieces_) {
    if (!piece->empty()) out.write(std::span<const std::uint8_t>(*piece));
  }
}

std::string PiecedByteArrayOutputStream::toString() const {
  std::string text;
  text.reserve(static_cast<std::size_t>(size_));
  for (const auto& piece : pieces_) text.append(reinterpret_cast<const char*>(piece->data()), piece->size());
  return text;
}

Ref<SeekableStream> PiecedByteArrayOutputStream::toInputStream() {
  handedOver_ = true;
  if (pieces_.size() == 1) {
    // A short output (a text read as an input) keeps no more than its bytes while the stream holds them: the
    // first piece is the memory service's whole buffer.
    if (std::vector<std::uint8_t>& only = *pieces_.front(); pieces_.front().use_count() == 1 && only.size() < only.capacity() / 2) {
      // Shrinking can move the bytes, so it is done only while the sink alone holds the piece, not
      // when a stream from an earlier call shares it. With room for 8192, 100 bytes are shrunk and
      // 5000 are left.
      only.shrink_to_fit();
    }
    return makeRef<ByteArraySeekableStream>(ByteArraySeekableStream::Bytes(pieces_.front()));
  }
  // Copies the list of pointers, not the bytes: pieces the sink adds later do not appear in this
  // stream, whose size is summed once at its start.
  auto pieces = std::make_shared<std::vector<PiecedSeekableStream::Piece>>(pieces_.begin(), pieces_.end());
  return makeRef<PiecedSeekableStream>(std::move(pieces));
}

}  // namespace corvane::core
