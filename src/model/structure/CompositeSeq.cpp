#include "model/structure/CompositeSeq.h"

#include <algorithm>

#include "model/CapturedContext.h"
#include "model/values/Value.h"

namespace corvane::model {

namespace {

std::vector<ArraySeqRef> partsOf(const ArraySeqRef& seq) {
  if (auto* composite = dynamic_cast<const CompositeArraySeq*>(seq.get())) return composite->parts();
  return {seq};
}

std::vector<ArraySeqRef> joined(std::vector<ArraySeqRef> first, const std::vector<ArraySeqRef>& second) {
  first.insert(first.end(), second.begin(), second.end());
  return first;
}

const Ref<CpuLimitService>& cpuLimitOf(EvaluationContext& ctx) { return ctx.serviceManager().cpuLimitService(); }

// A composite over a new buffer of the parts.
ArraySeqRef arrayComposite(const std::vector<ArraySeqRef>& parts, bool materialized, EvaluationContext& ctx) {
  auto buffer = ArrayPartsBuffer::of(parts);
  const std::int64_t n = buffer->size();
  return makeRef<CompositeArraySeq>(std::move(buffer), n, materialized, cpuLimitOf(ctx));
}

std::int32_t depthOf(const ObjectSeqRef& part) {
  auto* composite = dynamic_cast<const CompositeObjectSeq*>(part.get());
  return composite ? composite->depth() : 0;
}

// Adds part to parts, or its own parts when it is a composite nested as deep as allowed.
void addPart(std::vector<ObjectSeqRef>& parts, const ObjectSeqRef& part) {
  auto* composite = dynamic_cast<const CompositeObjectSeq*>(part.get());
  if (composite && composite->depth() >= CompositeObjectSeq::kMaxNesting) {
    const std::vector<ObjectSeqRef> inner = composite->parts();
    parts.insert(parts.end(), inner.begin(), inner.end());
  } else {
    parts.push_back(part);
  }
}

std::int32_t depthOver(const std::vector<ObjectSeqRef>& parts, std::int32_t start) {
  for (const ObjectSeqRef& part : parts) start = std::max(start, depthOf(part) + 1);
  return start;
}

}  // namespace

ArraySeqRef CompositeArraySeq::apply(const ArraySeqRef& left, const ArraySeqRef& right, EvaluationContext& ctx) {
  auto* l = dynamic_cast<const CompositeArraySeq*>(left.get());
  auto* r = dynamic_cast<const CompositeArraySeq*>(right.get());
  const bool materialized = left->materialized() && right->materialized();
  const std::vector<ArraySeqRef> rightParts = partsOf(right);
  if (l && l->canShareBuffer() && (!r || r->canShareBuffer())) {
    const std::int64_t n = l->buffer_->appendIfSize(l->partCount_, rightParts);
    if (n >= 0) return makeRef<CompositeArraySeq>(l->buffer_, n, materialized, cpuLimitOf(ctx));
  }
  return arrayComposite(joined(partsOf(left), rightParts), materialized, ctx);
}

ArraySeqRef CompositeArraySeq::append(const ValueRef& value, EvaluationContext& ctx) {
  std::vector<ArraySeqRef> all = parts();
  if (all.empty()) return makeRef<SeqArraySeq>(std::vector<ValueRef>{value});
  const ArraySeqRef changed = all.back()->append(value, ctx);
  all.pop_back();
  return arrayComposite(joined(std::move(all), partsOf(changed)), materialized_ && changed->materialized(), ctx);
}

ArraySeqRef CompositeArraySeq::prepend(const ValueRef& value, EvaluationContext& ctx) {
  std::vector<ArraySeqRef> all = parts();
  if (all.empty()) return makeRef<SeqArraySeq>(std::vector<ValueRef>{value});
  const ArraySeqRef changed = all.front()->prepend(value, ctx);
  all.erase(all.begin());
  return arrayComposite(joined(partsOf(changed), all), materialized_ && changed->materialized(), ctx);
}

ValueRef CompositeArraySeq::apply(std::int64_t index, EvaluationContext& ctx) {
  if (index < 0) return nullptr;
  FrequencyBasedCpuLimitService cpuCheck(cpuLimit_);
  for (std::int64_t p = 0; p < partCount_; ++p) {
    cpuCheck.check(&parser::UnknownLocation::instance());
    const ArraySeqRef& part = (*buffer_)[p];
    if (part->inMemorySeq()) {
      const std::int64_t n = part->size();
      if (index < n) return part->apply(index, ctx);
      index -= n;
      continue;
    }
    ValueIteratorRef it = part->toIterator();
    while (it->hasNext()) {
      ValueRef value = it->next();
      if (index-- == 0) return value;
    }
  }
  return nullptr;
}

ArraySeqRef CompositeArraySeq::materialize(EvaluationContext& ctx) {
  if (materialized_) return ArraySeqRef(this);
  std::vector<ValueRef> values;
  for (const ArraySeqRef& part : parts()) {
    ValueIteratorRef it = part->materialize(ctx)->toSeq()->iterator();
    while (it->hasNext()) values.push_back(it->next());
  }
  return ArraySeqs::ofBuffer(ValueBuffer::of(values));
}

std::int64_t CompositeArraySeq::size() {
  std::int64_t cached = cachedSize_.load(std::memory_order_relaxed);
  if (cached >= 0) return cached;
  std::int64_t total = 0;
  for (std::int64_t p = 0; p < partCount_; ++p) total += (*buffer_)[p]->size();
  cachedSize_.store(total, std::memory_order_relaxed);
  return total;
}

ValueArray CompositeArraySeq::toArray() {
  // Collected part by part rather than sized first: sizing would read a read-once part to its
  // end before its elements could be taken.
  return cachedArray_.get([this] {
    std::vector<ValueRef> values;
    for (std::int64_t p = 0; p < partCount_; ++p) {
      const ValueArray part = (*buffer_)[p]->toArray();
      values.insert(values.end(), part->begin(), part->end());
    }
    return std::make_shared<const std::vector<ValueRef>>(std::move(values));
  });
}

ValueIteratorRef CompositeArraySeq::toIterator() {
  auto open = [](const ArraySeqRef& part) { return part->toIterator(); };
  return makeRef<CompositeSeqIterator<ArraySeqRef, ValueRef, decltype(open)>>(buffer_, partCount_, cpuLimit_, open);
}

ObjectSeqRef CompositeObjectSeq::over(const std::vector<ObjectSeqRef>& parts, bool materialized) {
  auto buffer = ObjectPartsBuffer::of(parts);
  const std::int64_t n = buffer->size();
  return makeRef<CompositeObjectSeq>(std::move(buffer), n, materialized, depthOver(parts, 1));
}

ObjectSeqRef CompositeObjectSeq::apply(const ObjectSeqRef& first, const ObjectSeqRef& second) {
  std::vector<ObjectSeqRef> parts;
  parts.reserve(16);
  addPart(parts, first);
  auto* composite = dynamic_cast<const CompositeObjectSeq*>(second.get());
  if (composite && composite->canShareBuffer()) {
    for (const ObjectSeqRef& part : composite->parts()) addPart(parts, part);
  } else {
    addPart(parts, second);
  }
  return over(parts, first->materialized() && second->materialized());
}

ObjectSeqRef CompositeObjectSeq::append(const ObjectSeqRef& other, EvaluationContext&) {
  std::vector<ObjectSeqRef> added;
  if (auto* composite = dynamic_cast<const CompositeObjectSeq*>(other.get())) {
    for (const ObjectSeqRef& part : composite->parts()) addPart(added, part);
  } else {
    addPart(added, other);
  }
  const bool materialized = materialized_ && other->materialized();
  if (canShareBuffer()) {
    const std::int64_t n = buffer_->appendIfSize(partCount_, added);
    if (n >= 0) return makeRef<CompositeObjectSeq>(buffer_, n, materialized, depthOver(added, depth_));
  }
  std::vector<ObjectSeqRef> all = parts();
  all.insert(all.end(), added.begin(), added.end());
  return over(all, materialized);
}

std::optional<ObjectSeqRef> CompositeObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  std::vector<ObjectSeqRef> found;
  bool allMaterialized = true;
  for (const ObjectSeqRef& part : parts()) {
    if (std::optional<ObjectSeqRef> matches = part->allKeyValuesOf(key, ctx)) {
      allMaterialized = allMaterialized && (*matches)->materialized();
      addPart(found, *matches);
    }
  }
  if (found.empty()) return std::nullopt;
  return over(found, allMaterialized);
}

