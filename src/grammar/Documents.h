#pragma once

// Whole scripts and modules: the entry rules, the header and body rules, the directive list and
// annotation usages. Documents.cpp holds the documents, headers and annotations; Directives.cpp
// the directives themselves; CommentAttachment.cpp hands the recorded comments to the tree.

#include <optional>

#include "grammar/Grammar.h"
#include "grammar/ParseFailure.h"
#include "grammar/RuleDecl.h"

namespace corvane::grammar {

// Entry rules; each leaves exactly the root node.
CORVANE_GRAMMAR_RULE(document, Grammar);      // a script -> DocumentNode
CORVANE_GRAMMAR_RULE(module, Grammar);        // a module -> ModuleNode
CORVANE_GRAMMAR_RULE(corvdocument, Grammar);  // either, by its shape -> DocumentNode or ModuleNode

// Blanks and comments, then a version directive if one is there: fixes the syntax version (2.0
// when the text does not begin with a well-formed version directive). Consumes nothing, pushes
// nothing, never fails.
CORVANE_GRAMMAR_RULE(setSyntaxVersion, Grammar);

CORVANE_GRAMMAR_RULE(annotations, Grammar);           // zero or more -> list of AnnotationNodes
CORVANE_GRAMMAR_RULE(oneOrMoreAnnotations, Grammar);  // one or more -> list; fails without one
CORVANE_GRAMMAR_RULE(fullHeader, Grammar);            // blanks, directives, blanks -> HeaderNode
CORVANE_GRAMMAR_RULE(headerExpr, Grammar);            // the same, for corvdocument
// One or more directives with blanks between them -> list of DirectiveNodes; the blanks after the
// last one are left.
CORVANE_GRAMMAR_RULE(directives, Grammar);
// Blanks, then an expression or a missing-body node; never fails, pushes one node.
CORVANE_GRAMMAR_RULE(content, Grammar);

// Annotations (list), node -> the node, the annotations added after its own when it can carry
// them; otherwise the node unchanged and the annotations reported in the recovery log.
Value injectAnnotationsToExpression(Grammar& grammar, Value annotations, Value node);

// The text of the report logged for annotations written in front of an expression that cannot
// carry them.
inline constexpr std::string_view kAnnotationsNotApplicable =
    "Annotations can not be applied to this expression; they are ignored";

// What the three entry rules read.
enum class DocumentKind {
  Script,  // document
  Module,  // module
  Either,  // corvdocument
};

// The outcome of parsing a whole text: the root node, or the failure (root null).
struct DocumentParse {
  parser::AstNode* root = nullptr;
  std::optional<ParseFailure> failure;
  // False when the tree holds no infix call.
  bool mayHoldInfixCalls = true;
};

// Parses the grammar's whole text with the entry rule of `kind`. With documentation on, the
// recorded comments are attached to the tree before the root is returned.
DocumentParse parseDocument(Grammar& grammar, DocumentKind kind);

}  // namespace corvane::grammar
