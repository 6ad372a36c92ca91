/*
 * Carries out the operations of array contents, choosing for each between copying elements,
 * extending a shared buffer and wrapping the operands unread. Sequences of known size copy small
 * operands and turn larger ones into composites, while those known only by reading make composites
 * and read through one memoizing sequence, so that a slice can check positions and then read them
 * again. One-shot cursors keep their last value and position, which is what lets a position be
 * asked for twice. Long arrays are let go by special deleters that prefetch ahead, and one of
 * these splits the work over threads and joins them before the storage is freed.
 */
#include "model/structure/ArraySeq.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <thread>
#include <vector>

#include "core/ObjectBlocks.h"
#include "core/ThreadArming.h"
#include "model/ServiceManager.h"

#include "core/exception/SelectionExceptions.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/EvaluationContext.h"
#include "model/service/SettingsService.h"
#include "model/structure/BatchedRangeIterator.h"
#include "model/structure/CompositeSeq.h"
#include "model/structure/Descendants.h"
#include "model/structure/LazyMaterializedSeq.h"
#include "model/structure/ReleasedOnThreads.h"
#include "model/values/CVRange.h"
#include "model/values/Value.h"
#include "model/values/ValuePrefetch.h"

namespace corvane::model {

namespace {

// For an empty sequence the callers pass -1 as the last valid index.
[[noreturn]] void outOfBounds(std::int64_t index, std::int64_t lastValid) {
  throw core::IndexOutOfBoundsException(parser::UnknownLocation::ref(), index, lastValid);
}

// The elements lo..hi of seq (all present), in reverse order when reversed, as a plain sequence.
ArraySeqRef sliceOf(Seq<ValueRef>& seq, std::int64_t lo, std::int64_t hi, bool reversed) {
  std::vector<ValueRef> values;
  // Both ends are included, so 2..4 makes three elements, read as 4, 3, 2 when reversed.
  values.reserve(static_cast<std::size_t>(hi - lo + 1));
  if (reversed) {
    for (std::int64_t i = hi; i >= lo; --i) values.push_back(*seq.at(i));
  } else {
    for (std::int64_t i = lo; i <= hi; ++i) values.push_back(*seq.at(i));
  }
  return makeRef<SeqArraySeq>(std::move(values));
}

// Whether a concatenation copies the elements of its right operand: an in-memory one of at most
// kCopiedParts elements. A larger one stays whole as a part of a composite, so that a chain
// x ++ acc copies a bounded number of elements per step.
bool copiedOnConcat(ArraySeq& right) { return right.inMemorySeq() && right.size() <= CompositeArraySeq::kCopiedParts; }

// A slice covering a new buffer of the elements and then extra.
ArraySeqRef copyIntoSlice(ArraySeq& seq, const std::vector<ValueRef>& extra, bool materialized) {
  const ValueArray mine = seq.toArray();
  auto buffer = ValueBuffer::of(*mine);
  // The buffer is new and held only here, so its size cannot have changed and the append goes
  // through; n is the size including extra.
  const std::int64_t n = buffer->appendIfSize(buffer->size(), extra);
  return makeRef<SliceArraySeq>(std::move(buffer), n, materialized);
}

}  // namespace

ArraySeqRef ArraySeq::descendants(EvaluationContext& ctx) {
  return makeRef<IteratorArraySeq>(descendantsOf(ArraySeqRef(this), ctx), true);
}

ArraySeqRef ArraySeq::eagerMaterialize(EvaluationContext& ctx) {
  // The copy made below carries both flags, so materializing it again, eagerly or not, answers the
  // copy itself.
  if (eagerMaterialized()) return ArraySeqRef(this);
  const ValueArray values = toArray();
  std::vector<ValueRef> copies;
  copies.reserve(values->size());
  for (const ValueRef& value : *values) copies.push_back(value->eagerMaterialize(ctx));
  return makeRef<ArrayArraySeq>(std::move(copies), true, true);
}

std::pair<ValueRef, ArraySeqRef> ArraySeq::headTail(EvaluationContext&) {
  ValueIteratorRef it = toIterator();
  // Taking the head moves the cursor, so the tail made from the same cursor starts at the second
  // element. For a sequence that hands out its own one-shot cursor, the head is then gone from
  // that sequence too.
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
  std::vector<ValueRef> values;
  // Goes through toSeq rather than toIterator: for a read-once kind that is the memoizing
  // sequence, so the elements read here can be read again through it.
  ValueIteratorRef it = toSeq()->iterator();
  while (it->hasNext()) values.push_back(it->next());
  return std::make_shared<const std::vector<ValueRef>>(std::move(values));
}

ArraySeqRef BoundedArraySeq::append(const ValueRef& value, EvaluationContext& ctx) {
  const bool flag = materialized();
  // The slice keeps this sequence's materialized flag, which holds only because value is
  // materialized before it goes in.
  return copyIntoSlice(*this, {flag ? value->materialize(ctx) : value}, flag);
}

ArraySeqRef BoundedArraySeq::prepend(const ValueRef& value, EvaluationContext& ctx) {
  // Past the limit the elements are not copied: value becomes a one-element part in front of this
  // sequence.
  if (size() > CompositeArraySeq::kCopiedParts) {
    return CompositeArraySeq::apply(makeRef<SeqArraySeq>(std::vector<ValueRef>{value}), ArraySeqRef(this), ctx);
  }
  const ValueArray values = toArray();
  std::vector<ValueRef> copy;
  copy.reserve(values->size() + 1);
  copy.push_back(value);
  copy.insert(copy.end(), values->begin(), values->end());
  return makeRef<SeqArraySeq>(std::move(copy));
}

ArraySeqRef BoundedArraySeq::concat(const ArraySeqRef& other, EvaluationContext& ctx) {
  if (!copiedOnConcat(*other)) return CompositeArraySeq::apply(ArraySeqRef(this), other, ctx);
  // The result counts as materialized only when both operands are, since no element is
  // materialized here.
  return copyIntoSlice(*this, *other->toArray(), materialized() && other->materialized());
}

ArraySeqRef BoundedArraySeq::slice(std::int32_t from, std::int32_t to) {
  const std::int64_t n = size();
  // Negative positions count from the end. With 5 elements, slice(-2, 0) gives f = 3 and t = 0, so
  // lo = 0, hi = 3 and the elements 3, 2, 1, 0 in that order.
  const std::int64_t f = from < 0 ? from + n : from;
  const std::int64_t t = to < 0 ? to + n : to;
  const bool reversed = t < f;
  const std::int64_t lo = reversed ? t : f;
  const std::int64_t hi = reversed ? f : t;
  // lo is never above hi, so checking these two ends covers every position between them. An empty
  // sequence fails for any position.
  checkBounds(lo, hi);
  return sliceOf(*toSeq(), lo, hi, reversed);
}

void BoundedArraySeq::checkBounds(std::int64_t from, std::int64_t to) {
  const std::int64_t n = size();
  if (from < 0) outOfBounds(from, n - 1);
  if (to >= n) outOfBounds(to, n - 1);
}

ArraySeqRef UnBoundedArraySeq::append(const ValueRef& value, EvaluationContext& ctx) {
  return CompositeArraySeq::apply(ArraySeqRef(this), makeRef<SeqArraySeq>(std::vector<ValueRef>{value}), ctx);
}

ArraySeqRef UnBoundedArraySeq::prepend(const ValueRef& value, EvaluationContext& ctx) {
  // Goes through the concat of a one-element sequence, which copies this one only if it reports
  // itself in memory and small, and otherwise makes the composite without reading it.
  return makeRef<SeqArraySeq>(std::vector<ValueRef>{value})->concat(ArraySeqRef(this), ctx);
}

ArraySeqRef UnBoundedArraySeq::concat(const ArraySeqRef& other, EvaluationContext& ctx) {
  return CompositeArraySeq::apply(ArraySeqRef(this), other, ctx);
}

ArraySeqRef UnBoundedArraySeq::slice(std::int32_t from, std::int32_t to) {
  // All reads below go through this one memoizing sequence, so elements read for the length or the
  // bounds are still there for sliceOf, even over a one-shot cursor.
  const ValueSeqRef seq = toSeq();
  std::int64_t f = from;
  std::int64_t t = to;
  std::optional<std::int64_t> n;
  // Only a position counted from the end needs the length, which reads the whole source.
  if (f < 0 || t < 0) {
    n = seq->size();
    if (f < 0) f += *n;
    if (t < 0) t += *n;
  }
  const bool reversed = f > t;
  const std::int64_t lo = reversed ? t : f;
  const std::int64_t hi = reversed ? f : t;
  if (n) {
    // A negative position may still be below zero after n is added: from = -5 on 3 elements
    // becomes -2, and that is the index reported.
    if (lo < 0) outOfBounds(lo, *n - 1);
    if (hi + 1 > *n) outOfBounds(hi, *n - 1);
  } else {
    // Reads the source only as far as the upper end; a missing position ends it, so the length
    // is known then and names the last valid index.
    for (std::int64_t i = lo; i <= hi; ++i) {
      // Both ends are non-negative here. slice(1, 3) on 3 elements finds 1 and 2, misses 3 and
      // reports index 3 with 2 as the last valid one.
      if (!seq->at(i)) outOfBounds(hi, seq->size() - 1);
    }
  }
  return sliceOf(*seq, lo, hi, reversed);
}

ValueSeqRef UnBoundedArraySeq::toSeq() {
  // Made once and kept: a second memoizing sequence over a one-shot cursor would lack the elements
  // the first had already taken.
  return cachedSeq_.get([this] { return ValueSeqRef(makeRef<MemoizingSeq<ValueRef>>(toIterator())); });
}

ValueRef ArrayArraySeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0 || index >= static_cast<std::int64_t>(values_->size())) return nullptr;
  return (*values_)[static_cast<std::size_t>(index)];
}

