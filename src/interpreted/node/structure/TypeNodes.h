#pragma once

// Type expressions: each execution builds a type value (a new Type) over its components. A type
// carries two kinds of metadata: the schema it imposes on values (executed at every execution and
// attached with withSchema) and the type schema of the type value itself (run later, at most once,
// in the frame that was active when the value was built). Type nodes take no part in
// notifications.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/OnceValue.h"
#include "interpreted/Frame.h"
#include "interpreted/ValueNode.h"
#include "interpreted/node/structure/schema/SchemaNodes.h"
#include "model/values/TypeValue.h"

namespace corvane::model {
struct TypeMembers;
}  // namespace corvane::model

namespace corvane::interpreted {

// A schema resolver that runs in the frame captured when its type value was built: with that
// frame active under the asking context (pushed for the call when it is not active already), or
// under an execution context of its own over the frame when the asker is no run of this thread.
class FrameBasedSchemaResolver : public model::TypeSchemaResolver {
 public:
  explicit FrameBasedSchemaResolver(Ref<Frame> frame) : frame_(std::move(frame)) {}
  model::SchemaRef resolve(model::EvaluationContext& ctx) const final;
  const Ref<Frame>& frame() const noexcept { return frame_; }
  virtual model::SchemaRef resolveSchema(ExecutionContext& ctx) const = 0;

 private:
  Ref<Frame> frame_;
};

// The type schema of a type value: its schema node executed in the captured frame.
class SchemaNodeBasedSchemaResolver final : public FrameBasedSchemaResolver {
 public:
  SchemaNodeBasedSchemaResolver(Ref<Frame> frame, const SchemaNode& schemaNode)
      : FrameBasedSchemaResolver(std::move(frame)), schemaNode_(&schemaNode) {}
  model::SchemaRef resolveSchema(ExecutionContext& ctx) const override;

 private:
  const SchemaNode* schemaNode_;
};

// What the type nodes share: no notifications, and whether the node always builds the same type
// (no schema, no type schema, no namespace or reference read from a run, constant components),
// which is what RLiteralTypeNode may keep across runs.
class TypeExpressionNode : public ValueNode {
 public:
  bool shouldNotify() const final { return false; }
  virtual bool isConstant() const = 0;
  // Whether a node is a constant type expression (a node of another kind is not).
  static bool isConstant(const ValueNode& node);
};

// A type known when the script was compiled (native types, literal types, Any of an untyped
// parameter), with its optional schemas.
class TypeNode final : public TypeExpressionNode {
 public:
  explicit TypeNode(model::TypeRef staticType, const SchemaNode* asSchema = nullptr,
                    const SchemaNode* asTypeSchema = nullptr)
      : staticType_(std::move(staticType)), asSchema_(asSchema), asTypeSchema_(asTypeSchema) {}

  // None without a type schema, else a provider that resolves it once in the frame.
  static Ref<const model::SchemaProvider> schemaProvider(const SchemaNode* typeSchema, const Ref<Frame>& frame);
  static Ref<const model::SchemaProvider> schemaProvider(const SchemaNode* typeSchema, ExecutionContext& ctx);

  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override { return !asSchema_ && !asTypeSchema_; }
  const model::TypeRef& staticType() const noexcept { return staticType_; }
  std::vector<ProductElement> productElements() const override { return {staticType_, asSchema_, asTypeSchema_}; }

 private:
  model::TypeRef staticType_;
  const SchemaNode* asSchema_;
  const SchemaNode* asTypeSchema_;
  [[no_unique_address]] NodeKindStamp<NodeKind::TypeNode> kindStamp_{this};
};

// Array<T>: the item type value held unevaluated.
class ArrayTypeNode final : public TypeExpressionNode {
 public:
  ArrayTypeNode(const ValueNode& itemType, const SchemaNode* asSchema, const SchemaNode* asTypeSchema)
      : itemType_(&itemType), asSchema_(asSchema), asTypeSchema_(asTypeSchema) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override { return !asSchema_ && !asTypeSchema_ && TypeExpressionNode::isConstant(*itemType_); }
  std::vector<ProductElement> productElements() const override { return {itemType_, asSchema_, asTypeSchema_}; }

