/*
 * Holds the category singletons, function-local statics built once on first call even with several
 * threads, and joins a message's text with its location's excerpt.
 */
#include "parser/Message.h"

#include "parser/location/CorvLocation.h"

namespace corvane::parser {

const ParsingPhaseCategory& ParsingPhaseCategory::instance() {
  // Callers compare categories by address, so this one object must serve them all.
  static const ParsingPhaseCategory category;
  return category;
}

const CanonicalPhaseCategory& CanonicalPhaseCategory::instance() {
  static const CanonicalPhaseCategory category;
  return category;
}

const TypePhaseCategory& TypePhaseCategory::instance() {
  static const TypePhaseCategory category;
  return category;
}

std::string Message::toMessageString(const CorvLocation& location, const Message& message) {
  return message.message() + "\n" + location.locationString() + "\nLocation:\n" + location.resourceWithLocation();
}

}  // namespace corvane::parser
