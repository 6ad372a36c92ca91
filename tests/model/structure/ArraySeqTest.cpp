#include <gtest/gtest.h>

#include "SequenceProbes.h"
#include "core/exception/SelectionExceptions.h"
#include "model/structure/CompositeSeq.h"
#include "model/structure/LazyMaterializedSeq.h"
#include "model/structure/ReleasedOnThreads.h"

namespace corvane::model {
namespace {

using testing::CountingIterator;
using testing::Probe;
using testing::textsOf;

// Elements that fail when evaluated or materialized: slicing and sharing must not touch them.
std::vector<ValueRef> untouchable(int n) {
  std::vector<ValueRef> values;
  for (int i = 0; i < n; ++i) {
    auto probe = Probe::number(i);
    probe->refuseEvaluation = true;
    probe->refuseMaterialization = true;
    values.push_back(probe);
  }
  return values;
}

std::vector<std::string> numbers(std::initializer_list<int> ns) {
  std::vector<std::string> out;
  for (int n : ns) out.push_back(std::to_string(n));
  return out;
}

class ArraySeqTest : public testing::ValueTest {};

TEST_F(ArraySeqTest, UnboundedSlicesReadOnlyAsFarAsTheyNeed) {
  struct Case {
    std::int32_t from, to;
    std::vector<std::string> expected;  // empty: the bounds error below
    int reads;
    std::int64_t index = 0, lastValid = 0;
  };
  const Case cases[] = {
      {1, 3, numbers({1, 2, 3}), 4},
      {3, 1, numbers({3, 2, 1}), 4},
      {-2, -1, numbers({3, 4}), 5},
      {-1, 0, numbers({4, 3, 2, 1, 0}), 5},
      {2, 2, numbers({2}), 3},
      {0, 0, numbers({0}), 1},
      {1, 7, {}, 5, 7, 4},
      {-1, 7, {}, 5, 7, 4},
      {-7, 1, {}, 5, -2, 4},
      // Past the end from the start: the boundary is still the last valid index.
      {6, 8, {}, 5, 8, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + ".." + std::to_string(c.to));
    auto source = makeRef<CountingIterator<ValueRef>>(untouchable(5));
    ArraySeqRef seq = makeRef<IteratorArraySeq>(source);
    if (c.expected.empty()) {
      try {
        seq->slice(c.from, c.to);
        ADD_FAILURE() << "no bounds error";
      } catch (const core::IndexOutOfBoundsException& e) {
        EXPECT_EQ(e.index(), c.index);
        EXPECT_EQ(e.maxIndex(), c.lastValid);
      }
    } else {
      ArraySeqRef slice = seq->slice(c.from, c.to);
      EXPECT_EQ(source->taken.load(), c.reads);
      EXPECT_FALSE(slice->materialized());
      EXPECT_EQ(textsOf(*slice), c.expected);
    }
    EXPECT_EQ(source->taken.load(), c.reads);
  }
  // The memoized form is made once and reads the source once.
  auto source = makeRef<CountingIterator<ValueRef>>(untouchable(5));
  ArraySeqRef seq = makeRef<IteratorArraySeq>(source);
  EXPECT_EQ(seq->toSeq(), seq->toSeq());
  seq->slice(0, 4);
  seq->slice(1, 2);
  EXPECT_EQ(source->taken.load(), 5);
}

TEST_F(ArraySeqTest, BoundedSlicesCountFromTheEndAndTouchNoElement) {
  const ArraySeqRef seq = ArraySeqs::of(untouchable(4));
  EXPECT_EQ(textsOf(*seq->slice(-1, 0)), numbers({3, 2, 1, 0}));
  EXPECT_EQ(textsOf(*seq->slice(-2, 1)), numbers({2, 1}));
  try {
    seq->slice(5, 1);
    ADD_FAILURE();
  } catch (const core::IndexOutOfBoundsException& e) {
    EXPECT_EQ(e.message(), "Index 5 is out of bounds. Boundary is defined as [0 to 3].");
  }
  EXPECT_THROW(ArraySeqs::empty()->slice(0, 0), core::IndexOutOfBoundsException);
  EXPECT_EQ(ArraySeqs::empty()->size(), 0);
  EXPECT_TRUE(ArraySeqs::empty()->isEmpty());
  EXPECT_FALSE(ArraySeqs::empty()->materialized());
}

TEST_F(ArraySeqTest, SlicesShareTheirBufferWhileTheyCoverIt) {
  EvaluationContext& c = ctx();
  const ArraySeqRef a = ArraySeqs::ofBuffer(ValueBuffer::of(std::vector<ValueRef>{num(1), num(2)}));
  const ValueIteratorRef early = a->toIterator();
  const ArraySeqRef b = a->append(num(3), c);
  const ArraySeqRef d = a->append(num(4), c);
  EXPECT_EQ(textsOf(*b), numbers({1, 2, 3}));
  EXPECT_EQ(textsOf(*d), numbers({1, 2, 4}));
  EXPECT_EQ(textsOf(*a), numbers({1, 2}));
  auto& sa = dynamic_cast<SliceArraySeq&>(*a);
  EXPECT_EQ(dynamic_cast<SliceArraySeq&>(*b).buffer(), sa.buffer());
  EXPECT_NE(dynamic_cast<SliceArraySeq&>(*d).buffer(), sa.buffer());
  // A cursor stops at its slice's size, whatever was appended since.
  EXPECT_EQ(iteratorSizeOf(*early), 2);

  // A materialized slice stores the materialized form of what it is given; others store it as is.
  auto probe = Probe::number(7);
  a->append(probe, c);
  EXPECT_EQ(probe->materializations.load(), 1);
  ArraySeqs::ofSeq(testing::shared(std::vector<ValueRef>{num(1)}))->append(probe, c);
  EXPECT_EQ(probe->materializations.load(), 1);

  // Concatenating a covering slice with a plain sequence extends the buffer; with an unbounded
  // sequence it makes a composite and leaves the buffer alone.
  const ArraySeqRef covering = d;
  const ArraySeqRef longer = covering->concat(ArraySeqs::ofSeq(testing::shared(std::vector<ValueRef>{num(5), num(6)})), c);
  EXPECT_EQ(longer->size(), 5);
  EXPECT_EQ(dynamic_cast<SliceArraySeq&>(*longer).buffer(), dynamic_cast<SliceArraySeq&>(*d).buffer());
  EXPECT_FALSE(longer->materialized());
  const ArraySeqRef streamed = makeRef<IteratorArraySeq>(makeRef<CountingIterator<ValueRef>>(std::vector<ValueRef>{num(9)}));
  const ArraySeqRef composite = longer->concat(streamed, c);
  EXPECT_NE(dynamic_cast<CompositeArraySeq*>(composite.get()), nullptr);
  EXPECT_EQ(dynamic_cast<SliceArraySeq&>(*longer).buffer()->size(), 5);
  EXPECT_EQ(textsOf(*composite), numbers({1, 2, 4, 5, 6, 9}));
  // A covering slice concatenated with itself holds its elements twice.
  const ArraySeqRef twice = longer->concat(longer, c);
  EXPECT_EQ(textsOf(*twice), numbers({1, 2, 4, 5, 6, 1, 2, 4, 5, 6}));

  // Prepending and concatenating never materialize.
  const ArraySeqRef plain = ArraySeqs::of({num(1)}, true);
  plain->prepend(probe, c);
  plain->concat(ArraySeqs::of({probe}), c);
  EXPECT_EQ(probe->materializations.load(), 1);
}

TEST_F(ArraySeqTest, UnboundedAppendsReadNothing) {
  auto source = makeRef<CountingIterator<ValueRef>>(std::vector<ValueRef>{num(1), num(2)});
  const ArraySeqRef seq = makeRef<IteratorArraySeq>(source);
  const ArraySeqRef appended = seq->append(num(3), ctx());
  const ArraySeqRef both = appended->prepend(num(0), ctx());
  EXPECT_EQ(source->taken.load(), 0);
  EXPECT_EQ(textsOf(*both), numbers({0, 1, 2, 3}));
  auto empty = makeRef<IteratorArraySeq>(makeRef<CountingIterator<ValueRef>>(std::vector<ValueRef>{}));
  EXPECT_TRUE(empty->isEmpty());
}

// A bounded sequence of more than 2^31 elements, computed on demand.
class HugeSeq final : public BoundedArraySeq {
 public:
  static constexpr std::int64_t kSize = 3'000'000'000;
  ValueRef apply(std::int64_t index, EvaluationContext&) override {
    return index < 0 || index >= kSize ? nullptr : NumberValue::apply(index);
  }
  bool materialized() const override { return true; }
  std::int64_t size() override { return kSize; }
  ValueIteratorRef toIterator() override { return toSeq()->iterator(); }
  ValueSeqRef toSeq() override { return makeRef<Numbers>(); }

