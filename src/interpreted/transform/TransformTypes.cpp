// Types and schemas: type expressions become type nodes (built-in types known at compile time,
// references read from their declaration's slot), a declaration with type parameters a function
// of them whose uses call it with their type arguments, schemas their property nodes.

#include "core/Casting.h"
#include "core/Utf.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/executors/DefaultFunctionCallExecutor.h"
#include "interpreted/node/functions/FunctionCallNodes.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/TypeNodes.h"
#include "model/types/SimpleTypes.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/node/structure/schema/SchemaNodes.h"
#include "interpreted/node/types/TypeReferenceNodes.h"
#include "interpreted/node/types/TypeSelectorReferenceNode.h"
#include "interpreted/node/variables/VariableReferenceNode.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/ast/header/directives/TypeDirective.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/KeyTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/exception/CorvRuntimeException.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;

const ValueNode& anyTypeNode(DefaultEngineGrammarTransformation& self) {
  return self.make<TypeNode>(nativeType("Any"));
}

// A reference to a type parameter of an enclosing function literal.
bool isTypeParameterReference(const parser::CorvTypeNode& type) {
  const auto* reference = core::dynCast<const parser::TypeReferenceNode>(&type);
  return reference && reference->variable()->isAnnotatedWith<TypeParameterNodeAnnotation>();
}

// The declaration of a type parameter reference: the innermost function literal being translated
// that declares the name.
const parser::TypeParameterNode& findTypeParameter(const parser::TypeReferenceNode& reference,
                                                   const TransformationStack& stack) {
  const std::vector<const AstNode*> open = stack.nodes();
  for (auto it = open.rbegin(); it != open.rend(); ++it) {
    const auto* function = core::dynCast<const parser::FunctionNode>(*it);
    if (!function || !function->typeParameterList()) continue;
    for (const parser::TypeParameterNode* parameter : function->typeParameterList()->typeParameters())
      if (parameter->name()->identifier() == reference.variable()->identifier()) return *parameter;
  }
  throw parser::CorvRuntimeException("Unable to resolve reference of Type Parameter " + reference.variable()->name(),
                                     reference.location());
}

}  // namespace

model::TypeRef DefaultEngineGrammarTransformation::literalType(const AstNode& literal) {
  if (const auto* string = core::dynCast<const parser::StringNode>(&literal)) {
    return makeRef<const model::StringType>(static_cast<const StringNode&>(transformString(*string)).text());
  }
  if (const auto* number = core::dynCast<const parser::NumberNode>(&literal)) {
    return makeRef<const model::NumberType>(
        static_cast<const NumberNode&>(transformLiteral(*number)).number());
  }
  if (const auto* boolean = core::dynCast<const parser::BooleanNode>(&literal)) {
    return makeRef<const model::BooleanType>(boolean->literalValue() == "true");
  }
  notTranslatableYet(literal, "literal type");
}

const ValueNode& DefaultEngineGrammarTransformation::transformParameterType(const parser::CorvTypeNode& type,
                                                                            TransformationStack& stack) {
  return make<RLiteralTypeNode>(transformValue(type, stack));
}

const SchemaNode* DefaultEngineGrammarTransformation::transformSchema(const parser::SchemaNode* schema,
                                                                      TransformationStack& stack) {
  if (!schema) return nullptr;
  return &static_cast<const SchemaNode&>(transformValue(*schema, stack));
}

const ValueNode& DefaultEngineGrammarTransformation::transformSchemaNode(const parser::SchemaNode& schema,
                                                                         TransformationStack& stack) {
  std::vector<const SchemaPropertyNode*> properties;
  for (const parser::SchemaPropertyNode* property : schema.properties())
    properties.push_back(&static_cast<const SchemaPropertyNode&>(transformValue(*property, stack)));
  // A schema the metadata annotations of a declaration were turned into, or one written.
  return make<SchemaNode>(std::move(properties), schema.isAnnotatedWith<parser::MetadataAnnotationSchemaAnnotation>()
                                                     ? SchemaNodeOrigin::Annotation
                                                     : SchemaNodeOrigin::Explicit);
}

const ValueNode& DefaultEngineGrammarTransformation::transformSchemaProperty(const parser::SchemaPropertyNode& property,
                                                                             TransformationStack& stack) {
  const ValueNode& name = transformValue(*property.name(), stack);
  const ValueNode& value = transformValue(*property.value(), stack);
  return make<SchemaPropertyNode>(name, value, transformOptionValue(property.condition(), stack));
}

