/*
 * Holds the two ways a type expression names another type: by a reference with optional type
 * arguments, or by selecting a key from a type node. A selector wraps the node to its left, so a
 * chain is a nest whose innermost node is the leftmost type. Both kinds carry their own schemas
 * and annotations, which can be replaced in place, and a reference also lets its arguments be
 * replaced. Such a change is seen by everyone who holds a pointer to the node.
 */
#pragma once

#include <optional>
#include <tuple>
#include <utility>
#include <vector>

#include "parser/ast/NodeImpl.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/variables/NameIdentifier.h"

namespace corvane::parser {

using CorvTypeNodes = std::vector<CorvTypeNode*>;

// A reference to a named type (built-in, declared, a type parameter or module-qualified), with
// optional type arguments: absent when no angle brackets were written, which differs from an
// empty argument list. The type-parameter check completes the arguments in place.
class TypeReferenceNode final : public NodeImpl<TypeReferenceNode, CorvTypeNodeWithSchema> {
 public:
  // With the defaults this is a bare name: typeArguments stays absent, not empty, and both schemas
  // are null.
  explicit TypeReferenceNode(NameIdentifier* variable, std::optional<CorvTypeNodes> typeArguments = std::nullopt,
                             SchemaNode* maybeSchema = nullptr, SchemaNode* maybeTypeSchema = nullptr,
                             AnnotationNodes codeAnnotations = {})
      : variable_(variable),
        typeArguments_(std::move(typeArguments)),
        maybeSchema_(maybeSchema),
        maybeTypeSchema_(maybeTypeSchema),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  NameIdentifier* variable() const noexcept { return variable_; }
  // Check that the optional is set before reading the list: `T` has none, while `T<A>` has a list
  // of one.
  const std::optional<CorvTypeNodes>& typeArguments() const noexcept { return typeArguments_; }
  // Replaces the whole list, and std::nullopt turns the node back into a reference without
  // arguments. The arguments are children, so childrenChanged must follow the assignment.
  // Iterators into the former list are no longer valid afterwards.
  void typeArguments(std::optional<CorvTypeNodes> arguments) {
    typeArguments_ = std::move(arguments);
    childrenChanged();
  }

  // withSchema and withTypeSchema return TypeReferenceNode*, not the base type, so calls can be
  // chained without losing the class.
  CORVANE_TYPE_SCHEMAS(TypeReferenceNode, maybeSchema_, maybeTypeSchema_)
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("variable", &TypeReferenceNode::variable_),
                      field("typeArguments", &TypeReferenceNode::typeArguments_),
                      field("maybeSchema", &TypeReferenceNode::maybeSchema_),
                      field("maybeTypeSchema", &TypeReferenceNode::maybeTypeSchema_),
                      field("codeAnnotations", &TypeReferenceNode::codeAnnotations_)};
  }

 private:
  NameIdentifier* variable_;
  std::optional<CorvTypeNodes> typeArguments_;
  SchemaNode* maybeSchema_;
  SchemaNode* maybeTypeSchema_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// The type of one key selected from another type (`Type.key`); selectors chain left to right,
// each wrapping the previous node.
class TypeSelectorNode final : public NodeImpl<TypeSelectorNode, CorvTypeNodeWithSchema> {
 public:
  // The selector comes first although the source writes it last. For `A.b.c` the inner node is
  // made from `b` and the reference to `A`, then the outer one from `c` and that inner node.
  TypeSelectorNode(NameNode* selector, CorvTypeNode* corvTypeNode, SchemaNode* maybeSchema = nullptr,
                   SchemaNode* maybeTypeSchema = nullptr, AnnotationNodes codeAnnotations = {})
      : selector_(selector),
        corvTypeNode_(corvTypeNode),
        maybeSchema_(maybeSchema),
        maybeTypeSchema_(maybeTypeSchema),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  NameNode* selector() const noexcept { return selector_; }
  // Following this pointer while it leads to another TypeSelectorNode walks the chain from right
  // to left.
  CorvTypeNode* corvTypeNode() const noexcept { return corvTypeNode_; }

  CORVANE_TYPE_SCHEMAS(TypeSelectorNode, maybeSchema_, maybeTypeSchema_)
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("selector", &TypeSelectorNode::selector_),
                      field("corvTypeNode", &TypeSelectorNode::corvTypeNode_),
                      field("maybeSchema", &TypeSelectorNode::maybeSchema_),
                      field("maybeTypeSchema", &TypeSelectorNode::maybeTypeSchema_),
                      field("codeAnnotations", &TypeSelectorNode::codeAnnotations_)};
  }

 private:
  NameNode* selector_;
  CorvTypeNode* corvTypeNode_;
  // These belong to this selection alone; the wrapped node keeps its own schemas, and setting one
  // here leaves those as they are.
  SchemaNode* maybeSchema_;
  SchemaNode* maybeTypeSchema_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace corvane::parser