ArraySeqRef ArrayArraySeq::materialize(EvaluationContext& ctx) {
  if (materialized()) return ArraySeqRef(this);
  // Shares values_ and materializes nothing yet.
  return makeRef<LazyMaterializeArrayArraySeq>(values_, ctx);
}

ValueSeqRef ArrayArraySeq::toSeq() { return makeRef<VectorSeq<ValueRef>>(values_); }

namespace {
// Lets the values go in their order, each after a look ahead at the object and the block header
// of one further on, so that the misses of a scattered order overlap.
struct ReleaseAhead {
  // Takes a pointer to a non-const vector, though ValueArray points to a const one, because
  // shared_ptr hands its deleter the pointer it was constructed with.
  void operator()(std::vector<ValueRef>* values) const noexcept {
    constexpr std::size_t kAhead = 8;
    const std::size_t count = values->size();
    for (std::size_t i = 0; i < count; ++i) {
      if (i + kAhead < count) {
        const auto* next = (*values)[i + kAhead].get();
        // Prefetched for writing, as letting a value go changes its count. A prefetch is only a
        // hint and does not fault, whatever the address.
        __builtin_prefetch(next, 1);
        // Clearing the low bits of the address gives the start of its block, which relies on
        // blocks being aligned to kBlockSize and that size being a power of two.
        __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(next) &
                                                         ~(std::uintptr_t(core::ObjectBlocks::kBlockSize) - 1)),
                           1);
      }
      (*values)[i].reset();
    }
    // The references are all null by now, so this frees only the vector's storage.
    delete values;
  }
};
// Shorter arrays are let go in the ordinary way by the vector's own destructor.
constexpr std::size_t kReleasedAheadFrom = 4096;

