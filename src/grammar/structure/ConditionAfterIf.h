#pragma once

// The condition of a conditional member, element or attribute, after "if": in parentheses, or
// after at least one blank as a whole expression (`Expression`, which may add its own
// recovery). Include after Foundations.h and ExpressionLiterals.h.

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "grammar/literals/ExpressionLiterals.h"

namespace corvane::grammar {

template <class Expression>
struct conditionAfterIf : pegtl::sor<pegtl::seq<ws, ifCondition<expr>>, pegtl::seq<fws, Expression>> {};

}  // namespace corvane::grammar
