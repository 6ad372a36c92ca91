/*
 * Reads a list of text pieces as one text, joining them only when text() is called. Index-based
 * reads share a remembered piece and its start offset, so reading forward continues from where the
 * last read stopped. That position and the cached length are guarded by lock_, and a length of -1
 * means not yet known. Once the joined text is held, unitAt and copyChars answer from it and skip
 * the walk.
 */
#include "model/structure/MultiBufferedCharSequence.h"


namespace corvane::model {

namespace {

// The chunks of the pieces, piece after piece.
class PieceChunks final : public TextChunkIterator {
 public:
  // The pieces are borrowed by reference, so the sequence must outlive its iterator.
  explicit PieceChunks(const std::vector<TextRef>& pieces) : pieces_(pieces) {}

  bool hasNext() override {
    // A loop rather than a single step, so that pieces without chunks are skipped.
    while (!current_ || !current_->hasNext()) {
      if (next_ >= pieces_.size()) return false;
      current_ = pieces_[next_++]->iterator();
    }
    return true;
  }
  std::u16string_view next() override {
    // Calling hasNext here also moves on to the next piece, so next works without a prior hasNext
    // call.
    if (!hasNext()) throw CharElementError();
    return current_->next();
  }

 private:
  const std::vector<TextRef>& pieces_;
  std::size_t next_ = 0;
  TextChunks current_;
};

}  // namespace

std::optional<MultiBufferedCharSequence::Piece> MultiBufferedCharSequence::pieceAfter(
    const std::optional<Piece>& previous) const {
  if (!previous) return pieces_.empty() ? std::nullopt : std::optional<Piece>(Piece{0, 0});
  const std::size_t index = previous->index + 1;
  if (index >= pieces_.size()) return std::nullopt;
  // Summed in 64 bits, since two 32-bit values can overflow before checkedLength sees the result.
  const std::int64_t start = static_cast<std::int64_t>(previous->start) + pieces_[previous->index]->length();
  return Piece{index, chars::checkedLength(start)};
}

bool MultiBufferedCharSequence::locate(std::int32_t index) const {
  // Starts are known only going forward, so a smaller index restarts from the first piece.
  if (!current_ || index < current_->start) {
    current_ = pieceAfter(std::nullopt);
    if (!current_) {
      if (cachedLength_ < 0) cachedLength_ = 0;
      return false;
    }
  }
  for (;;) {
    if (cachedLength_ >= 0 && index >= cachedLength_) return false;
    // With pieces of lengths 3, 0 and 4, index 5 passes the first (3 is not above 5) and the empty
    // one (0 is not above 2), then stops in the third, which starts at 3, at offset 2.
    if (pieces_[current_->index]->lengthCompare(index - current_->start) > 0) return true;
    std::optional<Piece> next = pieceAfter(current_);
    if (!next) {
      if (cachedLength_ < 0) {
        // The walk has passed the last piece, so the total is known without further work.
        cachedLength_ = chars::checkedLength(static_cast<std::int64_t>(current_->start) + pieces_[current_->index]->length());
      }
      return false;
    }
    current_ = next;
  }
}

std::int32_t MultiBufferedCharSequence::unitAt(std::int32_t index) const {
  if (index < 0) return -1;
  if (const std::u16string* t = heldText()) return static_cast<std::size_t>(index) < t->size() ? (*t)[index] : -1;
  std::lock_guard guard(lock_);
  if (cachedLength_ >= 0 && index >= cachedLength_) return -1;
  if (!locate(index)) return -1;
  return pieces_[current_->index]->unitAt(index - current_->start);
}

std::int32_t MultiBufferedCharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  if (start < 0 || into.empty()) return 0;
  if (const std::u16string* t = heldText()) return chars::copyFrom(*t, start, into);
  std::lock_guard guard(lock_);
  if (!locate(start)) return 0;
  std::size_t copied = 0;
  for (;;) {
    // Nonzero only for the first piece at most: from start 1 over "abc" and "defg" into 4 units,
    // "bc" is copied from offset 1, then "de" from 1 + 2 - 3 = 0. This relies on each piece
    // copying up to its end or until the buffer is full.
    const std::int64_t from = static_cast<std::int64_t>(start) + static_cast<std::int64_t>(copied) - current_->start;
    copied += static_cast<std::size_t>(
        pieces_[current_->index]->copyChars(static_cast<std::int32_t>(from), into.subspan(copied)));
    if (copied == into.size()) break;
    std::optional<Piece> next = pieceAfter(current_);
    if (!next) break;
    current_ = next;
  }
  return static_cast<std::int32_t>(copied);
}

std::int32_t MultiBufferedCharSequence::length() const {
  std::lock_guard guard(lock_);
  if (cachedLength_ >= 0) return cachedLength_;
  // The current start already sums the earlier pieces, so only the rest are asked for their
  // lengths.
  std::int64_t total = current_ ? static_cast<std::int64_t>(current_->start) + pieces_[current_->index]->length() : 0;
  for (std::optional<Piece> next = pieceAfter(current_); next; next = pieceAfter(current_)) {
    current_ = next;
    total = static_cast<std::int64_t>(next->start) + pieces_[next->index]->length();
  }
  cachedLength_ = chars::checkedLength(total);
  return cachedLength_;
}

std::int32_t MultiBufferedCharSequence::lengthCompare(std::int32_t len) const {
  if (len < 0) return 1;
  {
    std::lock_guard guard(lock_);
    if (cachedLength_ >= 0) return compareLength(cachedLength_, len);
  }
  // Piece by piece, as far as the answer needs; the walk's position does not move.
  std::int64_t total = 0;
  for (const TextRef& piece : pieces_) {
    // For lengths 3 and 4 against 5, the second piece is compared with the remaining 2 and settles
    // the answer.
    if (piece->lengthCompare(static_cast<std::int32_t>(len - total)) > 0) return 1;
    total += piece->length();  // at most len - total
  }
  std::lock_guard guard(lock_);
  // The lock was free during the walk, so another thread may have stored the length already.
  if (cachedLength_ < 0) cachedLength_ = static_cast<std::int32_t>(total);
  return compareLength(cachedLength_, len);
}

const std::u16string& MultiBufferedCharSequence::text() const {
  if (isMaterialized()) return held();
  std::lock_guard guard(lock_);
  // Tested again under the lock, as another thread may have joined the text while this one waited.
  if (isMaterialized()) return held();
  std::u16string joined;
  PieceChunks chunks(pieces_);
  while (chunks.hasNext()) joined += chunks.next();
  const std::int32_t length = chars::checkedLength(static_cast<std::int64_t>(joined.size()));
  if (cachedLength_ < 0) cachedLength_ = length;
  return hold(std::move(joined));
}

TextChunks MultiBufferedCharSequence::iterator() const { return std::make_unique<PieceChunks>(pieces_); }

}  // namespace corvane::model
