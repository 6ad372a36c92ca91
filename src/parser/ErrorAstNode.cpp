/*
 * Builds the diagnostics of the name placeholders that stand in a damaged script's tree. The
 * message() methods here pair a message kind with a text, either stored in the node or worked out
 * on request by invalidNameReason, and hand both to parsingMessage, which files them under the
 * parsing phase.
 */
#include "parser/ErrorAstNode.h"

#include "grammar/Identifiers.h"

namespace corvane::parser {

namespace {

// The segments a and b give a, b and the fake name, with a separator between neighbours.
std::string prefixedFakeName(const std::vector<std::string>& prefix) {
  std::string name;
  for (std::size_t i = 0; i < prefix.size(); ++i) {
    if (i > 0) name += NameIdentifier::SEPARATOR;
    name += prefix[i];
  }
  name += NameIdentifier::SEPARATOR;
  name += NameIdentifier::INSERTED_FAKE_VARIABLE_NAME;
  return name;
}

}  // namespace

MessageRef detail::parsingMessage(std::string_view kind, std::string text) {
  return DefaultMessage::make(std::string(kind), std::move(text), ParsingPhaseCategory::instance());
}

std::string detail::invalidNameReason(const std::string& name, std::string_view ruleKind) {
  std::string reason = "The name `" + name;
  // Tested first, so a reserved word gets the list of such words and not the naming rule.
  if (grammar::Identifiers::isReservedWord(name)) {
    reason += "` is a reserved word. List of reserved words: \n - ";
    bool first = true;
    for (std::string_view word : grammar::Identifiers::reservedWords) {
      if (!first) reason += "\n - ";
      first = false;
      reason += word;
    }
    return reason;
  }
  reason += "` violates Corvane ";
  // ruleKind brings its own trailing space: "field " gives "Corvane field naming rules", an empty
  // one "Corvane naming rules".
  reason += ruleKind;
  reason += "naming rules. It should start with a `Alpha` Character followed by zero or more `AlphaNumeric` or `_`";
  return reason;
}

MessageRef MissingNameIdentifierError::message() const {
  return detail::parsingMessage(MessageKind::MISSING_NAME_IDENTIFIER_MESSAGE_KIND, errorMessage_);
}

// The base is initialised before the members, so prefixedFakeName reads prefix before it is moved
// into prefix_.
InvalidNameIdentifierError::InvalidNameIdentifierError(std::string errorMessage, std::vector<std::string> prefix)
    : NameIdentifier(prefixedFakeName(prefix)), errorMessage_(std::move(errorMessage)), prefix_(std::move(prefix)) { setKind(detail::kAstKindOf<InvalidNameIdentifierError>); }

MessageRef InvalidNameIdentifierError::message() const {
  return detail::parsingMessage(MessageKind::INVALID_NAME_IDENTIFIER_MESSAGE_KIND, errorMessage_);
}

MessageRef InvalidVariableNameIdentifierError::message() const {
  return detail::parsingMessage(MessageKind::INVALID_VARIABLE_NAME_IDENTIFIER_MESSAGE_KIND,
                        "Invalid variable name identifier. Reason: " + reason());
}

MessageRef InvalidFieldNameIdentifierError::message() const {
  return detail::parsingMessage(MessageKind::INVALID_FIELD_NAME_IDENTIFIER_MESSAGE_KIND,
                        "Invalid field name identifier. Reason: " + reason() + ". Possible solution wrap `" + text_ +
                            "` into quotes e.g payload.'" + text_ + "'");
}

}  // namespace corvane::parser
