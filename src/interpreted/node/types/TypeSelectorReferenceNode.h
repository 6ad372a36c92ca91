#pragma once

// A type selected out of another by a key: Address.street, Address.ns#street, Order.customer.
// address. Executing the node reads nothing: it answers a type value over a ReferenceType, named
// selector text, ".", innermost reference name (street.Address), that makes the selection on
// first use in the frame active at execution, under the context of the use, and keeps it. The
// selection looks through references and extensions, takes the first matching field of an object
// type, distributes over unions and merges intersections of object types. No listener events.

#include <optional>
#include <string>

#include "interpreted/node/types/TypeReferenceNodes.h"
#include "model/structure/QualifiedName.h"
#include "model/types/Type.h"

namespace corvane::interpreted {

class TypeSelectorReferenceNode final : public ValueNode {
 public:
  // from: the node of the type selected from (a type reference, a parameterised reference or
  // another selection); key: the node of the key's name; selectorText: the key as written
  // (street, ns#street); schema: properties in braces after the selection; typeSchema: its
  // metadata.
  TypeSelectorReferenceNode(const ValueNode& from, const ValueNode& key, std::string selectorText,
                            const ValueNode* schema = nullptr, SchemaPart typeSchema = {})
      : from_(&from), key_(&key), selectorText_(std::move(selectorText)), schema_(schema), typeSchema_(typeSchema) {}

  // CorvRuntimeException "Cannot do selection on Type: ..." when the innermost node is no type
  // reference.
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool shouldNotify() const override { return false; }

  // The name of the innermost referenced type.
  std::string referenceName() const;
  // The type of the field named qname in type; CorvRuntimeException at location for a missing
  // key or a type that has no fields to select.
  static model::TypeRef selectType(const model::QualifiedName& qname, const parser::LocationRef& location,
                                   const model::TypeRef& type, model::EvaluationContext& ctx);
  // The object type (or union of object types) an intersection of object types stands for.
  static std::optional<model::TypeRef> resolveIntersectionOfObjects(const model::Type& intersection,
                                                                    model::EvaluationContext& ctx);
  std::vector<ProductElement> productElements() const override { return {from_, key_, schema_, typeSchema_.node}; }

 private:
  const ValueNode* from_;
  const ValueNode* key_;
  std::string selectorText_;
  const ValueNode* schema_;
  SchemaPart typeSchema_;
  [[no_unique_address]] NodeKindStamp<NodeKind::TypeSelectorReferenceNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