// At least this many values a thread, on at most kMostReleasing threads.
constexpr std::size_t kReleasedPerThread = kReleasedOnThreadsFrom / 2;
constexpr std::size_t kMostReleasing = 8;

// The look ahead stops at count, the end of the range given, so a thread never reads a reference
// that another thread is resetting in the next part.
void releaseAhead(ValueRef* values, std::size_t count) noexcept {
  constexpr std::size_t kAhead = 8;
  for (std::size_t i = 0; i < count; ++i) {
    if (i + kAhead < count) {
      const Value* next = values[i + kAhead].get();
      prefetchValue(next);
      __builtin_prefetch(reinterpret_cast<const void*>(reinterpret_cast<std::uintptr_t>(next) &
                                                       ~(std::uintptr_t{core::ObjectBlocks::kBlockSize} - 1)),
                         1);
    }
    values[i].reset();
  }
}

// Also serves as the mark of such arrays: releasedOnThreads recognises them by this deleter's
// type.
struct ReleasedOnThreads {
  void operator()(std::vector<ValueRef>* values) const noexcept {
    releaseInParts(values->data(), values->size(), [](void* items, std::size_t from, std::size_t to) noexcept {
      releaseAhead(static_cast<ValueRef*>(items) + from, to - from);
    });
    // The storage can go only now that releaseInParts has joined its threads, which work directly
    // on the vector's elements.
    delete values;
  }
};
}  // namespace

