/*
 * Collects written bytes in a buffer on the caller's side and passes full buffers through a locked
 * queue to one thread, which writes them in order to the wrapped stream. Written buffers come back
 * through a spare list for reuse. The filling buffer and the closed and failed flags are the
 * caller's alone; the queue, the spares and the failure cross between the threads under the lock.
 * The thread uses the members, so the destructor closes, and thereby joins it, before they go.
 */
#include "core/io/BackgroundOutputStream.h"

#include <pthread.h>

#include <algorithm>

#include "core/exception/IOException.h"

namespace corvane::core {

BackgroundOutputStream::BackgroundOutputStream(Ref<OutputStream> out) : out_(std::move(out)) {
  filling_.reserve(kBuffer);
}

BackgroundOutputStream::~BackgroundOutputStream() {
  try {
    close();
  } catch (...) {
  }
}

void BackgroundOutputStream::write(int byte) {
  if (failed_ || closed_) refuse();
  filling_.push_back(static_cast<std::uint8_t>(byte));
  if (filling_.size() == kBuffer) handOver();
}

void BackgroundOutputStream::write(std::span<const std::uint8_t> bytes) {
  if (failed_ || closed_) refuse();
  while (!bytes.empty()) {
    const std::size_t count = std::min(kBuffer - filling_.size(), bytes.size());
    filling_.insert(filling_.end(), bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
    bytes = bytes.subspan(count);
    if (filling_.size() == kBuffer) handOver();
  }
}

void BackgroundOutputStream::flush() {
  if (!filling_.empty()) handOver();
  drain();
  out_->flush();
}

void BackgroundOutputStream::close() {
  if (closed_) return;
  // Set before the last hand-over, so that handOver starts no thread for it: 100 bytes written and
  // then closed go straight to the wrapped stream on the caller's thread.
  closed_ = true;
  std::exception_ptr failure;
  try {
    if (!filling_.empty() && !failed_) handOver();
  } catch (...) {
    failure = std::current_exception();
  }
  {
    std::lock_guard guard(lock_);
    ending_ = true;
  }
  work_.notify_one();
  if (thread_.joinable()) thread_.join();
  // Read without the lock: the thread has ended or never ran, so nothing else can set it now.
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
    out_->write(filling_);
    filling_.clear();
    return;
  }
  std::unique_lock guard(lock_);
  room_.wait(guard, [this] { return queued_.size() < kQueued || failure_; });
  if (failure_) {
    failed_ = true;
    // throwFailure takes the lock itself, and one thread cannot lock this mutex twice.
    guard.unlock();
    filling_.clear();
    throwFailure();
  }
  queued_.push_back(std::move(filling_));
  filling_.clear();
  if (!spare_.empty()) {
    filling_ = std::move(spare_.back());
    spare_.pop_back();
  }
  guard.unlock();
  work_.notify_one();
  if (filling_.capacity() < kBuffer) filling_.reserve(kBuffer);
}

void BackgroundOutputStream::drain() {
  if (!thread_.joinable()) return;
  std::unique_lock guard(lock_);
  // An empty queue is not enough: run takes a buffer off the queue before writing it, and writing_
  // covers that one.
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
    // The end counts only once the queue is empty, so buffers still waiting at the close are taken
    // first.
    if (queued_.empty()) return;
    Buffer buffer = std::move(queued_.front());
    queued_.erase(queued_.begin());
    writing_ = true;
    // After a failure the remaining buffers are taken but not written, so the queue still empties
    // and the join in close can return.
    const bool failed = failure_ != nullptr;
    guard.unlock();
    std::exception_ptr failure;
    if (!failed) {
      try {
        out_->write(buffer);
      } catch (...) {
        failure = std::current_exception();
      }
    }
    buffer.clear();
    guard.lock();
    if (failure) failure_ = failure;
    writing_ = false;
    spare_.push_back(std::move(buffer));
    room_.notify_one();
  }
}

}  // namespace corvane::core
