#pragma once

// The tree tests the markers share: which constructors are literal (arrays, objects, keys, names,
// namespaces, attributes), which arguments have a type fixed before evaluation, and which function
// bodies only call `native`. Names are resolved through the tree's scope navigator.

namespace corvane::parser {
class AstNode;
class KeyNode;
class NamespaceNode;
}  // namespace corvane::parser

namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::interpreted::literals {

// A literal node, an array literal or an object literal.
bool isLiteralValue(const parser::AstNode& node, const scope::ScopesNavigator& navigator);
// No conditional element and every element a literal value ([] included).
bool isArrayLiteral(const parser::AstNode& node, const scope::ScopesNavigator& navigator);
// Every element an unconditional pair with a literal key and a literal value ({} included).
bool isObjectLiteral(const parser::AstNode& node, const scope::ScopesNavigator& navigator);
// A literal name part, a literal namespace and no or literal attributes.
bool isLiteralKey(const parser::KeyNode& key, const scope::ScopesNavigator& navigator);
// No namespace, or a prefix declared by an `ns` directive.
bool isLiteralNamespace(const parser::NamespaceNode* ns, const scope::ScopesNavigator& navigator);
// A function literal, a name without namespace over a constant, the tail name of an enclosing
// [head ~ tail] case, or a literal value.
bool isConstantType(const parser::AstNode& node, const scope::ScopesNavigator& navigator);
// Null-safety wrappers around a call whose callee (unwrapped too) resolves to a declaration named
// `native`.
bool isNativeCall(const parser::AstNode& node, const scope::ScopesNavigator& navigator);

}  // namespace corvane::interpreted::literals
