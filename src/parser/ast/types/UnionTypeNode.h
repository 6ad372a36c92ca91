#pragma once

#include <string>
#include <tuple>
#include <utility>

#include "parser/ast/types/TypeReferenceNode.h"

namespace corvane::parser {

namespace detail {

// The shape shared by unions and intersections: the member types in written order.
template <class Derived>
class MemberTypesNode : public NodeImpl<Derived, CorvTypeNodeWithSchema> {
 public:
  explicit MemberTypesNode(CorvTypeNodes of, SchemaNode* maybeSchema = nullptr,
                           SchemaNode* maybeTypeSchema = nullptr, AnnotationNodes codeAnnotations = {})
      : of_(std::move(of)),
        maybeSchema_(maybeSchema),
        maybeTypeSchema_(maybeTypeSchema),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  const CorvTypeNodes& of() const noexcept { return of_; }
  // For the parser, which extends the chain it is reading by one member at a time.
  void appendMember(CorvTypeNode* member) { of_.push_back(member); }
  void appendMembers(const CorvTypeNodes& members) { of_.insert(of_.end(), members.begin(), members.end()); }

  CORVANE_TYPE_SCHEMAS(MemberTypesNode, maybeSchema_, maybeTypeSchema_)
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("of", &MemberTypesNode::of_), field("maybeSchema", &MemberTypesNode::maybeSchema_),
                      field("maybeTypeSchema", &MemberTypesNode::maybeTypeSchema_),
                      field("codeAnnotations", &MemberTypesNode::codeAnnotations_)};
  }

 private:
  CorvTypeNodes of_;
  SchemaNode* maybeSchema_;
  SchemaNode* maybeTypeSchema_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

}  // namespace detail

// A union ("|"): a value has one of the member types. Member order counts in equality.
class UnionTypeNode final : public detail::MemberTypesNode<UnionTypeNode> {
 public:
  using MemberTypesNode::MemberTypesNode;
};

// An intersection ("&"); never equal to a union with the same members.
class IntersectionTypeNode final : public detail::MemberTypesNode<IntersectionTypeNode> {
 public:
  using MemberTypesNode::MemberTypesNode;
};

// A type whose only value is one literal (a string, number or boolean literal node).
class LiteralTypeNode final : public NodeImpl<LiteralTypeNode, CorvTypeNodeWithSchema> {
 public:
  explicit LiteralTypeNode(AstNode* value, SchemaNode* maybeSchema = nullptr,
                           SchemaNode* maybeTypeSchema = nullptr, AnnotationNodes codeAnnotations = {})
      : value_(value),
        maybeSchema_(maybeSchema),
        maybeTypeSchema_(maybeTypeSchema),
        codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))) {}

  AstNode* value() const noexcept { return value_; }

  CORVANE_TYPE_SCHEMAS(LiteralTypeNode, maybeSchema_, maybeTypeSchema_)
  CORVANE_CODE_ANNOTATIONS(codeAnnotations_)

  static constexpr auto fields() {
    return std::tuple{field("value", &LiteralTypeNode::value_), field("maybeSchema", &LiteralTypeNode::maybeSchema_),
                      field("maybeTypeSchema", &LiteralTypeNode::maybeTypeSchema_),
                      field("codeAnnotations", &LiteralTypeNode::codeAnnotations_)};
  }

 private:
  AstNode* value_;
  SchemaNode* maybeSchema_;
  SchemaNode* maybeTypeSchema_;
  [[no_unique_address]] CodeAnnotationsField codeAnnotations_;
};

// A type the engine supplies under an identifier (a type directive written `type X = ???`). It
// holds only an optional schema and never changes.
class NativeTypeNode final : public NodeImpl<NativeTypeNode, CorvTypeNode> {
 public:
  explicit NativeTypeNode(std::string typeId, SchemaNode* asSchema = nullptr)
      : typeId_(std::move(typeId)), asSchema_(asSchema) {}

  const std::string& typeId() const noexcept { return typeId_; }
  SchemaNode* asSchema() const override { return asSchema_; }

  static constexpr auto fields() {
    return std::tuple{field("typeId", &NativeTypeNode::typeId_), field("asSchema", &NativeTypeNode::asSchema_)};
  }

 private:
  std::string typeId_;
  SchemaNode* asSchema_;
};

}  // namespace corvane::parser