ObjectSeqRef CompositeObjectSeq::materialize(EvaluationContext& ctx) {
  if (materialized_) return ObjectSeqRef(this);
  std::vector<ObjectSeqRef> copies;
  for (const ObjectSeqRef& part : parts()) addPart(copies, part->materialize(ctx));
  return over(copies, true);
}

std::optional<KeyValuePair> CompositeObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  for (std::int64_t p = 0; p < partCount_; ++p) {
    if (std::optional<KeyValuePair> pair = (*buffer_)[p]->selectKeyValue(key, ctx)) return pair;
  }
  return std::nullopt;
}

std::int64_t CompositeObjectSeq::size(EvaluationContext& ctx) {
  std::int64_t cached = cachedSize_.load(std::memory_order_relaxed);
  if (cached >= 0) return cached;
  std::int64_t total = 0;
  for (std::int64_t p = 0; p < partCount_; ++p) total += (*buffer_)[p]->size(ctx);
  cachedSize_.store(total, std::memory_order_relaxed);
  return total;
}

KeyValueArray CompositeObjectSeq::toArray(EvaluationContext& ctx) {
  return cachedArray_.get([&] {
    std::vector<KeyValuePair> pairs;
    for (std::int64_t p = 0; p < partCount_; ++p) {
      const KeyValueArray part = (*buffer_)[p]->toArray(ctx);
      pairs.insert(pairs.end(), part->begin(), part->end());
    }
    return std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs));
  });
}

PairIteratorRef CompositeObjectSeq::toIterator(EvaluationContext& ctx) {
  auto open = [context = CapturedContext(ctx)](const ObjectSeqRef& part) { return part->toIterator(context.get()); };
  return makeRef<CompositeSeqIterator<ObjectSeqRef, KeyValuePair, decltype(open)>>(buffer_, partCount_, cpuLimitOf(ctx),
                                                                                   open);
}

}  // namespace corvane::model
