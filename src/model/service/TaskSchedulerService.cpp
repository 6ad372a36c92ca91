/*
 * Runs submitted tasks on a bounded set of threads that are started on demand. execute hands a
 * task to a new worker as its first one, or puts it on the pool's queue, where workers take tasks
 * in order. The queue, thread list, idle count and stop flag are shared under the pool's lock,
 * which is released while a task runs. shutdown joins the workers and then readies the pool for
 * new ones; shutdownAll does so for each live pool through a process-wide list.
 */
#include "model/service/TaskSchedulerService.h"

#include <pthread.h>

#include <algorithm>
#include <condition_variable>
#include <cstdlib>
#include <deque>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/Logger.h"
#include "core/ThreadArming.h"
#include "model/service/SettingsService.h"

namespace corvane::model {

// Held by the service and by each worker, so that a worker outlives a service released on it.
struct DefaultTaskSchedulerService::Pool {
  std::mutex lock;
  std::condition_variable wake;
  std::deque<Task> queue;
  std::vector<std::thread> threads;
  std::size_t idle = 0;
  // Raised at the end of each shutdown. A worker keeps the number it started with and leaves once
  // the two differ.
  std::uint64_t generation = 0;
  bool stopping = false;

  void work(std::uint64_t myGeneration, Task first);
  void shutdown();
};

namespace {

// The live pools of the process, for shutdownAll.
struct Pools {
  std::mutex lock;
  std::vector<std::weak_ptr<DefaultTaskSchedulerService::Pool>> pools;
  bool exitHookInstalled = false;
};

Pools& pools() {
  static Pools* all = new Pools();  // never destroyed: the exit hook reaches it
  return *all;
}

// An exception that left a worker's thread function would end the process, so it is logged here
// instead.
void runTask(const TaskSchedulerService::Task& task) {
  try {
    task();
  } catch (const std::exception& e) {
    core::Logger::get("org.pelko.corv.v2.model.service.DefaultTaskSchedulerService")
        .warning(std::string("A scheduled task failed: ") + e.what());
  } catch (...) {
    core::Logger::get("org.pelko.corv.v2.model.service.DefaultTaskSchedulerService")
        .warning("A scheduled task failed.");
  }
}

}  // namespace

void DefaultTaskSchedulerService::Pool::work(std::uint64_t myGeneration, Task first) {
  pthread_setname_np(pthread_self(), "data-corv");
  core::armThread();
  runTask(first);
  std::unique_lock guard(lock);
  for (;;) {
    ++idle;
    // The generation test is for a worker that shutdown detached: stopping may be false again
    // before that worker looks.
    wake.wait(guard, [&] { return !queue.empty() || stopping || generation != myGeneration; });
    --idle;
    if (queue.empty() || generation != myGeneration) return;
    Task task = std::move(queue.front());
    queue.pop_front();
    guard.unlock();
    runTask(task);
    // Destroys what the task captured before the lock is retaken, since a destructor there may
    // call into this pool.
    task = nullptr;
    guard.lock();
  }
}

void DefaultTaskSchedulerService::Pool::shutdown() {
  std::vector<std::thread> workers;
  {
    std::lock_guard guard(lock);
    stopping = true;
    // The joins run without the lock, because the workers need it to finish.
    workers.swap(threads);
  }
  wake.notify_all();
  // Workers leave once the queue is empty.
  for (auto& t : workers) {
    // A task may itself cause the shutdown, and a thread can't join itself.
    if (t.get_id() == std::this_thread::get_id())
      t.detach();
    else
      t.join();
  }
  std::lock_guard guard(lock);
  ++generation;
  stopping = false;
}

Ref<TaskSchedulerService> TaskSchedulerService::apply(const SettingsService& settings) {
  return makeRef<DefaultTaskSchedulerService>(settings.schedulerSettings().poolSize());
}

DefaultTaskSchedulerService::DefaultTaskSchedulerService(std::int32_t poolSize)
    : poolSize_(poolSize), pool_(std::make_shared<Pool>()) {
  if (poolSize < 1)
    throw std::invalid_argument("The scheduler pool size must be at least 1, not " + std::to_string(poolSize));
  Pools& all = pools();
  std::lock_guard guard(all.lock);
  std::erase_if(all.pools, [](const auto& p) { return p.expired(); });
  all.pools.push_back(pool_);
}

DefaultTaskSchedulerService::~DefaultTaskSchedulerService() { pool_->shutdown(); }

void DefaultTaskSchedulerService::execute(Task task) {
  {
    Pools& all = pools();
    std::lock_guard guard(all.lock);
    if (!all.exitHookInstalled) {
      all.exitHookInstalled = true;
      std::atexit([] { DefaultTaskSchedulerService::shutdownAll(); });
    }
  }
  Pool& pool = *pool_;
  std::unique_lock guard(pool.lock);
  if (pool.stopping) {
    // A task submitted while the pool shuts down runs at once.
    guard.unlock();
    runTask(task);
    return;
  }
  // With a size of 2, two long tasks get a thread each and a third is queued.
  if (pool.idle == 0 && pool.threads.size() < static_cast<std::size_t>(poolSize_)) {
    pool.threads.emplace_back(
        [p = pool_, g = pool.generation, t = std::move(task)]() mutable { p->work(g, std::move(t)); });
    return;
  }
  pool.queue.push_back(std::move(task));
  guard.unlock();
  // If no worker is waiting, this wakes nobody; a busy one finds the task when it next tests the
  // queue.
  pool.wake.notify_one();
}

void DefaultTaskSchedulerService::shutdown() { pool_->shutdown(); }

std::size_t DefaultTaskSchedulerService::threadCount() const {
  std::lock_guard guard(pool_->lock);
  return pool_->threads.size();
}

void DefaultTaskSchedulerService::shutdownAll() {
  // The pools are shut down after the list's lock is released: a running task that calls execute
  // needs that lock, and joining its thread meanwhile would deadlock.
  std::vector<std::shared_ptr<Pool>> live;
  {
    Pools& all = pools();
    std::lock_guard guard(all.lock);
    for (const auto& p : all.pools) {
      if (auto pool = p.lock()) live.push_back(std::move(pool));
    }
  }
  for (const auto& pool : live) pool->shutdown();
}

}  // namespace corvane::model
