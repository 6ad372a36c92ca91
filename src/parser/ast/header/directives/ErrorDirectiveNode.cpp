/*
 * Builds the directive that stands in for an incomplete one: the constructor checks the error
 * nodes and keeps the first one's text, which message() later wraps as a parsing message.
 */
#include "parser/ast/header/directives/ErrorDirectiveNode.h"

#include "core/Casting.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::parser {

namespace {

// The literal value of the first error node; the list must hold error nodes only.
std::string firstErrorText(const AstNodes& errors) {
  if (errors.empty()) {
    throw CorvRuntimeException("An error directive needs at least one error node", UnknownLocation::ref());
  }
  // The whole list is checked, null entries included, before the first element is read, so the
  // unchecked dereference below cannot meet a null.
  for (AstNode* error : errors) {
    if (!core::dynCast<ErrorAstNode>(error)) {
      throw CorvRuntimeException(
          "An error directive holds error nodes only, not " + (error ? error->productPrefix() : std::string("null")),
          error ? LocationRef(error->location()) : LocationRef(UnknownLocation::ref()));
    }
  }
  return std::string(core::dynCast<ErrorAstNode>(errors.front())->literalValue());
}

}  // namespace

// Reads the member errors_, as the parameter is already moved from; errors_ must stay declared
// before literalValue_.
ErrorDirectiveNode::ErrorDirectiveNode(AstNodes errors, AnnotationNodes codeAnnotations)
    : errors_(std::move(errors)),
      codeAnnotations_(this->keepCodeAnnotations(std::move(codeAnnotations))),
      literalValue_(firstErrorText(errors_)) {}

MessageRef ErrorDirectiveNode::message() const {
  return detail::parsingMessage(MessageKind::ERROR_DIRECTIVE_MESSAGE_KIND, literalValue_);
}

}  // namespace corvane::parser
