#include "model/structure/SubTextCharSequence.h"

namespace corvane::model {

TextRef SubTextCharSequence::of(const TextRef& whole, std::u16string_view units) {
  if (units.empty()) return StringCharSequence::empty();
  if (const auto* run = core::dynCast<SubTextCharSequence>(whole.get())) return makeRef<const SubTextCharSequence>(run->whole_, units);
  return makeRef<const SubTextCharSequence>(whole, units);
}

TextRef SubTextCharSequence::subSequence(std::int32_t start, std::int32_t end) const {
  if (start < 0 || end > length() || start > end) {
    throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end) + ", length " +
                         std::to_string(length()));
  }
  return StringCharSequence::make(std::u16string(units().substr(static_cast<std::size_t>(start), static_cast<std::size_t>(end - start))));
}

const std::u16string& SubTextCharSequence::text() const {
  return made_.getOrPublish([this] { return std::u16string(units()); });
}

}  // namespace corvane::model