void releaseInParts(void* items, std::size_t count,
                    void (*release)(void* items, std::size_t from, std::size_t to) noexcept) noexcept {
  // hardware_concurrency may answer 0 when unknown, hence the floor of 1. A count below
  // kReleasedPerThread makes the last term 0, which like 1 leaves everything to this thread.
  const std::size_t threads = std::min(
      {kMostReleasing, std::size_t{std::max(1u, std::thread::hardware_concurrency())}, count / kReleasedPerThread});
  // Rounded up so that the parts cover every item: 10 items over 4 threads would make parts of 3,
  // 3, 3 and 1. Rounding down would leave a remainder needing a further thread.
  const std::size_t part = threads > 1 ? (count + threads - 1) / threads : count;
  std::vector<std::thread> others;
  // The first part is this thread's own, so the others start after it. from is always the first
  // item not yet given to a thread, as it moves on only once a thread has started.
  std::size_t from = part;
  try {
    // Reserved before any thread starts, so that adding one does not reallocate the vector.
    others.reserve(threads > 1 ? threads - 1 : 0);
    for (; from < count; from += part) {
      // from and to are captured by value because the loop changes from while the thread runs.
      others.emplace_back([release, items, from, to = std::min(from + part, count)] {
        core::armThread();
        release(items, from, to);
      });
    }
  } catch (...) {
    // Not started: what is left goes on this thread.
  }
  release(items, 0, std::min(part, count));
  // Reached with items left only when a thread could not be started; otherwise from has already
  // passed count.
  if (from < count) release(items, from, count);
  // The threads must be done before returning, as the caller then frees the items. Destroying a
  // thread that is still joinable would also end the program.
  for (std::thread& other : others) other.join();
}

ValueArray heldReleasedOnThreads(std::vector<ValueRef> values) {
  // If shared_ptr cannot allocate its control block, it runs the deleter on the vector before
  // throwing, so the values are not leaked.
  return ValueArray(new std::vector<ValueRef>(std::move(values)), ReleasedOnThreads{});
}

bool releasedOnThreads(const ValueArray& values) noexcept { return std::get_deleter<ReleasedOnThreads>(values) != nullptr; }

ValueArray SeqArraySeq::heldArray(std::vector<ValueRef> values) {
  if (values.size() < kReleasedAheadFrom) return std::make_shared<const std::vector<ValueRef>>(std::move(values));
  return ValueArray(new std::vector<ValueRef>(std::move(values)), ReleaseAhead{});
}

ValueRef SeqArraySeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0 || index >= static_cast<std::int64_t>(values_->size())) return nullptr;
  return (*values_)[static_cast<std::size_t>(index)];
}

ArraySeqRef SliceArraySeq::append(const ValueRef& value, EvaluationContext& ctx) {
  ValueRef item = materialized_ ? value->materialize(ctx) : value;
  if (coversBuffer()) {
    // coversBuffer alone is not enough, since another slice may extend the buffer after that test;
    // appendIfSize checks the size again and answers a negative number if it lost. On success this
    // slice keeps its size_ and does not see the new element.
    const std::int64_t n = buffer_->appendIfSize(size_, item);
    if (n >= 0) return makeRef<SliceArraySeq>(buffer_, n, materialized_);
  }
  return copyIntoSlice(*this, {std::move(item)}, materialized_);
}

ValueRef SliceArraySeq::apply(std::int64_t index, EvaluationContext&) {
  // Checked against size_ and not the buffer's size, as the buffer may hold elements appended
  // through later slices.
  if (index < 0 || index >= size_) return nullptr;
  return (*buffer_)[index];
}

