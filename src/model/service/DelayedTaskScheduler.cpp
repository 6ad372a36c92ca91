/*
 * Runs delayed actions one after another on a single background thread, started by the first
 * schedule and again by the next one after a shutdown. The thread sleeps until the earliest task
 * is due and runs it with the queue's lock released, so actions may schedule or cancel tasks. Each
 * shutdown raises a generation number, by which a thread left from before knows it must stop.
 */
#include "model/service/DelayedTaskScheduler.h"

#include <pthread.h>

#include <algorithm>
#include <exception>

#include "core/Deadline.h"

namespace corvane::model {

void DelayedTaskScheduler::Task::cancel() {
  {
    std::lock_guard guard(lock_);
    cancelled_ = true;
  }
  wake_.notify_all();
}

bool DelayedTaskScheduler::Task::isCancelled() const {
  std::lock_guard guard(lock_);
  return cancelled_;
}

// Waits on the task's own condition, so cancel ends the sleep early; the result is then false.
bool DelayedTaskScheduler::Task::sleep(std::chrono::milliseconds duration) {
  const auto deadline = core::steadyDeadlineAfter(duration);
  std::unique_lock guard(lock_);
  return !core::waitUntilDeadline(wake_, guard, deadline, [this] { return cancelled_; });
}

DelayedTaskScheduler::TaskRef DelayedTaskScheduler::schedule(std::chrono::milliseconds delay,
                                                             std::function<void(Task&)> action) {
  auto task = std::make_shared<Task>();
  task->action_ = std::move(action);
  // A delay past the clock's range is due never.
  const auto at = core::steadyDeadlineAfter(delay);
  {
    std::lock_guard guard(lock_);
    if (queue_.size() >= sweepAt_) dropCancelled();
    queue_.push(Due{at, sequence_++, task});
    if (!thread_.joinable()) {
      stopping_ = false;
      thread_ = std::thread([this, generation = generation_] { run(generation); });
    }
  }
  wake_.notify_all();
  return task;
}

void DelayedTaskScheduler::shutdown() {
  std::thread thread;
  {
    std::lock_guard guard(lock_);
    stopping_ = true;
    // A schedule right after this resets stopping_; the changed generation still ends the old
    // thread.
    ++generation_;
    while (!queue_.empty()) queue_.pop();
    if (running_) running_->cancel();
    thread.swap(thread_);
  }
  wake_.notify_all();
  if (!thread.joinable()) return;
  // A task that shuts its own scheduler down cannot wait for itself.
  if (thread.get_id() == std::this_thread::get_id())
    thread.detach();
  else
    thread.join();
}

void DelayedTaskScheduler::dropCancelled() {
  std::vector<Due> kept;
  kept.reserve(queue_.size());
  for (; !queue_.empty(); queue_.pop()) {
    if (!queue_.top().task->isCancelled()) kept.push_back(queue_.top());
  }
  queue_ = std::priority_queue<Due, std::vector<Due>, std::greater<>>(std::greater<>(), std::move(kept));
  // Doubling spreads the cost of sweeps: if 5000 tasks survive, the next sweep waits for at least
  // 10000 queued.
  sweepAt_ = std::max(kMinimumSweep, 2 * queue_.size());
}

bool DelayedTaskScheduler::hasThread() const {
  std::lock_guard guard(lock_);
  return thread_.joinable();
}

void DelayedTaskScheduler::run(std::uint64_t generation) {
  // Linux limits thread names to 15 characters plus the terminator, and a longer one is refused:
  // "Corvane Watchdog" has 16 and becomes "Corvane Watchdo".
  pthread_setname_np(pthread_self(), threadName_.substr(0, 15).c_str());
  std::unique_lock guard(lock_);
  while (!stopping_ && generation == generation_) {
    if (queue_.empty()) {
      wake_.wait(guard);
      continue;
    }
    const Due next = queue_.top();
    if (next.task->isCancelled()) {
      queue_.pop();
      continue;
    }
    if (next.at == std::chrono::steady_clock::time_point::max()) {
      // Nothing is due ever: wait for the next schedule or the stop.
      wake_.wait(guard);
      continue;
    }
    if (std::chrono::steady_clock::now() < next.at) {
      // The wait releases the lock, so an earlier task may be queued meanwhile; the loop therefore
      // looks at the top again instead of running next.
      wake_.wait_until(guard, next.at);
      continue;
    }
    queue_.pop();
    running_ = next.task;
    guard.unlock();
    try {
      next.task->action_(*next.task);
    } catch (...) {
      // The failure ends this task; the thread goes on serving the others.
    }
    guard.lock();
    // After a shutdown from within the task, a new thread may already have set running_ to its own
    // task, which must stay.
    if (generation == generation_) running_.reset();
  }
}

}  // namespace corvane::model
