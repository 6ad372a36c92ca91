/*
 * Makes runs that share a text's units; unwrapping a run passed as the text avoids keeping the
 * intermediate run alive.
 */
#include "model/structure/SubTextCharSequence.h"

namespace corvane::model {

TextRef SubTextCharSequence::of(const TextRef& whole, std::u16string_view units) {
  if (units.empty()) return StringCharSequence::empty();
  if (const auto* run = core::dynCast<SubTextCharSequence>(whole.get())) return makeRef<const SubTextCharSequence>(run->whole_, units);
  return makeRef<const SubTextCharSequence>(whole, units);
}

}  // namespace corvane::model
