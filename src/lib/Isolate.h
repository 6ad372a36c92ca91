#pragma once

// The thread-attachment layer of the C interface. An isolate is a process-level object; a thread
// handle belongs to one thread of one isolate. Handles are only ever compared against the live
// ones, never dereferenced before that, so a null, stale or foreign handle is refused safely.

#include <cstdint>

struct graal_isolate;
struct graal_isolatethread;

namespace corvane::lib {

class Isolates final {
 public:
  // 0 on success, kInvalidArgument for a null or unknown handle or a null out-parameter.
  static constexpr int kInvalidArgument = 1;

  static int create(graal_isolate** isolate, graal_isolatethread** thread);
  // The calling thread's handle in the isolate, made on first attachment.
  static int attach(graal_isolate* isolate, graal_isolatethread** thread);
  static graal_isolatethread* currentThread(graal_isolate* isolate);
  static graal_isolate* isolateOf(graal_isolatethread* thread);
  static int detach(graal_isolatethread* thread);
  // Detaches every thread of the handle's isolate and ends the isolate.
  static int tearDown(graal_isolatethread* thread);
};

// Marks the calling thread as inside an export for the duration of the call; the callbacks made
// on this thread (module resolution) are handed its thread handle.
class ThreadEntry final {
 public:
  explicit ThreadEntry(graal_isolatethread* thread) noexcept;
  ~ThreadEntry();
  ThreadEntry(const ThreadEntry&) = delete;
  ThreadEntry& operator=(const ThreadEntry&) = delete;

  // The handle the calling thread entered with, or null outside an export.
  static graal_isolatethread* current() noexcept;

 private:
  graal_isolatethread* previous_;
};

}  // namespace corvane::lib
