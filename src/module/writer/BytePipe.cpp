/*
 * Carries bytes from a writing end to a reading end through a fixed ring guarded by one lock.
 * head_ is the oldest byte and size_ the number held; the write position is derived from both.
 * Readers sleep while the ring is empty and writers while it is full, each on its own condition
 * variable. Closing the writing end lets the reader finish what is held, whereas closing the
 * reading end discards it and makes writes fail.
 */
#include "module/writer/BytePipe.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "core/exception/IOException.h"

namespace corvane::module {

BytePipe::Ends BytePipe::make(std::int32_t capacity) {
  // A capacity of zero would also make the modulo steps on the ring divide by zero.
  if (capacity <= 0) throw std::invalid_argument("Pipe Size <= 0");
  Ref<BytePipe> pipe(new BytePipe(capacity));
  return {Ref<PipeInputStream>(new PipeInputStream(pipe)), Ref<PipeOutputStream>(new PipeOutputStream(pipe))};
}

BytePipe::BytePipe(std::int32_t capacity)
    : ring_(new std::uint8_t[static_cast<std::size_t>(capacity)]), capacity_(static_cast<std::size_t>(capacity)) {}

std::int32_t BytePipe::highWaterMark() const {
  std::lock_guard guard(lock_);
  return static_cast<std::int32_t>(highWater_);
}

std::int64_t BytePipe::read(std::span<std::uint8_t> into) {
  if (into.empty()) return 0;
  std::unique_lock guard(lock_);
  if (readerClosed_) throw core::IOException("Pipe closed");
  if (size_ == 0 && !writerClosed_) {
    ++readersWaiting_;
    readable_.wait(guard, [&] { return size_ > 0 || writerClosed_ || readerClosed_; });
    --readersWaiting_;
  }
  // Checked again because the reading end may have been closed during the wait.
  if (readerClosed_) throw core::IOException("Pipe closed");
  // Empty here means the writer has closed. Since held bytes are delivered first, a failure or the
  // end shows up only after the last of them.
  if (size_ == 0) {
    if (failure_) std::rethrow_exception(failure_);
    return -1;
  }
  std::size_t n = std::min(into.size(), size_);
  // The copy may wrap: with capacity 8, head_ 6 and 4 bytes to read, 2 come from the end and 2
  // from the front, and head_ becomes 2.
  const std::size_t first = std::min(n, capacity_ - head_);
  std::memcpy(into.data(), ring_.get() + head_, first);
  std::memcpy(into.data() + first, ring_.get(), n - first);
  head_ = (head_ + n) % capacity_;
  size_ -= n;
  // Reads that free less than a waiting writer wants do not wake it.
  const bool wake = writersWaiting_ > 0 && capacity_ - size_ >= writerWants_;
  guard.unlock();
  if (wake) writable_.notify_all();
  return static_cast<std::int64_t>(n);
}

void BytePipe::write(std::span<const std::uint8_t> bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    // The lock is taken anew for each piece, so pieces of large writes from several threads can
    // interleave.
    std::unique_lock guard(lock_);
    if (size_ == capacity_ && !readerClosed_ && !writerClosed_) {
      // Waits for half the channel to be free: a reader that keeps reading gets there (it waits
      // only on an empty channel), and the writer wakes once per half instead of once a read.
      const std::size_t wants = std::max<std::size_t>(capacity_ / 2, 1);
      ++writersWaiting_;
      writerWants_ = writersWaiting_ == 1 ? wants : std::min(writerWants_, wants);
      writable_.wait(guard, [&] { return capacity_ - size_ >= wants || readerClosed_ || writerClosed_; });
      --writersWaiting_;
    }
    if (readerClosed_ || writerClosed_) throw core::IOException("Pipe closed");
    const std::size_t tail = (head_ + size_) % capacity_;
    // At least 1, since a full ring was waited out above. Writing 10 bytes into an empty pipe of 8
    // stores 8, waits until 4 are free, then stores 2.
    const std::size_t n = std::min(bytes.size() - done, capacity_ - size_);
    const std::size_t first = std::min(n, capacity_ - tail);
    std::memcpy(ring_.get() + tail, bytes.data() + done, first);
    std::memcpy(ring_.get(), bytes.data() + done + first, n - first);
    size_ += n;
    highWater_ = std::max(highWater_, size_);
    done += n;
    const bool wake = readersWaiting_ > 0;
    guard.unlock();
    if (wake) readable_.notify_all();
  }
}

void BytePipe::wakeBoth() {
  readable_.notify_all();
  writable_.notify_all();
}

void BytePipe::closeWriter(std::exception_ptr failure) {
  {
    std::lock_guard guard(lock_);
    // The first close decides: a failure passed by a later call is dropped.
    if (writerClosed_) return;
    writerClosed_ = true;
    failure_ = std::move(failure);
  }
  wakeBoth();
}

void BytePipe::closeReader() {
  {
    std::lock_guard guard(lock_);
    readerClosed_ = true;
    // Unread bytes are discarded, and a writer blocked on a full ring wakes to throw.
    size_ = 0;
  }
  wakeBoth();
}

std::int64_t BytePipe::available() {
  std::lock_guard guard(lock_);
  return static_cast<std::int64_t>(size_);
}

int PipeInputStream::read() {
  std::uint8_t b;
  // The byte is unsigned, so 255 stays distinct from the end marker -1.
  return read(std::span<std::uint8_t>(&b, 1)) < 0 ? -1 : b;
}

PipeOutputStream::~PipeOutputStream() {
  // Has no effect if the writer was closed before; otherwise the reader gets this exception after
  // the remaining bytes, not a normal end that would hide truncated data.
  pipe_->closeWriter(std::make_exception_ptr(core::IOException("The writing side ended without closing the pipe")));
}

void PipeOutputStream::write(int byte) {
  const auto b = static_cast<std::uint8_t>(byte);
  pipe_->write(std::span<const std::uint8_t>(&b, 1));
}

}  // namespace corvane::module
