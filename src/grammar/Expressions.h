#pragma once

// The expression rules other grammar areas call, and the builders they share. The bodies are in
// Expressions.cpp (entry, operator ladder, unary and control expressions), Values.cpp (the
// primary value), Functions.cpp (calls, custom interpolation, lambdas, function literals),
// Patterns.cpp (match cases) and Updaters.cpp (update cases).
//
// The literal rules that read an expression (ExpressionLiterals.h) and the foundations'
// `variableInitialValue<Expr>`/`variableAssignment<Expr>` are templates: an area instantiates
// them with `expr`, e.g. `string<expr>`, `fieldName<expr, annotations, namespacePrefix>`.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string_view>

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// Each pushes one located node unless said otherwise; none reads blanks before its first
// character or after its last.
CORVANE_GRAMMAR_RULE(expr, Grammar);                  // annotations, or-expression, postfix chain
CORVANE_GRAMMAR_RULE(highLevelExpr, Grammar);         // or-expression and postfix chain
CORVANE_GRAMMAR_RULE(booleanOrExpr, Grammar);         // the operator ladder, no postfix forms
CORVANE_GRAMMAR_RULE(unaryExpr, Grammar);             // ???, prefix operators, control forms, value
CORVANE_GRAMMAR_RULE(enclosedExpr, Grammar);          // "(" expr ")" -> the inner node, marked enclosed
CORVANE_GRAMMAR_RULE(undefinedExpression, Grammar);   // ???
CORVANE_GRAMMAR_RULE(value, Grammar);                 // a primary with one call and its selectors
CORVANE_GRAMMAR_RULE(customInterpolation, Grammar);   // callee on top, a back-tick string -> call
// Callee on top: optional type arguments and an argument list -> FunctionCallNode in its place.
CORVANE_GRAMMAR_RULE(functionCall, Grammar);
CORVANE_GRAMMAR_RULE(lambdaLiteral, Grammar);         // <T>(a: T = d): R -> body -> FunctionNode
CORVANE_GRAMMAR_RULE(parameter, Grammar);             // annotations, name, type, default -> FunctionParameter
// After a function's name: <T>(params): R = body -> FunctionNode; fails only without "(".
CORVANE_GRAMMAR_RULE(functionLiteral, Grammar);
CORVANE_GRAMMAR_RULE(patterns, Grammar);              // { cases } -> PatternExpressionsNode
CORVANE_GRAMMAR_RULE(updateExpressions, Grammar);     // { update cases } -> UpdateExpressionsNode

// ---------------------------------------------------------------------------------------------
// Builders (values as the rules push them)

// Start of an opening parenthesis, node -> the node with an EnclosedMarkAnnotation from that
// start to the cursor.
Value markEnclosedNode(Grammar& grammar, Value start, Value node);
// Type-parameter list (optional), parameters, return type (optional), body -> FunctionNode.
Value createFunctionNode(Grammar& grammar, Value typeParameters, Value parameters, Value returnType, Value body);
// Arguments (list), one further argument (optional) -> FunctionCallParametersNode.
Value createFunctionCallParametersNode(Grammar& grammar, Value arguments, Value further);

// The collected values, each a node -> one list of nodes.
Value createNodeList(Grammar& grammar, std::span<Value> values);

// An ObjectNode itself (not a subclass) written as one key-value pair without braces.
bool isSingleKeyValuePair(const parser::AstNode* node);

namespace detail {
// The unary forms start with "?", "-", "!" or one of their keywords; elsewhere every one of them
// fails where the text leaves the keywords' letters (the cursor for any other character).
constexpr const char* refuseUnlessKeyword(const char* p, const char* end, std::string_view word) {
  std::size_t same = 0;
  while (same < word.size() && p + same < end && p[same] == word[same]) ++same;
  return same == word.size() ? nullptr : p + same;
}
[[gnu::always_inline]] constexpr const char* refuseUnlessUnaryForm(const char* p, const char* end) {
  if (p == end) return p;
  switch (*p) {
    case '?': case '-': case '!': return nullptr;
    case 'n': return refuseUnlessKeyword(p, end, "not");
    case 'i': return refuseUnlessKeyword(p, end, "if");
    case 'd': return refuseUnlessKeyword(p, end, "do");
    case 'u': {
      const char* using_ = refuseUnlessKeyword(p, end, "using");
      const char* unless = refuseUnlessKeyword(p, end, "unless");
      return using_ && unless ? (using_ > unless ? using_ : unless) : nullptr;
    }
    default: return p;
  }
}

// What `value` reads where a plain name (a reference), a plain number, an array of them or an
// object of plain keys and such values stands and the character after it and its blanks goes on
// with no value (a closing bracket, a comma, an operator, a word, the end): its located node,
// pushed when `actions`, with the reach of value's rules; false, having consumed, pushed and
// noted nothing, elsewhere, and where the levels value's rules go down there (and `above` more,
// the caller's levels above value) do not fit under the depth limit, or where `ends` refuses the
// character after the value's blanks. Ask it only where no unary form starts.
bool readPlainValue(Input& in, Grammar& grammar, bool actions, std::uint32_t above, bool (*ends)(char) = nullptr);
// As readPlainValue, a call of a plain name directly followed by plain arguments (as the call's
// argument list reads them at once) and after its blanks by what readPlainValue allows after a
// value: the located call, pushed when `actions`. Ask it where readPlainValue refused.
bool readPlainCall(Input& in, Grammar& grammar, bool actions, std::uint32_t above);
// The call's argument list read at once: "(", plain values, ")" (see Functions.cpp).
bool readPlainCallArguments(Input& in, Grammar& grammar, bool actions);
inline constexpr std::uint32_t kPlainCallArgumentsDepth = 32;
}  // namespace detail

}  // namespace corvane::grammar
