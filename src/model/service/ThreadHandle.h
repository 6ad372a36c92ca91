#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

namespace corvane::model {

// The engine's view of one thread: its name, whether it still runs, and a cooperative interrupt
// flag. Interrupting a thread sets the flag and ends its interruptible waits (sleepFor); code that
// runs long checks the flag where it can stop.
class ThreadHandle {
 public:
  // The calling thread's handle, made on first use; marked dead when the thread ends.
  static const std::shared_ptr<ThreadHandle>& current();

  const std::string& name() const noexcept { return name_; }
  bool isAlive() const noexcept { return alive_.load(std::memory_order_acquire); }

  void interrupt();
  bool isInterrupted() const noexcept { return interrupted_.load(std::memory_order_acquire); }
  // Answers the flag and clears it.
  bool interrupted() noexcept { return interrupted_.exchange(false, std::memory_order_acq_rel); }

  // Waits for the duration unless the thread is interrupted; false (with the flag cleared) when it
  // was. Only the thread itself may call it.
  bool sleepFor(std::chrono::milliseconds duration);

  explicit ThreadHandle(std::string name) : name_(std::move(name)) {}
  ThreadHandle(const ThreadHandle&) = delete;
  ThreadHandle& operator=(const ThreadHandle&) = delete;

 private:
  friend struct ThreadHandleOwner;
  std::string name_;
  std::atomic<bool> alive_{true};
  std::atomic<bool> interrupted_{false};
  std::mutex lock_;
  std::condition_variable wake_;
};

}  // namespace corvane::model
