#pragma once

#include <cstddef>
#include <new>

#include "core/ObjectBlocks.h"
#include "model/structure/InlineCharSequence.h"
#include "model/values/StringValue.h"

namespace corvane::model {

// A string value and its text in one room of the blocks (one placement, one give-back): the
// text first, with its units inline, then the StringValue over it. The text holds the room (its
// last count gives it back); the value holds one count of the text, let go once the value is
// destroyed (StringValue's operator delete), so a text handed out lives on alone. The value is
// a plain StringValue over an InlineCharSequence and answers as one made apart.
template <class Unit>
ValueRef inlineStringValue(ObjectBlocks& blocks, const Unit* p, std::size_t n) {
  static_assert(alignof(StringValue) <= InlineCharSequence::kValueAlignment);
  static_assert(sizeof(InlineCharSequence) % InlineCharSequence::kValueAlignment == 0);
  Ref<const InlineCharSequence> text = InlineCharSequence::makeWithValueRoom(blocks, p, n, sizeof(StringValue));
  void* room = text->valueRoom();
  auto* value = ::new (room) StringValue(StringValue::WithoutSchema{}, TextRef::adopt(text.detach()), LocationProvider());
  value->retainNew();
  return ValueRef::adopt(value);
}

}  // namespace corvane::model