const ValueNode& DefaultEngineGrammarTransformation::transformType(const parser::CorvTypeNode& type,
                                                                   TransformationStack& stack) {
  const SchemaNode* asSchema = transformSchema(type.asSchema(), stack);
  const SchemaNode* asTypeSchema = transformSchema(type.asTypeSchema(), stack);
  if (const auto* native = core::dynCast<const parser::NativeTypeNode>(&type)) {
    model::TypeRef builtin = nativeType(native->typeId());
    if (!builtin) notTranslatableYet(type, "native type " + native->typeId());
    return make<TypeNode>(std::move(builtin), asSchema, asTypeSchema);
  }
  if (const auto* reference = core::dynCast<const parser::TypeReferenceNode>(&type)) {
    const parser::NameIdentifier& name = *reference->variable();
    // Built-in names are the built-in types, bound here; Array<T> keeps its item type.
    if (model::TypeRef builtin = nativeType(name.name())) {
      if (name.name() == "Array" && reference->typeArguments() && reference->typeArguments()->size() == 1)
        return make<ArrayTypeNode>(transformValue(*reference->typeArguments()->front(), stack), asSchema, asTypeSchema);
      return make<TypeNode>(std::move(builtin), asSchema, asTypeSchema);
    }
    // A type parameter of a function literal stands for its upper bound (Any without one, and
    // inside its own bound, `X <: {next?: X}`).
    if (name.isAnnotatedWith<TypeParameterNodeAnnotation>()) {
      const parser::TypeParameterNode& parameter = findTypeParameter(*reference, stack);
      if (!parameter.base() || stack.holds(*parameter.base())) return anyTypeNode(*this);
      return make<TypeParameterNode>(transformValue(*parameter.base(), stack));
    }
    std::optional<NameSlot> slot = transformReference(name);
    NameSlot declaration = slot ? std::move(*slot) : createNameSlot(name.name());
    SchemaPart typeSchema{asTypeSchema, false};
    if (!reference->typeArguments() || reference->typeArguments()->empty())
      return make<TypeReferenceNode>(std::move(declaration), asSchema, typeSchema);
    std::vector<const ValueNode*> arguments;
    for (const parser::CorvTypeNode* argument : *reference->typeArguments())
      arguments.push_back(&transformValue(*argument, stack));
    auto& function = make<VariableReferenceNode>(std::move(declaration));
    function._location(reference->location());
    auto& call = make<DefaultFunctionCallNode>(
        make<DefaultFunctionCallExecutor>(function, false, reference->location()), std::move(arguments));
    call._location(reference->location());
    return make<TypeReferenceWithTypeParamNode>(name.name(), call, asSchema, typeSchema);
  }
  if (const auto* selection = core::dynCast<const parser::TypeSelectorNode>(&type)) {
    const ValueNode& from = transformValue(*selection->corvTypeNode(), stack);
    const parser::NameNode& selector = *selection->selector();
    if (core::dynCast<const parser::StringInterpolationNode>(selector.keyName()))
      throw parser::CorvRuntimeException("Type selection using string interpolation is not allowed", type.location());
    const ValueNode& key = transformValue(selector, stack);
    std::string text;
    if (selector.ns() && selector.ns()->prefix()) text = selector.ns()->prefix()->name() + "#";
    if (const auto* written = core::dynCast<const parser::StringNode>(selector.keyName())) text += written->value();
    return make<TypeSelectorReferenceNode>(from, key, std::move(text), asSchema, SchemaPart{asTypeSchema, false});
  }
  if (const auto* members = core::dynCast<const parser::UnionTypeNode>(&type)) {
    std::vector<const ValueNode*> of;
    for (const parser::CorvTypeNode* member : members->of()) of.push_back(&transformValue(*member, stack));
    return make<UnionTypeNode>(std::move(of), asSchema, asTypeSchema);
  }
  if (const auto* members = core::dynCast<const parser::IntersectionTypeNode>(&type)) {
    std::vector<const ValueNode*> of;
    for (const parser::CorvTypeNode* member : members->of()) of.push_back(&transformValue(*member, stack));
    return make<IntersectionTypeNode>(std::move(of), asSchema, asTypeSchema);
  }
  if (const auto* function = core::dynCast<const parser::FunctionTypeNode>(&type)) {
    std::vector<RFunctionParamTypeNode> parameters;
    for (const parser::FunctionParameterTypeNode* parameter : function->args()) {
      RFunctionParamTypeNode record;
      record.parameterType = &transformValue(*parameter->valueType(), stack);
      if (parameter->name()) record.parameterName = parameter->name()->name();
      record.optional = parameter->optional();
      parameters.push_back(record);
    }
    const ValueNode& returnType = function->returnType() ? transformValue(*function->returnType(), stack) : anyTypeNode(*this);
    return make<RFunctionTypeNode>(std::move(parameters), returnType, asSchema, asTypeSchema);
  }
  if (core::dynCast<const parser::DynamicReturnTypeNode>(&type)) return anyTypeNode(*this);
  if (const auto* literal = core::dynCast<const parser::LiteralTypeNode>(&type)) {
    return make<TypeNode>(literalType(*literal->value()), asSchema, asTypeSchema);
  }
  if (const auto* object = core::dynCast<const parser::ObjectTypeNode>(&type)) {
    // Entries keyed by a type parameter are dropped: the object is then open, since values may
    // carry such keys.
    std::vector<const RKeyValuePairTypeNode*> properties;
    bool dropped = false;
    for (const parser::CorvTypeNode* property : object->properties()) {
      const auto* entry = core::dynCast<const parser::KeyValueTypeNode>(property);
      if (entry && entry->key() && isTypeParameterReference(*entry->key())) {
        dropped = true;
        continue;
      }
      const auto* pair = core::dynCast<const RKeyValuePairTypeNode>(&transformValue(*property, stack));
      if (!pair) notTranslatableYet(*property, "object type property");
      properties.push_back(pair);
    }
    return make<RObjectTypeNode>(std::move(properties), asSchema, asTypeSchema, dropped || !object->close());
  }
  if (const auto* pair = core::dynCast<const parser::KeyValueTypeNode>(&type)) {
    const ValueNode& key = transformValue(*pair->key(), stack);
    const ValueNode& value = transformValue(*pair->value(), stack);
    return make<RKeyValuePairTypeNode>(key, value, pair->optional(), pair->repeated());
  }
  if (const auto* key = core::dynCast<const parser::KeyTypeNode>(&type)) {
    const ValueNode& name = transformValue(*key->name(), stack);
    std::vector<const RNameValuePairTypeNode*> attributes;
    for (const parser::CorvTypeNode* attribute : key->attrs()) {
      const auto* pair = core::dynCast<const RNameValuePairTypeNode>(&transformValue(*attribute, stack));
      if (!pair) notTranslatableYet(*attribute, "attribute type");
      attributes.push_back(pair);
    }
    return make<RKeyTypeNode>(name, std::move(attributes), asTypeSchema);
  }
  if (const auto* pair = core::dynCast<const parser::NameValueTypeNode>(&type)) {
    const ValueNode& name = transformValue(*pair->name(), stack);
    return make<RNameValuePairTypeNode>(name, transformValue(*pair->value(), stack), pair->optional());
  }
  if (const auto* name = core::dynCast<const parser::NameTypeNode>(&type)) {
    if (!name->localName()) return make<TypeNode>(nativeType("Name"), nullptr, asTypeSchema);
    return make<RNameTypeNode>(core::toUtf16(*name->localName()), transformOptionValue(name->ns(), stack),
                               asTypeSchema);
  }
  if (const auto* parameter = core::dynCast<const parser::TypeParameterNode>(&type)) {
    return make<TypeParameterNode>(parameter->base() ? transformValue(*parameter->base(), stack) : anyTypeNode(*this));
  }
  notTranslatableYet(type, "type");
}

const DirectiveNode& DefaultEngineGrammarTransformation::transformTypeDirective(const parser::TypeDirective& directive,
                                                                                TransformationStack& stack) {
  NameSlot slot = transformNameSlot(*directive.variable(), stack);
  const parser::TypeParametersListNode* typeParameters = directive.typeParametersListNode();
  // A built-in name declares the built-in type, whatever its parameters (type Array<T> = ???).
  if (!typeParameters || typeParameters->typeParameters().empty() || nativeType(directive.variable()->name())) {
    return make<TypeDirective>(std::move(slot), transformValue(*directive.typeExpression(), stack));
  }
  // Name<T, ...> = expression: a function of the type arguments answering the type; each type
  // parameter has a slot of its own.
  std::vector<const FunctionParameterNode*> parameters;
  for (const parser::TypeParameterNode* parameter : typeParameters->typeParameters()) {
    parameters.push_back(
        &make<FunctionParameterNode>(FunctionParameterNode::apply(transformNameSlot(*parameter->name(), stack), false)));
  }
  return make<TypeFunctionDirective>(std::move(slot), transformValue(*directive.typeExpression(), stack),
                                     std::move(parameters));
}

}  // namespace corvane::interpreted
