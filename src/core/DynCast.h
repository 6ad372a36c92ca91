#pragma once

// dynCast<T>(p): dynamic_cast<T*>(p), made cheap for the compile's node tests (thousands a module,
// most of them failing), where the library's dynamic_cast walks the class graph comparing type
// names as strings.
// - T final: one comparison of type records. A final class has no subclass, so an object is a T
//   exactly when its dynamic type is T. The engine's code is one image with one type record per
//   class, as the other exact-class tests here rely on.
// - Any other T: an object of class T exactly is one comparison too; otherwise the answer depends
//   only on the object's class and on which of its parts p points at, so it is recorded per such
//   pair in a small table of the cast (records made once, never changed or freed; a pair that
//   finds no free slot takes the plain cast every time).

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>
#include <typeinfo>

namespace corvane::core {

namespace detail {

// What dynamic_cast to one target answered for objects of one class seen through one part.
struct CastRecord {
  const std::type_info* type;
  std::ptrdiff_t part;   // where the part lies in the whole object
  std::ptrdiff_t found;  // where the target lies from the part
  bool cast;             // whether the cast succeeded
};

inline constexpr std::size_t kCastSlots = 32;
inline constexpr std::size_t kCastProbes = 4;

}  // namespace detail

template <class T, class S>
inline T* dynCast(S* p) noexcept {
  static_assert(std::is_polymorphic_v<S>);
  if constexpr (std::is_final_v<T> && requires(S* q) { static_cast<T*>(q); }) {
    return p != nullptr && &typeid(*p) == &typeid(T) ? static_cast<T*>(p) : nullptr;
  } else {
    if (p == nullptr) return nullptr;
    if constexpr (requires(S* q) { static_cast<T*>(q); }) {
      if (&typeid(*p) == &typeid(T)) return static_cast<T*>(p);
    }
    static std::atomic<const detail::CastRecord*> records[detail::kCastSlots];
    const std::type_info* type = &typeid(*p);
    const auto* at = reinterpret_cast<const char*>(p);
    const std::ptrdiff_t part = at - static_cast<const char*>(dynamic_cast<const void*>(p));
    const std::size_t home = reinterpret_cast<std::uintptr_t>(type) >> 4;
    std::atomic<const detail::CastRecord*>* free = nullptr;
    for (std::size_t k = 0; k < detail::kCastProbes; ++k) {
      std::atomic<const detail::CastRecord*>& slot = records[(home + k) % detail::kCastSlots];
      const detail::CastRecord* record = slot.load(std::memory_order_acquire);
      if (record == nullptr) {
        free = &slot;
        break;
      }
      if (record->type == type && record->part == part) {
        if (!record->cast) return nullptr;
        return reinterpret_cast<T*>(const_cast<char*>(at + record->found));
      }
    }
    T* result = dynamic_cast<T*>(p);
    if (free != nullptr) {
      const auto* target = reinterpret_cast<const char*>(result);
      const auto* made = new (std::nothrow) detail::CastRecord{type, part, result ? target - at : 0, result != nullptr};
      const detail::CastRecord* empty = nullptr;
      if (made && !free->compare_exchange_strong(empty, made, std::memory_order_acq_rel)) delete made;
    }
    return result;
  }
}

}  // namespace corvane::core
