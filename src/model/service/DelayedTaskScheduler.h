#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <queue>
#include <string>
#include <thread>
#include <vector>

namespace corvane::model {

// One thread that runs tasks when they are due. The thread starts with the first scheduled task;
// shutdown drops what is pending and joins it, and the next schedule starts it again.
class DelayedTaskScheduler {
 public:
  class Task {
   public:
    // Marks the task cancelled; a pending task never runs, a running one ends its sleep.
    void cancel();
    bool isCancelled() const;
    // Waits inside the running task; false when the task is cancelled or the scheduler stops.
    bool sleep(std::chrono::milliseconds duration);

   private:
    friend class DelayedTaskScheduler;
    std::function<void(Task&)> action_;
    mutable std::mutex lock_;
    std::condition_variable wake_;
    bool cancelled_ = false;
  };
  using TaskRef = std::shared_ptr<Task>;

  // The OS name of the thread is cut to 15 characters.
  explicit DelayedTaskScheduler(std::string threadName) : threadName_(std::move(threadName)) {}
  ~DelayedTaskScheduler() { shutdown(); }
  DelayedTaskScheduler(const DelayedTaskScheduler&) = delete;
  DelayedTaskScheduler& operator=(const DelayedTaskScheduler&) = delete;

  // Runs the action on the scheduler's thread after the delay (never, for a delay past what the
  // clock represents). A failure of the action ends that task only.
  TaskRef schedule(std::chrono::milliseconds delay, std::function<void(Task&)> action);
  // Drops the pending tasks, cancels the running one and joins the thread.
  void shutdown();
  bool hasThread() const;

 private:
  struct Due {
    std::chrono::steady_clock::time_point at;
    std::uint64_t sequence;
    TaskRef task;
    bool operator>(const Due& o) const { return at != o.at ? at > o.at : sequence > o.sequence; }
  };
  void run(std::uint64_t generation);
  // Takes the cancelled tasks out of the queue (a cancelled task otherwise stays until it is due).
  void dropCancelled();
  static constexpr std::size_t kMinimumSweep = 64;

  std::string threadName_;
  mutable std::mutex lock_;
  std::condition_variable wake_;
  std::priority_queue<Due, std::vector<Due>, std::greater<>> queue_;
  std::thread thread_;
  TaskRef running_;
  std::uint64_t sequence_ = 0;
  // The queue's size at which a schedule first drops the cancelled tasks: twice what was left the
  // last time, so that each task is swept a bounded number of times.
  std::size_t sweepAt_ = kMinimumSweep;
  // A thread serves while its generation is current: a thread detached by a shutdown from inside
  // one of its tasks leaves instead of competing with its successor.
  std::uint64_t generation_ = 0;
  bool stopping_ = false;
};

}  // namespace corvane::model