 private:
  const ValueNode* itemType_;
  const SchemaNode* asSchema_;
  const SchemaNode* asTypeSchema_;
  [[no_unique_address]] NodeKindStamp<NodeKind::ArrayTypeNode> kindStamp_{this};
};

// A | B and A & B: the members evaluated at once (for their names), not flattened.
class MemberTypeNode : public TypeExpressionNode {
 public:
  model::ValueRef doExecute(ExecutionContext& ctx) const final;
  bool isConstant() const final;
  std::vector<ProductElement> productElements() const override { return {members_, asSchema_, asTypeSchema_}; }

 protected:
  MemberTypeNode(std::vector<const ValueNode*> members, const SchemaNode* asSchema, const SchemaNode* asTypeSchema)
      : members_(std::move(members)), asSchema_(asSchema), asTypeSchema_(asTypeSchema) {}
  virtual model::TypeRef typeOver(model::TypeMembers members) const = 0;

 private:
  std::vector<const ValueNode*> members_;
  const SchemaNode* asSchema_;
  const SchemaNode* asTypeSchema_;
};

class UnionTypeNode final : public MemberTypeNode {
 public:
  UnionTypeNode(std::vector<const ValueNode*> members, const SchemaNode* asSchema, const SchemaNode* asTypeSchema)
      : MemberTypeNode(std::move(members), asSchema, asTypeSchema) {}

 protected:
  model::TypeRef typeOver(model::TypeMembers members) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::UnionTypeNode> kindStamp_{this};
};

class IntersectionTypeNode final : public MemberTypeNode {
 public:
  IntersectionTypeNode(std::vector<const ValueNode*> members, const SchemaNode* asSchema,
                       const SchemaNode* asTypeSchema)
      : MemberTypeNode(std::move(members), asSchema, asTypeSchema) {}

 protected:
  model::TypeRef typeOver(model::TypeMembers members) const override;
 private:
  [[no_unique_address]] NodeKindStamp<NodeKind::IntersectionTypeNode> kindStamp_{this};
};

// One property of an object type; its type value has no location and no schema provider.
class RKeyValuePairTypeNode final : public TypeExpressionNode {
 public:
  RKeyValuePairTypeNode(const ValueNode& keyType, const ValueNode& valueType, bool optional, bool repeated)
      : keyType_(&keyType), valueType_(&valueType), optional_(optional), repeated_(repeated) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override {
    return TypeExpressionNode::isConstant(*keyType_) && TypeExpressionNode::isConstant(*valueType_);
  }
  std::vector<ProductElement> productElements() const override { return {keyType_, valueType_}; }

 private:
  const ValueNode* keyType_;
  const ValueNode* valueType_;
  bool optional_;
  bool repeated_;
  [[no_unique_address]] NodeKindStamp<NodeKind::RKeyValuePairTypeNode> kindStamp_{this};
};

// {a: T, ...} (open) or {| ... |} (closed).
class RObjectTypeNode final : public TypeExpressionNode {
 public:
  RObjectTypeNode(std::vector<const RKeyValuePairTypeNode*> propertyTypes, const SchemaNode* asSchema,
                  const SchemaNode* asTypeSchema, bool open)
      : propertyTypes_(std::move(propertyTypes)), asSchema_(asSchema), asTypeSchema_(asTypeSchema), open_(open) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override;
  std::vector<ProductElement> productElements() const override { return {propertyTypes_, asSchema_, asTypeSchema_}; }

 private:
  std::vector<const RKeyValuePairTypeNode*> propertyTypes_;
  const SchemaNode* asSchema_;
  const SchemaNode* asTypeSchema_;
  bool open_;
  [[no_unique_address]] NodeKindStamp<NodeKind::RObjectTypeNode> kindStamp_{this};
};

// One attribute type; both parts evaluated at once; no location, no schema provider.
class RNameValuePairTypeNode final : public TypeExpressionNode {
 public:
  RNameValuePairTypeNode(const ValueNode& nameType, const ValueNode& valueType, bool optional)
      : nameType_(&nameType), valueType_(&valueType), optional_(optional) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override {
    return TypeExpressionNode::isConstant(*nameType_) && TypeExpressionNode::isConstant(*valueType_);
  }
  std::vector<ProductElement> productElements() const override { return {nameType_, valueType_}; }

