#include "core/NativeStack.h"

#include <pthread.h>
#include <sys/auxv.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#ifdef __GLIBC__
extern "C" void* __libc_stack_end;  // the loader's: the first thread's stack pointer at start
#endif

namespace corvane::core {

namespace {

// The stack the kernel made for the process, when the caller runs on it, as pthread_getattr_np
// reckons it, without its read of /proc/self/maps (about 0.1 ms, a twentieth of an empty script's
// whole process). The mapping's top lies a pointer above the program's file name (`AT_EXECFN`),
// the last text the kernel copies there; the stack reaches the limit down from that top, ending
// with the page above `__libc_stack_end`, its size a whole number of pages. Where glibc would also
// clip the size at the mapping below (a limit larger than the gap the kernel leaves, at least
// 128 MiB), or the numbers do not fit, the answer is null and the caller asks glibc.
ThreadStack processStack() noexcept {
  ThreadStack stack;
#ifdef __GLIBC__
  constexpr rlim_t kLimitWithinGap = rlim_t{64} << 20;
  const auto page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
  const auto* name = reinterpret_cast<const char*>(getauxval(AT_EXECFN));
  rlimit limit{};
  if (!name || !__libc_stack_end || page == 0 || getrlimit(RLIMIT_STACK, &limit) != 0 ||
      limit.rlim_cur == RLIM_INFINITY || limit.rlim_cur > kLimitWithinGap)
    return stack;
  const std::uintptr_t top = reinterpret_cast<std::uintptr_t>(name) + std::strlen(name) + 1 + sizeof(void*);
  const std::uintptr_t end = (reinterpret_cast<std::uintptr_t>(__libc_stack_end) & ~(page - 1)) + page;
  if (top % page != 0 || top < end || top - end >= limit.rlim_cur) return stack;
  const std::uintptr_t size = (limit.rlim_cur - (top - end)) & ~(page - 1);
  const auto here = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
  if (size == 0 || here >= end || here < end - size) return stack;
  stack.low = reinterpret_cast<const char*>(end - size);
  stack.size = size;
#endif
  return stack;
}

}  // namespace

ThreadStack learnThreadStack() noexcept {
  ThreadStack stack = processStack();
  if (stack.low) return stack;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) != 0) return stack;
  void* low = nullptr;
  std::size_t size = 0;
  if (pthread_attr_getstack(&attributes, &low, &size) == 0 && low && size > 0) {
    stack.low = static_cast<const char*>(low);
    stack.size = size;
  }
  pthread_attr_destroy(&attributes);
  return stack;
}

const ThreadStack& threadStack() noexcept {
  thread_local const ThreadStack stack = learnThreadStack();
  return stack;
}

std::size_t nativeStackReserve(std::size_t stackSize) noexcept {
  return std::min(std::max<std::size_t>(256 * 1024, stackSize / 8), stackSize / 2);
}

const char* nativeStackFloor() noexcept {
  constexpr std::uintptr_t kUnlearnt = 1;
  thread_local std::uintptr_t floor = kUnlearnt;  // constant-initialised: one load per call
  if (floor == kUnlearnt) [[unlikely]] {
    const ThreadStack& stack = threadStack();
    floor = stack.low ? reinterpret_cast<std::uintptr_t>(stack.low + nativeStackReserve(nativeStackLeft())) : 0;
  }
  return reinterpret_cast<const char*>(floor);
}

std::size_t nativeStackLeft() noexcept {
  const ThreadStack& stack = threadStack();
  const auto* here = static_cast<const char*>(__builtin_frame_address(0));
  return stack.low && here > stack.low ? static_cast<std::size_t>(here - stack.low) : 0;
}

}  // namespace corvane::core
