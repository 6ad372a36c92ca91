/*
 * Walks the children of input and output directives: format nodes first, then options, type and
 * annotations through a shared helper.
 */
#include "parser/ast/header/directives/InputDirective.h"

namespace corvane::parser {

namespace {

void visitCommon(const std::optional<DirectiveOptions>& options, CorvTypeNode* wtype,
                 const AnnotationNodes& codeAnnotations, FunctionRef<void(AstNode*)> visit) {
  // Absent options and an empty list look the same to the visitor.
  if (options)
    for (DirectiveOption* option : *options) visit(option);
  if (wtype) visit(wtype);
  for (AnnotationNode* annotation : codeAnnotations) visit(annotation);
}

}  // namespace

// The media type comes before the name.
void InputDirective::forEachChild(FunctionRef<void(AstNode*)> visit) const {
  if (mime_) visit(mime_);
  // The name is a required part, visited without a null test, unlike the optional ones around it.
  visit(variable_);
  if (dataFormat_) visit(dataFormat_);
  visitCommon(options_, wtype_, codeAnnotations(), visit);
}

void OutputDirective::forEachChild(FunctionRef<void(AstNode*)> visit) const {
  if (mime_) visit(mime_);
  if (dataFormat_) visit(dataFormat_);
  visitCommon(options_, wtype_, codeAnnotations(), visit);
}

}  // namespace corvane::parser
