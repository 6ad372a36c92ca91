#include "core/ThreadArming.h"

#include <atomic>

namespace corvane::core {

namespace {

constexpr std::size_t kMostThreadArms = 64;

// Filled during static initialisation, read by every thread: a slot is published by its store.
constinit std::atomic<ThreadArm> threadArmSteps[kMostThreadArms] = {};
constinit std::atomic<std::size_t> threadArmStepCount{0};

// The steps this thread has run (a plain number: it has no destructor to register).
constinit thread_local std::size_t threadArmedSteps = 0;

}  // namespace

bool addThreadArm(ThreadArm arm) noexcept {
  std::size_t at = threadArmStepCount.load(std::memory_order_relaxed);
  do {
    if (at >= kMostThreadArms) return false;
  } while (!threadArmStepCount.compare_exchange_weak(at, at + 1, std::memory_order_acq_rel));
  threadArmSteps[at].store(arm, std::memory_order_release);
  return true;
}

void armThread() noexcept {
  const std::size_t count = threadArmStepCount.load(std::memory_order_acquire);
  for (; threadArmedSteps < count; ++threadArmedSteps) {
    // A slot taken and not stored yet: the rest waits for this thread's next arming.
    ThreadArm arm = threadArmSteps[threadArmedSteps].load(std::memory_order_acquire);
    if (!arm) return;
    arm();
  }
}

std::size_t threadArmCount() noexcept { return threadArmStepCount.load(std::memory_order_acquire); }

}  // namespace corvane::core
