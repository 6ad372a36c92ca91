#pragma once

// The annotation, header and body rules the expression rules call. Documents.cpp holds first,
// minimal bodies (annotations without arguments, headers of variable directives) that the
// document area replaces.

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

CORVANE_GRAMMAR_RULE(annotations, Grammar);           // zero or more -> list of AnnotationNodes
CORVANE_GRAMMAR_RULE(oneOrMoreAnnotations, Grammar);  // one or more -> list; fails without one
CORVANE_GRAMMAR_RULE(fullHeader, Grammar);            // comments, directives, blanks -> HeaderNode
// Blanks, then an expression or a missing-body node; never fails, pushes one node.
CORVANE_GRAMMAR_RULE(content, Grammar);

// Annotations (list), node -> the node, the annotations added after its own when it can carry
// them (else dropped).
Value injectAnnotationsToExpression(Grammar& grammar, Value annotations, Value node);

}  // namespace corvane::grammar
