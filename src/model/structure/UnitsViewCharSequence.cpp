/*
 * Copies a checked range of borrowed units into a text of its own, and makes the owned string on
 * demand.
 */
#include "model/structure/UnitsViewCharSequence.h"

namespace corvane::model {

TextRef copiedUnits(std::u16string_view units, std::int32_t start, std::int32_t end) {
  const auto length = static_cast<std::int32_t>(units.size());
  // A start past the length fails one of the last two tests; equal bounds within it give an empty
  // text.
  if (start < 0 || end > length || start > end) {
    throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                         std::to_string(length));
  }
  return StringCharSequence::make(std::u16string(units.substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
}

const std::u16string& UnitsViewCharSequence::text() const {
  return made_.getOrPublish([this] { return std::u16string(units()); });
}

}  // namespace corvane::model
