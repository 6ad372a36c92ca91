/*
 * Searches an object's members for a key, testing the key token first and building the member only
 * if that passes. hasNext does the searching and holds the member found until next hands it out.
 */
#include "module/core/common/FilteredIndexedIterator.h"

#include "model/structure/ObjectSeq.h"
#include "model/values/Value.h"

namespace corvane::module {

// index_ begins one before start because hasNext advances first: start 0 and end 2 examine 0, 1
// and 2, while end -1 examines nothing.
FilteredIndexedIterator::FilteredIndexedIterator(const model::Value& key, Ref<TokenArray> tokens,
                                                 Ref<ILongArray> locationCache, std::int64_t start, std::int64_t end,
                                                 model::EvaluationContext& ctx)
    : tokens_(std::move(tokens)),
      locationCache_(std::move(locationCache)),
      end_(end),
      context_(&ctx),
      keyName_(model::ObjectSeq::nameOf(key, ctx)),
      index_(start - 1) {}

bool FilteredIndexedIterator::preCheck(std::int64_t position) {
  if (!searchHash_) searchHash_ = hashCodeCalculator(keyName_.name());
  const Token token = tokens_->apply(getTokenIndex(locationCache_->apply(position)));
  return matchesPreCheck(token, *searchHash_, keyName_);
}

// Different names can share a hash, so the built member's key decides.
bool FilteredIndexedIterator::setValueOnSuccess(std::int64_t position) {
  nextValue_ = getKvpValue(position);
  nextValueDefined_ = model::ObjectSeq::selects(keyName_, *nextValue_, *context_);
  return nextValueDefined_;
}

bool FilteredIndexedIterator::hasNext() {
  // Repeated calls do not advance past a member not yet taken.
  if (nextValueDefined_) return true;
  while (index_ < end_) {
    ++index_;
    if (preCheck(index_) && setValueOnSuccess(index_)) return true;
  }
  return false;
}

model::KeyValuePair FilteredIndexedIterator::next() {
  if (!hasNext()) throw model::NoSuchElementError();
  nextValueDefined_ = false;
  return *nextValue_;
}

}  // namespace corvane::module
