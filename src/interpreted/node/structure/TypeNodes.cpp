/*
 * Executes type expressions into type values and maps native type names to runtime types. A
 * composite node runs its component nodes, builds the model type from their results and usually
 * ends in typeValueOf, which attaches the schema and locates the value. Schemas come in two kinds:
 * asSchema_ is evaluated at once and becomes part of the type, while asTypeSchema_ is wrapped in a
 * provider that runs it later in the frame captured here. The isConstant methods tell whether an
 * expression is free of both and built from constant components only.
 */
#include "interpreted/node/structure/TypeNodes.h"

#include <algorithm>
#include <array>
#include <utility>

#include "interpreted/node/FrameUse.h"
#include "interpreted/node/structure/schema/SchemaNodes.h"
#include "model/types/ArrayType.h"
#include "model/types/FunctionType.h"
#include "model/types/KeyType.h"
#include "model/types/ObjectType.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/SimpleTypes.h"
#include "model/types/UnionType.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

// A missing schema node gives a null reference, which typeValueOf reads as nothing to attach.
model::SchemaRef schemaOf(const SchemaNode* schema, ExecutionContext& ctx) {
  return schema ? schema->execute(ctx)->evaluate(ctx).as<model::SchemaRef>() : nullptr;
}

model::TypeRef typeOf(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return value->evaluate(ctx).as<model::TypeRef>();
}

// The component's type as the kind the compiler guarantees; an internal error at the node when
// it is another.
template <class T>
Ref<const T> typeAs(const model::ValueRef& value, const ValueNode& node, model::EvaluationContext& ctx) {
  // Evaluates the component first, since the check is on the type it holds and not on the value
  // around it.
  model::TypeRef type = typeOf(value, ctx);
  if (const auto* typed = core::dynCast<T>(type.get())) return Ref<const T>(typed);
  throw runtime::InternalErrorException(node.location(), "Unexpected type component `" + type->name() + "`");
}

// Counted reference to the frame, so that a schema provider can still run in it after the frame
// has stopped being the active one.
Ref<Frame> activeFrameOf(ExecutionContext& ctx) { return Ref<Frame>(&ctx.executionStack().activeFrame()); }

// The common end: the schema attached, the type schema's provider over the frame, the value
// located at the node.
model::ValueRef typeValueOf(model::TypeRef type, const model::SchemaRef& schema, const SchemaNode* typeSchema,
                            const Ref<Frame>& frame, const ValueNode& node) {
  // withSchema answers the type to use from here on, so its result replaces the local reference
  // instead of changing a type that other values may share.
  if (schema) type = type->withSchema(schema);
  return makeRef<const model::DefaultTypeValue>(std::move(type), node.locationProvider(),
                                                TypeNode::schemaProvider(typeSchema, frame));
}

// For component types such as pairs and names, which carry no location of their own; the enclosing
// type is located at its node.
model::ValueRef unlocatedTypeValue(model::TypeRef type, Ref<const model::SchemaProvider> provider = nullptr) {
  return makeRef<const model::DefaultTypeValue>(std::move(type), model::LocationProvider(), std::move(provider));
}

// True for an empty list.
bool allConstant(const std::vector<const ValueNode*>& nodes) {
  return std::all_of(nodes.begin(), nodes.end(), [](const ValueNode* node) { return TypeExpressionNode::isConstant(*node); });
}

// Runs every member before evaluating any of them for its name, so a member that fails to execute
// is met before any name is asked for. memberNames[i] belongs to members[i].
model::TypeMembers membersOf(const std::vector<const ValueNode*>& members, ExecutionContext& ctx) {
  model::TypeMembers result;
  result.members.reserve(members.size());
  for (const ValueNode* member : members) result.members.push_back(member->execute(ctx));
  for (const model::ValueRef& value : result.members) result.memberNames.push_back(typeOf(value, ctx)->name());
  return result;
}

}  // namespace

// Makes the kept frame the one to run in and leaves the actual lookup to resolveSchema of the
// subclass. This is why the type schema sees the variables of the place where the type was
// written, not those of the reader.
model::SchemaRef FrameBasedSchemaResolver::resolve(model::EvaluationContext& ctx) const {
  return runWithFrame(ctx, frame_, [this](ExecutionContext& run) { return resolveSchema(run); });
}

model::SchemaRef SchemaNodeBasedSchemaResolver::resolveSchema(ExecutionContext& ctx) const {
  return schemaNode_->execute(ctx)->evaluate(ctx).as<model::SchemaRef>();
}

// A node that is no TypeExpressionNode counts as not constant, which is the cautious answer: its
// type is then worked out at each execution.
bool TypeExpressionNode::isConstant(const ValueNode& node) {
  const auto* type = core::dynCast<TypeExpressionNode>(&node);
  return type && type->isConstant();
}

