#pragma once

// Work run on a thread with a stack of its own: 256 MiB for the corpus sweeps, which walk trees
// (chains of a thousand `++` terms in the end-to-end cases) that nest deeper than the main thread's
// stack allows the recursive phases under the sanitizers; a host's small stack for the work that
// must hold on one.

#include <gtest/gtest.h>
#include <pthread.h>

#include <cstddef>
#include <functional>

namespace corvane::testing {

inline void onStackOf(std::size_t bytes, const std::function<void()>& work) {
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, bytes);
  pthread_t thread;
  auto run = [](void* body) -> void* {
    (*static_cast<const std::function<void()>*>(body))();
    return nullptr;
  };
  ASSERT_EQ(pthread_create(&thread, &attributes, run, const_cast<std::function<void()>*>(&work)), 0);
  pthread_join(thread, nullptr);
  pthread_attr_destroy(&attributes);
}

inline void onLargeStack(const std::function<void()>& work) { onStackOf(std::size_t{256} << 20, work); }

}  // namespace corvane::testing
