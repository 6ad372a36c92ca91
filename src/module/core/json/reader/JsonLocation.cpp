/*
 * Renders a JSON location as text, from its reader position when there is one, else from the
 * stream's current position or the stored index.
 */
#include "module/core/json/reader/JsonLocation.h"

namespace corvane::module {

std::string JsonLocation::locationString() const {
  if (position_) return position_->locationString();
  return std::to_string(stream_ ? stream_->cursorPosition() : index_);
}

std::string JsonLocation::toString() const {
  return "index: " + std::to_string(index_) + " line: " + std::to_string(line()) + " column: " + std::to_string(column());
}

}  // namespace corvane::module
