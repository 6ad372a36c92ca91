/*
 * Presents several streams as one by reading the current part until it ends and then moving to the
 * next. Global offsets are translated through the sizes of the parts, and the parts after the
 * current one are expected to stand at their start, which seek() restores. A null current_ marks
 * the end of the whole sequence until a seek sets it again.
 */
#include "core/io/SequenceSeekableStream.h"

#include <algorithm>
#include <exception>
#include <stdexcept>

namespace corvane::core {

SequenceSeekableStream::SequenceSeekableStream(std::vector<Ref<SeekableStream>> parts) : parts_(std::move(parts)) {
  if (parts_.size() < 2) throw std::invalid_argument("A sequence of streams needs at least two parts");
  current_ = parts_.front().get();
}

void SequenceSeekableStream::nextStream() {
  if (index_ + 1 >= parts_.size()) {
    // index_ stays on the last part; only the null pointer tells the end.
    current_ = nullptr;
    return;
  }
  current_ = parts_[++index_].get();
}

int SequenceSeekableStream::read() {
  while (current_) {
    const int b = current_->read();
    if (b != -1) return b;
    nextStream();
  }
  return -1;
}

std::int64_t SequenceSeekableStream::read(std::span<std::uint8_t> into) {
  if (!current_) return -1;
  // Must come before the loop, where a read of 0 bytes would be taken as the end of the part and
  // skip it.
  if (into.empty()) return 0;
  while (current_) {
    const std::int64_t n = current_->read(into);
    if (n >= 1) return n;
    nextStream();
  }
  return -1;
}

std::int64_t SequenceSeekableStream::position() {
  if (!current_) return size();
  std::int64_t before = 0;
  for (std::size_t i = 0; i < index_; ++i) before += parts_[i]->size();
  // With parts of 10 and 5 bytes, 3 bytes into the second gives 13.
  return before + current_->position();
}

void SequenceSeekableStream::seek(std::int64_t offset) {
  checkOffset(offset);
  std::size_t i = 0;
  std::int64_t start = 0;
  std::int64_t end = parts_[0]->size();
  // For parts of 10, 5 and 7 bytes, offset 12 becomes 2 in the second part. Offset 10 stays at the
  // end of the first, and the next read moves on. Past the total, the last part gets the excess.
  while (offset > end && i + 1 < parts_.size()) {
    start = end;
    ++i;
    end += parts_[i]->size();
  }
  parts_[i]->seek(offset - start);
  // Later parts may have been read already; without the rewind, reading on would lose their first
  // bytes.
  for (std::size_t j = i + 1; j < parts_.size(); ++j) parts_[j]->seek(0);
  index_ = i;
  current_ = parts_[i].get();
}

std::int64_t SequenceSeekableStream::size() {
  std::int64_t total = 0;
  for (const auto& part : parts_) total += part->size();
  return total;
}

Ref<SeekableStream> SequenceSeekableStream::spinOff(model::EvaluationContext& context) {
  std::vector<Ref<SeekableStream>> spinOffs;
  spinOffs.reserve(parts_.size());
  for (const auto& part : parts_) spinOffs.push_back(part->spinOff(context));
  return makeRef<SequenceSeekableStream>(std::move(spinOffs));
}

void SequenceSeekableStream::close() {
  std::exception_ptr first;
  for (const auto& part : parts_) {
    try {
      part->close();
    } catch (...) {
      // A failing part does not keep the others from being closed; the first failure is rethrown
      // after the loop and later ones are dropped.
      if (!first) first = std::current_exception();
    }
  }
  if (first) std::rethrow_exception(first);
}

bool SequenceSeekableStream::canBeConsumedMultipleTimes() {
  return std::all_of(parts_.begin(), parts_.end(), [](const auto& p) { return p->canBeConsumedMultipleTimes(); });
}

bool SequenceSeekableStream::inMemoryStream() {
  // One part outside memory is enough to make requireClose() true for the sequence.
  return std::all_of(parts_.begin(), parts_.end(), [](const auto& p) { return p->inMemoryStream(); });
}

}  // namespace corvane::core
