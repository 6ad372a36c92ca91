#pragma once

// Who holds and who waits for the locks of nested work that may wait for each other across
// kinds: the module cache's named locks and the computed-once members of shared scope graphs
// (whose computation loads modules). Process-wide, so that a thread about to wait sees a circle
// that runs through locks of different owners.

#include <cstddef>
#include <mutex>
#include <thread>
#include <unordered_map>

namespace corvane::utils {

class WaitForGraph final {
 public:
  static WaitForGraph& instance();

  // Whether the calling thread may wait for the resource: false when the wait would close a
  // circle (the holder waits for a resource whose holder waits ... for one the caller holds, or
  // the caller holds the resource itself and it is not re-entrant). When true, the caller is
  // registered as waiting (unless it holds the re-entrant resource already) until acquired or
  // stopWaiting.
  bool startWaiting(const void* resource, bool reentrant);
  void stopWaiting();
  // The calling thread holds the resource (once more); clears its waiting mark.
  void acquired(const void* resource);
  void released(const void* resource);

  // Registrations still present (for tests: zero once every thread is done).
  std::size_t entries() const;

 private:
  struct Holder {
    std::thread::id thread;
    std::size_t count = 0;
  };
  mutable std::mutex mutex_;
  std::unordered_map<const void*, Holder> holders_;
  std::unordered_map<std::thread::id, const void*> waiting_;
};

}  // namespace corvane::utils
