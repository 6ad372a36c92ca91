#pragma once

// dynCast<T>(p): dynamic_cast<T*>(p), taken as one comparison of type records when T is final.
// A final class has no subclass, so an object is a T exactly when its dynamic type is T; the
// library's dynamic_cast walks the class graph instead, comparing type names as strings, which
// the compile's node tests (thousands of failing casts a module) paid for. The engine's code is
// one image with one type record per class, as the other exact-class tests here rely on. Any
// other target (an interface, a base with subclasses, a virtual base as source) is a
// dynamic_cast.

#include <type_traits>
#include <typeinfo>

namespace corvane::core {

template <class T, class S>
[[gnu::always_inline]] inline T* dynCast(S* p) noexcept {
  static_assert(std::is_polymorphic_v<S>);
  if constexpr (std::is_final_v<T> && requires(S* q) { static_cast<T*>(q); }) {
    return p != nullptr && &typeid(*p) == &typeid(T) ? static_cast<T*>(p) : nullptr;
  } else {
    return dynamic_cast<T*>(p);
  }
}

}  // namespace corvane::core
