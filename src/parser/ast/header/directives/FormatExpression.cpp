/*
 * Builds the parsing messages of the two missing-format placeholders; both pass on their stored
 * error text under a different message kind.
 */
#include "parser/ast/header/directives/FormatExpression.h"

namespace corvane::parser {

MessageRef MissingFormatDefinition::message() const {
  return detail::parsingMessage(MessageKind::MISSING_FORMAT_DEFINITION_MESSAGE_KIND, errorMessage_);
}

MessageRef MissingDataFormatDefinition::message() const {
  return detail::parsingMessage(MessageKind::MISSING_DATA_FORMAT_DEFINITION_MESSAGE_KIND, errorMessage_);
}

}  // namespace corvane::parser
