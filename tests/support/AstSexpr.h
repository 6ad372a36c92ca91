#pragma once

// Syntax trees as compact S-expressions for golden tests: `(+ 1 (* x 2))`. Leaves print as their
// text (names bare, strings in double quotes, error placeholders as !"message", "prefix#name" for
// a name with a namespace prefix); operators by their display name; selectors by their written
// form (".", ".*", ".@", ".@*", ".^", ".&", ".#", "..", "[]" for an expression in brackets, "[?]"
// for a filter), in brackets when written in brackets ("[.@]"), ".." as "..self" when it includes
// the value itself; a few node kinds by short heads (or, and, default, call, infix, obj, :, safe,
// unsafe, exists, if, "@" for an attribute list, "=" for its entries, key for a key with
// attributes, ...); a list written with a trailing comma ends in ","; any other node as its record
// name followed by its children.

#include <string>

namespace corvane::parser {
class AstNode;
}

namespace corvane::testgrammar {

std::string sexpr(const parser::AstNode* node);

}  // namespace corvane::testgrammar
