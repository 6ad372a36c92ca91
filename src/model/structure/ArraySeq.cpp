#include "model/structure/ArraySeq.h"

#include <algorithm>

#include "core/exception/SelectionExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/structure/Descendants.h"
#include "model/values/Value.h"

namespace corvane::model {

namespace {

// The elements of first, then those of second's cursor (asked for only when first is done).
class ChainedIterator final : public Iterator<ValueRef> {
 public:
  ChainedIterator(ValueIteratorRef first, ArraySeqRef second) : first_(std::move(first)), second_(std::move(second)) {}
  bool hasNext() override {
    if (first_->hasNext()) return true;
    if (!rest_ && second_) {
      rest_ = second_->toIterator();
      second_ = nullptr;
    }
    return rest_ && rest_->hasNext();
  }
  ValueRef next() override {
    if (!hasNext()) throw NoSuchElementError();
    return first_->hasNext() ? first_->next() : rest_->next();
  }

 private:
  ValueIteratorRef first_;
  ArraySeqRef second_;
  ValueIteratorRef rest_;
};

std::vector<ValueRef> collect(Seq<ValueRef>& seq) {
  std::vector<ValueRef> values;
  ValueIteratorRef it = seq.iterator();
  while (it->hasNext()) values.push_back(it->next());
  return values;
}

// The slice rule of bounded sequences over the given elements.
ArraySeqRef sliceOf(const std::vector<ValueRef>& values, std::int32_t from, std::int32_t to) {
  const auto n = static_cast<std::int64_t>(values.size());
  const std::int64_t f = from < 0 ? from + n : from;
  const std::int64_t t = to < 0 ? to + n : to;
  auto check = [n](std::int64_t lo, std::int64_t hi) {
    if (lo < 0) throw core::IndexOutOfBoundsException(parser::UnknownLocation::ref(), lo, n - 1);
    if (hi >= n) throw core::IndexOutOfBoundsException(parser::UnknownLocation::ref(), hi, n - 1);
  };
  std::vector<ValueRef> result;
  if (t < f) {
    check(t, f);
    for (std::int64_t i = f; i >= t; --i) result.push_back(values[static_cast<std::size_t>(i)]);
  } else {
    check(f, t);
    for (std::int64_t i = f; i <= t; ++i) result.push_back(values[static_cast<std::size_t>(i)]);
  }
  return makeRef<ArrayArraySeq>(std::move(result));
}

}  // namespace

ArraySeqRef ArraySeq::descendants(EvaluationContext& ctx) {
  return makeRef<IteratorArraySeq>(descendantsOf(ArraySeqRef(this), ctx), true);
}

ArraySeqRef ArraySeq::eagerMaterialize(EvaluationContext& ctx) {
  if (eagerMaterialized()) return ArraySeqRef(this);
  const ValueArray values = toArray();
  std::vector<ValueRef> copies;
  copies.reserve(values->size());
  for (const ValueRef& value : *values) copies.push_back(value->eagerMaterialize(ctx));
  return makeRef<ArrayArraySeq>(std::move(copies), true, true);
}

std::pair<ValueRef, ArraySeqRef> ArraySeq::headTail(EvaluationContext&) {
  ValueIteratorRef it = toIterator();
  ValueRef head = it->next();
  return {std::move(head), makeRef<IteratorArraySeq>(std::move(it), false)};
}

ArraySeqRef ArraySeq::materialize(EvaluationContext& ctx) {
  if (materialized()) return ArraySeqRef(this);
  const ValueArray values = toArray();
  std::vector<ValueRef> copies;
  copies.reserve(values->size());
  for (const ValueRef& value : *values) copies.push_back(value->materialize(ctx));
  return makeRef<ArrayArraySeq>(std::move(copies), true, false);
}

ValueArray ArraySeq::toArray() {
  ValueSeqRef seq = toSeq();
  std::vector<ValueRef> values;
  ValueIteratorRef it = seq->iterator();
  while (it->hasNext()) values.push_back(it->next());
  return std::make_shared<const std::vector<ValueRef>>(std::move(values));
}

ArraySeqRef BoundedArraySeq::append(const ValueRef& value, EvaluationContext& ctx) {
  const ValueArray values = toArray();
  std::vector<ValueRef> copy(*values);
  copy.push_back(materialized() ? value->materialize(ctx) : value);
  return makeRef<ArrayArraySeq>(std::move(copy), materialized());
}

ArraySeqRef BoundedArraySeq::prepend(const ValueRef& value, EvaluationContext&) {
  const ValueArray values = toArray();
  std::vector<ValueRef> copy;
  copy.reserve(values->size() + 1);
  copy.push_back(value);
  copy.insert(copy.end(), values->begin(), values->end());
  return makeRef<ArrayArraySeq>(std::move(copy));
}

ArraySeqRef BoundedArraySeq::concat(const ArraySeqRef& other, EvaluationContext&) {
  if (!other->inMemorySeq()) return makeRef<IteratorArraySeq>(makeRef<ChainedIterator>(toIterator(), other), false);
  const ValueArray mine = toArray();
  const ValueArray theirs = other->toArray();
  std::vector<ValueRef> both;
  both.reserve(mine->size() + theirs->size());
  both.insert(both.end(), mine->begin(), mine->end());
  both.insert(both.end(), theirs->begin(), theirs->end());
  return makeRef<ArrayArraySeq>(std::move(both), materialized() && other->materialized());
}

ArraySeqRef BoundedArraySeq::slice(std::int32_t from, std::int32_t to) { return sliceOf(*toArray(), from, to); }

void BoundedArraySeq::checkBounds(std::int32_t from, std::int32_t to) {
  const std::int64_t n = size();
  if (from < 0) throw core::IndexOutOfBoundsException(parser::UnknownLocation::ref(), from, n - 1);
  if (to >= n) throw core::IndexOutOfBoundsException(parser::UnknownLocation::ref(), to, n - 1);
}

ValueRef ArrayArraySeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0 || index >= static_cast<std::int64_t>(values_->size())) return nullptr;
  return (*values_)[static_cast<std::size_t>(index)];
}

