#pragma once

// isClass<T>(type): typeid(T) == type for a test asked again and again of a few classes. The
// standard comparison compares the classes' names when their type infos differ (a string
// comparison on every miss); the classes found different here are remembered (type infos live
// as long as the process), so a repeated miss is a few loads.

#include <atomic>
#include <cstddef>
#include <typeinfo>

namespace corvane::core {

template <class T>
[[gnu::always_inline]] inline bool isClass(const std::type_info& type) noexcept {
  if (&type == &typeid(T)) [[likely]] return true;
  static constexpr std::size_t kKept = 4;
  static std::atomic<const std::type_info*> others[kKept]{};
  static std::atomic<std::size_t> next{0};
  for (const auto& other : others) {
    if (other.load(std::memory_order_relaxed) == &type) return false;
  }
  const bool same = type == typeid(T);
  if (!same) others[next.fetch_add(1, std::memory_order_relaxed) % kKept].store(&type, std::memory_order_relaxed);
  return same;
}

}  // namespace corvane::core
