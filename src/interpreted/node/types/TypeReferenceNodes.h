#pragma once

// References to declared types. A declared type lives in its name's slot (a type value, or for a
// declaration with type parameters a function answering one). Executing a reference reads
// nothing: it answers a type value over a ReferenceType bound to the frame active then, which
// reads the declaration on first need (not for its name), under the context of that use, with
// the bound frame active. No listener events.
//
// A reference without type arguments keeps nothing between uses: its target may contain the
// reference itself (a recursive declaration), so it reads the slot again on every use (an array
// read and a type test); a schema written after it is computed once per value. A reference with
// type arguments keeps the type its call answered.

#include <optional>
#include <string>

#include "interpreted/ValueNode.h"

namespace corvane::interpreted {

// A schema node of a type expression: properties in braces after the type, or metadata given with
// `<~` (explicit) or derived by the compiler from metadata annotations.
struct SchemaPart {
  const ValueNode* node = nullptr;
  bool fromAnnotations = false;
  explicit operator bool() const noexcept { return node != nullptr; }
};

// The schema a schema node yields; through doExecute when events are not wanted.
model::SchemaRef schemaOf(const ValueNode& node, ExecutionContext& ctx, bool notify = true);

// Name; Name {schema}; Name <~ {metadata}.
class TypeReferenceNode final : public ValueNode {
 public:
  TypeReferenceNode(NameSlot declaration, const ValueNode* schema = nullptr, SchemaPart typeSchema = {})
      : declaration_(std::move(declaration)), schema_(schema), typeSchema_(typeSchema) {}

  // A ReferenceTypeValue located at this node.
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool shouldNotify() const override { return false; }

  const NameSlot& declaration() const noexcept { return declaration_; }
  // The declared type value in the frame: InvalidTypeNameException at this node when the slot
  // holds no type value.
  model::ValueRef declaredValue(const Frame& frame, model::EvaluationContext& ctx) const;
  std::vector<ProductElement> productElements() const override { return {declaration_, schema_, typeSchema_.node}; }

 private:
  NameSlot declaration_;
  const ValueNode* schema_;
  SchemaPart typeSchema_;
  [[no_unique_address]] NodeKindStamp<NodeKind::TypeReferenceNode> kindStamp_{this};
};

// Name<T1, T2>: call is the call of the declaration's function with the argument type nodes,
// made on first use.
class TypeReferenceWithTypeParamNode final : public ValueNode {
 public:
  TypeReferenceWithTypeParamNode(std::string name, const ValueNode& call, const ValueNode* schema = nullptr,
                                 SchemaPart typeSchema = {})
      : name_(std::move(name)), call_(&call), schema_(schema), typeSchema_(typeSchema) {}

  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool shouldNotify() const override { return false; }
  const std::string& name() const noexcept { return name_; }
  std::vector<ProductElement> productElements() const override { return {call_, schema_, typeSchema_.node}; }

 private:
  std::string name_;
  const ValueNode* call_;
  const ValueNode* schema_;
  SchemaPart typeSchema_;
  [[no_unique_address]] NodeKindStamp<NodeKind::TypeReferenceWithTypeParamNode> kindStamp_{this};
};

}  // namespace corvane::interpreted
