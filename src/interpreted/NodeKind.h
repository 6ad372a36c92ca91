#pragma once

// The kind tag of executable nodes: one enumerator per node class of NodeKinds.def, kept in every
// node (ValueNode::nodeKind), and the KindOf and GroupOf entries through which core::isa, cast and
// dynCast test it (core/Casting.h): a listed class is its kind, a group the range of its kinds.

#include <cstdint>

#include "core/Casting.h"

namespace corvane::interpreted {

class ValueNode;
#define CORVANE_NODE(C) class C;
#define CORVANE_NODE_GROUP(C, FIRST, LAST) class C;
#include "interpreted/NodeKinds.def"

enum class NodeKind : std::uint8_t {
  // A node class outside the list: its group tests take dynamic_cast.
  Other,
#define CORVANE_NODE(C) C,
#include "interpreted/NodeKinds.def"
};

// The member a listed class declares to stamp its kind (made after the bases, so the most derived
// stamp is the one kept):
//   [[no_unique_address]] NodeKindStamp<NodeKind::C> kindStamp_{this};
template <NodeKind K>
struct NodeKindStamp {
  explicit NodeKindStamp(ValueNode* node) noexcept;
};

}  // namespace corvane::interpreted

namespace corvane::core {

#define CORVANE_NODE(C)                                                                                   \
  template <>                                                                                             \
  struct KindOf<interpreted::C>                                                                           \
      : KindRange<interpreted::ValueNode, interpreted::NodeKind, interpreted::NodeKind::C, interpreted::NodeKind::C> {};
#define CORVANE_NODE_GROUP(C, FIRST, LAST)                                                                \
  template <>                                                                                             \
  struct GroupOf<interpreted::C> : KindRange<interpreted::ValueNode, interpreted::NodeKind,               \
                                             interpreted::NodeKind::FIRST, interpreted::NodeKind::LAST, true> {};
#include "interpreted/NodeKinds.def"

}  // namespace corvane::core