 private:
  const ValueNode* nameType_;
  const ValueNode* valueType_;
  bool optional_;
  [[no_unique_address]] NodeKindStamp<NodeKind::RNameValuePairTypeNode> kindStamp_{this};
};

// A key type: its name type and attribute types; a type schema, no schema.
class RKeyTypeNode final : public TypeExpressionNode {
 public:
  RKeyTypeNode(const ValueNode& nameType, std::vector<const RNameValuePairTypeNode*> attributeTypes,
               const SchemaNode* asTypeSchema)
      : nameType_(&nameType), attributeTypes_(std::move(attributeTypes)), asTypeSchema_(asTypeSchema) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override;
  std::vector<ProductElement> productElements() const override { return {nameType_, attributeTypes_, asTypeSchema_}; }

 private:
  const ValueNode* nameType_;
  std::vector<const RNameValuePairTypeNode*> attributeTypes_;
  const SchemaNode* asTypeSchema_;
  [[no_unique_address]] NodeKindStamp<NodeKind::RKeyTypeNode> kindStamp_{this};
};

// A name type with a local name and an optional namespace; no location.
class RNameTypeNode final : public TypeExpressionNode {
 public:
  RNameTypeNode(std::u16string localName, const ValueNode* namespaceNode, const SchemaNode* asTypeSchema)
      : localName_(std::move(localName)), namespaceNode_(namespaceNode), asTypeSchema_(asTypeSchema) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  // A namespace is read from a run's slot.
  bool isConstant() const override { return !namespaceNode_ && !asTypeSchema_; }
  std::vector<ProductElement> productElements() const override { return {namespaceNode_, asTypeSchema_}; }

 private:
  std::u16string localName_;
  const ValueNode* namespaceNode_;
  const SchemaNode* asTypeSchema_;
  [[no_unique_address]] NodeKindStamp<NodeKind::RNameTypeNode> kindStamp_{this};
};

// One parameter of a function type: a record read by RFunctionTypeNode, not executable.
struct RFunctionParamTypeNode {
  const ValueNode* parameterType;
  std::optional<std::string> parameterName;
  bool optional = false;
};

// (A, b: B) -> R: parameter and return type values held unevaluated.
class RFunctionTypeNode final : public TypeExpressionNode {
 public:
  RFunctionTypeNode(std::vector<RFunctionParamTypeNode> parameters, const ValueNode& returnType,
                    const SchemaNode* asSchema, const SchemaNode* asTypeSchema)
      : parameters_(std::move(parameters)), returnType_(&returnType), asSchema_(asSchema), asTypeSchema_(asTypeSchema) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override;
  std::vector<ProductElement> productElements() const override { return {parameters_, returnType_, asSchema_, asTypeSchema_}; }

 private:
  std::vector<RFunctionParamTypeNode> parameters_;
  const ValueNode* returnType_;
  const SchemaNode* asSchema_;
  const SchemaNode* asTypeSchema_;
  [[no_unique_address]] NodeKindStamp<NodeKind::RFunctionTypeNode> kindStamp_{this};
};

// A type parameter with an upper bound: the bound's type.
class TypeParameterNode final : public TypeExpressionNode {
 public:
  explicit TypeParameterNode(const ValueNode& upperBound) : upperBound_(&upperBound) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override { return TypeExpressionNode::isConstant(*upperBound_); }
  std::vector<ProductElement> productElements() const override { return {upperBound_}; }

 private:
  const ValueNode* upperBound_;
  [[no_unique_address]] NodeKindStamp<NodeKind::TypeParameterNode> kindStamp_{this};
};

// The type of a pattern or a parameter declaration. A constant expression is built once
// (double-checked, under the node's lock) and shared by every run and thread; any other is
// executed at every execution, so that no run sees the schema values of another or a type
// schema bound to another run's frame. Located where its expression is.
class RLiteralTypeNode final : public TypeExpressionNode {
 public:
  explicit RLiteralTypeNode(const ValueNode& expression)
      : expression_(&expression), constant_(TypeExpressionNode::isConstant(expression)) {}
  model::ValueRef doExecute(ExecutionContext& ctx) const override;
  bool isConstant() const override { return constant_; }
  parser::CorvLocationRef location() const override { return expression_->location(); }
  std::vector<ProductElement> productElements() const override { return {expression_}; }

 private:
  const ValueNode* expression_;
  bool constant_;
  mutable core::OnceValue<model::ValueRef> cachedValue_;
  [[no_unique_address]] NodeKindStamp<NodeKind::RLiteralTypeNode> kindStamp_{this};
};

// The built-in type names and their runtime types ("Date" is the local date); null for a name
// that has none (Trait among them).
model::TypeRef nativeType(std::string_view name);

}  // namespace corvane::interpreted
