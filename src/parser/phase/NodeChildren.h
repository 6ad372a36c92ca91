#pragma once

// A node's children read through its class's field list where the class is one of those most
// trees are made of: the children forEachChild visits, in its order, without its virtual call and
// a callback per child. Other classes take forEachChild.

#include <cstddef>
#include <optional>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "parser/ast/AstNode.h"
#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::parser {
namespace detail {

template <class Member>
struct DeclaringClass;
template <class C, class R>
struct DeclaringClass<R C::*> {
  using type = C;
};
template <class D, class X>
inline constexpr bool kIsNodeImplOf = false;
template <class D, class B>
inline constexpr bool kIsNodeImplOf<D, NodeImpl<D, B>> = true;

// Whether D's children are NodeImpl's, from D's field list: a final class of its own kind that
// leaves forEachChild to NodeImpl.
template <class D>
inline constexpr bool kChildrenFromFields =
    std::is_final_v<D> && kAstKindOf<D> != AstKind::Other &&
    kIsNodeImplOf<D, typename DeclaringClass<decltype(&D::forEachChild)>::type>;

template <class T>
inline constexpr bool kIsNodeSequence = false;
template <class T>
inline constexpr bool kIsNodeSequence<std::vector<T*>> = true;
template <class T>
inline constexpr bool kIsNodeSequence<NodeList<T>> = true;
template <class T>
inline constexpr bool kIsNodeOptionalSequence = false;
template <class T>
inline constexpr bool kIsNodeOptionalSequence<std::optional<std::vector<T*>>> = true;

// A class's field list, made once at compile time.
template <class D>
inline constexpr auto kFields = D::fields();
// The type of D's field I.
template <class D, std::size_t I>
using FieldValue = std::remove_cvref_t<decltype(std::declval<const D&>().*(std::get<I>(kFields<D>).member))>;

// NodeImpl::visitChildren for one field: its FieldTraits' children, the source annotations read as
// the node's sequence.
template <class D, std::size_t I, class Visit>
[[gnu::always_inline]] inline void fieldChildren(const D& node, Visit& visit) {
  constexpr auto f = std::get<I>(kFields<D>);
  if constexpr (f.child) {
    using T = FieldValue<D, I>;
    if constexpr (std::is_same_v<T, CodeAnnotationsField>) {
      FieldTraits<AnnotationNodes>::children(node._codeAnnotations(), visit);
    } else {
      FieldTraits<T>::children(node.*(f.member), visit);
    }
  }
}

template <class D, class Visit, std::size_t... I>
[[gnu::always_inline]] inline void fieldsChildren(const D& node, Visit& visit, std::index_sequence<I...>) {
  (fieldChildren<D, I>(node, visit), ...);
}

template <class D, class Visit>
[[gnu::always_inline]] inline void childrenFromFields(const AstNode& node, Visit& visit) {
  static_assert(kChildrenFromFields<D>, "a class read through its fields keeps NodeImpl's children");
  fieldsChildren(static_cast<const D&>(node), visit,
                 std::make_index_sequence<std::tuple_size_v<std::remove_const_t<decltype(kFields<D>)>>>());
}

// Whether D's fields give no children but its source annotations (a field of pointer type counts
// as a child): a node of D without source annotations has none.
template <class D>
constexpr bool childlessButAnnotations() {
  return []<std::size_t... I>(std::index_sequence<I...>) {
    return ((!std::get<I>(kFields<D>).child || std::is_same_v<FieldValue<D, I>, CodeAnnotationsField> ||
             !(kIsNodeSequence<FieldValue<D, I>> || kIsNodeOptionalSequence<FieldValue<D, I>> ||
               std::is_pointer_v<FieldValue<D, I>>)) &&
            ...);
  }(std::make_index_sequence<std::tuple_size_v<std::remove_const_t<decltype(kFields<D>)>>>());
}

}  // namespace detail

// visit(AstNode*) for each child, as node.forEachChild(visit) calls it.
template <class Visit>
[[gnu::always_inline]] inline void forEachChildOf(const AstNode& node, Visit&& visit) {
  switch (node.kind()) {
#define CORVANE_CHILDREN_FROM_FIELDS(C) \
  case AstKind::C:                      \
    return detail::childrenFromFields<C>(node, visit);
    CORVANE_CHILDREN_FROM_FIELDS(VariableReferenceNode)
    CORVANE_CHILDREN_FROM_FIELDS(BinaryOpNode)
    CORVANE_CHILDREN_FROM_FIELDS(KeyValuePairNode)
    CORVANE_CHILDREN_FROM_FIELDS(KeyNode)
    CORVANE_CHILDREN_FROM_FIELDS(ObjectNode)
    CORVANE_CHILDREN_FROM_FIELDS(ArrayNode)
    CORVANE_CHILDREN_FROM_FIELDS(IfNode)
    CORVANE_CHILDREN_FROM_FIELDS(NumberNode)
    CORVANE_CHILDREN_FROM_FIELDS(StringNode)
    CORVANE_CHILDREN_FROM_FIELDS(FunctionNode)
    CORVANE_CHILDREN_FROM_FIELDS(FunctionParameters)
    CORVANE_CHILDREN_FROM_FIELDS(FunctionDirectiveNode)
    CORVANE_CHILDREN_FROM_FIELDS(FunctionCallNode)
    CORVANE_CHILDREN_FROM_FIELDS(FunctionCallParametersNode)
#undef CORVANE_CHILDREN_FROM_FIELDS
    default:
      node.forEachChild(visit);
  }
}

// Whether the node has no children, answered for names and for literals without source
// annotations (false for any other node). Every class below NameIdentifier stamps a kind of its
// own, so a node of the name's kind is of its class.
inline bool isLeafNode(const AstNode& node) {
  static_assert(detail::kIsNodeImplOf<NameIdentifier, typename detail::DeclaringClass<decltype(&NameIdentifier::forEachChild)>::type>);
  static_assert(detail::childlessButAnnotations<NameIdentifier>() && detail::childlessButAnnotations<NumberNode>() &&
                detail::childlessButAnnotations<StringNode>());
  static_assert(detail::kChildrenFromFields<NumberNode> && detail::kChildrenFromFields<StringNode>);
  switch (node.kind()) {
    case AstKind::NameIdentifier:
      return true;
    case AstKind::NumberNode:
    case AstKind::StringNode:
      return node._codeAnnotations().empty();
    default:
      return false;
  }
}

// The name a variable reference without source annotations holds as its only child when that
// name is a leaf (of the name's own kind); null for any other node.
inline const AstNode* soleNameOf(const AstNode& node) {
  static_assert(detail::kChildrenFromFields<VariableReferenceNode> &&
                std::tuple_size_v<std::remove_const_t<decltype(detail::kFields<VariableReferenceNode>)>> == 2 &&
                std::is_same_v<detail::FieldValue<VariableReferenceNode, 0>, NameIdentifier*> &&
                std::is_same_v<detail::FieldValue<VariableReferenceNode, 1>, CodeAnnotationsField>);
  if (node.kind() != AstKind::VariableReferenceNode || !node._codeAnnotations().empty()) return nullptr;
  const NameIdentifier* name = static_cast<const VariableReferenceNode&>(node).variable();
  return name && name->kind() == AstKind::NameIdentifier ? name : nullptr;
}

}  // namespace corvane::parser
