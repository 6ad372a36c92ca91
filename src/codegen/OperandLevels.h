#pragma once

// How tightly a printed expression binds, for the parentheses the printer adds where a tree
// records none. Levels follow the grammar's ladder, loosest first; an operand of a place that
// takes level L is written in parentheses when it binds more loosely, or when an operator that
// follows it in the text would be read into its open right end (`-a`, `if ... else b`, a lambda).

#include "parser/ast/AstNode.h"
#include "utils/StringCodeWriter.h"

namespace corvane::codegen::levels {

inline constexpr int kPostfix = 1;  // match, update, default, infix calls, <~
inline constexpr int kOr = 2;
inline constexpr int kAnd = 3;
inline constexpr int kEquality = 4;
inline constexpr int kRelational = 5;
inline constexpr int kAdditive = 6;
inline constexpr int kMultiplicative = 7;
inline constexpr int kCoerce = 8;
inline constexpr int kUnary = 9;   // -x, not x, if, unless, using, do, ???
inline constexpr int kValue = 10;  // literals, names, calls, selectors, constructors, lambdas
inline constexpr int kClosed = 100;
inline constexpr int kNothingFollows = -1;

// The level of the operator of a binary operation that prints as `lhs op rhs`, else 0.
int infixLevel(const parser::AstNode& node, const utils::CodeGeneratorSettings& settings);
// The level the node binds at as printed.
int bindingLevel(const parser::AstNode& node, const utils::CodeGeneratorSettings& settings);
// The loosest operator level that, written after the node, would be read into it (kClosed when
// none would).
int openFrom(const parser::AstNode& node, const utils::CodeGeneratorSettings& settings);
// Whether the operand needs parentheses of the printer's own at a place of that minimum level,
// followed by an operator of level `followedBy`.
bool needsParentheses(const parser::AstNode& node, int minimum, int followedBy,
                      const utils::CodeGeneratorSettings& settings);
// Whether a call prints in infix form.
bool printsInfix(const parser::AstNode& call, const utils::CodeGeneratorSettings& settings);

}  // namespace corvane::codegen::levels
