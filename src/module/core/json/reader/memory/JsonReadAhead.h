#pragma once

// The elements of a streamed array read ahead on a thread of its own: the reading thread puts each
// element, with the parser's position after it, into a bounded queue that the consuming thread
// takes from in order. Both sides hand elements over in batches under one lock (the reader's of
// up to 32, the consumer takes all that is queued), so that the lock and the wake-ups are not paid
// once an element.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "core/Closeable.h"
#include "core/io/InputStream.h"
#include "core/io/TrackingClosable.h"
#include "model/values/Value.h"

namespace corvane::module {

// Registered with the execution before the input's reader, so that the execution's end stops and
// joins the reading thread before the reader closes; the parser's end stops it too. Stopping
// interrupts a read that waits on the host's pipe (by closing the pipe's reading end); over any
// other stream the element being read is finished first. Closed, it starts no thread and its queue
// fails with the resource-closed error.
class JsonReadAhead final : public core::Closeable, public core::TrackingClosable {
 public:
  // Elements and input characters the queue holds at most (at least one batch).
  static constexpr std::size_t kMaxElements = 512;
  static constexpr std::int64_t kMaxCharacters = 1 << 20;
  // The reader's batch: elements and input characters. A consumer that has waited kPatience for
  // one is starving: it gets every element as soon as it is read (until it is found busy), so that
  // a slow input's elements are not held back.
  static constexpr std::size_t kBatch = 32;
  static constexpr std::int64_t kBatchCharacters = 64 * 1024;
  static constexpr std::chrono::milliseconds kPatience{1};

  JsonReadAhead();
  ~JsonReadAhead() override;

  // The stream the reading thread reads from (before start): a stop interrupts a read that waits
  // on it when it is a pipe's reading end.
  void interrupts(Ref<core::InputStream> input) { input_ = std::move(input); }

  // Runs the body on the reading thread, which reads on from the position; false when closed or
  // no thread could be made.
  bool start(std::int64_t position, std::function<void()> body);

  // The reading thread's side. Queues an element and the position after it; false once stopped
  // (the body then returns).
  bool put(model::ValueRef element, std::int64_t position);
  // The read has ended: at the array's end (no failure) or with the failure, at the position; or
  // it was paused between two elements (the parser goes back to the consumer).
  void end(std::exception_ptr failure, std::int64_t position, bool paused = false) noexcept;
  // Whether the consumer asked the reader to stop before its next element and hand the parser back.
  bool pausing() const noexcept { return pausing_.load(std::memory_order_relaxed); }
  // Whether the reader is the faster side: it last waited for room in the queue (not: it last
  // found the consumer waiting for elements).
  bool readerAhead() const noexcept { return readerAhead_; }

  // The consuming thread's side: the next element, or (null) the end with its failure, or the
  // pause. Fails with the resource-closed error once stopped.
  struct Taken {
    model::ValueRef element;
    std::int64_t position = 0;
    std::exception_ptr failure;
    bool paused = false;
  };
  Taken take();
  // Asks the reader to hand the parser back before its next element (take then answers the
  // elements read so far, then the pause).
  void pause() noexcept { pausing_.store(true, std::memory_order_relaxed); }
  // Waits for the reading thread to end (after take has answered the end).
  void join();

  // Stops the reading thread and joins it; what it queued is dropped.
  void close() override;

 private:
  struct Item {
    model::ValueRef element;
    std::int64_t position;
  };
  // The reader's batch into the queue, when there is room; false once stopped.
  bool publish();
  void refill();

  Ref<core::InputStream> input_;
  std::thread thread_;
  std::mutex joinLock_;

  std::mutex lock_;
  std::condition_variable ready_;  // the consumer: elements came, the read ended, or a stop
  std::condition_variable room_;   // the reader: the queue was emptied, or a stop
  std::vector<Item> queued_;       // guarded by lock_
  std::int64_t queuedCharacters_ = 0;
  bool consumerWaits_ = false;
  bool readerWaits_ = false;
  bool started_ = false;
  bool ended_ = false;
  bool stopped_ = false;
  bool paused_ = false;
  std::exception_ptr failure_;
  std::int64_t endPosition_ = 0;

  std::atomic<bool> starving_{false};
  std::atomic<bool> pausing_{false};

  // The reader's own: the batch it fills.
  bool readerAhead_ = true;
  std::vector<Item> filling_;
  std::int64_t fillingCharacters_ = 0;
  std::int64_t lastPosition_ = 0;
  // The consumer's own: the batch it takes from.
  std::vector<Item> taking_;
  std::size_t next_ = 0;
  bool writePrefetch_;  // whether the processor prefetches lines to be written
};

}  // namespace corvane::module
