/*
 * Joins short texts by writing the right operand's units straight after the left's in a buffer
 * that successive texts share. The append overloads and appendDigits all end in the append that
 * takes a view, which first claims room in the left text's own buffer, then copies both sides into
 * a new one, and answers null where neither is allowed, leaving the caller to join them otherwise.
 * extendWithDigits takes the same path but changes this text itself, so it first checks that no
 * other handle, whole text or hash depends on its present units. The reading methods work on
 * units(), the prefix of the buffer that belongs to this text.
 */
#include "model/structure/AppendedCharSequence.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <typeinfo>

#include "core/util/DecimalDigits.h"

namespace corvane::model {

namespace {

const AppendedCharSequence* asAppended(const CharSequence& text) {
  return core::dynCast<AppendedCharSequence>(&text);
}

void copyUnits(char16_t* into, std::u16string_view units) {
  // An empty view may have a null data pointer, which memcpy must not be given even for zero
  // bytes.
  if (!units.empty()) std::memcpy(into, units.data(), units.size() * sizeof(char16_t));
}

}  // namespace

TextRef AppendedCharSequence::append(const TextRef& left, const TextRef& right) {
  // Only units already in memory are taken: a right operand without them gives null instead of
  // being put together here.
  const std::optional<std::u16string_view> added = right->heldUnits();
  if (!added) return nullptr;
  return append(left, *added);
}

namespace {

// The decimal digits of number written back from `end` (at most 19 digits and the sign).
std::u16string_view digitsOf(std::int64_t number, char16_t* end) {
  char16_t* first = end;
  // Negating in unsigned arithmetic gives the smallest int64 its magnitude, 9223372036854775808,
  // which the signed type cannot hold.
  std::uint64_t rest = number < 0 ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  // The body runs before the test so that 0 still yields one digit; 305 is written as 5, then 0,
  // then 3.
  do {
    *--first = static_cast<char16_t>(u'0' + rest % 10);
    rest /= 10;
  } while (rest != 0);
  if (number < 0) *--first = u'-';
  // The view points into the caller's array and must be used before that array goes.
  return {first, static_cast<std::size_t>(end - first)};
}

// The number of decimal digits of value.
std::int32_t digitCount(std::uint64_t value) noexcept {
  std::int32_t count = 1;
  // For 305 the bounds 10 and 100 are passed and 1000 stops at 3. The test of count comes first
  // because at 20 digits bound has already wrapped past 64 bits.
  for (std::uint64_t bound = 10; count < 20 && value >= bound; bound *= 10) ++count;
  return count;
}

// The decimal digits of value written back from `end`, two a step.
void writeDigits(char16_t* end, std::uint64_t value) noexcept {
  const char* const kPairs = core::kDigitPairs;
  while (value >= 10) {
    const std::uint64_t pair = (value % 100) * 2;
    value /= 100;
    *--end = static_cast<char16_t>(kPairs[pair + 1]);
    *--end = static_cast<char16_t>(kPairs[pair]);
    // An even number of digits ends here: 1234 writes 34, then 12, and going on would put a 0 in
    // front. An odd one such as 305 writes 05 and leaves the 3 to the line after the loop.
    if (value == 0) return;
  }
  *--end = static_cast<char16_t>(u'0' + value);
}

// A new buffer for a text of `length` units: twice that, at least 64.
Ref<AppendBuffer> bufferFor(std::int32_t length) {
  constexpr std::int32_t kFirstCapacity = 64;
  // Doubled in 64 bits so that a length above half the int32 range does not overflow before it is
  // capped. The capacity is never below length, so the first claim on the new buffer succeeds.
  const std::int64_t doubled = std::max<std::int64_t>(2 * static_cast<std::int64_t>(length), kFirstCapacity);
  return makeRef<AppendBuffer>(
      static_cast<std::int32_t>(std::min<std::int64_t>(doubled, std::numeric_limits<std::int32_t>::max())));
}

}  // namespace

TextRef AppendedCharSequence::appendDigits(const TextRef& left, std::int64_t number) {
  // Room for the 19 digits of the longest int64 and its sign.
  char16_t digits[20];
  return append(left, digitsOf(number, digits + 20));
}

bool AppendedCharSequence::extendWithDigits(std::int64_t number) const {
  if (!soleHandle() || text_.isComputed() || cachedHashCode()) return false;
  // After the last uses of the other handles, let go on other threads.
  std::atomic_thread_fence(std::memory_order_acquire);
  const bool negative = number < 0;
  const std::uint64_t magnitude = negative ? 0 - static_cast<std::uint64_t>(number) : static_cast<std::uint64_t>(number);
  const std::int32_t count = digitCount(magnitude) + (negative ? 1 : 0);
  // Too long: append's failure is the caller's to raise.
  if (count > std::numeric_limits<std::int32_t>::max() - length_) return false;
  char16_t* room = buffer_->claim(length_, count);
  if (room == nullptr) [[unlikely]] {
    room = moveToNewBuffer(count);
    if (room == nullptr) return false;
  }
  // The digits fill the room from its end and the sign takes the first unit: -42 has count 3, with
  // 4 and 2 in room[1] and room[2] and '-' in room[0].
  writeDigits(room + count, magnitude);
  if (negative) *room = u'-';
  length_ += count;
  return true;
}

char16_t* AppendedCharSequence::moveToNewBuffer(std::int32_t count) const {
  // As append: a text that another append extended already is copied again only while short.
  if (!buffer_->endsAt(length_) && length_ > kCopiedLeftUnits) return nullptr;
  const std::int32_t total = length_ + count;
  Ref<AppendBuffer> buffer = bufferFor(total);
  // Claims the room for the new units together with the text, so the caller writes without a
  // second claim.
  char16_t* room = buffer->claim(0, total);
  // Must come before buffer_ is replaced, since units() reads the old buffer. length_ stays as it
  // was until the caller has written the digits.
  copyUnits(room, units());
  buffer_ = std::move(buffer);
  return room + length_;
}

TextRef AppendedCharSequence::append(const TextRef& left, std::u16string_view right) {
  if (right.size() > static_cast<std::size_t>(kCopiedUnits)) return nullptr;
  const AppendedCharSequence* appended = asAppended(*left);
  // An appended text's units without the virtual call.
  const std::optional<std::u16string_view> start = appended != nullptr ? appended->units() : left->heldUnits();
  if (!start) return nullptr;
  const std::int32_t length = chars::checkedLength(static_cast<std::int64_t>(start->size()) +
                                                   static_cast<std::int64_t>(right.size()));
  const auto from = static_cast<std::int32_t>(start->size());
  if (appended != nullptr) {
    // The claim fails when the units do not fit or when the buffer's used length is no longer
    // from. A text of 60 units ending a buffer of 64 cannot take 10 more, so both go to a new
    // buffer of 140.
    if (char16_t* room = appended->buffer_->claim(from, static_cast<std::int32_t>(right.size()))) {
      copyUnits(room, right);
      return makeRef<const AppendedCharSequence>(appended->buffer_, length);
    }
    // Extended by another append already: copied again only while short.
    if (!appended->buffer_->endsAt(from) && from > kCopiedLeftUnits) return nullptr;
  } else if (from > kCopiedLeftUnits) {
    return nullptr;
  }
  Ref<AppendBuffer> buffer = bufferFor(length);
  char16_t* room = buffer->claim(0, length);
  copyUnits(room, *start);
  copyUnits(room + from, right);
  return makeRef<const AppendedCharSequence>(std::move(buffer), length);
}

std::int32_t AppendedCharSequence::unitAt(std::int32_t index) const {
  // -1 cannot be mistaken for a unit, as units are 0 to 65535.
  return index >= 0 && index < length_ ? buffer_->units()[index] : -1;
}

TextRef AppendedCharSequence::subSequence(std::int32_t start, std::int32_t end) const {
  // The checks and messages of a slice's.
  if (start < 0) throw CharIndexError("Start Index out of range: " + std::to_string(start));
  if (end < 0) throw CharIndexError("End Index out of range: " + std::to_string(end));
  // Must precede the next check, which rejects start == length_: with 5 units, (5, 5) is empty
  // while (5, 6) fails at 5.
  if (start == end && start == length_) return StringCharSequence::empty();
  if (start >= length_) throw CharIndexError::at(start);
  if (start > end) throw CharIndexError("begin " + std::to_string(start) + ", end " + std::to_string(end));
  if (end > length_) throw CharIndexError::at(end);
  return StringCharSequence::make(std::u16string(units().substr(static_cast<std::size_t>(start),
                                                                 static_cast<std::size_t>(end - start))));
}

const std::u16string& AppendedCharSequence::text() const {
  // Once this is made, extendWithDigits refuses the text, because the kept string would no longer
  // match its units.
  return text_.get([this] { return std::u16string(units()); });
}

std::int32_t AppendedCharSequence::copyChars(std::int32_t start, std::span<char16_t> into) const {
  return chars::copyFrom(units(), start, into);
}

TextChunks AppendedCharSequence::iterator() const {
  if (length_ == 0) return chars::none();
  return chars::single(units());
}

}  // namespace corvane::model
