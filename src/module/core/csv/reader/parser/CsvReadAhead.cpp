#include "module/core/csv/reader/parser/CsvReadAhead.h"

#include <pthread.h>

#include "module/writer/BytePipe.h"

namespace corvane::module {

CsvReadAhead::~CsvReadAhead() { close(); }

bool CsvReadAhead::start(std::int64_t position, std::function<void()> body) {
  std::lock_guard joining(joinLock_);
  if (isClosed() || thread_.joinable()) return false;
  lastPosition_ = position;
  {
    // Started again after a pause: what the last read left is all taken.
    std::lock_guard guard(lock_);
    ended_ = false;
    paused_ = false;
    queuedPositions_ = 0;
  }
  pausing_.store(false, std::memory_order_relaxed);
  starving_.store(false, std::memory_order_relaxed);
  fillingPositions_ = 0;
  try {
    // The batches are swapped between the three, which never hold more than this: no put
    // allocates.
    for (std::vector<Item>* items : {&queued_, &filling_, &taking_}) items->reserve(kMaxRecords + kBatch);
    thread_ = std::thread([body = std::move(body)] {
      pthread_setname_np(pthread_self(), "cv-csv-ahead");
      body();
    });
  } catch (const std::exception&) {
    return false;  // no memory or no thread: the consumer reads on
  }
  std::lock_guard guard(lock_);
  started_ = true;
  return true;
}

bool CsvReadAhead::put(model::ValueRef record, std::int64_t position, Warnings warnings) {
  filling_.push_back(Item{std::move(record), position, std::move(warnings)});
  fillingPositions_ += position - lastPosition_;
  lastPosition_ = position;
  if (filling_.size() < kBatch && fillingPositions_ < kBatchPositions && !starving_.load(std::memory_order_relaxed)) {
    return true;
  }
  return publish();
}

bool CsvReadAhead::publish() {
  std::unique_lock guard(lock_);
  while (!stopped_ && !queued_.empty() &&
         (queued_.size() + filling_.size() > kMaxRecords || queuedPositions_ + fillingPositions_ > kMaxPositions)) {
    readerWaits_ = true;
    room_.wait(guard);
    readerWaits_ = false;
  }
  if (stopped_) return false;
  if (queued_.empty()) {
    queued_.swap(filling_);
  } else {
    for (Item& item : filling_) queued_.push_back(std::move(item));
  }
  queuedPositions_ += fillingPositions_;
  const bool wake = consumerWaits_;
  // A consumer that is busy again is no longer starving.
  if (!wake && starving_.load(std::memory_order_relaxed)) starving_.store(false, std::memory_order_relaxed);
  guard.unlock();
  filling_.clear();
  fillingPositions_ = 0;
  if (wake) ready_.notify_one();
  return true;
}

void CsvReadAhead::end(std::exception_ptr failure, std::int64_t position, Warnings warnings, bool paused) noexcept {
  if (!filling_.empty() && !publish()) return;
  {
    std::lock_guard guard(lock_);
    ended_ = true;
    paused_ = paused;
    failure_ = std::move(failure);
    endPosition_ = position;
    endWarnings_ = std::move(warnings);
  }
  ready_.notify_one();
}

void CsvReadAhead::refill() {
  taking_.clear();
  next_ = 0;
  std::unique_lock guard(lock_);
  const auto waiting = [this] { return !queued_.empty() || ended_ || stopped_; };
  if (!waiting()) {
    consumerWaits_ = true;
    // Past its patience the consumer is starving: the reader hands over each record at once.
    if (!ready_.wait_for(guard, kPatience, waiting)) {
      starving_.store(true, std::memory_order_relaxed);
      ready_.wait(guard, waiting);
    }
    consumerWaits_ = false;
  }
  if (stopped_) {
    guard.unlock();
    assertNotClosed();
  }
  taking_.swap(queued_);
  queuedPositions_ = 0;
  const bool wake = readerWaits_;
  guard.unlock();
  if (wake) room_.notify_one();
}

CsvReadAhead::Taken CsvReadAhead::take() {
  if (next_ == taking_.size()) refill();
  if (next_ < taking_.size()) {
    Item& item = taking_[next_++];
    return Taken{std::move(item.record), item.position, nullptr, std::move(item.warnings)};
  }
  // Nothing was left: the read has ended, and nothing more is written to what it left.
  std::lock_guard guard(lock_);
  return Taken{nullptr, endPosition_, failure_, std::move(endWarnings_), paused_};
}

void CsvReadAhead::join() {
  std::lock_guard joining(joinLock_);
  if (thread_.joinable()) thread_.join();
}

void CsvReadAhead::close() {
  bool first;
  bool reading;
  {
    std::lock_guard guard(lock_);
    first = !stopped_;
    stopped_ = true;
    reading = started_ && !ended_;
  }
  if (first) {
    trackClose();
    ready_.notify_all();
    room_.notify_all();
    // A read waiting on the host's pipe ends with the pipe's reading end (which the execution
    // closes after this anyway); the pipe's close is safe from any thread.
    if (reading) {
      if (auto* pipe = dynamic_cast<PipeInputStream*>(input_.get())) pipe->close();
    }
  }
  join();  // a second close returns once the thread has ended too
  std::vector<Item> dropped;
  std::vector<Item> taken;
  std::lock_guard guard(lock_);
  dropped.swap(queued_);
  taken.swap(taking_);
  next_ = 0;
}

}  // namespace corvane::module