// Without a type schema there is no provider at all, and the frame is not kept by the value.
Ref<const model::SchemaProvider> TypeNode::schemaProvider(const SchemaNode* typeSchema, const Ref<Frame>& frame) {
  if (!typeSchema) return nullptr;
  return makeRef<const model::DefaultSchemaProvider>(makeRef<const SchemaNodeBasedSchemaResolver>(frame, *typeSchema));
}

Ref<const model::SchemaProvider> TypeNode::schemaProvider(const SchemaNode* typeSchema, ExecutionContext& ctx) {
  return schemaProvider(typeSchema, activeFrameOf(ctx));
}

// The type itself is fixed with the node; only the schema and the provider depend on the
// execution.
model::ValueRef TypeNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame = activeFrameOf(ctx);
  return typeValueOf(staticType_, schemaOf(asSchema_, ctx), asTypeSchema_, frame, *this);
}

model::ValueRef ArrayTypeNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame = activeFrameOf(ctx);
  model::SchemaRef schema = schemaOf(asSchema_, ctx);
  // The item type is handed over as the value its node returned and is not evaluated here. The
  // schema has already run by then, unlike in the member, object and function types below, where
  // it comes after the components.
  model::TypeRef type = makeRef<const model::ArrayType>(itemType_->execute(ctx));
  return typeValueOf(std::move(type), schema, asTypeSchema_, frame, *this);
}

// Shared by union and intersection types: the members are collected here and typeOver, supplied by
// the subclass, decides which type they form.
model::ValueRef MemberTypeNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame = activeFrameOf(ctx);
  model::TypeRef type = typeOver(membersOf(members_, ctx));
  return typeValueOf(std::move(type), schemaOf(asSchema_, ctx), asTypeSchema_, frame, *this);
}

// A schema may read variables, so either kind of schema rules out a constant.
bool MemberTypeNode::isConstant() const { return !asSchema_ && !asTypeSchema_ && allConstant(members_); }

model::TypeRef UnionTypeNode::typeOver(model::TypeMembers members) const {
  return makeRef<const model::UnionType>(std::move(members));
}

model::TypeRef IntersectionTypeNode::typeOver(model::TypeMembers members) const {
  return makeRef<const model::IntersectionType>(std::move(members));
}

model::ValueRef RKeyValuePairTypeNode::doExecute(ExecutionContext& ctx) const {
  // Key and value run in separate statements to fix their order; as arguments of one call it would
  // be left open.
  model::ValueRef key = keyType_->execute(ctx);
  model::ValueRef value = valueType_->execute(ctx);
  return unlocatedTypeValue(makeRef<const model::KeyValuePairType>(std::move(key), std::move(value), optional_, repeated_));
}

model::ValueRef RObjectTypeNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame = activeFrameOf(ctx);
  model::FieldTypes fields;
  fields.reserve(propertyTypes_.size());
  for (const RKeyValuePairTypeNode* property : propertyTypes_) {
    // Each property has to yield a KeyValuePairType; any other type ends in the internal error of
    // typeAs, located at this object type and not at the property.
    fields.push_back(typeAs<model::KeyValuePairType>(property->execute(ctx), *this, ctx));
  }
  model::TypeRef type = makeRef<const model::ObjectType>(std::move(fields), open_);
  return typeValueOf(std::move(type), schemaOf(asSchema_, ctx), asTypeSchema_, frame, *this);
}

bool RObjectTypeNode::isConstant() const {
  return !asSchema_ && !asTypeSchema_ &&
         std::all_of(propertyTypes_.begin(), propertyTypes_.end(),
                     [](const RKeyValuePairTypeNode* property) { return property->isConstant(); });
}

model::ValueRef RNameValuePairTypeNode::doExecute(ExecutionContext& ctx) const {
  // The name must be a NameType, while the value may be of any type and is only evaluated.
  Ref<const model::NameType> name = typeAs<model::NameType>(nameType_->execute(ctx), *this, ctx);
  model::TypeRef value = typeOf(valueType_->execute(ctx), ctx);
  return unlocatedTypeValue(makeRef<const model::NameValuePairType>(std::move(name), std::move(value), optional_));
}

model::ValueRef RKeyTypeNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame = activeFrameOf(ctx);
  Ref<const model::NameType> name = typeAs<model::NameType>(nameType_->execute(ctx), *this, ctx);
  model::AttributeTypes attributes;
  attributes.reserve(attributeTypes_.size());
  for (const RNameValuePairTypeNode* attribute : attributeTypes_) {
    attributes.push_back(typeAs<model::NameValuePairType>(attribute->execute(ctx), *this, ctx));
  }
  // Key types have no schema of their own, so null is passed for it and only the type schema's
  // provider is attached.
  return typeValueOf(makeRef<const model::KeyType>(std::move(name), std::move(attributes)), nullptr, asTypeSchema_,
                     frame, *this);
}

