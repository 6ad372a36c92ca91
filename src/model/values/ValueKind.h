#pragma once

// The kind tags of values, array sequences and object sequences (ValueKinds.def), kept in the
// TaggedRefCounted byte of every object, and the KindOf and GroupOf entries through which
// core::isa, cast and dynCast test them (core/Casting.h): a listed class is its kind, a group the
// range of its kinds. A class not listed has the kind Other: a test for a group asks dynamic_cast
// of it (but for a closed group), a test for a kind answers false.

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "core/Casting.h"
#include "core/Ref.h"

#define CORVANE_VALUE(NS, C) \
  namespace corvane::NS {    \
  class C;                   \
  }
#define CORVANE_VALUE_GROUP(NS, C, FIRST, LAST) CORVANE_VALUE(NS, C)
#define CORVANE_ARRAY_SEQ(NS, C) CORVANE_VALUE(NS, C)
#define CORVANE_OBJECT_SEQ(NS, C) CORVANE_VALUE(NS, C)
#define CORVANE_OBJECT_SEQ_GROUP(NS, C, FIRST, LAST) CORVANE_VALUE(NS, C)
#include "model/values/ValueKinds.def"

namespace corvane::model {

class Value;
class ArraySeq;
class ObjectSeq;

enum class ValueKind : std::uint8_t {
  Other,
#define CORVANE_VALUE(NS, C) C,
#include "model/values/ValueKinds.def"
};

enum class ArraySeqKind : std::uint8_t {
  Other,
#define CORVANE_ARRAY_SEQ(NS, C) C,
#include "model/values/ValueKinds.def"
};

enum class ObjectSeqKind : std::uint8_t {
  Other,
#define CORVANE_OBJECT_SEQ(NS, C) C,
#include "model/values/ValueKinds.def"
};

inline constexpr std::size_t kValueKindCount = 1
#define CORVANE_VALUE(NS, C) +1
#include "model/values/ValueKinds.def"
    ;

// The member a listed class declares to stamp its kind:
//   [[no_unique_address]] ValueKindStamp<ValueKind::C> kindStamp_{this};
template <ValueKind K>
using ValueKindStamp = core::TaggedRefCounted::Stamp<K>;
template <ArraySeqKind K>
using ArraySeqKindStamp = core::TaggedRefCounted::Stamp<K>;
template <ObjectSeqKind K>
using ObjectSeqKindStamp = core::TaggedRefCounted::Stamp<K>;

}  // namespace corvane::model

namespace corvane::core {

#define CORVANE_VALUE(NS, C) \
  template <>                \
  struct KindOf<NS::C> : KindRange<model::Value, model::ValueKind, model::ValueKind::C, model::ValueKind::C> {};
#define CORVANE_ARRAY_SEQ(NS, C)                                                                        \
  template <>                                                                                           \
  struct KindOf<NS::C>                                                                                  \
      : KindRange<model::ArraySeq, model::ArraySeqKind, model::ArraySeqKind::C, model::ArraySeqKind::C> {};
#define CORVANE_OBJECT_SEQ(NS, C)                                                                           \
  template <>                                                                                               \
  struct KindOf<NS::C>                                                                                      \
      : KindRange<model::ObjectSeq, model::ObjectSeqKind, model::ObjectSeqKind::C, model::ObjectSeqKind::C> {};
#define CORVANE_VALUE_GROUP(NS, C, FIRST, LAST) \
  template <>                                   \
  struct GroupOf<NS::C> : KindRange<model::Value, model::ValueKind, model::ValueKind::FIRST, model::ValueKind::LAST, true> {};
#define CORVANE_OBJECT_SEQ_GROUP(NS, C, FIRST, LAST)                                                            \
  template <>                                                                                                   \
  struct GroupOf<NS::C> : KindRange<model::ObjectSeq, model::ObjectSeqKind, model::ObjectSeqKind::FIRST,        \
                                    model::ObjectSeqKind::LAST, true, true> {};
#include "model/values/ValueKinds.def"

}  // namespace corvane::core