 private:
  struct Numbers final : Seq<ValueRef> {
    std::int64_t size() override { return kSize; }
    std::optional<ValueRef> at(std::int64_t i) override {
      if (i < 0 || i >= kSize) return std::nullopt;
      return NumberValue::apply(i);
    }
    IteratorRef<ValueRef> iterator() override {
      std::int64_t i = 0;
      return makeFunctionIterator<ValueRef>([i]() mutable -> std::optional<ValueRef> { return NumberValue::apply(i++); });
    }
  };
};

// A long array lets its values go looking ahead (a short one as any vector): either way each value
// is let go once, when the last holder of the array goes, and the others' holds stay.
TEST_F(ArraySeqTest, AnArrayLetsEachValueGoOnceWithItsLastHolder) {
  for (const int count : {3, 4095, 4096, 10000}) {
    std::vector<ValueRef> kept = untouchable(count);
    std::vector<ValueRef> values = kept;
    for (const ValueRef& value : kept) ASSERT_EQ(value->refCount(), 2u);
    auto seq = makeRef<SeqArraySeq>(std::move(values));
    ValueArray shared = seq->toArray();
    seq.reset();
    EXPECT_EQ(kept.front()->refCount(), 2u) << count;
    EXPECT_EQ(shared->size(), static_cast<std::size_t>(count));
    shared.reset();
    for (const ValueRef& value : kept) ASSERT_EQ(value->refCount(), 1u) << count;
  }
}

// Let go in parts on several threads once long: every handle once, all of them before the list's
// release returns; the list says how it was made.
TEST_F(ArraySeqTest, AListReleasedOnThreadsLetsEachValueGoOnceBeforeItsReleaseReturns) {
  const std::size_t from = kReleasedOnThreadsFrom;
  for (const std::size_t count : {std::size_t{5}, from - 1, from, 3 * from + 7}) {
    std::vector<ValueRef> kept = untouchable(7);
    std::vector<ValueRef> values;
    values.reserve(count);
    for (std::size_t i = 0; i < count; ++i) values.push_back(kept[i % kept.size()]);
    ValueArray list = heldReleasedOnThreads(std::move(values));
    EXPECT_TRUE(releasedOnThreads(list));
    EXPECT_FALSE(releasedOnThreads(SeqArraySeq::heldArray(std::vector<ValueRef>(kept))));
    EXPECT_EQ(list->size(), count);
    list.reset();
    for (const ValueRef& value : kept) ASSERT_EQ(value->refCount(), 1u) << count;
  }
}

TEST_F(ArraySeqTest, LengthsBeyondThirtyTwoBitsKeepCounting) {
  const ArraySeqRef huge = makeRef<HugeSeq>();
  EXPECT_EQ(textsOf(*huge->slice(-2, -1)), (std::vector<std::string>{"2999999998", "2999999999"}));
  EXPECT_EQ(textsOf(*huge->slice(-1, -3)), (std::vector<std::string>{"2999999999", "2999999998", "2999999997"}));
  EXPECT_EQ(CompositeArraySeq::apply(huge, huge, ctx())->size(), 2 * HugeSeq::kSize);
  EXPECT_EQ(CompositeArraySeq::apply(huge, huge, ctx())->apply(HugeSeq::kSize + 5, ctx())->toString(), "5");
}

TEST_F(ArraySeqTest, DescendantsWalkLazilyAndCheckTheTimeLimit) {
  auto cpu = makeRef<testing::CountingCpuLimitService>();
  testing::CpuCountingContext counting(cpu);
  EvaluationContext& c = *counting.context;
  const ValueRef nested = array({num(1), array({num(2), num(3)}), object({{"a", num(4)}})});
  ArraySeqRef all = nested->evaluate(c).as<ArraySeqRef>()->descendants(c);
  EXPECT_EQ(cpu->checks.load(), 0);
  std::vector<std::string> kinds;
  ValueIteratorRef it = all->toIterator();
  while (it->hasNext()) kinds.push_back(it->next()->evaluate(c).kindName());
  EXPECT_EQ(kinds, (std::vector<std::string>{"Number", "Array", "Number", "Number", "Object", "Number"}));
  EXPECT_EQ(cpu->checks.load(), 6);

  // Nothing of an element is touched before the walk reaches it.
  auto first = Probe::number(1);
  auto second = Probe::number(2);
  ValueIteratorRef walk = ArraySeqs::of({first, second})->descendants(c)->toIterator();
  walk->next();
  EXPECT_EQ(first->materializations.load(), 1);
  EXPECT_EQ(second->materializations.load(), 0);
  // A spent budget stops the walk.
  testing::CpuCountingContext stopping(makeRef<testing::CountingCpuLimitService>(2));
  ValueIteratorRef stopped = ArraySeqs::of({num(1), num(2)})->descendants(*stopping.context)->toIterator();
  stopped->next();
  EXPECT_THROW(stopped->next(), core::ExecutionTimeOutException);
}

}  // namespace
}  // namespace corvane::model