// The name node goes through the static test because it is held as a plain node; attributes have a
// known class and are asked directly.
bool RKeyTypeNode::isConstant() const {
  return !asTypeSchema_ && TypeExpressionNode::isConstant(*nameType_) &&
         std::all_of(attributeTypes_.begin(), attributeTypes_.end(),
                     [](const RNameValuePairTypeNode* attribute) { return attribute->isConstant(); });
}

model::ValueRef RNameTypeNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame = activeFrameOf(ctx);
  // Stays null when the name has no namespace node, so NameType receives no namespace type for it.
  // Otherwise the namespace is run and only its URI goes into the type.
  model::TypeRef namespaceType;
  if (namespaceNode_) {
    namespaceType = makeRef<const model::NamespaceType>(
        namespaceNode_->execute(ctx)->evaluate(ctx).as<model::Namespace>().uri());
  }
  return unlocatedTypeValue(makeRef<const model::NameType>(localName_, std::move(namespaceType)),
                            TypeNode::schemaProvider(asTypeSchema_, frame));
}

model::ValueRef RFunctionTypeNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame = activeFrameOf(ctx);
  std::vector<model::FunctionParamType> parameters;
  parameters.reserve(parameters_.size());
  for (const RFunctionParamTypeNode& parameter : parameters_) {
    parameters.push_back(
        model::FunctionParamType{parameter.parameterType->execute(ctx), parameter.parameterName, parameter.optional});
  }
  // All parameter types have run by now, in declaration order, so the return type comes after them
  // and the schema last.
  model::TypeRef type = makeRef<const model::FunctionType>(std::move(parameters), returnType_->execute(ctx));
  return typeValueOf(std::move(type), schemaOf(asSchema_, ctx), asTypeSchema_, frame, *this);
}

bool RFunctionTypeNode::isConstant() const {
  return !asSchema_ && !asTypeSchema_ && TypeExpressionNode::isConstant(*returnType_) &&
         std::all_of(parameters_.begin(), parameters_.end(), [](const RFunctionParamTypeNode& parameter) {
           return TypeExpressionNode::isConstant(*parameter.parameterType);
         });
}

model::ValueRef TypeParameterNode::doExecute(ExecutionContext& ctx) const {
  // Answers the type of the upper bound in a new value located at the parameter; a schema provider
  // on the bound's value is not carried over.
  return makeRef<const model::DefaultTypeValue>(typeOf(upperBound_->execute(ctx), ctx), locationProvider());
}

model::ValueRef RLiteralTypeNode::doExecute(ExecutionContext& ctx) const {
  // A constant expression runs once and its value is kept for later executions; otherwise it runs
  // each time, since its result may differ between runs.
  if (!constant_) return expression_->execute(ctx);
  return cachedValue_.get([&] { return expression_->execute(ctx); });
}

// Looks a name up by exact, case-sensitive match and answers null for one that is not native, so
// callers must test the result. "Date" gives LocalDate, while "date" gives null.
model::TypeRef nativeType(std::string_view name) {
  using model::TypeKind;
  // The array size must match the entries: a larger one would leave trailing entries with an empty
  // name, which an empty lookup would then match.
  static constexpr std::array<std::pair<std::string_view, TypeKind>, 28> kinds{{
      {"String", TypeKind::String},     {"Boolean", TypeKind::Boolean},
      {"Number", TypeKind::Number},     {"Range", TypeKind::Range},
      {"Uri", TypeKind::Uri},           {"DateTime", TypeKind::DateTime},
      {"LocalDateTime", TypeKind::LocalDateTime}, {"Date", TypeKind::LocalDate},
      {"LocalTime", TypeKind::LocalTime}, {"Time", TypeKind::Time},
      {"TimeZone", TypeKind::TimeZone}, {"Period", TypeKind::Period},
      {"Binary", TypeKind::Binary},     {"Null", TypeKind::Null},
      {"Any", TypeKind::Any},           {"Regex", TypeKind::Regex},
      {"Namespace", TypeKind::Namespace}, {"Array", TypeKind::Array},
      {"Type", TypeKind::Type},         {"Object", TypeKind::Object},
      {"Key", TypeKind::Key},           {"KeyValuePair", TypeKind::KeyValuePair},
      {"Attributes", TypeKind::Attributes}, {"Name", TypeKind::Name},
      {"NameValuePair", TypeKind::NameValuePair}, {"Schema", TypeKind::Schema},
      {"SchemaProperty", TypeKind::SchemaProperty}, {"Function", TypeKind::Function},
  }};
  // Nothing has no entry in the table, as its type comes from its own instance and not from
  // RuntimeTypes.
  if (name == "Nothing") return model::TypeRef(&model::NothingType::instance());
  for (const auto& [typeName, kind] : kinds) {
    if (typeName == name) return model::RuntimeTypes::ref(kind);
  }
  return nullptr;
}

}  // namespace corvane::interpreted
