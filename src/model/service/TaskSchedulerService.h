#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "core/Ref.h"

namespace corvane::model {

class SettingsService;

// Runs background tasks of an execution on worker threads.
class TaskSchedulerService : public RefCounted {
 public:
  using Task = std::function<void()>;

  // Hands the task over and returns at once.
  virtual void execute(Task task) = 0;

  // A DefaultTaskSchedulerService with "com.ostrandel.cv.scheduler.size" threads; a size below 1
  // throws std::invalid_argument.
  static Ref<TaskSchedulerService> apply(const SettingsService& settings);
};

// A fixed-size pool of worker threads named "data-corv" over an unbounded first-in first-out
// queue: a worker is started per submitted task until the pool has its size, then tasks wait.
// A task's failure ends that task only. The threads are stopped and joined when the service goes
// away and by shutdownAll (at the last engine's teardown, at exit); a later task starts them
// again.
class DefaultTaskSchedulerService final : public TaskSchedulerService {
 public:
  explicit DefaultTaskSchedulerService(std::int32_t poolSize);
  ~DefaultTaskSchedulerService() override;

  void execute(Task task) override;

  // Runs what is queued, then joins the workers.
  void shutdown();
  std::size_t threadCount() const;
  std::int32_t poolSize() const noexcept { return poolSize_; }

  // Shuts down every pool of the process.
  static void shutdownAll();

  struct Pool;

 private:
  std::int32_t poolSize_;
  std::shared_ptr<Pool> pool_;
};

}  // namespace corvane::model
