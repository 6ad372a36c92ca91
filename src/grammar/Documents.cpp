// First, minimal annotation, header and body rules: annotations without arguments, headers of
// variable directives.

#include "grammar/Documents.h"

#include "grammar/Expressions.h"
#include "grammar/Foundations.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/VarDirective.h"

namespace corvane::grammar {

namespace {

Value createAnnotation(Grammar& grammar, Value name) {
  return grammar.make<parser::AnnotationNode>(nodeAs<parser::NameIdentifier>(name), nullptr);
}
Value createVarDirective(Grammar& grammar, Value name, Value value) {
  return static_cast<parser::AstNode*>(
      parser::VarDirective::make(grammar.arena(), nodeAs<parser::NameIdentifier>(name), requireNode(value)));
}
Value createHeader(Grammar& grammar, Value directives) {
  return grammar.make<parser::HeaderNode>(nodesAs<parser::DirectiveNode>(directives));
}

struct annotation : named<"annotation", pushPosition, pegtl::one<'@'>, validFQN, reduce<1, &createAnnotation>,
                          injectPosition> {};
struct annotationList : pegtl::list<annotation, fws> {};
struct annotationsBody : named<"annotations", collect<pegtl::opt<annotationList>, &createNodeList>> {};
struct oneOrMoreAnnotationsBody : named<"oneOrMoreAnnotations", collect<annotationList, &createNodeList>> {};

struct varDirective : named<"var", pushPosition, varDirectiveName, namedVariable, variableInitialValue<expr>,
                            reduce<2, &createVarDirective>, injectPosition> {};
struct fullHeaderBody : named<"fullHeader", comments, ws, pushPosition,
                              collect<pegtl::list<varDirective, ws>, &createNodeList>, reduce<1, &createHeader>,
                              injectPosition, ws> {};

struct contentBody
    : named<"content", ws, pegtl::sor<expr, missingExpression<"Missing Body Expression. i.e cv 2.0\n --- \n true">>> {};

}  // namespace

Value injectAnnotationsToExpression(Grammar&, Value annotations, Value node) {
  auto* capable = dynamic_cast<parser::AnnotationCapableNode*>(requireNode(node));
  if (!capable) return node;
  parser::AnnotationNodes all = capable->codeAnnotations();
  for (parser::AnnotationNode* annotation : nodesAs<parser::AnnotationNode>(annotations)) all.push_back(annotation);
  capable->setAnnotations(std::move(all));
  return node;
}

CORVANE_GRAMMAR_DEFINE(annotations, Grammar, pegtl::nothing, annotationsBody)
CORVANE_GRAMMAR_DEFINE(oneOrMoreAnnotations, Grammar, pegtl::nothing, oneOrMoreAnnotationsBody)
CORVANE_GRAMMAR_DEFINE(fullHeader, Grammar, pegtl::nothing, fullHeaderBody)
CORVANE_GRAMMAR_DEFINE(content, Grammar, pegtl::nothing, contentBody)

}  // namespace corvane::grammar
