#pragma once

// The header directives, chosen by the character that starts them. Directives.cpp defines them.

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// One directive without the annotations in front of it -> its DirectiveNode (annotations empty,
// no location of its own for the declaration directives). Only the rules the first character
// selects are tried.
CORVANE_GRAMMAR_RULE(directiveSwitch, Grammar);

// "%cv" major "." minor -> VersionDirective, or ErrorDirectiveNode when the token or the "." is
// missing. Fails only without "%" or without blanks after the token.
CORVANE_GRAMMAR_RULE(versionDirective, Grammar);

}  // namespace corvane::grammar
