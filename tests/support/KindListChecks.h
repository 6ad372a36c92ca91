#pragma once

// Compile-time checks of a kind list (the KindOf and GroupOf entries of core/Casting.h) against the
// classes it names.

#include <type_traits>

#include "core/Casting.h"

namespace corvane::testing {

// A kind's class derives from the family's root and is final unless a group of its own covers its
// subclasses; a group's range holds exactly the listed classes derived from it.
template <class Root, class... Classes>
struct KindList {
  template <class C>
  static constexpr bool kindSound() {
    return std::is_base_of_v<Root, C> && (std::is_final_v<C> || core::detail::HasGroup<C>);
  }
  template <class G>
  static constexpr bool groupSound() {
    return ((core::inKinds<G>(core::kKindOf<Classes>) == std::is_base_of_v<G, Classes>) && ...);
  }
};

}  // namespace corvane::testing
