/*
 * Builds the default version directive out of arena nodes and gives the two missing-number
 * placeholders their fixed texts, which message() copies into the diagnostic.
 */
#include "parser/ast/header/directives/VersionDirective.h"

namespace corvane::parser {

VersionDirective* VersionDirective::defaultVersion(core::Arena& arena) {
  return arena.make<VersionDirective>(arena.make<VersionMajor>("2"), arena.make<VersionMinor>("0"));
}

std::string_view MissingVersionMajor::literalValue() const {
  // Static storage keeps the returned view valid after the call; a view of an automatic string
  // would dangle.
  static const std::string text = "Missing Version major";
  return text;
}

MessageRef MissingVersionMajor::message() const {
  return detail::parsingMessage(MessageKind::MISSING_VERSION_MAJOR_MESSAGE_KIND, std::string(literalValue()));
}

std::string_view MissingVersionMinor::literalValue() const {
  static const std::string text = "Missing Version minor";
  return text;
}

MessageRef MissingVersionMinor::message() const {
  return detail::parsingMessage(MessageKind::MISSING_VERSION_MINOR_MESSAGE_KIND, std::string(literalValue()));
}

}  // namespace corvane::parser
