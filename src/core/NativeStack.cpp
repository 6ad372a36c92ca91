#include "core/NativeStack.h"

#include <pthread.h>

#include <algorithm>
#include <cstdint>

namespace corvane::core {

namespace {

ThreadStack learnThreadStack() noexcept {
  ThreadStack stack;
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

}  // namespace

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
