#pragma once

// The kind tags of the runtime type classes (TypeKinds.def), kept in the TaggedRefCounted byte of
// every type, and the KindOf and GroupOf entries through which core::isa, cast and dynCast test
// them (core/Casting.h): a listed class is its kind, a group the range of its kinds. A class not
// listed has the kind Other: a test for a group asks dynamic_cast of it, a test for a kind answers
// false. (TypeKind, in RuntimeTypes.h, names the shared singletons, not the classes.)

#include <cstdint>

#include "core/Casting.h"
#include "core/Ref.h"

namespace corvane::model {

class Type;
#define CORVANE_TYPE(C) class C;
#define CORVANE_TYPE_GROUP(C, FIRST, LAST) class C;
#include "model/types/TypeKinds.def"

enum class TypeClassKind : std::uint8_t {
  Other,
#define CORVANE_TYPE(C) C,
#include "model/types/TypeKinds.def"
};

// The member a listed class declares to stamp its kind:
//   [[no_unique_address]] TypeClassKindStamp<TypeClassKind::C> kindStamp_{this};
template <TypeClassKind K>
using TypeClassKindStamp = core::TaggedRefCounted::Stamp<K>;

}  // namespace corvane::model

namespace corvane::core {

#define CORVANE_TYPE(C)                                                                                      \
  template <>                                                                                                \
  struct KindOf<model::C>                                                                                    \
      : KindRange<model::Type, model::TypeClassKind, model::TypeClassKind::C, model::TypeClassKind::C> {};
#define CORVANE_TYPE_GROUP(C, FIRST, LAST)                                                                   \
  template <>                                                                                                \
  struct GroupOf<model::C>                                                                                   \
      : KindRange<model::Type, model::TypeClassKind, model::TypeClassKind::FIRST, model::TypeClassKind::LAST, \
                  true> {};
#include "model/types/TypeKinds.def"

}  // namespace corvane::core
