/*
 * Starts one thread per task and keeps its handle in one of two lists guarded by a single lock. A
 * thread moves its own handle from the running list to the finished one as its last locked step,
 * and a later execute or shutdown joins it from there.
 */
#include "module/writer/DeferredTasks.h"

#include <pthread.h>

#include <condition_variable>
#include <cstdlib>
#include <list>
#include <mutex>
#include <thread>

namespace corvane::module {

namespace {

class TaskThreads {
 public:
  void execute(std::function<void()> task) {
    std::list<std::thread> finished;
    std::lock_guard guard(lock_);
    if (!exitHookInstalled_) {
      exitHookInstalled_ = true;
      std::atexit([] { DeferredTasks::shutdown(); });
    }
    finished.splice(finished.end(), finished_);
    auto slot = running_.emplace(running_.end());
    *slot = std::thread([this, slot, task = std::move(task)]() mutable {
      pthread_setname_np(pthread_self(), "data-corv");
      task();
      // Frees what the task captured before it counts as finished, so a waiting shutdown returns
      // only after that release.
      task = nullptr;
      std::lock_guard done(lock_);
      finished_.splice(finished_.end(), running_, slot);
      idle_.notify_all();
    });
    for (auto& t : finished) t.join();  // ended threads only: joining returns at once
  }

  void shutdown() {
    std::list<std::thread> finished;
    {
      std::unique_lock guard(lock_);
      idle_.wait(guard, [&] {
        for (auto& t : running_) {
          // A task waiting for itself would never end.
          if (t.get_id() == std::this_thread::get_id()) return true;  // called from a task itself
        }
        return running_.empty();
      });
      finished.swap(finished_);
    }
    for (auto& t : finished) t.join();
  }

  std::size_t running() {
    std::lock_guard guard(lock_);
    return running_.size();
  }

 private:
  std::mutex lock_;
  std::condition_variable idle_;
  std::list<std::thread> running_;
  std::list<std::thread> finished_;
  bool exitHookInstalled_ = false;
};

TaskThreads& threads() {
  static TaskThreads* instance = new TaskThreads();  // never destroyed: the exit hook reaches it
  return *instance;
}

}  // namespace

void DeferredTasks::execute(std::function<void()> task) { threads().execute(std::move(task)); }
void DeferredTasks::shutdown() { threads().shutdown(); }
std::size_t DeferredTasks::running() { return threads().running(); }

}  // namespace corvane::module
