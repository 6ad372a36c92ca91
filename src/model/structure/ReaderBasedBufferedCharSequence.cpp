/*
 * Gives random access to the text of a chunked reader without holding all of it. Lookups keep one
 * current chunk and a thinned list of checkpoints to seek to, and walk forward from the nearer
 * one. Once text() has read everything, lookups use the held string instead. The reader, chunk,
 * checkpoints and cached length change even in const methods, so lock_ guards them, and the
 * private helpers expect the caller to hold it.
 */
#include "model/structure/ReaderBasedBufferedCharSequence.h"

#include <algorithm>
#include <cstring>


namespace corvane::model {

// The reader's chunks from its beginning. It reads a chunk when asked whether one is left, and
// continues behind the chunk it returned last, so iterators and random access can share the reader.
class ReaderBasedBufferedCharSequence::Chunks final : public TextChunkIterator {
 public:
  // Keeps a reference, so the sequence must outlive the iterator.
  explicit Chunks(const ReaderBasedBufferedCharSequence& sequence) : sequence_(sequence) {}

  bool hasNext() override {
    if (!loaded_) {
      // Locked for the read alone. Other users may move the reader between two calls, which is
      // harmless because readAfter seeks first.
      std::lock_guard guard(sequence_.lock_);
      pending_ = last_ ? sequence_.readAfter(*last_) : sequence_.readFirst();
      loaded_ = true;
    }
    return pending_.has_value();
  }

  std::u16string_view next() override {
    if (!hasNext()) throw CharElementError();
    // The view returned points into returned_, so it holds only until the following call of next()
    // or the end of the iterator.
    returned_ = std::move(pending_->chars);
    last_ = pending_->place;
    pending_.reset();
    loaded_ = false;
    return returned_;
  }

 private:
  const ReaderBasedBufferedCharSequence& sequence_;
  // Tells a chunk not yet asked for from the end of the text, as pending_ is empty in both cases.
  // At the end it stays true, so hasNext() doesn't read again.
  bool loaded_ = false;
  std::optional<Chunk> pending_;
  std::optional<Place> last_;
  std::u16string returned_;
};

std::optional<ReaderBasedBufferedCharSequence::Chunk> ReaderBasedBufferedCharSequence::readFirst() const {
  reader_->reset();
  // Without a position before it, the first chunk never becomes a checkpoint; going back to it
  // takes a reset.
  return readChunk(0, 0, std::nullopt);
}

std::optional<ReaderBasedBufferedCharSequence::Chunk> ReaderBasedBufferedCharSequence::readAfter(const Place& previous) const {
  reader_->seek(previous.after);
  return readChunk(previous.ordinal + 1, static_cast<std::int64_t>(previous.start) + previous.length, previous.after);
}

std::optional<ReaderBasedBufferedCharSequence::Chunk> ReaderBasedBufferedCharSequence::readChunk(
    std::int64_t ordinal, std::int64_t start, std::optional<Position> before) const {
  std::optional<std::u16string> chars = reader_->readChunk();
  if (!chars) return std::nullopt;
  const std::int32_t length = chars::checkedLength(static_cast<std::int64_t>(chars->size()));
  // Called for its check alone. The sum is 64-bit, so it can't wrap before being checked, and
  // start is narrowed only afterwards.
  chars::checkedLength(start + length);
  Chunk chunk{Place{ordinal, static_cast<std::int32_t>(start), length, reader_->position()}, std::move(*chars)};
  // Only ordinals beyond the last recorded one are added, so rereading a chunk makes no duplicate
  // and the list stays sorted for the binary search in locate().
  if (before && ordinal % stride_ == 0 && (checkpoints_.empty() || checkpoints_.back().ordinal < ordinal)) {
    checkpoints_.push_back(Checkpoint{ordinal, chunk.place.start, *before});
    if (checkpoints_.size() > kMaxCheckpoints) {
      // Doubling the stride bounds the list while keeping it evenly spaced: going from 4 to 8
      // drops ordinals 4, 12 and 20 and keeps 8 and 16.
      stride_ *= 2;
      std::erase_if(checkpoints_, [this](const Checkpoint& c) { return c.ordinal % stride_ != 0; });
    }
  }
  return chunk;
}

void ReaderBasedBufferedCharSequence::endAt(std::int32_t length) const {
  if (cachedLength_ < 0) cachedLength_ = length;
}

// On failure current_ is left empty and the text is taken to end where the checkpoint starts.
bool ReaderBasedBufferedCharSequence::jumpTo(const Checkpoint& checkpoint) const {
  reader_->seek(checkpoint.before);
  current_ = readChunk(checkpoint.ordinal, checkpoint.start, checkpoint.before);
  if (current_) return true;
  endAt(checkpoint.start);
  return false;
}

// Makes current_ the chunk that holds the index, which must not be negative. A false result means
// the index is past the end, and cachedLength_ is then known.
bool ReaderBasedBufferedCharSequence::locate(std::int32_t index) const {
  if (cachedLength_ >= 0 && index >= cachedLength_) return false;
  if (current_ && index >= current_->place.start && index < current_->end()) return true;
  const bool forward = current_ && index >= current_->place.start;
  // The last recorded chunk start at or before the index.
  auto after = std::upper_bound(checkpoints_.begin(), checkpoints_.end(), index,
                                [](std::int32_t i, const Checkpoint& c) { return i < c.start; });
  // Jumps only if that beats walking on. With checkpoints at 100 and 200 and the current chunk at
  // 120 to 150, index 260 jumps to 200, index 170 walks on from 120, index 110 goes back to 100,
  // and index 50 starts from the first chunk.
  if (after != checkpoints_.begin() && (!forward || std::prev(after)->start > current_->place.start)) {
    if (!jumpTo(*std::prev(after))) return false;
  } else if (!forward) {
    current_ = readFirst();
    if (!current_) {
      endAt(0);
      return false;
    }
  }
  while (index >= current_->end()) {
    std::optional<Chunk> next = readAfter(current_->place);
    if (!next) {
      // current_ still holds the last chunk, so its end is the length of the whole text.
      endAt(current_->end());
      return false;
    }
    current_ = std::move(next);
  }
  return true;
}

std::int32_t ReaderBasedBufferedCharSequence::unitAt(std::int32_t index) const {
  if (index < 0) return -1;
  if (const std::u16string* t = heldText()) return static_cast<std::size_t>(index) < t->size() ? (*t)[index] : -1;
  std::lock_guard guard(lock_);
  // Asked again under the lock, since another thread may have run text() in between and dropped
  // the chunk and checkpoints.
  if (isMaterialized()) return static_cast<std::size_t>(index) < held().size() ? held()[index] : -1;
  if (!locate(index)) return -1;
  return current_->chars[static_cast<std::size_t>(index - current_->place.start)];
}

std::int32_t ReaderBasedBufferedCharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  if (start < 0 || into.empty()) return 0;
  if (const std::u16string* t = heldText()) return chars::copyFrom(*t, start, into);
  std::lock_guard guard(lock_);
  if (isMaterialized()) return chars::copyFrom(held(), start, into);
  if (!locate(start)) return 0;
  std::size_t copied = 0;
  for (;;) {
    // Offset within the current chunk. Copying 60 units from 120 with a chunk at 100 to 150 starts
    // at 20 and takes 30; in the next chunk it is 120 + 30 - 150 = 0.
    const std::int64_t from = static_cast<std::int64_t>(start) + static_cast<std::int64_t>(copied) - current_->place.start;
    copied += static_cast<std::size_t>(chars::copyFrom(current_->chars, static_cast<std::int32_t>(from), into.subspan(copied)));
    if (copied == into.size()) break;
    std::optional<Chunk> next = readAfter(current_->place);
    if (!next) {
      endAt(current_->end());
      break;
    }
    current_ = std::move(next);
  }
  return static_cast<std::int32_t>(copied);
}

