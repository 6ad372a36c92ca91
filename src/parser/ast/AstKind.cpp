/*
 * Expands one list of node classes several times, each time with different macros, to build
 * compile-time checks, a table of group bits indexed by kind, the interface casts and the kind
 * names. The tables and the switch therefore stay in step with the list, as long as the kind enum
 * follows the same order and ends with Other. Listed kinds are answered from the kind alone, while
 * a node of kind Other has no group bits and goes through dynamic_cast. The headers of the listed
 * classes are needed because the base-class tests work on complete types.
 */
#include "parser/ast/AstKind.h"

#include <type_traits>

#include "parser/ErrorAstNode.h"
#include "parser/ExpressionErrorNodes.h"
#include "parser/ast/AstNode.h"
#include "parser/ast/CommentNode.h"
#include "parser/ast/DirectivesCapableNode.h"
#include "parser/ast/TwoOperandNode.h"
#include "parser/ast/UndefinedExpressionNode.h"
#include "parser/ast/annotation/AnnotationCapableNode.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/DirectiveNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/ScopeNode.h"
#include "parser/ast/header/directives/AnnotationDirectiveNode.h"
#include "parser/ast/header/directives/DirectiveOption.h"
#include "parser/ast/header/directives/ErrorDirectiveNode.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/ImportDirective.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/NamespaceDirective.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/header/directives/VersionDirective.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/module/ModuleNode.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternExpressionNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/DateTimeNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/PairNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"

namespace corvane::parser {

namespace {

// Each entry of the list against its class: a node class is final, a base is not, an interface is
// no node class.
#define CORVANE_AST_NODE(C)                                                              \
  static_assert(std::is_base_of_v<AstNode, C> && std::is_final_v<C> && !std::is_abstract_v<C>, \
                #C " is listed as a final node class");
#define CORVANE_AST_BASE(C) \
  static_assert(std::is_base_of_v<AstNode, C> && !std::is_final_v<C>, #C " is listed as a node class with subclasses");
// Same condition as for a base, but an abstract entry gets only a group bit below, with no row in
// the tables indexed by kind.
#define CORVANE_AST_ABSTRACT(C) \
  static_assert(std::is_base_of_v<AstNode, C> && !std::is_final_v<C>, #C " is listed as an abstract node class");
#define CORVANE_AST_INTERFACE(C) static_assert(!std::is_base_of_v<AstNode, C>, #C " is listed as an interface");
#include "parser/ast/AstKinds.def"

// A shift by 64 or more would be undefined. The check covers the whole enum only while
// InputOutputDirective is its last group.
static_assert(static_cast<std::size_t>(AstGroup::InputOutputDirective) < 64, "one bit per group in a 64-bit word");

// The groups of class C: one bit per group it belongs to.
template <class C>
constexpr std::uint64_t groupsOf() {
  std::uint64_t bits = 0;
// A class counts as its own base here, so a listed base also carries its own group's bit. A class
// under groups numbered 0 and 3 gets 1 | 8 = 9.
#define CORVANE_AST_BASE(G) \
  if constexpr (std::is_base_of_v<G, C>) bits |= std::uint64_t{1} << static_cast<unsigned>(AstGroup::G);
#define CORVANE_AST_ABSTRACT(G) CORVANE_AST_BASE(G)
#define CORVANE_AST_INTERFACE(G) CORVANE_AST_BASE(G)
#include "parser/ast/AstKinds.def"
  return bits;
}

}  // namespace

namespace detail {

// Rows are found by position, so their order must be that of the kinds. A missing row would not
// fail to compile: the later ones would shift and the end would be filled with 0.
const std::uint64_t kAstKindGroups[kAstKindCount] = {
#define CORVANE_AST_NODE(C) groupsOf<C>(),
#define CORVANE_AST_BASE(C) groupsOf<C>(),
#include "parser/ast/AstKinds.def"
    0,  // Other
};

// The node must not be null, since its kind is read first.
template <class I>
I* astInterfaceOf(AstNode* node) noexcept {
  switch (node->kind()) {
// An interface does not derive from AstNode, so the pointer goes down to the concrete class first
// and the return then converts it to the interface, adjusting the address where needed.
#define CORVANE_AST_NODE(C)                                                     \
  case AstKind::C:                                                              \
    if constexpr (std::is_base_of_v<I, C>) return static_cast<C*>(node);        \
    return nullptr;
#define CORVANE_AST_BASE(C) CORVANE_AST_NODE(C)
#include "parser/ast/AstKinds.def"
    case AstKind::Other:
      return dynamic_cast<I*>(node);  // the fallback of core::dynCast for a node class outside the list
  }
  return nullptr;
}

template <class T>
bool otherNodeIs(const AstNode* node) noexcept {
  // The fallback of core::isa for a node of a class outside the list (kind Other).
  return dynamic_cast<const T*>(node) != nullptr;
}

template <class T>
T* otherNodeAs(AstNode* node) noexcept {
  // The fallback of core::cast and dynCast for a node of a class outside the list.
  return dynamic_cast<T*>(node);
}

// The templates are defined in this source file, so other sources can link only to the
// instantiations made here. Final classes need none, because no class outside the list can derive
// from them.
#define CORVANE_AST_BASE(C) template bool otherNodeIs<C>(const AstNode*) noexcept;
#define CORVANE_AST_ABSTRACT(C) CORVANE_AST_BASE(C)
// Interfaces also need the casting forms, as a static_cast from AstNode cannot reach them.
#define CORVANE_AST_INTERFACE(C)                                   \
  template bool otherNodeIs<C>(const AstNode*) noexcept;           \
  template C* otherNodeAs<C>(AstNode*) noexcept;                   \
  template C* astInterfaceOf<C>(AstNode*) noexcept;
#include "parser/ast/AstKinds.def"

}  // namespace detail

// The kind is used as an index without a range check. The returned view points at a string
// literal, so it stays valid for the whole run.
std::string_view astKindName(AstKind kind) noexcept {
  static constexpr std::string_view kNames[kAstKindCount] = {
#define CORVANE_AST_NODE(C) #C,
#define CORVANE_AST_BASE(C) #C,
#include "parser/ast/AstKinds.def"
      "Other",
  };
  return kNames[static_cast<std::size_t>(kind)];
}

}  // namespace corvane::parser
