/*
 * Answers reads of a text whose units follow the object, mostly by handing a view of those units
 * to shared helpers.
 */
#include "model/structure/InlineCharSequence.h"

#include "model/structure/UnitsViewCharSequence.h"

namespace corvane::model {

std::int32_t InlineCharSequence::unitAt(std::int32_t index) const {
  if (index < 0 || static_cast<std::size_t>(index) >= length_) return -1;
  return data()[index];
}

TextRef InlineCharSequence::subSequence(std::int32_t start, std::int32_t end) const {
  return copiedUnits(units(), start, end);
}

const std::u16string& InlineCharSequence::text() const {
  if (const std::u16string* text = made_.get()) return *text;
  made_.publish(std::u16string(units()));
  // Read back from made_, not from the string just built: when two threads both get here, each
  // returns the one that was kept.
  return *made_.get();
}

std::int32_t InlineCharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  return chars::copyFrom(units(), start, into);
}

TextChunks InlineCharSequence::iterator() const { return chars::single(units()); }

}  // namespace corvane::model
