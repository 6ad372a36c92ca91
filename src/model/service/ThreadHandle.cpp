/*
 * Keeps one shared handle per thread in a thread-local owner, so that other threads can interrupt
 * it and see whether it still runs. The owner clears the alive flag at thread exit, while the
 * handle lasts as long as someone holds it.
 */
#include "model/service/ThreadHandle.h"

#include <pthread.h>

#include <atomic>

#include "core/Deadline.h"
#include "core/ThreadArming.h"

namespace corvane::model {

namespace {

std::string currentThreadName() {
  char buffer[64] = {};
  // A thread without a readable name is numbered from a process-wide counter, starting at
  // "Thread-0".
  if (pthread_getname_np(pthread_self(), buffer, sizeof buffer) == 0 && buffer[0] != '\0') return buffer;
  static std::atomic<std::int64_t> counter{0};
  return "Thread-" + std::to_string(counter.fetch_add(1));
}

}  // namespace

// Marks the handle dead when its thread ends.
struct ThreadHandleOwner {
  std::shared_ptr<ThreadHandle> handle = std::make_shared<ThreadHandle>(currentThreadName());
  ~ThreadHandleOwner() { handle->alive_.store(false, std::memory_order_release); }
};

const std::shared_ptr<ThreadHandle>& ThreadHandle::current() {
  thread_local ThreadHandleOwner owner;
  return owner.handle;
}

namespace {
// The handle is made as the thread is armed; failing that, when first asked for.
[[maybe_unused]] const bool threadHandleArmed = core::addThreadArm([]() noexcept {
  try {
    (void)ThreadHandle::current();
  } catch (...) {
  }
});
}  // namespace

void ThreadHandle::interrupt() {
  {
    // Without the lock, the flag could be set between sleepFor's test and its wait, and the
    // wake-up would be lost.
    std::lock_guard guard(lock_);
    interrupted_.store(true, std::memory_order_release);
  }
  wake_.notify_all();
}

bool ThreadHandle::sleepFor(std::chrono::milliseconds duration) {
  const auto deadline = core::steadyDeadlineAfter(duration);
  std::unique_lock guard(lock_);
  const auto interrupted = [this] { return interrupted_.load(std::memory_order_acquire); };
  if (core::waitUntilDeadline(wake_, guard, deadline, interrupted)) {
    // Reporting the interrupt uses it up.
    interrupted_.store(false, std::memory_order_release);
    return false;
  }
  return true;
}

}  // namespace corvane::model
