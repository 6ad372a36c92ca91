// Array and object composites. An operation copies a bounded number of parts; larger composite
// operands nest as single parts, and every read walks nested composites with an explicit stack.
#include "model/structure/CompositeSeq.h"

#include <algorithm>

#include "model/CapturedContext.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/values/Value.h"

namespace corvane::model {

// The sizes of composites: the sum over the parts, nested composites' sums computed (and kept)
// on the way in post-order, with a stack of its own.
struct CompositeSizes {
  template <class Composite, class PartSize>
  static std::int64_t of(const Composite& root, PartSize partSize) {
    const std::int64_t cached = root.cachedSize_.load(std::memory_order_relaxed);
    if (cached >= 0) return cached;
    struct Frame {
      const Composite* composite;
      std::int64_t next = 0;
      std::int64_t total = 0;
    };
    std::vector<Frame> stack{Frame{&root}};
    for (;;) {
      Frame& top = stack.back();
      if (top.next < top.composite->partCount_) {
        const auto& part = top.composite->part(top.next++);
        const Composite* nested = Composite::asComposite(part);
        if (nested && nested->cachedSize_.load(std::memory_order_relaxed) < 0) {
          stack.push_back(Frame{nested});
        } else {
          top.total += nested ? nested->cachedSize_.load(std::memory_order_relaxed) : partSize(part);
        }
        continue;
      }
      const std::int64_t total = top.total;
      top.composite->cachedSize_.store(total, std::memory_order_relaxed);
      stack.pop_back();
      if (stack.empty()) return total;
      stack.back().total += total;
    }
  }
};

namespace {

// Visits the parts of root in order that are not composites of its kind, descending into nested
// composites with a stack of its own; visit answers false to stop the walk.
template <class Composite, class Visit>
void forEachLeaf(const Composite& root, Visit visit) {
  struct Frame {
    const Composite* composite;
    std::int64_t next = 0;
  };
  std::vector<Frame> stack{Frame{&root}};
  while (!stack.empty()) {
    Frame& top = stack.back();
    if (top.next >= top.composite->partCount()) {
      stack.pop_back();
      continue;
    }
    const auto& part = top.composite->part(top.next++);
    if (const Composite* nested = Composite::asComposite(part)) {
      stack.push_back(Frame{nested});
      continue;
    }
    if (!visit(part)) return;
  }
}

// What an operand contributes to a new buffer of parts: the parts of a composite of at most
// kCopiedParts parts, else the operand itself.
template <class Composite>
std::vector<typename Composite::Part> partsToAdd(const typename Composite::Part& seq) {
  const Composite* composite = Composite::asComposite(seq);
  if (composite && composite->partCount() <= Composite::kCopiedParts) return composite->parts();
  return {seq};
}

template <class T>
std::vector<T> joined(std::vector<T> first, const std::vector<T>& second) {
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

bool smallInMemory(ArraySeq& seq) { return seq.inMemorySeq() && seq.size() <= CompositeArraySeq::kCopiedParts; }

}  // namespace

ArraySeqRef CompositeArraySeq::apply(const ArraySeqRef& left, const ArraySeqRef& right, EvaluationContext& ctx) {
  const CompositeArraySeq* l = asComposite(left);
  const bool materialized = left->materialized() && right->materialized();
  const std::vector<ArraySeqRef> rightParts = partsToAdd<CompositeArraySeq>(right);
  if (l && l->canShareBuffer()) {
    const std::int64_t n = l->buffer_->appendIfSize(l->partCount_, rightParts);
    if (n >= 0) return makeRef<CompositeArraySeq>(l->buffer_, n, materialized, cpuLimitOf(ctx));
  }
  return arrayComposite(joined(partsToAdd<CompositeArraySeq>(left), rightParts), materialized, ctx);
}

ArraySeqRef CompositeArraySeq::append(const ValueRef& value, EvaluationContext& ctx) {
  if (partCount_ == 0) return makeRef<SeqArraySeq>(std::vector<ValueRef>{value});
  const ArraySeqRef& last = part(partCount_ - 1);
  if (asComposite(last)) {
    // A nested end part is not asked in turn: the value becomes a part of its own.
    ArraySeqRef single = makeRef<SeqArraySeq>(std::vector<ValueRef>{materialized_ ? value->materialize(ctx) : value},
                                              materialized_);
    return apply(ArraySeqRef(this), single, ctx);
  }
  const ArraySeqRef changed = last->append(value, ctx);
  // Many parts before the end part: they stay behind one view of this buffer instead of a copy.
  std::vector<ArraySeqRef> front;
  if (partCount_ - 1 <= kCopiedParts) {
    front = buffer_->prefix(partCount_ - 1);
  } else {
    front.push_back(makeRef<CompositeArraySeq>(buffer_, partCount_ - 1, materialized_, cpuLimit_));
  }
  return arrayComposite(joined(std::move(front), partsToAdd<CompositeArraySeq>(changed)),
                        materialized_ && changed->materialized(), ctx);
}

ArraySeqRef CompositeArraySeq::prepend(const ValueRef& value, EvaluationContext& ctx) {
  if (partCount_ == 0) return makeRef<SeqArraySeq>(std::vector<ValueRef>{value});
  const ArraySeqRef& first = part(0);
  if (partCount_ > kCopiedParts || asComposite(first) || !smallInMemory(*first)) {
    // The first part is not copied (nor asked in turn): the value becomes a part of its own.
    return apply(makeRef<SeqArraySeq>(std::vector<ValueRef>{value}), ArraySeqRef(this), ctx);
  }
  const ArraySeqRef changed = first->prepend(value, ctx);
  std::vector<ArraySeqRef> rest = buffer_->prefix(partCount_);
  rest.erase(rest.begin());
  return arrayComposite(joined(partsToAdd<CompositeArraySeq>(changed), rest), materialized_ && changed->materialized(),
                        ctx);
}

ValueRef CompositeArraySeq::apply(std::int64_t index, EvaluationContext& ctx) {
  if (index < 0) return nullptr;
  FrequencyBasedCpuLimitService cpuCheck(cpuLimit_);
  ValueRef found;
  forEachLeaf(*this, [&](const ArraySeqRef& part) {
    cpuCheck.check(&parser::UnknownLocation::instance());
    if (part->inMemorySeq()) {
      const std::int64_t n = part->size();
      if (index < n) {
        found = part->apply(index, ctx);
        return false;
      }
      index -= n;
      return true;
    }
    ValueIteratorRef it = part->toIterator();
    while (it->hasNext()) {
      ValueRef value = it->next();
      if (index-- == 0) {
        found = std::move(value);
        return false;
      }
    }
    return true;
  });
  return found;
}

ArraySeqRef CompositeArraySeq::materialize(EvaluationContext& ctx) {
  if (materialized_) return ArraySeqRef(this);
  std::vector<ValueRef> values;
  forEachLeaf(*this, [&](const ArraySeqRef& part) {
    ValueIteratorRef it = part->materialize(ctx)->toSeq()->iterator();
    while (it->hasNext()) values.push_back(it->next());
    return true;
  });
  return ArraySeqs::ofBuffer(ValueBuffer::of(values));
}

std::int64_t CompositeArraySeq::size() {
  return CompositeSizes::of(*this, [](const ArraySeqRef& part) { return part->size(); });
}

ValueArray CompositeArraySeq::toArray() {
  // Collected part by part rather than sized first: sizing would read a read-once part to its
  // end before its elements could be taken.
  return cachedArray_.get([this] {
    std::vector<ValueRef> values;
    forEachLeaf(*this, [&](const ArraySeqRef& part) {
      const ValueArray elements = part->toArray();
      values.insert(values.end(), elements->begin(), elements->end());
      return true;
    });
    return std::make_shared<const std::vector<ValueRef>>(std::move(values));
  });
}

ValueIteratorRef CompositeArraySeq::toIterator() {
  auto open = [](const ArraySeqRef& part) { return part->toIterator(); };
  return makeRef<CompositeSeqIterator<CompositeArraySeq, ValueRef, decltype(open)>>(buffer_, partCount_, cpuLimit_, open);
}

ObjectSeqRef CompositeObjectSeq::over(const std::vector<ObjectSeqRef>& parts, bool materialized) {
  auto buffer = ObjectPartsBuffer::of(parts);
  const std::int64_t n = buffer->size();
  return makeRef<CompositeObjectSeq>(std::move(buffer), n, materialized);
}

ObjectSeqRef CompositeObjectSeq::apply(const ObjectSeqRef& first, const ObjectSeqRef& second) {
  std::vector<ObjectSeqRef> added;
  const CompositeObjectSeq* composite = asComposite(second);
  if (composite && composite->canShareBuffer() && composite->partCount() <= kCopiedParts) {
    added = composite->parts();
  } else {
    added.push_back(second);
  }
  const bool materialized = first->materialized() && second->materialized();
  // A first composite that covers its buffer is extended in place rather than nested, so that a
  // chain acc ++ x keeps one flat buffer; the members shown are the same either way.
  if (const CompositeObjectSeq* left = asComposite(first); left && left->canShareBuffer()) {
    const std::int64_t n = left->buffer_->appendIfSize(left->partCount_, added);
    if (n >= 0) return makeRef<CompositeObjectSeq>(left->buffer_, n, materialized);
  }
  return over(joined(std::vector<ObjectSeqRef>{first}, added), materialized);
}

ObjectSeqRef CompositeObjectSeq::append(const ObjectSeqRef& other, EvaluationContext&) {
  const std::vector<ObjectSeqRef> added = partsToAdd<CompositeObjectSeq>(other);
  const bool materialized = materialized_ && other->materialized();
  if (canShareBuffer()) {
    const std::int64_t n = buffer_->appendIfSize(partCount_, added);
    if (n >= 0) return makeRef<CompositeObjectSeq>(buffer_, n, materialized);
  }
  return over(joined(partsToAdd<CompositeObjectSeq>(ObjectSeqRef(this)), added), materialized);
}

std::optional<ObjectSeqRef> CompositeObjectSeq::allKeyValuesOf(const Value& key, EvaluationContext& ctx) {
  std::vector<ObjectSeqRef> found;
  bool allMaterialized = true;
  forEachLeaf(*this, [&](const ObjectSeqRef& part) {
    if (std::optional<ObjectSeqRef> matches = part->allKeyValuesOf(key, ctx)) {
      allMaterialized = allMaterialized && (*matches)->materialized();
      found.push_back(std::move(*matches));
    }
    return true;
  });
  if (found.empty()) return std::nullopt;
  return over(found, allMaterialized);
}

ObjectSeqRef CompositeObjectSeq::materialize(EvaluationContext& ctx) {
  if (materialized_) return ObjectSeqRef(this);
  std::vector<ObjectSeqRef> copies;
  forEachLeaf(*this, [&](const ObjectSeqRef& part) {
    copies.push_back(part->materialize(ctx));
    return true;
  });
  return over(copies, true);
}

std::optional<KeyValuePair> CompositeObjectSeq::selectKeyValue(const Value& key, EvaluationContext& ctx) {
  std::optional<KeyValuePair> found;
  forEachLeaf(*this, [&](const ObjectSeqRef& part) {
    found = part->selectKeyValue(key, ctx);
    return !found;
  });
  return found;
}

std::int64_t CompositeObjectSeq::size(EvaluationContext& ctx) {
  return CompositeSizes::of(*this, [&](const ObjectSeqRef& part) { return part->size(ctx); });
}

KeyValueArray CompositeObjectSeq::toArray(EvaluationContext& ctx) {
  return cachedArray_.get([&] {
    std::vector<KeyValuePair> pairs;
    forEachLeaf(*this, [&](const ObjectSeqRef& part) {
      const KeyValueArray members = part->toArray(ctx);
      pairs.insert(pairs.end(), members->begin(), members->end());
      return true;
    });
    return std::make_shared<const std::vector<KeyValuePair>>(std::move(pairs));
  });
}

PairIteratorRef CompositeObjectSeq::toIterator(EvaluationContext& ctx) {
  auto open = [context = CapturedContext(ctx)](const ObjectSeqRef& part) { return part->toIterator(context.get()); };
  return makeRef<CompositeSeqIterator<CompositeObjectSeq, KeyValuePair, decltype(open)>>(buffer_, partCount_,
                                                                                         cpuLimitOf(ctx), open);
}

}  // namespace corvane::model
