#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/OnceValue.h"
#include "model/structure/CharSequence.h"

namespace corvane::model {

// A text of its own of the units [start, end) of a text of units' length; fails with "begin ",
// ", end ", ", length " outside them.
TextRef copiedUnits(std::u16string_view units, std::int32_t start, std::int32_t end);

// A text over units that it neither holds nor copies, which stand still for its life (what keeps
// them is the subclass's: SubTextCharSequence, UnownedCharSequence). It answers as
// StringCharSequence over the same units would; the std::u16string that text() promises is made on
// its first call and kept (published once, from any thread). Callers that only read the units take
// heldUnits().
class UnitsViewCharSequence : public CharSequence {
 public:
  std::int32_t unitAt(std::int32_t index) const override {
    return index < 0 || static_cast<std::uint32_t>(index) >= length_ ? -1 : data_[index];
  }
  std::int32_t length() const override { return static_cast<std::int32_t>(length_); }
  std::int32_t lengthCompare(std::int32_t len) const override { return compareLength(length(), len); }
  // A text of its own of the units (copiedUnits).
  TextRef subSequence(std::int32_t start, std::int32_t end) const override { return copiedUnits(units(), start, end); }
  const std::u16string& text() const override;
  // The text once text() has made it.
  const std::u16string* heldText() const noexcept override { return made_.get(); }
  std::optional<std::u16string_view> heldUnits() const noexcept override { return units(); }
  std::int32_t copyChars(std::int32_t start, std::span<char16_t> into) const override {
    return chars::copyFrom(units(), start, into);
  }
  TextChunks iterator() const override { return chars::single(units()); }

  std::u16string_view units() const noexcept { return {data_, length_}; }

 protected:
  UnitsViewCharSequence(const char16_t* p, std::size_t n) noexcept : data_(p), length_(static_cast<std::uint32_t>(n)) {}

 private:
  core::PublishedOnce<std::u16string> made_;
  const char16_t* data_;
  std::uint32_t length_;
};

}  // namespace corvane::model
