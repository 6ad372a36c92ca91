/*
 * Turns the values collected by the grammar's rules into type, schema and name nodes of the syntax
 * tree. Some builders make a new node through the grammar, while others change the node they are
 * given and hand the same value back. Each in-place change is followed by keepIfOlder, and a node
 * whose start is not simply that of its own rule is placed with locateFrom. Optional parts arrive
 * as an empty Value, which becomes a null node, a false flag, an absent list or an empty one.
 */
#include "grammar/TypeBuilders.h"

#include <string>
#include <utility>
#include <vector>

#include "grammar/location/PositionTracking.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/schema/SchemaNode.h"
#include "parser/ast/types/FunctionTypeNode.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "parser/ast/types/TypeParameterNode.h"
#include "parser/ast/types/TypeReferenceNode.h"
#include "parser/ast/types/UnionTypeNode.h"

namespace corvane::grammar {

namespace {

using parser::CorvTypeNode;
using parser::CorvTypeNodes;
using parser::CorvTypeNodeWithSchema;
using parser::SchemaNode;

CorvTypeNodes typeList(Value& list) {
  CorvTypeNodes types;
  for (CorvTypeNode* type : nodesAs<CorvTypeNode>(list)) types.push_back(type);
  return types;
}

// Only monostate counts as absent. A value holding an empty list is present, and so is a mark
// whatever it carries.
bool present(const Value& marker) { return !std::holds_alternative<std::monostate>(marker); }

// A union (intersection) written without schema, type schema or annotations: its members can
// stand in the chain it is part of.
template <class Node>
const Node* mergeable(const CorvTypeNode* type) {
  const auto* node = core::dynCast<Node>(type);
  // A schema or annotation belongs to the whole union, so dissolving such a node into its members
  // would lose it. It stays a single member instead.
  if (!node || node->asSchema() || node->asTypeSchema() || !node->codeAnnotations().empty()) return nullptr;
  return node;
}

template <class Node>
Value combine(Grammar& grammar, Value left, Value right) {
  auto* lhs = nodeAs<CorvTypeNode>(left);
  auto* rhs = nodeAs<CorvTypeNode>(right);
  const Start start = resolveStartPosition(*lhs);
  // The node of the chain read so far (made by the step before, nothing on it) takes the next
  // member itself: a new node per step, each with the members so far, made a chain of n members
  // hold n * n / 2 of them.
  if (mergeable<Node>(lhs) && lhs->_annotations().empty() && lhs->comments().empty()) {
    // The cast is sound because mergeable has just matched lhs as a Node. In A | B | C the first
    // step makes [A, B] and the second appends C to that same node, so a caller must not count on
    // the left operand staying unchanged.
    auto* node = static_cast<Node*>(lhs);
    if (const Node* r = mergeable<Node>(rhs)) node->appendMembers(r->of());
    else node->appendMember(rhs);
    grammar.keepIfOlder(node);
    grammar.locateFrom(*node, start);
    return static_cast<parser::AstNode*>(node);
  }
  // Reached when the left side is no chain, or is one that must stay whole. A with a bare union
  // [B, C] on the right gives [A, B, C], while a union [A, B] carrying a schema, joined with C,
  // gives two members: that union and C.
  CorvTypeNodes members;
  if (const Node* l = mergeable<Node>(lhs)) members = l->of();
  else members.push_back(lhs);
  if (const Node* r = mergeable<Node>(rhs)) members.insert(members.end(), r->of().begin(), r->of().end());
  else members.push_back(rhs);
  auto* node = grammar.make<Node>(std::move(members));
  grammar.locateFrom(*node, start);
  return static_cast<parser::AstNode*>(node);
}

}  // namespace

Value createUnionExpression(Grammar& grammar, Value left, Value right) {
  // The node type given here is also the one mergeable looks for, so an operand of another kind is
  // kept as one member rather than flattened.
  return combine<parser::UnionTypeNode>(grammar, std::move(left), std::move(right));
}

Value createIntersectionExpression(Grammar& grammar, Value left, Value right) {
  return combine<parser::IntersectionTypeNode>(grammar, std::move(left), std::move(right));
}

Value createMetadataTypeExpression(Grammar& grammar, Value node, Value schema) {
  auto* type = nodeAs<CorvTypeNodeWithSchema>(node);
  const Start start = resolveStartPosition(*type);
  // Changes the node itself, and the schema is required here. Once it is set, mergeable rejects
  // the node, so a union given a type schema is nested in a later union, not flattened into it.
  type->withTypeSchema(nodeAs<SchemaNode>(schema));
  grammar.keepIfOlder(type);
  grammar.locateFrom(*type, start);
  return node;
}

Value injectAnnotationToCorvType(Grammar& grammar, Value annotations, Value node) {
  nodeAs<CorvTypeNodeWithSchema>(node)->setAnnotations(nodesAs<parser::AnnotationNode>(annotations));
  grammar.keepIfOlder(requireNode(node));
  return node;
}

Value injectSchemaToCorvType(Grammar& grammar, Value node, Value schema) {
  // Without a schema the node goes back untouched, and keepIfOlder is skipped because nothing
  // changed.
  if (auto* given = optionalNodeAs<SchemaNode>(schema)) {
    nodeAs<CorvTypeNodeWithSchema>(node)->withSchema(given);
    grammar.keepIfOlder(requireNode(node));
  }
  return node;
}

Value createDynamicReturnType(Grammar& grammar) { return grammar.make<parser::DynamicReturnTypeNode>(); }

// The nullopt marks a name that matches by no text. createNameWithPrefix always passes a string,
// so the two stay distinct even for an empty name.
Value createAnyName(Grammar& grammar) { return grammar.make<parser::NameTypeNode>(std::nullopt); }

Value createTypeReferenceNode(Grammar& grammar, Value name, Value typeArguments, Value schema) {
  // Keeps a reference without type arguments (nullopt) apart from one with an empty list.
  // createKeyType does not make this distinction for attributes.
  std::optional<CorvTypeNodes> arguments;
  if (present(typeArguments)) arguments = typeList(typeArguments);
  return grammar.make<parser::TypeReferenceNode>(nodeAs<parser::NameIdentifier>(name), std::move(arguments),
                                                 optionalNodeAs<SchemaNode>(schema));
}

Value createTypeReferenceSelectorNode(Grammar& grammar, Value type, Value start, Value field, Value schema) {
  auto* node = grammar.make<parser::TypeSelectorNode>(nodeAs<parser::NameNode>(field), nodeAs<CorvTypeNode>(type),
                                                      optionalNodeAs<SchemaNode>(schema));
  // The start is handed in as a value of its own, not worked out from the left node as combine
  // does.
  grammar.locateFrom(*node, valueAs<Start>(start));
  return static_cast<parser::AstNode*>(node);
}

Value createTypeParameter(Grammar& grammar, Value name, Value bound) {
  return grammar.make<parser::TypeParameterNode>(nodeAs<parser::NameIdentifier>(name),
                                                 optionalNodeAs<CorvTypeNode>(bound));
}

Value createTypeParameterList(Grammar& grammar, Value parameters) {
  return grammar.make<parser::TypeParametersListNode>(nodesAs<parser::TypeParameterNode>(parameters));
}

Value createTypeParameterApplicationList(Grammar& grammar, Value arguments) {
  return grammar.make<parser::TypeParametersApplicationListNode>(typeList(arguments));
}

Value createFunctionType(Grammar& grammar, Value parameters, Value returnType, Value schema) {
  return grammar.make<parser::FunctionTypeNode>(nodesAs<parser::FunctionParameterTypeNode>(parameters),
                                                nodeAs<CorvTypeNode>(returnType), optionalNodeAs<SchemaNode>(schema));
}

Value createFunctionParameterTypeNode(Grammar& grammar, Value name, Value optionalMark, Value type) {
  // The node takes the type before the optional flag, the reverse of this builder's parameters. A
  // parameter without a name gets a null name.
  return grammar.make<parser::FunctionParameterTypeNode>(optionalNodeAs<parser::NameIdentifier>(name),
                                                         nodeAs<CorvTypeNode>(type), present(optionalMark));
}

Value createLiteralType(Grammar& grammar, Value literal, Value schema) {
  return grammar.make<parser::LiteralTypeNode>(requireNode(literal), optionalNodeAs<SchemaNode>(schema));
}

Value createSimpleObjectType(Grammar& grammar, Value fields) {
  return grammar.make<parser::ObjectTypeNode>(typeList(fields));
}

Value markCloseObject(Grammar& grammar, Value object) {
  const auto* o = nodeAs<parser::ObjectTypeNode>(object);
  // Builds a new node instead of setting a flag, so every part to be kept has to be passed on. The
  // ordered flag is copied, as markOrderedObject copies the close flag, so applying both marks in
  // either order gives an object that is closed and ordered.
  return grammar.make<parser::ObjectTypeNode>(o->properties(), o->asSchema(), o->asTypeSchema(), true, o->ordered(),
                                              o->codeAnnotations());
}

Value markOrderedObject(Grammar& grammar, Value object) {
  const auto* o = nodeAs<parser::ObjectTypeNode>(object);
  return grammar.make<parser::ObjectTypeNode>(o->properties(), o->asSchema(), o->asTypeSchema(), o->close(), true,
                                              o->codeAnnotations());
}

Value createKeyValuePairType(Grammar& grammar, Value key, Value repeatedMark, Value optionalMark, Value value) {
  // Both marks become plain bools, repeated first and then optional; swapping them would still
  // compile.
  return grammar.make<parser::KeyValueTypeNode>(nodeAs<CorvTypeNode>(key), nodeAs<CorvTypeNode>(value),
                                                present(repeatedMark), present(optionalMark));
}

Value createKeyType(Grammar& grammar, Value annotations, Value name, Value attributes) {
  CorvTypeNodes attrs;
  if (present(attributes)) attrs = typeList(attributes);
  return grammar.make<parser::KeyTypeNode>(nodeAs<parser::NameTypeNode>(name), std::move(attrs),
                                           nodesAs<parser::AnnotationNode>(annotations));
}

Value createNameValueType(Grammar& grammar, Value name, Value optionalMark, Value value) {
  return grammar.make<parser::NameValueTypeNode>(nodeAs<parser::NameTypeNode>(name), nodeAs<CorvTypeNode>(value),
                                                 present(optionalMark));
}

Value createNameWithPrefix(Grammar& grammar, Value annotations, Value ns, Value name) {
  return grammar.make<parser::NameTypeNode>(std::string(textOf(name)),
                                            optionalNodeAs<parser::NamespaceNode>(ns), nullptr,
                                            nodesAs<parser::AnnotationNode>(annotations));
}

Value createSchemaNode(Grammar& grammar, Value properties) {
  return grammar.make<SchemaNode>(nodesAs<parser::SchemaPropertyNode>(properties));
}

Value createPropertyNode(Grammar& grammar, Value name, Value value) {
  // The null condition is what makes the property unconditional; createConditionalPropertyNode
  // requires a node in that place.
  return grammar.make<parser::SchemaPropertyNode>(requireNode(name), requireNode(value), nullptr);
}

Value createConditionalPropertyNode(Grammar& grammar, Value name, Value value, Value condition) {
  return grammar.make<parser::SchemaPropertyNode>(requireNode(name), requireNode(value), requireNode(condition));
}

std::string unescapeQuotedName(std::string_view body, char quote) {
  std::string text;
  text.reserve(body.size());
  for (std::size_t i = 0; i < body.size(); ++i) {
    // A backslash is dropped only before the given quote or another backslash, and the character
    // after it is then copied without being examined again. With a single quote, it\'s becomes
    // it's, two backslashes become one, and a\nb keeps its backslash. The bounds test keeps a lone
    // backslash at the end of the body.
    if (body[i] == '\\' && i + 1 < body.size() && (body[i + 1] == quote || body[i + 1] == '\\')) ++i;
    text += body[i];
  }
  return text;
}

}  // namespace corvane::grammar