ArraySeqRef SliceArraySeq::concat(const ArraySeqRef& other, EvaluationContext& ctx) {
  ArraySeqRef self(this);
  if (!copiedOnConcat(*other) || !coversBuffer()) return CompositeArraySeq::apply(self, other, ctx);
  std::int64_t n = -1;
  // A slice that does not cover its buffer, or any kind other than these two, leaves n at -1 and
  // ends in the composite.
  if (auto* slice = core::dynCast<SliceArraySeq>(other.get()); slice && slice->coversBuffer()) {
    n = buffer_->appendIfSize(size_, slice->buffer_->prefix(slice->size_));
  } else if (auto* seq = core::dynCast<SeqArraySeq>(other.get())) {
    n = buffer_->appendIfSize(size_, *seq->values());
  }
  // Neither form, or another append took the buffer first.
  if (n < 0) return CompositeArraySeq::apply(self, other, ctx);
  return makeRef<SliceArraySeq>(buffer_, n, materialized_ && other->materialized());
}

// Copied on each call, because the shared buffer may go on growing while the array handed out must
// not change.
ValueArray SliceArraySeq::toArray() { return std::make_shared<const std::vector<ValueRef>>(buffer_->prefix(size_)); }

ValueRef IteratorArraySeq::apply(std::int64_t index, EvaluationContext&) {
  if (index < 0) return nullptr;
  // On a fresh cursor, apply(2) reads elements 0, 1 and 2. Asking for 2 again is answered from
  // here, while 1 is an error because only the last value is kept.
  if (lastValue_ && index == lastIndex_) return lastValue_;
  if (index < lastIndex_) throw core::ConsumedValueException::index(index);
  // Counted as each element is read: a read that fails goes on from there at the next.
  while (lastIndex_ < index) {
    // Past the end the last value and its index stay, so the last element can still be asked for
    // after a null.
    if (!iterator_->hasNext()) return nullptr;
    lastValue_ = iterator_->next();
    ++lastIndex_;
  }
  return lastValue_;
}

ArraySeqRef IteratorArraySeq::materialize(EvaluationContext& ctx) {
  return materializedCopy_.get([&]() -> ArraySeqRef {
    // The memoizing sequence draws on this same cursor, so elements taken directly from the cursor
    // later would be missing from the copy.
    if (lazyMaterialization_) return makeRef<StreamArraySeq>(makeRef<MemoizingSeq<ValueRef>>(iterator_), true);
    return makeRef<ArrayArraySeq>(collectRest(*iterator_, partial_, [&](const ValueRef& item) { return item->materialize(ctx); }),
                                  true);
  });
}

ValueRef StreamArraySeq::apply(std::int64_t index, EvaluationContext&) {
  auto value = seq_->at(index);
  return value ? *value : nullptr;
}

const ArraySeqRef& ArraySeqs::empty() {
  // A local static is initialised once even when several threads arrive together, and makeImmortal
  // runs before any caller gets the handle.
  static const ArraySeqRef instance = [] {
    ArraySeqRef seq = makeRef<SeqArraySeq>(std::vector<ValueRef>());
    seq->makeImmortal();
    return seq;
  }();
  return instance;
}

ArraySeqRef ArraySeqs::of(std::vector<ValueRef> values, bool materialized) {
  return makeRef<ArrayArraySeq>(std::move(values), materialized);
}

ArraySeqRef ArraySeqs::ofSeq(ValueArray values) { return makeRef<SeqArraySeq>(std::move(values)); }

ArraySeqRef ArraySeqs::ofBuffer(ValueBufferRef buffer) {
  // Read before the call below: arguments are evaluated in no fixed order, so buffer could already
  // be moved from when its size is asked.
  const std::int64_t n = buffer->size();
  return makeRef<SliceArraySeq>(std::move(buffer), n, true);
}

ArraySeqRef ArraySeqs::ofRange(const RangeRef& range, EvaluationContext& ctx) {
  const std::int32_t batch = ctx.serviceManager().settingsService()->rangeSettings().rangeBatchSize();
  // The true asks for lazy materialization, so materializing a long range makes a memoizing
  // sequence over the cursor instead of reading every number into memory at once.
  return makeRef<IteratorArraySeq>(makeRef<BatchedRangeIterator>(range, batch, ctx), true);
}

}  // namespace corvane::model
