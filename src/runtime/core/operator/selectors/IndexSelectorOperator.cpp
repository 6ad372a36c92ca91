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
    if (ValueRef item = seq->apply(index, ctx)) return item;
    if (seq->inMemorySeq()) return selection::outOfBounds(*this, index, seq->size());
    return selection::outOfBounds(*this, index, [seq] { return seq->size(); });
  }
  // Counting from the end needs the length: the whole array is read.
  const model::ValueArray all = seq->toArray();
  const auto length = static_cast<std::int64_t>(all->size());
  const std::int64_t position = length + index;
  if (position >= 0) return (*all)[static_cast<std::size_t>(position)];
  return selection::outOfBounds(*this, index, length);
}

Selection ObjectIndexSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content members = lhs->evaluate(ctx);
  const model::ObjectSeqRef& seq = members.as<model::ObjectSeqRef>();
  const std::int32_t index = rhs->evaluate(ctx).asNumber().toInt();
  if (index >= 0) {
    if (std::optional<model::KeyValuePair> member = seq->apply(index, ctx)) {
      return selection::underKey(member->value(), member->key());
    }
    if (dynamic_cast<const model::EagerObjectSeq*>(seq.get())) return selection::outOfBounds(*this, index, seq->size(ctx));
    return selection::outOfBounds(*this, index, [seq, context = model::CapturedContext(ctx)] { return seq->size(context.get()); });
  }
  // Counting from the end collects every member; only a position before the first one is a miss,
  // failures of reading the members propagate.
  const model::PairSeqRef all = seq->toSeq(ctx);
  const std::int64_t size = all->size();
  if (std::optional<model::KeyValuePair> member = all->at(size + index)) {
    return selection::underKey(member->value(), member->key());
  }
  return selection::outOfBounds(*this, index, size);
}

Selection StringIndexSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content content = lhs->evaluate(ctx);
  const model::TextRef& text = content.asText();
  const std::int32_t index = rhs->evaluate(ctx).asNumber().toInt();
  const std::int64_t position = index >= 0 ? index : selection::fromEnd(index, text->length());
  if (position >= 0) {
    const std::int32_t unit = text->unitAt(static_cast<std::int32_t>(position));
    if (unit >= 0) return model::StringValue::apply(std::u16string(1, static_cast<char16_t>(unit)));
  }
  if (text->heldText()) return selection::outOfBounds(*this, index, text->length());
  return selection::outOfBounds(*this, index, [text] { return std::int64_t{text->length()}; });
}

Selection BinaryIndexSelectorOperator::select(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  const model::Content content = lhs->evaluate(ctx);
  const model::BinaryRef& bytes = content.as<model::BinaryRef>();
  const std::int64_t index = rhs->evaluate(ctx).asNumber().toLong();
  const std::int64_t position = index >= 0 ? index : selection::fromEnd(index, bytes->size());
  if (position >= 0) {
    bytes->seek(position);
    const int byte = bytes->read();
    if (byte >= 0) {
      return model::BinaryValues::apply(
          std::make_shared<const std::vector<std::uint8_t>>(1, static_cast<std::uint8_t>(byte)));
    }
  }
  if (bytes->inMemoryStream()) return selection::outOfBounds(*this, index, bytes->size());
  return selection::outOfBounds(*this, index, [bytes] { return bytes->size(); });
}

}  // namespace corvane::runtime
