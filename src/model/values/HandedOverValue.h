#pragma once

// A value handed over with a call, and the one change in place this allows.

#include <cstdint>
#include <typeinfo>

#include "model/structure/AppendedCharSequence.h"
#include "model/values/StringValue.h"

namespace corvane::model {

// Marks, on this thread while it lives, the value a caller hands to a call whose result replaces
// it (reduce's accumulator): the caller reads nothing of the value after the call and lets go of
// its handle. Only such a value, and only while that handle is its only one, may be changed in
// place by the call (extendWithDigits). Scopes nest.
class HandedOverValue {
 public:
  explicit HandedOverValue(const Value* value) noexcept : previous_(current_) { current_ = value; }
  ~HandedOverValue() { current_ = previous_; }
  HandedOverValue(const HandedOverValue&) = delete;
  HandedOverValue& operator=(const HandedOverValue&) = delete;
  static bool is(const Value& value) noexcept { return current_ == &value; }

 private:
  static inline thread_local const Value* current_ = nullptr;
  const Value* previous_;
};

// For the owner of the only handle to a value made as a join makes it (an appended text alone: no
// place, schema or read flag): the value holds from now on the text that appending the number's
// digits to its text makes (AppendedCharSequence::extendWithDigits), in place. False, changing
// nothing, otherwise.
inline bool extendWithDigits(const CharSequenceValue& value, std::int64_t number) {
  // One handle: neither an immortal value nor one held elsewhere.
  if (!value.soleHandle() || value.isMaterialized() || !value.delegate().isNone()) return false;
  const CharSequence& text = *value.text();
  return core::isa<AppendedCharSequence>(&text) &&
         static_cast<const AppendedCharSequence&>(text).extendWithDigits(number);
}

}  // namespace corvane::model
