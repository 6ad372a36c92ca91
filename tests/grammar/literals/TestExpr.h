#pragma once

#include "grammar/literals/ExpressionLiterals.h"

namespace corvane::testgrammar {

// A stand-in for the expression rule: a literal or a variable.
struct testExpr : tao::pegtl::sor<grammar::literal<testExpr>, grammar::variable> {};

}  // namespace corvane::testgrammar
