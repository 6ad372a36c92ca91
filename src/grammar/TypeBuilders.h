#pragma once

// The builders of type-expression and schema nodes: functions `Value f(Grammar&, Value...)` that
// the type rules (Types.cpp, Schemas.cpp) apply to the values they read. A flag marker ("*", "?")
// is any present value; an absent piece is the empty value.

#include <string>
#include <string_view>

#include "grammar/Grammar.h"

namespace corvane::grammar {

// ---------------------------------------------------------------------------------------------
// Unions, intersections and the whole type expression

// Left, right -> a new UnionTypeNode (IntersectionTypeNode). An operand of the same class without
// schema, type schema or annotations gives its members instead of itself (and is dropped with its
// location and marks), so a chain of one operator is one node. Located from the written start of
// the left operand (its outermost parentheses) to the cursor.
Value createUnionExpression(Grammar& grammar, Value left, Value right);
Value createIntersectionExpression(Grammar& grammar, Value left, Value right);
// Type node, schema -> the node with that type schema (replacing any), located from its written
// start to the cursor.
Value createMetadataTypeExpression(Grammar& grammar, Value node, Value schema);
// Annotations (list), type node -> the node with exactly those code annotations.
Value injectAnnotationToCorvType(Grammar& grammar, Value annotations, Value node);
// Type node, schema (optional) -> the node, its schema set when one was given.
Value injectSchemaToCorvType(Grammar& grammar, Value node, Value schema);
Value createDynamicReturnType(Grammar& grammar);
Value createAnyName(Grammar& grammar);

// ---------------------------------------------------------------------------------------------
// References, selections, parameter and argument lists

// NameIdentifier, type arguments (optional list), schema (optional) -> TypeReferenceNode.
Value createTypeReferenceNode(Grammar& grammar, Value name, Value typeArguments, Value schema);
// Selected type, start of the ".", field NameNode, schema (optional) -> TypeSelectorNode located
// from the "." to the cursor.
Value createTypeReferenceSelectorNode(Grammar& grammar, Value type, Value start, Value field, Value schema);
// NameIdentifier, bound (optional) -> TypeParameterNode.
Value createTypeParameter(Grammar& grammar, Value name, Value bound);
Value createTypeParameterList(Grammar& grammar, Value parameters);             // list -> TypeParametersListNode
Value createTypeParameterApplicationList(Grammar& grammar, Value arguments);  // list -> ...ApplicationListNode

// ---------------------------------------------------------------------------------------------
// Function and literal types

// Parameters (list), return type, schema (optional) -> FunctionTypeNode.
Value createFunctionType(Grammar& grammar, Value parameters, Value returnType, Value schema);
// NameIdentifier (optional), optional marker (optional), type -> FunctionParameterTypeNode.
Value createFunctionParameterTypeNode(Grammar& grammar, Value name, Value optionalMark, Value type);
// Literal node, schema (optional) -> LiteralTypeNode.
Value createLiteralType(Grammar& grammar, Value literal, Value schema);

// ---------------------------------------------------------------------------------------------
// Object types

Value createSimpleObjectType(Grammar& grammar, Value fields);  // list -> open ObjectTypeNode
Value markCloseObject(Grammar& grammar, Value object);         // -> a copy, closed
Value markOrderedObject(Grammar& grammar, Value object);       // -> a copy, ordered
// Key, repeated marker (optional), optional marker (optional), value type -> KeyValueTypeNode.
Value createKeyValuePairType(Grammar& grammar, Value key, Value repeatedMark, Value optionalMark, Value value);
// Annotations (list), NameTypeNode, attributes (optional list) -> KeyTypeNode.
Value createKeyType(Grammar& grammar, Value annotations, Value name, Value attributes);
// NameTypeNode, optional marker (optional), value type -> NameValueTypeNode.
Value createNameValueType(Grammar& grammar, Value name, Value optionalMark, Value value);
// Annotations (list), NamespaceNode (optional), name text -> NameTypeNode.
Value createNameWithPrefix(Grammar& grammar, Value annotations, Value ns, Value name);

// ---------------------------------------------------------------------------------------------
// Schemas

Value createSchemaNode(Grammar& grammar, Value properties);                              // list -> SchemaNode
Value createPropertyNode(Grammar& grammar, Value name, Value value);                     // -> SchemaPropertyNode
Value createConditionalPropertyNode(Grammar& grammar, Value name, Value value, Value condition);

// The text of a quoted name without its quotes: a backslash before the quote or before a
// backslash stands for that character; any other backslash stays as written.
std::string unescapeQuotedName(std::string_view body, char quote);

}  // namespace corvane::grammar
