/*
 * Holds what the reader kinds share, and the reader over text in memory. A reader that leaves its
 * execution becomes shared, and from then on each Reading takes its lock, so that runs on
 * different threads use its position and window in turn.
 */
#include "module/reader/SourceReader.h"

#include "core/io/SeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/service/SettingsService.h"
#include "module/ModuleServices.h"

namespace corvane::module {

bool SourceReader::leaveExecution() noexcept {
  core::SeekableStream* stream = ownsStream_ ? byteStream() : nullptr;
  if (!stream) return false;
  (void)leaveRegistry();
  stream->leaveExecution();
  leftExecution_ = true;
  return true;
}

static_assert(std::atomic<std::thread::id>::is_always_lock_free);

void SourceReader::Reading::enter(model::EvaluationContext* ctx) {
  const std::thread::id self = std::this_thread::get_id();
  // Relaxed order is enough: only this thread ever stores its own id, so finding it here means the
  // lock is already held and this Reading is nested.
  if (reader_->readingOwner_.load(std::memory_order_relaxed) != self) {
    // A reading is short (a value's read): the thread waits for the holder's release.
    while (reader_->readingHeld_.exchange(1, std::memory_order_acquire) != 0) {
      // Waking does not grant the lock: another thread may take it first, so the loop tries the
      // exchange again.
      reader_->readingHeld_.wait(1, std::memory_order_relaxed);
    }
    reader_->readingOwner_.store(self, std::memory_order_relaxed);
  }
  const bool outermost = reader_->readingDepth_++ == 0;
  try {
    if (ctx) {
      reader_->timeLimit_.follow(*ctx);
    } else if (outermost && reader_->timeLimit_.limited()) {
      // A nested Reading without a context keeps the limit set by the outer one.
      reader_->timeLimit_ = TimeLimitPoll();
    }
  } catch (...) {
    leave();  // the Reading was not made: its destructor does not run
    throw;
  }
}

void SourceReader::Reading::leave() noexcept {
  if (--reader_->readingDepth_ > 0) return;
  // The owner is cleared before the lock is released; afterwards it could erase the id of the next
  // holder.
  reader_->readingOwner_.store(std::thread::id(), std::memory_order_relaxed);
  reader_->readingHeld_.store(0, std::memory_order_release);
  reader_->readingHeld_.notify_one();
}

std::string_view SourceReader::readAsciiView(std::int64_t offset, std::int32_t length, std::string& scratch) {
  const std::u16string text = readAsciiString(offset, length);
  // Narrows each unit to one char; the view lasts only while scratch is unchanged.
  scratch.assign(text.begin(), text.end());
  return scratch;
}

EncodedCharSequence SourceReader::readEncodedCharSequence(std::int64_t offset, std::int32_t length,
                                                          model::EvaluationContext& ctx) {
  return readEncodedCharSequence(offset, length, ModuleServices::bufferedCharSequencesEnabled(ctx),
                                 ctx.serviceManager().settingsService()->memorySettings().maxMemoryAllocation());
}

// By default both the switch and the threshold are ignored and the text is read whole.
EncodedCharSequence SourceReader::readEncodedCharSequence(std::int64_t offset, std::int32_t length, bool, std::int32_t) {
  return readEncodedString(offset, length);
}

std::int32_t StringSourceReader::readNext() {
  // seek stores any position unchecked, so both bounds are tested here.
  if (index_ < 0 || index_ >= static_cast<std::int64_t>(text_.size())) return kEndOfInput;
  return text_[static_cast<std::size_t>(index_++)];
}

std::int32_t StringSourceReader::lookAheadAsciiNext() {
  if (index_ < 0 || index_ >= static_cast<std::int64_t>(text_.size())) return kEndOfInput;
  return text_[static_cast<std::size_t>(index_)];
}

std::u16string StringSourceReader::readEncodedString(std::int64_t offset, std::int32_t length) {
  const auto size = static_cast<std::int64_t>(text_.size());
  // Comparing with size - offset keeps the test free of overflow. With size 10, offset 8 and
  // length 3 fail, as 3 > 2, while offset 10 and length 0 give an empty text.
  if (offset < 0 || length < 0 || offset > size || length > size - offset) {
    throw std::out_of_range("begin " + std::to_string(offset) + ", end " + std::to_string(offset + length) +
                            ", length " + std::to_string(size));
  }
  return std::u16string(text_.substr(static_cast<std::size_t>(offset), static_cast<std::size_t>(length)));
}

}  // namespace corvane::module
