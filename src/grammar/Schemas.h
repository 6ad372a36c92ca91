#pragma once

// The schema block that may follow a type: metadata properties in braces, each `name: value` or
// `(name: value) if (condition)`.

#include "grammar/Grammar.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// "{" properties "}" -> a located SchemaNode; fails when no "{" is at the cursor. A block that
// does not close after its properties ends the parse ("'}' for the Metadata."). No blanks are
// read before "{" or after "}".
CORVANE_GRAMMAR_RULE(schema, Grammar);

}  // namespace corvane::grammar
