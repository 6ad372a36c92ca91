#pragma once

#include <string_view>

#include "model/structure/UnitsViewCharSequence.h"

namespace corvane::model {

// A run of the units of a text held in memory, sharing them: it keeps the text, not a copy (the
// pieces of a split, many of which stand in one text read whole).
class SubTextCharSequence final : public UnitsViewCharSequence {
 public:
  // The units, which stand in the units whole holds for its life (heldUnits, or its text()). A run
  // of a run keeps the first one's text; an empty run is the shared empty text.
  static TextRef of(const TextRef& whole, std::u16string_view units);

  SubTextCharSequence(TextRef whole, std::u16string_view units) noexcept
      : UnitsViewCharSequence(units.data(), units.size()), whole_(std::move(whole)) {}

  // The text whose units the run shares.
  const TextRef& whole() const noexcept { return whole_; }

 private:
  TextRef whole_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::SubText> kindStamp_{this};
};

}  // namespace corvane::model
