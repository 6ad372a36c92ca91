/*
 * Keeps the solver's diagnostics in one macro list, from which the declarations here and the text
 * definitions are both expanded, so the two cannot drift apart.
 */
#pragma once

// The solver's own diagnostics, expanded with their texts (types in their presentable form).

#include "parser/messages/RecordMessage.h"
#include "parser/messages/StaticTypes.h"
#include "ts/TypeDiagnostics.h"

namespace corvane::ts {

using parser::Message;

// Each text reads its values through the entry's own parameter names, so renaming a parameter
// means changing its text too.
#define CORVANE_SOLVER_DIAGNOSTICS(X)                                                                      \
  X(NestedTypeMessage, Message, Type, (TypeParam, typeParam)(Type, actualType),                           \
    "Type: " + diag::typeToString(typeParam()) + ". Is nested inside: " + diag::typeToString(actualType())) \
  X(TypeCoercedMessage, Message, Type, (Type, expectedType)(Type, actualType),                            \
    "Auto-Coercing type from: " + diag::typeToString(actualType()) + " to: " +                            \
        diag::typeToString(expectedType()) + ".")

CORVANE_SOLVER_DIAGNOSTICS(CORVANE_DECLARE_DIAGNOSTIC)

}  // namespace corvane::ts
