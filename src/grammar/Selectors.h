#pragma once

// The selector chain after a primary value. Selectors.cpp holds a first, minimal body (field
// selectors by name, selection by an expression in brackets, calls and the three modifiers) that
// the selector area replaces.

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// The value on top: one or more selector steps or calls, then the modifier -> NullSafeNode,
// NullUnSafeNode ("!") or ExistsSelectorNode ("?") around the chain. Fails when no step follows;
// leaves the blanks after the chain.
CORVANE_GRAMMAR_RULE(selectors, Grammar);

}  // namespace corvane::grammar