ArraySeqRef ArrayArraySeq::materialize(EvaluationContext& ctx) {
  if (materialized()) return ArraySeqRef(this);
  return ArraySeq::materialize(ctx);
}

ValueSeqRef ArrayArraySeq::toSeq() { return makeRef<VectorSeq<ValueRef>>(values_); }

ArraySeqRef IteratorArraySeq::append(const ValueRef& value, EvaluationContext&) {
  return makeRef<IteratorArraySeq>(makeRef<ChainedIterator>(iterator_, ArraySeqs::of({value})), false);
}

ArraySeqRef IteratorArraySeq::prepend(const ValueRef& value, EvaluationContext&) {
  return makeRef<IteratorArraySeq>(makeRef<ChainedIterator>(makeVectorIterator<ValueRef>(std::make_shared<const std::vector<ValueRef>>(std::vector<ValueRef>{value})), ArraySeqRef(this)), false);
}

ArraySeqRef IteratorArraySeq::concat(const ArraySeqRef& other, EvaluationContext&) {
  return makeRef<IteratorArraySeq>(makeRef<ChainedIterator>(iterator_, other), false);
}

ValueRef IteratorArraySeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0) return nullptr;
  if (lastValue_ && index == lastIndex_) return lastValue_;
  if (index < lastIndex_) throw core::ConsumedValueException::index(index);
  std::int64_t skip = index - lastIndex_ - 1;
  while (skip > 0 && iterator_->hasNext()) {
    iterator_->next();
    --skip;
  }
  if (skip > 0 || !iterator_->hasNext()) return nullptr;
  lastValue_ = iterator_->next();
  lastIndex_ = index;
  return lastValue_;
}

ArraySeqRef IteratorArraySeq::materialize(EvaluationContext& ctx) {
  if (lazyMaterialization_) return makeRef<StreamArraySeq>(makeRef<MemoizingSeq<ValueRef>>(iterator_), true);
  std::vector<ValueRef> values;
  values.reserve(16);
  while (iterator_->hasNext()) values.push_back(iterator_->next()->materialize(ctx));
  return makeRef<ArrayArraySeq>(std::move(values), true);
}

ArraySeqRef IteratorArraySeq::slice(std::int32_t from, std::int32_t to) { return sliceOf(collect(*toSeq()), from, to); }

ValueSeqRef IteratorArraySeq::toSeq() {
  if (!seq_) seq_ = makeRef<MemoizingSeq<ValueRef>>(iterator_);
  return seq_;
}

ArraySeqRef StreamArraySeq::append(const ValueRef& value, EvaluationContext&) {
  return makeRef<IteratorArraySeq>(makeRef<ChainedIterator>(seq_->iterator(), ArraySeqs::of({value})), false);
}

ArraySeqRef StreamArraySeq::prepend(const ValueRef& value, EvaluationContext&) {
  return makeRef<IteratorArraySeq>(makeRef<ChainedIterator>(makeVectorIterator<ValueRef>(std::make_shared<const std::vector<ValueRef>>(std::vector<ValueRef>{value})), ArraySeqRef(this)), false);
}

ArraySeqRef StreamArraySeq::concat(const ArraySeqRef& other, EvaluationContext&) {
  return makeRef<IteratorArraySeq>(makeRef<ChainedIterator>(seq_->iterator(), other), false);
}

ValueRef StreamArraySeq::apply(std::int64_t index, EvaluationContext&) {
  auto value = seq_->at(index);
  return value ? *value : nullptr;
}

ArraySeqRef StreamArraySeq::slice(std::int32_t from, std::int32_t to) { return sliceOf(collect(*seq_), from, to); }

const ArraySeqRef& ArraySeqs::empty() {
  static const ArraySeqRef instance = [] {
    ArraySeqRef seq = makeRef<ArrayArraySeq>(std::vector<ValueRef>());
    seq->makeImmortal();
    return seq;
  }();
  return instance;
}

ArraySeqRef ArraySeqs::of(std::vector<ValueRef> values, bool materialized) {
  return makeRef<ArrayArraySeq>(std::move(values), materialized);
}

}  // namespace corvane::model
