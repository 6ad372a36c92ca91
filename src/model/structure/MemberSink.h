#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "model/structure/KeyValuePair.h"

namespace corvane::model {

class Number;

// A member's value that its maker did not make (where the member's pair has a null value): a
// plain string (no schema, no place) of `text`, or, where `number` is set, a number value of that
// number with no schema. Valid for the call it is given to.
struct UnmadeValue {
  std::u16string_view text;
  const Number* number = nullptr;
};

// Takes the members of an object that is made only to be written and let go (a writer's element):
// the pairs are the maker's, held for the length of the call. True when the object was written
// whole; false when nothing was written, and the maker makes the object as it would have.
class MemberSink {
 public:
  // `unmade` is null unless the sink takes texts or numbers: then, one for each pair, the value
  // of each pair whose value is null (a text only where takesTexts, a number only where
  // takesNumbers).
  virtual bool takeMembers(std::span<const KeyValuePair> pairs, const UnmadeValue* unmade) = 0;
  // An object of plain strings (no schema, no place) given as one line of ASCII bytes: the value
  // under keys[i] is the text of line[from, ends[i]), from 0 for the first and ends[i - 1] + 1
  // after; at least 16 bytes can be read past ends.back(). Asked only where takesTextLines.
  virtual bool takeTextLine(std::span<const ValueRef> keys, const std::uint8_t* line, std::span<const std::uint32_t> ends) {
    (void)keys;
    (void)line;
    (void)ends;
    return false;
  }
  // Lines of that form one after another: line k is bytes[starts[k], starts[k + 1]), its line
  // break last, with the field ends ends[k * keys.size()] on (from its start); at least 16 bytes
  // can be read past the last line's last field. Answers how many were taken, from the first on
  // (the one after them refused, nothing of it written).
  virtual std::size_t takeTextLines(std::span<const ValueRef> keys, const std::uint8_t* bytes, const std::uint32_t* starts,
                                    const std::uint32_t* ends, std::size_t count) {
    const std::size_t n = keys.size();
    for (std::size_t k = 0; k < count; ++k) {
      if (!takeTextLine(keys, bytes + starts[k], {ends + k * n, n})) return k;
    }
    return count;
  }
  // Whether takeMembers may be given members as their texts, and as their numbers; whether
  // takeTextLine may be given objects.
  bool takesTexts() const noexcept { return texts_; }
  bool takesNumbers() const noexcept { return numbers_; }
  bool takesTextLines() const noexcept { return lines_; }

 protected:
  explicit MemberSink(bool texts = false, bool numbers = false, bool lines = false) noexcept
      : texts_(texts), numbers_(numbers), lines_(lines) {}
  ~MemberSink() = default;

 private:
  bool texts_;
  bool numbers_;
  bool lines_;
};

}  // namespace corvane::model
