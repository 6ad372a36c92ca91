#pragma once

// Error recovery: where a required piece is missing, a rule that consumes nothing and always
// matches pushes a placeholder node carrying a message, so that a damaged script still yields a
// whole tree. The placeholder spans from just after the last character before the cursor that is
// not white space to the cursor. Write a required piece as sor<piece, missing...<"message">>.

#include <string>
#include <string_view>

#include "grammar/Blanks.h"
#include "parser/ErrorAstNode.h"
#include "parser/ExpressionErrorNodes.h"
#include "parser/ast/header/directives/FormatExpression.h"
#include "parser/ast/header/directives/VersionDirective.h"

namespace corvane::grammar {

namespace detail {

Value absentValue(Grammar& grammar);
Value injectErrorPositionStep(Grammar& grammar, Value node);

// Locates a placeholder at `span`, marking it as injected when asked.
Value place(Grammar& grammar, parser::AstNode* node, Span span, bool marked);

// The placeholder `Node(message)`, marked as injected unless told otherwise.
template <class Node, bool Marked = true>
Value placeMissing(Grammar& grammar, std::string_view message, Span span) {
  return place(grammar, grammar.make<Node>(std::string(message)), span, Marked);
}
template <Label Token>
Value placeMissingToken(Grammar& grammar, std::string_view message, Span span) {
  return place(grammar, grammar.make<parser::MissingTokenErrorAstNode>(std::string(message), std::string(Token.view())),
               span, true);
}
// A placeholder that carries its own fixed text.
template <class Node, bool Marked>
Value placeFixed(Grammar& grammar, std::string_view, Span span) {
  return place(grammar, grammar.make<Node>(), span, Marked);
}
Value placeMissingParameter(Grammar& grammar, std::string_view message, Span span);
Value placeMissingSelectorName(Grammar& grammar, std::string_view message, Span span);
Value placeMissingType(Grammar& grammar, std::string_view message, Span span);

template <Label Token>
struct defaultMissingTokenMessage {
  static constexpr std::size_t size = sizeof("Missing ") - 1 + Token.view().size() + sizeof(" token");
  static constexpr Label<size> value = [] {
    char chars[size] = {};
    std::size_t n = 0;
    for (char c : std::string_view("Missing ")) chars[n++] = c;
    for (char c : Token.view()) chars[n++] = c;
    for (char c : std::string_view(" token")) chars[n++] = c;
    return Label<size>(chars);
  }();
};

}  // namespace detail

// ..., node -> ..., node placed as a placeholder at the cursor (the missing... rules do this
// themselves).
struct injectErrorPosition : reduce<1, &detail::injectErrorPositionStep> {};

inline constexpr Label MISSING_IF_CONDITION_EXPRESSION_MESSAGE = "Missing If Condition Expression";

template <Label Message>
struct missingExpression : recover<Message, &detail::placeMissing<parser::MissingExpressionErrorAstNode>> {};
template <Label Message>
struct missingFunctionExpression : recover<Message, &detail::placeMissing<parser::MissingFunctionDefinitionErrorAstNode>> {};
template <Label Message>
struct missingIdentifier : recover<Message, &detail::placeMissing<parser::MissingNameIdentifierError>> {};
template <Label Message>
struct missingSelectorExpression : recover<Message, &detail::placeMissing<parser::MissingSelectorExpressionErrorAstNode>> {};
template <Label Message, Label Token>
struct missingToken : recover<Message, &detail::placeMissingToken<Token>> {};
template <Label Message>
struct missingSelectorName : recover<Message, &detail::placeMissingSelectorName> {};
struct missingFunctionParameter : recover<"Missing function parameter e.g name: String", &detail::placeMissingParameter> {};
struct missingSchema : recover<"Missing Schema", &detail::placeFixed<parser::MissingSchemaNode, true>> {};
// A type reference (not marked) naming a marked placeholder name, both at the same place.
struct missingTypeExpression : recover<"Missing Type Expression e.g String.", &detail::placeMissingType> {};
// Not marked as injected.
struct missingUriNode : recover<"invalidUri", &detail::placeFixed<parser::MissingUri, false>> {};
template <Label Message>
struct missingDataFormatDefinition
    : recover<Message, &detail::placeMissing<parser::MissingDataFormatDefinition, false>> {};
template <Label Message>
struct missingFormatDefinition : recover<Message, &detail::placeMissing<parser::MissingFormatDefinition, false>> {};
struct missingVersionMajor : recover<"Missing Version major", &detail::placeFixed<parser::MissingVersionMajor, false>> {};
struct missingVersionMinor : recover<"Missing Version minor", &detail::placeFixed<parser::MissingVersionMinor, false>> {};

// Token, blanks and Guarded; or else (everything they read and pushed undone) a missing-token node
// for `TokenText` with `Message`, by default "Missing <token> token".
template <class Token, class Guarded, Label TokenText, Label Message = detail::defaultMissingTokenMessage<TokenText>::value>
struct guardedByToken : pegtl::sor<pegtl::seq<Token, ws, Guarded>, missingToken<Message, TokenText>> {};

}  // namespace corvane::grammar
