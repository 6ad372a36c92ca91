#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <stdexcept>
#include <type_traits>
#include <utility>
#include <vector>

#include "core/Casting.h"
#include "core/Ref.h"
#include "model/values/ValuePrefetch.h"

namespace corvane::model {

class MemberSink;

namespace detail {
template <class T>
inline constexpr bool kIsRef = false;
template <class U>
inline constexpr bool kIsRef<Ref<U>> = true;
}  // namespace detail

// The element failure of an exhausted iterator.
class NoSuchElementError : public std::out_of_range {
 public:
  NoSuchElementError() : std::out_of_range("next on empty iterator") {}
};

// The iterator classes a test names (core::isa, cast and dynCast over an Iterator<T>), each
// stamped by its class in the TaggedRefCounted byte; every other cursor is Other.
enum class IteratorKind : std::uint8_t {
  Other,
  ReadOnce,
  MatchingPairs,
  HeadTail,
  DynamicKeyValuePair,
  ValuesUnderKeys,
  FlattenArray,
  ArrayStages,
  KeyValuePairFlatten,
};

// A one-pass cursor over elements. An iterator belongs to the thread that reads it.
template <class T>
class Iterator : public core::TaggedRefCounted {
 public:
  virtual bool hasNext() = 0;
  // Requires hasNext(); an exhausted iterator throws NoSuchElementError.
  virtual T next() = 0;
  // next() into `held`, which holds the element before it or nothing: a cursor that makes each
  // element anew may store the next one in the object `held` holds when that handle is its only one.
  virtual void nextInto(T& held) { held = next(); }
  // next() for a reader that uses the element only as the receiver of selections by name
  // (`x.name`): a cursor of members' values may answer a value without the wrapper that carries
  // its key's attributes, since a selection by name in the wrapper answers what it answers in the
  // value.
  virtual T nextSelectedByName() { return next(); }
  // next() for a reader that writes each element and lets it go: a cursor that makes its element
  // as an object may hand the members to `sink` instead, and answers null when the sink wrote them.
  virtual T nextWritten(MemberSink& sink) {
    (void)sink;
    return next();
  }
  // nextWritten over the elements while the sink writes them, for a cursor of handles: the first
  // element it answers (one the sink did not write), or null past the last. A cursor that runs the
  // same steps for every element may ask what they ask once for the run.
  virtual T nextWrittenRun(MemberSink& sink) {
    if constexpr (detail::kIsRef<T>) {
      while (hasNext()) {
        if (T element = nextWritten(sink)) return element;
      }
      return T{};
    } else {
      // (Elements that are not handles are never written by a sink.)
      return nextWritten(sink);
    }
  }
  // The next elements where the cursor holds them in place: true with `run` the ones it holds from
  // the next on (at least one), valid until the cursor is read again, and the cursor past them;
  // false where it does not hold the next one so (hasNext and next read on).
  virtual bool nextHeld(std::span<const T>& run) {
    (void)run;
    return false;
  }
};

template <class T>
using IteratorRef = Ref<Iterator<T>>;

// A lazy cursor's step over an item it takes from its source: a step that fails keeps the item
// (`pending`) for the next read to try again, so a failure never moves a cursor past an item and
// a value read again (after a `try`, or kept for every run, one of which a time-out ended there)
// reads as a fresh read would. A cursor over positions raises its position after the step instead.

// The item the last failed step kept, else the source's next one.
template <class T, class Next>
T pendingOr(std::optional<T>& pending, Next&& next) {
  if (!pending) return next();
  T item = std::move(*pending);
  pending.reset();
  return item;
}
// The step's work on the item; the item kept in `pending` when it fails.
template <class T, class Work>
decltype(auto) keptOnFailure(std::optional<T>& pending, T& item, Work&& work) {
  try {
    return work();
  } catch (...) {
    pending = std::move(item);
    throw;
  }
}

// A cursor over a shared vector. A grouping's or sort's elements lie anywhere in memory, so the
// element eight ahead is fetched meanwhile (a value's first lines, the count's for writing, as
// handles are counted when handed out) and, four ahead, what a value's members hold.
template <class T>
class VectorIterator final : public Iterator<T> {
 public:
  explicit VectorIterator(std::shared_ptr<const std::vector<T>> items) : items_(std::move(items)) {}
  bool hasNext() override { return i_ < items_->size(); }
  T next() override {
    const std::vector<T>& items = *items_;
    if (i_ >= items.size()) throw NoSuchElementError();
    if constexpr (std::is_same_v<T, Ref<const Value>>) {
      if (i_ + kAhead < items.size()) prefetchValue(items[i_ + kAhead].get());
      if (i_ + kAhead / 2 < items.size()) prefetchMemberValues(items[i_ + kAhead / 2].get());
      if (i_ + kAhead / 4 < items.size()) prefetchMemberData(items[i_ + kAhead / 4].get());
    } else if constexpr (detail::kIsRef<T>) {
      if (i_ + kAhead < items.size()) __builtin_prefetch(items[i_ + kAhead].get(), 1);
    }
    return items[i_++];
  }

