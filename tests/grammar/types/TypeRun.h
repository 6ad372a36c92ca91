#pragma once

// Parses a whole text as one type expression and prints type trees as compact S-expressions,
// for the type grammar's tests.
//
// Printed forms: a reference by its name (`Array<String>` with type arguments); `(| A B)` and
// `(& A B)`; `(. T field)` for a field selection; `(lit "GET")` for a literal type; `(-> (a T)
// (b? U) V R)` for a function type (named parameters in parentheses, "?" when optional, unnamed
// ones as their type); object types as `({} field...)`, `({||} ...)`, `({--} ...)`, `({-||-}
// ...)` with fields `(key*? T)`; a key with annotations or attributes as `@A name@((x? T))`, a
// parenthesised key as `(T)`, the any-name as `_`, a namespace as `ns#name`, a name that is no
// identifier in double quotes. A schema follows its type without a blank, `T{k: v, (c: 1) if x}`,
// a type schema after "<~", `T<~{k: v}`; annotations precede a type, `@A T`. Other nodes print as
// support/AstSexpr.h prints them.

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "support/AstSexpr.h"
#include "support/GrammarRun.h"
#include "grammar/Types.h"
#include "parser/ast/types/ObjectTypeNode.h"
#include "utils/CorvaneVersion.h"

namespace corvane::testgrammar {

std::string typeSexpr(const parser::AstNode* node);

// Member `i` of a union or intersection, field `i` of an object type (a test failure and null for
// another node or no such member).
parser::CorvTypeNode* memberOf(parser::AstNode* node, std::size_t i);
parser::KeyValueTypeNode* fieldOf(parser::AstNode* node, std::size_t i);

// A type expression, blanks, the end of the text.
struct wholeType : tao::pegtl::seq<grammar::typeExpression, grammar::ws, tao::pegtl::eof> {};

class TypeRun {
 public:
  explicit TypeRun(std::string_view text, grammar::ParseOptions options = {}) : run_(text, true, options) {
    run_.grammar().setSyntaxVersion(utils::CorvaneVersion(2, 5));
    failure_ = run_.parse<wholeType>();
  }

  const std::optional<grammar::ParseFailure>& failure() const { return failure_; }
  bool ok() const { return !failure_; }
  parser::AstNode* node() { return ok() && run_.valueCount() == 1 ? run_.node(0) : nullptr; }
  std::string tree() { return ok() ? typeSexpr(node()) : "failed"; }
  grammar::Grammar& grammar() { return run_.grammar(); }

 private:
  GrammarRun run_;
  std::optional<grammar::ParseFailure> failure_;
};

inline std::string typeTreeOf(std::string_view text) { return TypeRun(text).tree(); }

// A text and its tree ("failed" when the text is no whole type).
struct TypeTreeCase {
  const char* text;
  const char* tree;
};

inline void expectTypeTrees(std::initializer_list<TypeTreeCase> cases) {
  for (const TypeTreeCase& c : cases) EXPECT_EQ(typeTreeOf(c.text), c.tree) << c.text;
}

// Where `typeExpression` alone stops in the text (UTF-16 index), or -1 when it does not match.
inline std::int32_t typeEnd(std::string_view text) {
  GrammarRun run(text);
  run.grammar().setSyntaxVersion(utils::CorvaneVersion(2, 5));
  return run.consumed<grammar::typeExpression>();
}

}  // namespace corvane::testgrammar
