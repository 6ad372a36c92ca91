#pragma once

#include <atomic>
#include <memory>

#include "core/AtomicSharedPtr.h"
#include "core/exception/IOException.h"

namespace corvane::core {

// The close bookkeeping of streams and readers: remembers that the resource was closed and, when
// close tracking is on ("com.ostrandel.cv.track.cursor.close"), where.
class TrackingClosable {
 public:
  static constexpr const char* kClosedMessage =
      "Resource already closed. Please enable system property `-Dcom.ostrandel.cv.track.cursor.close=true` to have "
      "more detailed information.";

  bool isClosed() const noexcept { return closed_.load(std::memory_order_acquire); }

  // Throws ResourceClosedException, with the recorded closing site as its cause, once closed.
  void assertNotClosed() const;

  std::shared_ptr<const CloserResponsible> closerResponsible() const { return closer_.load(); }

 protected:
  // Records the closing site when tracking is on, then marks the resource closed. It does not look
  // at the flag first: a second close records the second site.
  void trackClose();
  // True for the first caller only: lets a class act on its first close alone, also when two
  // threads close at once.
  bool claimClose() noexcept { return !closeClaimed_.exchange(true, std::memory_order_acq_rel); }

 private:
  std::atomic<bool> closed_{false};
  std::atomic<bool> closeClaimed_{false};
  core::AtomicSharedPtr<const CloserResponsible> closer_;
};

// The current call stack, one frame per line.
std::string currentStackTrace(int skipFrames = 1);
// A captured call stack (return addresses), one "\tat <frame>" line per address.
std::string stackTraceText(void* const* frames, int count);

}  // namespace corvane::core
