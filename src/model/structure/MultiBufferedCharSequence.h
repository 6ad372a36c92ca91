#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "model/structure/BufferedCharSequenceSubSequence.h"

namespace corvane::model {

// Several texts, its pieces, read as one text without joining them. A character is found by
// walking the pieces from the one looked at last (back to the first for a smaller index), a
// piece's length being asked only when the walk passes it. The whole text is joined and kept on
// text(); until then sub-sequences are views. The chunks are those of the pieces, piece after
// piece, read as they are asked for.
class MultiBufferedCharSequence final : public StreamingBufferedCharSequence {
 public:
  explicit MultiBufferedCharSequence(std::vector<TextRef> pieces, std::int32_t bufferSize = 4096)
      : StreamingBufferedCharSequence(bufferSize), pieces_(std::move(pieces)) {}

  const std::vector<TextRef>& pieces() const noexcept { return pieces_; }

  std::int32_t unitAt(std::int32_t index) const override;
  // Asks every remaining piece for its length the first time.
  std::int32_t length() const override;
  std::int32_t lengthCompare(std::int32_t len) const override;
  const std::u16string& text() const override;
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override;
  TextChunks iterator() const override;

 private:
  struct Piece {
    std::size_t index;
    std::int32_t start;
  };

  // Under lock_.
  std::optional<Piece> pieceAfter(const std::optional<Piece>& previous) const;
  // Makes the piece holding index current; false, with the length determined, past the end.
  bool locate(std::int32_t index) const;

  std::vector<TextRef> pieces_;
  mutable std::mutex lock_;
  mutable std::optional<Piece> current_;
  mutable std::int32_t cachedLength_ = -1;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::MultiBuffered> kindStamp_{this};
};

}  // namespace corvane::model