std::int32_t ReaderBasedBufferedCharSequence::length() const {
  std::lock_guard guard(lock_);
  if (cachedLength_ >= 0) return cachedLength_;
  // Starts from whichever known place lies farthest on, to read as little as possible on the way
  // to the end.
  const bool fromCheckpoint = !checkpoints_.empty() && (!current_ || checkpoints_.back().start > current_->place.start);
  if (fromCheckpoint) {
    if (!jumpTo(checkpoints_.back())) return cachedLength_;
  } else if (!current_) {
    current_ = readFirst();
    if (!current_) {
      endAt(0);
      return cachedLength_;
    }
  }
  while (std::optional<Chunk> next = readAfter(current_->place)) current_ = std::move(next);
  endAt(current_->end());
  return cachedLength_;
}

std::int32_t ReaderBasedBufferedCharSequence::lengthCompare(std::int32_t len) const {
  if (len < 0) return 1;
  std::lock_guard guard(lock_);
  // Reads only as far as needed: a unit at index len proves the text longer. Otherwise locate()
  // has set cachedLength_, so for a text of 10 units and len 10 the comparison below sees 10
  // against 10.
  if (cachedLength_ < 0 && locate(len)) return 1;
  return compareLength(cachedLength_, len);
}

const std::u16string& ReaderBasedBufferedCharSequence::text() const {
  if (isMaterialized()) return held();
  std::lock_guard guard(lock_);
  if (isMaterialized()) return held();
  // Read before any state changes, so a read that throws leaves the chunk and checkpoints in
  // place.
  std::u16string all = reader_->readAll();
  endAt(chars::checkedLength(static_cast<std::int64_t>(all.size())));
  current_.reset();
  checkpoints_ = {};
  return hold(std::move(all));
}

TextChunks ReaderBasedBufferedCharSequence::iterator() const {
  if (const std::u16string* t = heldText()) return t->empty() ? chars::none() : chars::single(*t);
  return std::make_unique<Chunks>(*this);
}

std::size_t ReaderBasedBufferedCharSequence::checkpointCount() const {
  // Needed even for a count, because lookups on other threads may be changing the list.
  std::lock_guard guard(lock_);
  return checkpoints_.size();
}

}  // namespace corvane::model
