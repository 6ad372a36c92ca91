/*
 * Compares the stack bounds the code learns for a thread with those glibc reports for the same
 * thread. One test varies the stack limit on the thread that runs it, the other starts a thread
 * with a stack of a chosen size.
 */
#include "core/NativeStack.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/resource.h>

#include <cstddef>
#include <string>

namespace corvane::core {
namespace {

// Describes the calling thread, so it must run on the thread being checked. If glibc gives no
// answer, the ThreadStack comes back as constructed.
ThreadStack stackFromGlibc() {
  ThreadStack stack;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return stack;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0) {
    stack.low = static_cast<const char*>(low);
    stack.size = size;
  }
  pthread_attr_destroy(&attributes);
  return stack;
}

// The first thread's stack is reckoned without glibc's read of the mappings, under every limit:
// the ones the reckoning takes and the ones it leaves to glibc (above the gap below the stack,
// unlimited).
TEST(NativeStackTest, TheFirstThreadsStackIsGlibcsUnderEachLimit) {
  rlimit original{};
  ASSERT_EQ(getrlimit(RLIMIT_STACK, &original), 0);
  // The limit belongs to the whole process, so the destructor puts it back even when an ASSERT
  // leaves the test early.
  struct Restore {
    rlimit limit;
    ~Restore() { setrlimit(RLIMIT_STACK, &limit); }
  } restore{original};
  const rlim_t limits[] = {rlim_t{1} << 20, (rlim_t{2} << 20) + 100, rlim_t{8} << 20, rlim_t{64} << 20,
                           (rlim_t{64} << 20) + 4096, rlim_t{1} << 30, RLIM_INFINITY};
  for (const rlim_t each : limits) {
    // A soft limit above the hard one is refused by setrlimit, so such values are skipped.
    if (original.rlim_max != RLIM_INFINITY && (each == RLIM_INFINITY || each > original.rlim_max)) continue;
    SCOPED_TRACE(each == RLIM_INFINITY ? std::string("unlimited") : std::to_string(each));
    rlimit limit = original;
    limit.rlim_cur = each;
    ASSERT_EQ(setrlimit(RLIMIT_STACK, &limit), 0);
    // Both reads follow setrlimit, since glibc derives the first thread's stack size from the
    // current limit.
    const ThreadStack expected = stackFromGlibc();
    const ThreadStack learnt = learnThreadStack();
    EXPECT_EQ(learnt.low, expected.low);
    EXPECT_EQ(learnt.size, expected.size);
  }
}

TEST(NativeStackTest, AnotherThreadsStackIsGlibcsAndHoldsTheCaller) {
  struct Seen {
    ThreadStack expected, learnt, kept;
    const char* here = nullptr;
  } seen;
  pthread_attr_t attributes;
  ASSERT_EQ(pthread_attr_init(&attributes), 0);
  ASSERT_EQ(pthread_attr_setstacksize(&attributes, 512 * 1024), 0);
  pthread_t thread;
  ASSERT_EQ(pthread_create(
                &thread, &attributes,
                [](void* out) -> void* {
                  auto& into = *static_cast<Seen*>(out);
                  into.expected = stackFromGlibc();
                  into.learnt = learnThreadStack();
                  into.kept = threadStack();
                  into.here = static_cast<const char*>(__builtin_frame_address(0));
                  return nullptr;
                },
                &seen),
            0);
  // The thread writes into seen, a local of this frame, so it must end before the values are read.
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
  EXPECT_EQ(seen.learnt.low, seen.expected.low);
  EXPECT_EQ(seen.learnt.size, seen.expected.size);
  EXPECT_EQ(seen.kept.low, seen.expected.low);
  ASSERT_NE(seen.kept.low, nullptr);
  // The bounds run from low up to, but not including, low + size, and a frame of the running
  // thread must lie between them.
  EXPECT_GT(seen.here, seen.kept.low);
  EXPECT_LT(seen.here, seen.kept.low + seen.kept.size);
}

}  // namespace
}  // namespace corvane::core
