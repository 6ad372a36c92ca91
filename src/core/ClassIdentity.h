#pragma once

// isClass<T>(type): typeid(T) == type for a test asked again and again of a few classes. The
// standard comparison compares the classes' names when their type infos differ (a string
// comparison on every miss); the classes found different here are remembered (type infos live
// as long as the process), so a repeated miss is a few loads.

#include <atomic>
#include <cstddef>
#include <type_traits>
#include <typeinfo>

namespace corvane::core {

template <class T>
[[gnu::always_inline]] inline bool isClass(const std::type_info& type) noexcept {
  // typeid is the question itself, a class identity; the address of the type info answers most.
  if (&type == &typeid(T)) [[likely]] return true;
  static constexpr std::size_t kKept = 4;
  static std::atomic<const std::type_info*> others[kKept]{};
  static std::atomic<std::size_t> next{0};
  for (const auto& other : others) {
    if (other.load(std::memory_order_relaxed) == &type) return false;
  }
  const bool same = type == typeid(T);  // the standard comparison, by name, once per other class
  if (!same) others[next.fetch_add(1, std::memory_order_relaxed) % kKept].store(&type, std::memory_order_relaxed);
  return same;
}

// other as a T when its class is exactly T, else null: the test of a record's equals, since equality
// holds only between objects of one class (a subclass with more fields is never equal to its base).
// typeid is the right tool here: the record families have no kind tag, and an equals asks it once.
template <class T, class Base>
[[nodiscard]] inline const T* sameClass(const Base& other) noexcept {
  static_assert(std::is_base_of_v<Base, T>);
  return typeid(other) == typeid(T) ? static_cast<const T*>(&other) : nullptr;  // the exact class of a record's equals
}

}  // namespace corvane::core
