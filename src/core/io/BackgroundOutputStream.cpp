#include "core/io/BackgroundOutputStream.h"

#include <pthread.h>

#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/exception/IOException.h"

namespace corvane::core {

BackgroundOutputStream::BackgroundOutputStream(Ref<OutputStream> out)
    : out_(std::move(out)), filling_{std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer)} {}

BackgroundOutputStream::~BackgroundOutputStream() {
  try {
    close();
  } catch (...) {
  }
}

void BackgroundOutputStream::write(int byte) {
  if (failed_ || closed_) refuse();
  if (!filling_.bytes) [[unlikely]] filling_.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer);
  filling_.bytes[filling_.size++] = static_cast<std::uint8_t>(byte);
  if (filling_.size == kBuffer) handOver();
}

void BackgroundOutputStream::write(std::span<const std::uint8_t> bytes) {
  if (failed_ || closed_) refuse();
  if (!filling_.bytes) [[unlikely]] filling_.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer);
  while (!bytes.empty()) {
    const std::size_t count = std::min(kBuffer - filling_.size, bytes.size());
    append(bytes.first(count));
    bytes = bytes.subspan(count);
    if (filling_.size == kBuffer) handOver();
  }
}

void BackgroundOutputStream::append(std::span<const std::uint8_t> bytes) noexcept {
  std::uint8_t* to = filling_.bytes.get() + filling_.size;
  filling_.size += bytes.size();
  const std::uint8_t* from = bytes.data();
  std::size_t n = bytes.size();
#if defined(__SSE2__)
  if (n >= 4096) {
    // To a 16-byte boundary, then 64 bytes a step in stores that do not fill the cache.
    const std::size_t head = (16 - (reinterpret_cast<std::uintptr_t>(to) & 15)) & 15;
    std::memcpy(to, from, head);
    to += head;
    from += head;
    n -= head;
    for (; n >= 64; n -= 64, to += 64, from += 64) {
      const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from));
      const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 16));
      const __m128i c = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 32));
      const __m128i d = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + 48));
      _mm_stream_si128(reinterpret_cast<__m128i*>(to), a);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 16), b);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 32), c);
      _mm_stream_si128(reinterpret_cast<__m128i*>(to + 48), d);
    }
    // Ordered before the buffer is handed over under the lock.
    _mm_sfence();
  }
#endif
  std::memcpy(to, from, n);
}

void BackgroundOutputStream::flush() {
  if (filling_.size > 0) handOver();
  drain();
  out_->flush();
}

void BackgroundOutputStream::close() {
  if (closed_) return;
  closed_ = true;
  std::exception_ptr failure;
  try {
    if (filling_.size > 0 && !failed_) handOver();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
  if (!failure) failure = failure_;
  if (failure) {
    failed_ = true;
    try {
      out_->close();
    } catch (...) {
    }
    std::rethrow_exception(failure);
  }
  out_->close();
}

void BackgroundOutputStream::handOver() {
  if (!thread_.joinable() && !closed_) {
    try {
      thread_ = std::thread([this] {
        pthread_setname_np(pthread_self(), "cv-out-writer");
        run();
      });
    } catch (const std::exception&) {
      // No thread: the bytes are written here, as they come.
    }
  }
  if (!thread_.joinable()) {
    const std::size_t n = filling_.size;
    filling_.size = 0;
    out_->write(std::span<const std::uint8_t>(filling_.bytes.get(), n));
    return;
  }
  std::unique_lock guard(lock_);
  room_.wait(guard, [this] { return queued_.size() < kQueued || failure_; });
  if (failure_) {
    failed_ = true;
    guard.unlock();
    filling_.size = 0;
    throwFailure();
  }
  queued_.push_back(std::move(filling_));
  filling_ = Buffer{};
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  guard.unlock();
  work_.notify_one();
  // (A buffer that could not be made here is made by the next write.)
  if (!filling_.bytes) filling_.bytes = std::make_unique_for_overwrite<std::uint8_t[]>(kBuffer);
}

void BackgroundOutputStream::drain() {
  if (!thread_.joinable()) return;
  std::unique_lock guard(lock_);
  room_.wait(guard, [this] { return (queued_.empty() && !writing_) || failure_; });
  if (failure_) {
    failed_ = true;
    guard.unlock();
    throwFailure();
  }
}

void BackgroundOutputStream::refuse() {
  if (!failed_) throw IOException("Stream closed");
  throwFailure();
}

void BackgroundOutputStream::throwFailure() {
  std::exception_ptr failure;
  {
    std::lock_guard guard(lock_);
    failure = failure_;
  }
  std::rethrow_exception(failure);
}

void BackgroundOutputStream::run() {
  std::unique_lock guard(lock_);
  for (;;) {
    work_.wait(guard, [this] { return !queued_.empty() || ending_; });
    if (queued_.empty()) return;
    Buffer buffer = std::move(queued_.front());
    queued_.erase(queued_.begin());
    writing_ = true;
    const bool failed = failure_ != nullptr;
    guard.unlock();
    std::exception_ptr failure;
    if (!failed) {
      try {
        out_->write(std::span<const std::uint8_t>(buffer.bytes.get(), buffer.size));
      } catch (...) {
        failure = std::current_exception();
      }
    }
    buffer.size = 0;
    guard.lock();
    if (failure) failure_ = failure;
    writing_ = false;
    spare_.push_back(std::move(buffer));
    room_.notify_one();
  }
}

}  // namespace corvane::core
