#pragma once

// The kind tag of syntax-tree nodes: one enumerator per node class of AstKinds.def, kept in every
// node (AstNode::kind), and the CastTraits that make core::isa, cast and dynCast test it. A final
// class is one kind; a class with subclasses, an abstract class or an interface is a group, a bit
// in the table of its kinds' groups (AstKind.cpp, made from the classes themselves).

#include <cstdint>
#include <string_view>
#include <type_traits>

#include "core/Casting.h"

namespace corvane::parser {

class AstNode;
#define CORVANE_AST_NODE(C) class C;
#define CORVANE_AST_BASE(C) class C;
#define CORVANE_AST_ABSTRACT(C) class C;
#define CORVANE_AST_INTERFACE(C) class C;
#include "parser/ast/AstKinds.def"

enum class AstKind : std::uint8_t {
#define CORVANE_AST_NODE(C) C,
#define CORVANE_AST_BASE(C) C,
#include "parser/ast/AstKinds.def"
  // A node class outside the list (test fixtures): its tests take dynamic_cast.
  Other,
};

inline constexpr std::size_t kAstKindCount = static_cast<std::size_t>(AstKind::Other) + 1;

enum class AstGroup : std::uint8_t {
#define CORVANE_AST_BASE(C) C,
#define CORVANE_AST_ABSTRACT(C) C,
#define CORVANE_AST_INTERFACE(C) C,
#include "parser/ast/AstKinds.def"
};

// The class name of a kind ("Other" for classes outside the list).
std::string_view astKindName(AstKind kind) noexcept;

namespace detail {

// The groups of each kind, one bit per AstGroup.
extern const std::uint64_t kAstKindGroups[kAstKindCount];

inline bool inAstGroup(AstKind kind, AstGroup group) noexcept {
  return (kAstKindGroups[static_cast<std::size_t>(kind)] >> static_cast<unsigned>(group)) & 1u;
}

// The kind a class's constructor stamps on its objects.
template <class T>
inline constexpr AstKind kAstKindOf = AstKind::Other;
#define CORVANE_AST_NODE(C) \
  template <>               \
  inline constexpr AstKind kAstKindOf<C> = AstKind::C;
#define CORVANE_AST_BASE(C) CORVANE_AST_NODE(C)
#include "parser/ast/AstKinds.def"

// An interface of a node (null when the node has not got it): a switch over the kinds.
template <class I>
I* astInterfaceOf(AstNode* node) noexcept;

// Whether a node outside the list has the class (through dynamic_cast).
template <class T>
bool otherNodeIs(const AstNode* node) noexcept;
template <class T>
T* otherNodeAs(AstNode* node) noexcept;

}  // namespace detail
}  // namespace corvane::parser

namespace corvane::core {

#define CORVANE_AST_NODE(C)                                 \
  template <>                                               \
  struct CastTraits<parser::C> {                            \
    template <class From>                                   \
      requires std::is_base_of_v<parser::AstNode, From>     \
    static bool classof(const From* node) {                 \
      return node->kind() == parser::AstKind::C;            \
    }                                                       \
  };
#define CORVANE_AST_GROUP_TEST(C)                                                                       \
  template <class From>                                                                                 \
    requires std::is_base_of_v<parser::AstNode, From>                                                   \
  static bool classof(const From* node) {                                                               \
    if (node->kind() == parser::AstKind::Other) return parser::detail::otherNodeIs<parser::C>(node);   \
    return parser::detail::inAstGroup(node->kind(), parser::AstGroup::C);                               \
  }
#define CORVANE_AST_BASE(C)         \
  template <>                       \
  struct CastTraits<parser::C> {    \
    CORVANE_AST_GROUP_TEST(C)       \
  };
#define CORVANE_AST_ABSTRACT(C) CORVANE_AST_BASE(C)
#define CORVANE_AST_INTERFACE(C)                                                       \
  template <>                                                                          \
  struct CastTraits<parser::C> {                                                       \
    CORVANE_AST_GROUP_TEST(C)                                                          \
    template <class From>                                                              \
      requires std::is_base_of_v<parser::AstNode, From>                                \
    static parser::C* doCast(From* node) {                                             \
      if (node->kind() == parser::AstKind::Other) return parser::detail::otherNodeAs<parser::C>(node); \
      return parser::detail::astInterfaceOf<parser::C>(node);                          \
    }                                                                                  \
  };
#include "parser/ast/AstKinds.def"
#undef CORVANE_AST_GROUP_TEST

}  // namespace corvane::core
