// The stack the system takes from a new thread's own before the thread runs, for hosts that give a
// run's thread an exact stack.
#pragma once

#include <pthread.h>

#include <cstddef>

namespace corvane::testing {

// Its static TLS: most of a megabyte under ThreadSanitizer, little elsewhere. Measured once on a
// probe thread.
inline std::size_t threadStackOverhead() {
  static const std::size_t overhead = [] {
    std::size_t measured = 0;
    pthread_attr_t attributes;
    pthread_attr_init(&attributes);
    pthread_attr_setstacksize(&attributes, std::size_t{4} << 20);
    auto body = [](void* argument) -> void* {
      pthread_attr_t own;
      if (pthread_getattr_np(pthread_self(), &own) != 0) return nullptr;
      void* low = nullptr;
      std::size_t size = 0;
      if (pthread_attr_getstack(&own, &low, &size) == 0) {
        *static_cast<std::size_t*>(argument) = static_cast<std::size_t>(
            static_cast<char*>(low) + size - static_cast<char*>(__builtin_frame_address(0)));
      }
      pthread_attr_destroy(&own);
      return nullptr;
    };
    pthread_t probe;
    if (pthread_create(&probe, &attributes, body, &measured) == 0) pthread_join(probe, nullptr);
    pthread_attr_destroy(&attributes);
    return measured;
  }();
  return overhead;
}

}  // namespace corvane::testing
