#pragma once

// The records of a streamed CSV input read ahead on a thread of their own: the reading thread
// puts each record, with the reader's position after it and the warnings its scan gave, into a
// bounded queue that the consuming thread takes from in order. Both sides hand records over in
// batches under one lock (the reader's of up to 64, the consumer takes all that is queued).

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "core/Closeable.h"
#include "core/io/InputStream.h"
#include "core/io/TrackingClosable.h"
#include "model/values/Value.h"

namespace corvane::module {

// Registered with the execution before the input's stream, so that the execution's end stops and
// joins the reading thread before the stream closes; the parser's end stops it too. Stopping
// interrupts a read that waits on the host's pipe (by closing the pipe's reading end); over any
// other stream the record being read is finished first. Closed, it starts no thread and its queue
// fails with the resource-closed error.
class CsvReadAhead final : public core::Closeable, public core::TrackingClosable {
 public:
  // Records and input positions the queue holds at most (at least one batch).
  static constexpr std::size_t kMaxRecords = 1024;
  static constexpr std::int64_t kMaxPositions = 1 << 20;
  // The reader's batch. A consumer that has waited kPatience for one is starving: it gets every
  // record as soon as it is read (until it is found busy), so that a slow input's records are not
  // held back.
  static constexpr std::size_t kBatch = 64;
  static constexpr std::int64_t kBatchPositions = 64 * 1024;
  static constexpr std::chrono::milliseconds kPatience{1};

  using Warnings = std::unique_ptr<std::vector<std::string>>;

  ~CsvReadAhead() override;

  // The stream the reading thread reads from (before start).
  void interrupts(Ref<core::InputStream> input) { input_ = std::move(input); }

  // Runs the body on the reading thread, which reads on from the position; false when closed or
  // no thread could be made.
  bool start(std::int64_t position, std::function<void()> body);

  // The reading thread's side. Queues a record, the position after it and its scan's warnings;
  // false once stopped (the body then returns).
  bool put(model::ValueRef record, std::int64_t position, Warnings warnings);
  // The read has ended: at the input's end (no failure) or with the failure, at the position,
  // after the warnings; or it was paused between two records (the parser goes back to the
  // consumer).
  void end(std::exception_ptr failure, std::int64_t position, Warnings warnings, bool paused = false) noexcept;
  // Whether the consumer asked the reader to stop before its next record.
  bool pausing() const noexcept { return pausing_.load(std::memory_order_relaxed); }

  // The consuming thread's side: the next record, or (null) the end with its failure, or the
  // pause; with the warnings to log before it. Fails with the resource-closed error once stopped.
  struct Taken {
    model::ValueRef record;
    std::int64_t position = 0;
    std::exception_ptr failure;
    Warnings warnings;
    bool paused = false;
  };
  Taken take();
  // Asks the reader to hand the parser back before its next record.
  void pause() noexcept { pausing_.store(true, std::memory_order_relaxed); }
  // Waits for the reading thread to end (after take has answered the end).
  void join();

  // Stops the reading thread and joins it; what it queued is dropped.
  void close() override;

 private:
  struct Item {
    model::ValueRef record;
    std::int64_t position;
    Warnings warnings;
  };
  bool publish();
  void refill();

  Ref<core::InputStream> input_;
  std::thread thread_;
  std::mutex joinLock_;

  std::mutex lock_;
  std::condition_variable ready_;  // the consumer: records came, the read ended, or a stop
  std::condition_variable room_;   // the reader: the queue was emptied, or a stop
  std::vector<Item> queued_;       // guarded by lock_
  std::int64_t queuedPositions_ = 0;
  bool consumerWaits_ = false;
  bool readerWaits_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool stopped_ = false;
  bool paused_ = false;
  std::exception_ptr failure_;
  std::int64_t endPosition_ = 0;
  Warnings endWarnings_;

  std::atomic<bool> starving_{false};
  std::atomic<bool> pausing_{false};

  // The reader's own: the batch it fills.
  std::vector<Item> filling_;
  std::int64_t fillingPositions_ = 0;
  std::int64_t lastPosition_ = 0;
  // The consumer's own: the batch it takes from.
  std::vector<Item> taking_;
  std::size_t next_ = 0;
};

}  // namespace corvane::module
