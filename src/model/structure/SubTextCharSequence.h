#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/OnceValue.h"
#include "model/structure/CharSequence.h"

namespace corvane::model {

// A run of the units of a text held in memory, sharing them: it keeps the text, not a copy (the
// pieces of a split, many of which stand in one text read whole). It answers as
// StringCharSequence over the same units would; the std::u16string that text() promises is made
// on its first call and kept (published once, from any thread). Callers that only read the units
// take heldUnits().
class SubTextCharSequence final : public CharSequence {
 public:
  // The units, which stand in the units whole holds for its life (heldUnits, or its text()). A run
  // of a run keeps the first one's text; an empty run is the shared empty text.
  static TextRef of(const TextRef& whole, std::u16string_view units);

  SubTextCharSequence(TextRef whole, std::u16string_view units) noexcept
      : whole_(std::move(whole)), data_(units.data()), length_(static_cast<std::uint32_t>(units.size())) {}

  std::int32_t unitAt(std::int32_t index) const override {
    return index < 0 || static_cast<std::uint32_t>(index) >= length_ ? -1 : data_[index];
  }
  std::int32_t length() const override { return static_cast<std::int32_t>(length_); }
  std::int32_t lengthCompare(std::int32_t len) const override { return compareLength(length(), len); }
  // A text of its own of the units; fails with "begin ", ", end ", ", length " outside the run.
  TextRef subSequence(std::int32_t start, std::int32_t end) const override;
  const std::u16string& text() const override;
  // The text once text() has made it.
  const std::u16string* heldText() const noexcept override { return made_.get(); }
  std::optional<std::u16string_view> heldUnits() const noexcept override { return units(); }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override {
    return chars::copyFrom(units(), start, into);
  }
  TextChunks iterator() const override { return chars::single(units()); }

  std::u16string_view units() const noexcept { return {data_, length_}; }
  // The text whose units the run shares.
  const TextRef& whole() const noexcept { return whole_; }

 private:
  TextRef whole_;
  const char16_t* data_;
  std::uint32_t length_;
  core::PublishedOnce<std::u16string> made_;
  [[no_unique_address]] core::TaggedRefCounted::Stamp<CharSequenceKind::SubText> kindStamp_{this};
};

}  // namespace corvane::model
