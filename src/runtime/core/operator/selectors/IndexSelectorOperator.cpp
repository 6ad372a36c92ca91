/*
 * Picks one element of an array, object, string or binary by number and reports a miss as an
 * out-of-bounds failure. Positions from the start are tried directly, without asking for the size
 * first, while negative ones are added to the size. On a miss the size is passed as a number when
 * it is at hand, otherwise as a callback that counts later.
 */
#include "runtime/core/operator/selectors/IndexSelectorOperator.h"

#include <limits>

#include "model/structure/ObjectSeq.h"
#include "model/values/BinaryValue.h"
#include "model/values/StringValue.h"

namespace corvane::runtime {

Selection ArrayIndexSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content items = lhs->evaluate(ctx);
  const model::ArraySeqRef& seq = items.as<model::ArraySeqRef>();
  const std::int64_t index = rhs->evaluate(ctx).asNumber().toLong();
  if (index >= 0) {
    if (core::isa<model::IteratorArraySeq>(seq.get())) {
      // A one-shot cursor, read forward to the index: a miss has counted what there was.
      std::int64_t read = 0;
      // With three items and index 5 the loop ends with read at 3, which becomes the reported
      // size. On a hit nothing after the item is read.
      for (model::ValueIteratorRef items = seq->toIterator(); items->hasNext(); ++read) {
        ValueRef item = items->next();
        if (read == index) return item;
      }
      return selection::outOfBounds(*this, index, read);
    }
    if (ValueRef item = seq->apply(index, ctx)) return item;
    if (seq->inMemorySeq()) return selection::outOfBounds(*this, index, seq->size());
    // The callback copies the sequence handle, because it may run after this call and its local
    // content are gone.
    return selection::outOfBounds(*this, index, [seq] { return seq->size(); });
  }
  // Counting from the end needs the length: a streamed array is read whole first. The position is
  // kept in 64 bits.
  if (seq->inMemorySeq()) {
    const std::int64_t size = seq->size();
    // For size 4, index -1 asks for position 3 and index -6 for position -2, so apply has to
    // answer a negative position with an empty reference.
    if (ValueRef item = seq->apply(size + index, ctx)) return item;
    return selection::outOfBounds(*this, index, size);
  }
  const model::ValueArray all = seq->toArray();
  const auto length = static_cast<std::int64_t>(all->size());
  const std::int64_t position = length + index;
  // Only the lower bound needs a test: index is negative here, so position is below length.
  if (position >= 0) return (*all)[static_cast<std::size_t>(position)];
  return selection::outOfBounds(*this, index, length);
}

namespace selection {

MemberAt memberAt(const model::ObjectSeqRef& seq, std::int32_t index, EvaluationContext& ctx) {
  if (index < 0) {
    // Counting from the end collects every member; only a position before the first one is a
    // miss, failures of reading the members propagate.
    const model::PairSeqRef all = seq->toSeq(ctx);
    const std::int64_t size = all->size();
    // With three members, index -1 reads position 2, while -4 gives -1 and so no member. The size
    // is already known and goes along in both cases.
    return {all->at(size + index), size};
  }
  if (core::isa<model::IteratorObjectSeq>(seq.get())) {
    // A one-shot cursor, read forward to the index: a miss has counted what there was.
    std::int64_t read = 0;
    for (model::PairIteratorRef members = seq->toIterator(ctx); members->hasNext(); ++read) {
      model::KeyValuePair member = members->next();
      if (read == index) return {std::move(member), std::nullopt};
    }
    return {std::nullopt, read};
  }
  std::optional<model::KeyValuePair> member = seq->apply(index, ctx);
  // Only an eager sequence is asked for its size now; for other kinds it stays absent, and
  // outsideObject puts off the counting.
  if (!member && core::isa<model::EagerObjectSeq>(seq.get())) return {std::nullopt, seq->size(ctx)};
  return {std::move(member), std::nullopt};
}

core::SelectionFailure outsideObject(const SelectorPlace& selector, std::int32_t index, const MemberAt& found,
                                     const model::ObjectSeqRef& seq, EvaluationContext& ctx) {
  if (found.size) return outOfBounds(selector, index, *found.size);
  // The context is captured together with the sequence because counting the members needs one,
  // possibly after this call has returned.
  return outOfBounds(selector, index, [seq, context = model::CapturedContext(ctx)] { return seq->size(context.get()); });
}

}  // namespace selection

Selection ObjectIndexSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content members = lhs->evaluate(ctx);
  const model::ObjectSeqRef& seq = members.as<model::ObjectSeqRef>();
  const std::int32_t index = rhs->evaluate(ctx).asNumber().toInt();
  const selection::MemberAt found = selection::memberAt(seq, index, ctx);
  if (found.member) return selection::underKey(found.member->value(), found.member->key());
  return selection::outsideObject(*this, index, found, seq, ctx);
}

Selection StringIndexSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content content = lhs->evaluate(ctx);
  const model::TextRef& text = content.asText();
  const std::int32_t index = rhs->evaluate(ctx).asNumber().toInt();
  // The length is asked for only when the index is negative. For "abc", -1 gives 2 and selects
  // "c"; -4 gives -1, which skips the read and ends as a miss.
  const std::int64_t position = index >= 0 ? index : selection::fromEnd(index, text->length());
  if (position >= 0) {
    const std::int32_t unit = text->unitAt(static_cast<std::int32_t>(position));
    // A negative unit means there is nothing at that position. One unit is not always a whole
    // character: one outside the Basic Multilingual Plane takes two, and this returns half of it.
    if (unit >= 0) return model::StringValue::apply(std::u16string(1, static_cast<char16_t>(unit)));
  }
  if (text->heldUnits()) return selection::outOfBounds(*this, index, text->length());
  return selection::outOfBounds(*this, index, [text] { return std::int64_t{text->length()}; });
}

Selection BinaryIndexSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content content = lhs->evaluate(ctx);
  const model::BinaryRef& bytes = content.as<model::BinaryRef>();
  const std::int64_t index = rhs->evaluate(ctx).asNumber().toLong();
  const std::int64_t position = index >= 0 ? index : selection::fromEnd(index, bytes->size());
  if (position >= 0) {
    // The seek must come right before the read, which takes the byte at the current position; a
    // negative result means there is none.
    bytes->seek(position);
    const int byte = bytes->read();
    if (byte >= 0) {
      return model::BinaryValues::apply(
          std::make_shared<const std::vector<std::uint8_t>>(1, static_cast<std::uint8_t>(byte)));
    }
  }
  // As with text, the size is taken at once only for bytes held in memory; otherwise the callback
  // keeps the handle and asks when needed.
  if (bytes->inMemoryStream()) return selection::outOfBounds(*this, index, bytes->size());
  return selection::outOfBounds(*this, index, [bytes] { return bytes->size(); });
}

}  // namespace corvane::runtime
