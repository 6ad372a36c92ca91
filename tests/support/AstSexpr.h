#pragma once

// Syntax trees as compact S-expressions for golden tests: `(+ 1 (* x 2))`. Leaves print as their
// text (names bare, strings in double quotes, error placeholders as !"message"); operators by
// their display name (selection by name as ".", in brackets as "[]"); a few node kinds by short
// heads (or, and, default, call, infix, obj, :, safe, unsafe, exists, if, ...); any other node as
// its record name followed by its children.

#include <string>

namespace corvane::parser {
class AstNode;
}

namespace corvane::testgrammar {

std::string sexpr(const parser::AstNode* node);

}  // namespace corvane::testgrammar
