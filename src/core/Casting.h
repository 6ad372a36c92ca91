#pragma once

// isa<T>(p), cast<T>(p), dynCast<T>(p): class tests and downcasts over a class family's kind tag.
// A family keeps a kind in each object and specializes CastTraits for each class a test may name:
//   static bool classof(const From* p)   whether *p is a T (p not null)
//   static T* doCast(From* p)            p as a T, when classof answered true
// doCast may be left out where static_cast from From to T is valid. A class without CastTraits
// answers through dynamic_cast (classes outside the kind families).

#include <cassert>
#include <concepts>
#include <cstdint>
#include <type_traits>

namespace corvane::core {

template <class T>
struct CastTraits {};

// Families whose groups are ranges of kinds listed one after another (Clang's statement classes):
// each listed class specializes KindOf (its own kind) or GroupOf (its group's range) with a
// KindRange; the family's root answers classTag(), the byte of its kind. CastTraits then compare
// the tag, or check the range; for a class outside the list (the kind Other, 0) a group's test asks
// dynamic_cast unless the group is closed (it lists every class in it).
template <class Root, class Kind, Kind First, Kind Last, bool Group = false, bool Closed = false>
struct KindRange {
  using RootType = Root;
  using KindType = Kind;
  static constexpr Kind first = First;
  static constexpr Kind last = Last;
  static constexpr bool group = Group;
  static constexpr bool closed = Closed;
};
template <class T>
struct KindOf {};
template <class T>
struct GroupOf {};

namespace detail {
template <class T>
concept HasGroup = requires { GroupOf<T>::first; };
template <class T>
concept HasKind = requires { KindOf<T>::first; };
template <class T>
struct ListedKinds : KindOf<T> {};
template <HasGroup T>
struct ListedKinds<T> : GroupOf<T> {};
}  // namespace detail

template <class T>
concept ListedKind = detail::HasGroup<T> || detail::HasKind<T>;

template <class Kind>
[[gnu::always_inline]] constexpr bool kindIn(Kind kind, Kind first, Kind last) noexcept {
  return static_cast<unsigned>(static_cast<std::uint8_t>(kind) - static_cast<std::uint8_t>(first)) <=
         static_cast<unsigned>(static_cast<std::uint8_t>(last) - static_cast<std::uint8_t>(first));
}

// The kind of a listed class.
template <detail::HasKind T>
inline constexpr auto kKindOf = KindOf<T>::first;

// Whether the kind is one of a listed class or group.
template <ListedKind T>
constexpr bool inKinds(typename detail::ListedKinds<T>::KindType kind) noexcept {
  return kindIn(kind, detail::ListedKinds<T>::first, detail::ListedKinds<T>::last);
}

template <ListedKind T>
struct CastTraits<T> {
  using Kinds = detail::ListedKinds<T>;
  using Root = typename Kinds::RootType;
  using Kind = typename Kinds::KindType;

  template <class From>
    requires std::is_base_of_v<Root, From>
  [[gnu::always_inline]] static bool classof(const From* object) {
    const Kind kind = static_cast<Kind>(object->classTag());
    if constexpr (Kinds::group) {
      if (kindIn(kind, Kinds::first, Kinds::last)) return true;
      if constexpr (Kinds::closed) {
        return false;
      } else {
        // The fallback for a class outside the list: an open group asks the class itself.
        return kind == Kind::Other && dynamic_cast<const T*>(object) != nullptr;
      }
    } else {
      return kind == Kinds::first;
    }
  }

  // An interface outside the family's classes is reached by a cross cast.
  template <class From>
    requires(std::is_base_of_v<Root, From> && !std::is_base_of_v<Root, T>)
  static T* doCast(From* object) {
    return dynamic_cast<T*>(object);  // cross cast: T stands beside the family's classes
  }
};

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
    return dynamic_cast<const To*>(p) != nullptr;  // the fallback for a class without a kind tag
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
    return dynamic_cast<detail::CastResult<To, From>>(p);  // the fallback for a class without a kind tag
  }
}

// p as a T, or null when p is null or not a T.
template <class T, class From>
[[nodiscard]] inline auto dynCast(From* p) -> detail::CastResult<std::remove_cv_t<T>, From> {
  using To = std::remove_cv_t<T>;
  using Root = std::remove_cv_t<From>;
  if constexpr (!detail::HasKindTest<To, Root> && !std::is_base_of_v<To, Root>) {
    return dynamic_cast<detail::CastResult<To, From>>(p);  // the fallback for a class without a kind tag
  } else {
    return p != nullptr && isa<To>(p) ? cast<To>(p) : nullptr;
  }
}

}  // namespace corvane::core
