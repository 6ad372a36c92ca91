#pragma once

#include <cstddef>
#include <functional>

namespace corvane::module {

// Runs the background tasks of deferred writing, each on a thread of its own named "data-corv".
// Finished threads are joined when the next task starts; shutdown waits for every task and joins
// its thread (it also runs at process exit, so no task is cut off).
class DeferredTasks {
 public:
  static void execute(std::function<void()> task);
  // Waits until every task started so far has finished.
  static void shutdown();
  // Tasks started and not yet finished.
  static std::size_t running();
};

}  // namespace corvane::module
