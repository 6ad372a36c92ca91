#pragma once

// isa<T>(p), cast<T>(p), dynCast<T>(p): class tests and downcasts over a class family's kind tag.
// A family keeps a kind in each object and specializes CastTraits for each class a test may name:
//   static bool classof(const From* p)   whether *p is a T (p not null)
//   static T* doCast(From* p)            p as a T, when classof answered true
// doCast may be left out where static_cast from From to T is valid. A class without CastTraits
// answers through dynamic_cast (classes outside the kind families).

#include <cassert>
#include <concepts>
#include <type_traits>

namespace corvane::core {

template <class T>
struct CastTraits {};

namespace detail {

template <class T, class From>
concept HasKindTest = requires(const From* p) {
  { CastTraits<T>::classof(p) } -> std::same_as<bool>;
};

template <class T, class From>
concept HasKindCast = requires(From* p) { CastTraits<T>::doCast(p); };

template <class To, class From>
using CastResult = std::conditional_t<std::is_const_v<From>, const To, To>*;

}  // namespace detail

// Whether *p (not null) is a T.
template <class T, class From>
[[nodiscard]] inline bool isa(const From* p) {
  using To = std::remove_cv_t<T>;
  using Root = std::remove_cv_t<From>;
  if constexpr (std::is_base_of_v<To, Root>) {
    return true;
  } else if constexpr (detail::HasKindTest<To, Root>) {
    return CastTraits<To>::classof(p);
  } else {
    return dynamic_cast<const To*>(p) != nullptr;
  }
}

// p (not null) as a T, which it must be.
template <class T, class From>
[[nodiscard]] inline auto cast(From* p) -> detail::CastResult<std::remove_cv_t<T>, From> {
  using To = std::remove_cv_t<T>;
  using Root = std::remove_cv_t<From>;
  assert(p != nullptr && isa<To>(p));
  if constexpr (std::is_base_of_v<To, Root>) {
    return p;
  } else if constexpr (detail::HasKindCast<To, Root>) {
    return CastTraits<To>::doCast(const_cast<Root*>(p));
  } else if constexpr (detail::HasKindTest<To, Root>) {
    return static_cast<detail::CastResult<To, From>>(p);
  } else {
    return dynamic_cast<detail::CastResult<To, From>>(p);
  }
}

// p as a T, or null when p is null or not a T.
template <class T, class From>
[[nodiscard]] inline auto dynCast(From* p) -> detail::CastResult<std::remove_cv_t<T>, From> {
  using To = std::remove_cv_t<T>;
  using Root = std::remove_cv_t<From>;
  if constexpr (!detail::HasKindTest<To, Root> && !std::is_base_of_v<To, Root>) {
    return dynamic_cast<detail::CastResult<To, From>>(p);
  } else {
    return p != nullptr && isa<To>(p) ? cast<To>(p) : nullptr;
  }
}

}  // namespace corvane::core