 private:
  static constexpr std::size_t kAhead = 8;
  std::shared_ptr<const std::vector<T>> items_;
  std::size_t i_ = 0;
};

// A cursor that yields elements of a source as long as a function says so, mapping them.
template <class T, class F>
class FunctionIterator final : public Iterator<T> {
 public:
  // f() answers std::optional<T>: the next element, or none at the end.
  explicit FunctionIterator(F f) : f_(std::move(f)) {}
  bool hasNext() override {
    fill();
    return next_.has_value();
  }
  T next() override {
    fill();
    if (!next_) throw NoSuchElementError();
    T item = std::move(*next_);
    next_.reset();
    looked_ = false;
    return item;
  }

 private:
  void fill() {
    if (!looked_) {
      next_ = f_();
      looked_ = true;
    }
  }
  F f_;
  std::optional<T> next_;
  bool looked_ = false;
};

template <class T, class F>
IteratorRef<T> makeFunctionIterator(F f) {
  return IteratorRef<T>(new FunctionIterator<T, F>(std::move(f)));
}

template <class T>
IteratorRef<T> makeVectorIterator(std::shared_ptr<const std::vector<T>> items) {
  return IteratorRef<T>(new VectorIterator<T>(std::move(items)));
}

// Reads the iterator to its end and answers how many elements it read.
template <class T>
std::int64_t iteratorSizeOf(Iterator<T>& it) {
  std::int64_t n = 0;
  while (it.hasNext()) {
    it.next();
    ++n;
  }
  return n;
}

// Skips n elements (fewer when the iterator ends first; none when n < 1), then answers the next
// one, or none when the iterator is exhausted.
template <class T>
std::optional<T> iteratorElementAt(Iterator<T>& it, std::int64_t n) {
  for (std::int64_t i = 0; i < n && it.hasNext(); ++i) it.next();
  if (!it.hasNext()) return std::nullopt;
  return it.next();
}

// What a collection that failed had read: the items collected and the one it failed on.
template <class T>
struct PartialCollection {
  std::vector<T> items;
  std::optional<T> pending;
};

// make(item) for the rest of the items of `it`, going on from `partial`: a read that fails leaves
// what it collected, and the item it failed on, in `partial` for the next call.
template <class T, class Make>
std::vector<T> collectRest(Iterator<T>& it, std::unique_ptr<PartialCollection<T>>& partial, Make&& make) {
  PartialCollection<T> done = partial ? std::move(*partial) : PartialCollection<T>{};
  partial.reset();
  if (done.items.empty()) done.items.reserve(16);
  try {
    while (done.pending || it.hasNext()) {
      if (!done.pending) done.pending.emplace(it.next());
      done.items.push_back(make(std::as_const(*done.pending)));
      done.pending.reset();
    }
  } catch (...) {
    partial = std::make_unique<PartialCollection<T>>(std::move(done));
    throw;
  }
  return std::move(done.items);
}

// step(item) for the items of source, read lazily: step answers std::optional<T>, none passing
// the item over. An item whose step fails is kept, and stepped again at the next read; `pending`
// is an item taken from the source already, stepped first.
template <class T, class S, class Step>
IteratorRef<T> makeSteppedIterator(IteratorRef<S> source, Step step, std::optional<S> pending = std::nullopt) {
  return makeFunctionIterator<T>([source = std::move(source), step = std::move(step),
                                  pending = std::move(pending)]() mutable -> std::optional<T> {
    while (pending || source->hasNext()) {
      S item = pendingOr(pending, [&] { return source->next(); });
      if (std::optional<T> answer = keptOnFailure(pending, item, [&] { return step(item); })) return answer;
    }
    return std::nullopt;
  });
}

// The elements of source for which test holds, read lazily.
template <class T, class Test>
IteratorRef<T> makeFilterIterator(IteratorRef<T> source, Test test) {
  return makeSteppedIterator<T>(std::move(source), [test = std::move(test)](T& item) mutable -> std::optional<T> {
    if (!test(std::as_const(item))) return std::nullopt;
    return std::move(item);
  });
}

// The elements of first, then those of the iterator that rest() gives, asked for only when first
// is exhausted.
template <class T, class Rest>
class ChainedIterator final : public Iterator<T> {
 public:
  ChainedIterator(IteratorRef<T> first, Rest rest) : first_(std::move(first)), rest_(std::move(rest)) {}
  bool hasNext() override {
    if (first_->hasNext()) return true;
    if (!second_) second_ = rest_();
    return second_->hasNext();
  }
  T next() override {
    if (!hasNext()) throw NoSuchElementError();
    return first_->hasNext() ? first_->next() : second_->next();
  }

 private:
  IteratorRef<T> first_;
  Rest rest_;
  IteratorRef<T> second_;
};

template <class T, class Rest>
IteratorRef<T> makeChainedIterator(IteratorRef<T> first, Rest rest) {
  return IteratorRef<T>(new ChainedIterator<T, Rest>(std::move(first), std::move(rest)));
}

// A cursor over one element.
template <class T>
IteratorRef<T> makeSingleIterator(T item) {
  return makeFunctionIterator<T>([item = std::optional<T>(std::move(item))]() mutable -> std::optional<T> {
    std::optional<T> result = std::move(item);
    item.reset();
    return result;
  });
}

}  // namespace corvane::model
