#pragma once

// A small expression grammar on the parsing harness, for the harness's tests and benchmark:
// numbers, names, parentheses, calls and indexing, two left-folded operator levels, a `let`
// form with a cut and fatal texts, a quiet blank rule with comments, and labelled units. Its
// rules are split over two translation units the way grammar areas are.
//
//   document := ws expr EOF
//   expr     := let | sum
//   let      := "let" name "=" expr "in" expr      (fatal texts after "let"; a cut after "=")
//   sum      := product (("+" | "-") product)*     (a missing operand becomes an error node)
//   product  := postfix (("*" | "/") postfix)*
//   postfix  := atom arguments | atom "[" expr "]" | atom   (atom memoised)
//   atom     := number | name | "(" expr ")"
//   arguments := "(" [expr ("," expr)*] ")"

#include <algorithm>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/Arena.h"
#include "grammar/ParseContext.h"
#include "grammar/ParseFailure.h"
#include "grammar/RuleDecl.h"

namespace corvane::testgrammar {

// Nodes live in the context's arena and are trivially destructible.
struct Node {
  std::string_view kind;  // num, name, add, sub, mul, div, call, args, index, let, error
  std::string_view text;  // the number or name (in the source text), the error message
  std::span<Node* const> children;
  grammar::Span span;
};

using Value = Node*;

class ExprContext final : public grammar::ParseContext<Value> {
 public:
  using ParseContext::ParseContext;

  Node* make(std::string_view kind, std::string_view text, grammar::Span span, std::span<Node* const> children = {}) {
    Node** copy = nullptr;
    if (!children.empty()) {
      copy = static_cast<Node**>(arena.allocate(children.size() * sizeof(Node*), alignof(Node*)));
      std::copy(children.begin(), children.end(), copy);
    }
    return arena.make<Node>(Node{kind, text, {copy, children.size()}, span});
  }

  core::Arena arena;
};

CORVANE_GRAMMAR_RULE(document, ExprContext);
CORVANE_GRAMMAR_RULE(expr, ExprContext);
CORVANE_GRAMMAR_RULE(postfix, ExprContext);

// The tree as an S-expression: (add 1 (mul x 2)); with spans when asked: add@0-7.
std::string show(const Node* node, bool spans = false);

// Parses a whole text.
struct ExprResult {
  std::optional<grammar::ParseFailure> failure;
  std::string tree;  // the document's tree, or empty on failure
  std::vector<grammar::Recovery> recoveries;
  std::uint64_t invocations = 0;
};
ExprResult parseExpr(std::string_view text, grammar::ParseOptions options = {}, bool spans = false);

}  // namespace corvane::testgrammar
