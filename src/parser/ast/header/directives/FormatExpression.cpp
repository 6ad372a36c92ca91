#include "parser/ast/header/directives/FormatExpression.h"

namespace corvane::parser {

MessageRef MissingFormatDefinition::message() const {
  return DefaultMessage::make(std::string(MessageKind::MISSING_FORMAT_DEFINITION_MESSAGE_KIND), errorMessage_,
                              ParsingPhaseCategory::instance());
}

MessageRef MissingDataFormatDefinition::message() const {
  return DefaultMessage::make(std::string(MessageKind::MISSING_DATA_FORMAT_DEFINITION_MESSAGE_KIND), errorMessage_,
                              ParsingPhaseCategory::instance());
}

}  // namespace corvane::parser
