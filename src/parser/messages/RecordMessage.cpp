#include "parser/messages/RecordMessage.h"

namespace corvane::parser::diag {

std::size_t mix(std::size_t h, std::size_t value) noexcept { return mixHash(h, value); }

std::string nodeText(const AstNode* node) { return node ? node->toString() : "null"; }

std::string locationText(const CorvLocationRef& location) { return location ? location->toString() : "null"; }

std::string messageText(const MessageRef& message) { return message ? message->toString() : "null"; }

}  // namespace corvane::parser::diag
