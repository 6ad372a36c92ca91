/*
 * Checks sequences built by joining other sequences, for arrays and for objects, where a composite
 * keeps its operands as parts in a growable buffer that several composites may share. The small
 * tests pin down when the next join extends that buffer, when it copies parts and when it nests a
 * whole composite as one part, and that earlier composites keep their own contents throughout.
 * Others cover reading, size, lookup and materializing. The two chain tests at the end repeat one
 * kind of join 100000 times, limit the buffer stores this may cost, and compare each way of
 * reading the result with a plain deque.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <deque>

#include "SequenceProbes.h"
#include "model/structure/CompositeSeq.h"
#include "model/values/NameValue.h"

namespace corvane::model {
namespace {

using testing::CountingIterator;
using testing::textsOf;

// The helpers give tests an iterator-backed operand, which concat and apply keep as a part of its
// own, and a view of a result as a composite.
class CompositeSeqTest : public testing::ValueTest {
 protected:
  ArraySeqRef streamed(std::vector<ValueRef> values) {
    return makeRef<IteratorArraySeq>(makeRef<CountingIterator<ValueRef>>(std::move(values)));
  }
  // The cast is to a reference, so a sequence that is not a composite throws std::bad_cast and
  // fails the test. The result is borrowed: seq has to stay alive while it is used.
  static CompositeArraySeq& composite(const ArraySeqRef& seq) { return dynamic_cast<CompositeArraySeq&>(*seq); }
};

TEST_F(CompositeSeqTest, ConcatenationsShareOneBufferOfParts) {
  EvaluationContext& c = ctx();
  const ArraySeqRef a = ArraySeqs::of({num(1), num(2)})->concat(streamed({num(3), num(4)}), c);
  EXPECT_EQ(composite(a).partCount(), 2);
  EXPECT_TRUE(composite(a).canShareBuffer());

  // b extends a's buffer in place; c can no longer share and copies a's two parts.
  const ArraySeqRef b = CompositeArraySeq::apply(a, ArraySeqs::of({num(5)}), c);
  EXPECT_EQ(composite(b).buffer(), composite(a).buffer());
  // The buffer now holds three parts while a still counts two. A composite's length is its own
  // part count, not the buffer's size, which is why a later extension doesn't show through a.
  EXPECT_EQ(composite(a).buffer()->size(), 3);
  EXPECT_FALSE(composite(a).canShareBuffer());
  const ArraySeqRef d = CompositeArraySeq::apply(a, ArraySeqs::of({num(6)}), c);
  EXPECT_NE(composite(d).buffer(), composite(a).buffer());
  // Two parts copied from a plus the new one. The part holding 5, which b put into the old buffer,
  // must not appear here, as the text check confirms.
  EXPECT_EQ(composite(d).partCount(), 3);
  EXPECT_EQ(textsOf(*d), (std::vector<std::string>{"1", "2", "3", "4", "6"}));

  // Two sharing composites join into one flat composite.
  const ArraySeqRef left = CompositeArraySeq::apply(ArraySeqs::of({num(1)}), streamed({num(2)}), c);
  const ArraySeqRef right = CompositeArraySeq::apply(streamed({num(3)}), ArraySeqs::of({num(4)}), c);
  const ArraySeqRef joined = CompositeArraySeq::apply(left, right, c);
  EXPECT_EQ(composite(joined).partCount(), 4);
  // Were the right composite stored whole, the join would have three parts, one of them composite,
  // instead of 2 + 2 = 4 plain ones.
  for (const ArraySeqRef& part : composite(joined).parts()) EXPECT_EQ(dynamic_cast<CompositeArraySeq*>(part.get()), nullptr);
  EXPECT_EQ(textsOf(*joined), (std::vector<std::string>{"1", "2", "3", "4"}));

  // Appending changes only the end part; the composite it came from is unchanged.
  const ArraySeqRef tail = CompositeArraySeq::apply(ArraySeqs::of({num(1)}), streamed({num(2)}), c);
  const ArraySeqRef longer = tail->append(num(9), c);
  EXPECT_EQ(composite(longer).partCount(), 3);
  EXPECT_EQ(composite(tail).partCount(), 2);
  EXPECT_EQ(textsOf(*longer), (std::vector<std::string>{"1", "2", "9"}));
  const ArraySeqRef front = CompositeArraySeq::apply(ArraySeqs::of({num(1)}), streamed({num(2)}), c)->prepend(num(0), c);
  EXPECT_EQ(textsOf(*front), (std::vector<std::string>{"0", "1", "2"}));
}

TEST_F(CompositeSeqTest, ConcatenationsOfASharedCompositeFromManyThreadsStayApart) {
  constexpr int kThreads = 8;
  // The base is finished before the threads start, so what they compete for is the one free
  // position after its two parts.
  const ArraySeqRef base = CompositeArraySeq::apply(ArraySeqs::of({num(1)}), streamed({num(2)}), ctx());
  std::vector<ArraySeqRef> results(kThreads);
  // Each thread writes only results[t], and the vector already has its full size, so the slots
  // need no lock. The values 10 to 17 tell the threads' results apart.
  testing::runTogether(kThreads, [&](int t) { results[t] = CompositeArraySeq::apply(base, ArraySeqs::of({num(10 + t)}), ctx()); });
  int inPlace = 0;
  for (int t = 0; t < kThreads; ++t) {
    auto& result = composite(results[t]);
    EXPECT_EQ(result.partCount(), 3);
    // The last part must hold this thread's own number. If two threads had claimed the same
    // position, one of them would read the other's value here.
    EXPECT_EQ(result.parts().back()->apply(0, ctx())->toString(), std::to_string(10 + t));
    // The comparison adds 1 for a result that still uses the base's buffer and 0 for one that got
    // its own.
    inPlace += result.buffer() == composite(base).buffer();
  }
  // Exactly one claimed the shared buffer; the others copied its two parts.
  EXPECT_EQ(inPlace, 1);
  EXPECT_EQ(composite(base).buffer()->size(), 3);
  EXPECT_EQ(composite(base).partCount(), 2);
}

TEST_F(CompositeSeqTest, ReadingWalksThePartsOnceAndChecksTheTimeLimitPerPart) {
  auto cpu = makeRef<testing::CountingCpuLimitService>();
  testing::CpuCountingContext counting(cpu);
  // c refers to the context inside counting, so time checks made through it reach cpu. The
  // fixture's ctx() would leave the counter untouched.
  EvaluationContext& c = *counting.context;
  const ArraySeqRef empty = ArraySeqs::empty();
  // An empty operand is joined first on the left and then on the right, and neither may add an
  // element or end the iteration early.
  ArraySeqRef seq = CompositeArraySeq::apply(empty, ArraySeqs::of({str("x")}), c);
  seq = CompositeArraySeq::apply(seq, empty, c);
  seq = CompositeArraySeq::apply(seq, ArraySeqs::of({str("y")}), c);
  ValueIteratorRef it = seq->toIterator();
  EXPECT_EQ(it->next()->toString(), "x");
  EXPECT_EQ(it->next()->toString(), "y");
  EXPECT_FALSE(it->hasNext());
  try {
    it->next();
    ADD_FAILURE();
  } catch (const NoSuchElementError& e) {
    EXPECT_STREQ(e.what(), "next on empty iterator");
  }
  // Each part opened counts one check; the service is asked on every 300th.
  EXPECT_EQ(cpu->checks.load(), 0);
  ArraySeqRef many = ArraySeqs::of({num(0)});
  // One bounded part and 599 streamed ones of a single element each make 600 parts, so the count
  // passes 300 and 600 and the service is asked twice.
  for (int i = 1; i < 600; ++i) many = CompositeArraySeq::apply(many, streamed({num(i)}), c);
  EXPECT_EQ(iteratorSizeOf(*many->toIterator()), 600);
  EXPECT_EQ(cpu->checks.load(), 2);

  // Positions outside the sequence give null instead of throwing, both below zero and at the size
  // itself, which is 2 here.
  EXPECT_EQ(seq->apply(-1, c), nullptr);
  EXPECT_EQ(seq->apply(2, c), nullptr);
  EXPECT_EQ(seq->apply(1, c)->toString(), "y");
  // The size is computed once, even when read-once parts are consumed afterwards.
  const ArraySeqRef once = CompositeArraySeq::apply(ArraySeqs::of({num(1)}), streamed({num(2), num(3)}), c);
  EXPECT_EQ(once->size(), 3);
  EXPECT_EQ(once->size(), 3);
}

TEST_F(CompositeSeqTest, MaterializingFlattensUnlessAllPartsWere) {
  EvaluationContext& c = ctx();
  const ArraySeqRef kept = CompositeArraySeq::apply(ArraySeqs::of({num(1)}, true), ArraySeqs::of({num(2)}, true), c);
  // With both parts created as materialized there is nothing to flatten, and the composite itself
  // comes back.
  EXPECT_EQ(kept->materialize(c), kept);
  const ArraySeqRef mixed = ArraySeqs::of({num(1)})->concat(streamed({num(2), num(3)}), c);
  const ArraySeqRef flat = mixed->materialize(c);
  // A single streamed part is enough to force a copy: the result is one flat slice instead of a
  // composite.
  EXPECT_NE(dynamic_cast<SliceArraySeq*>(flat.get()), nullptr);
  EXPECT_TRUE(flat->materialized());
  EXPECT_EQ(textsOf(*flat), (std::vector<std::string>{"1", "2", "3"}));
  // The array form reads read-once parts part by part, without sizing them first.
  const ArraySeqRef array = ArraySeqs::of({num(1)})->concat(streamed({num(2), num(3)}), c);
  EXPECT_EQ(array->toArray()->size(), 3u);
  // The second call has to return the array already built, since the streamed part can't be read
  // again to build another.
  EXPECT_EQ(array->toArray(), array->toArray());
}

TEST_F(CompositeSeqTest, ObjectCompositesLookUpPartByPart) {
  EvaluationContext& c = ctx();
  const ObjectSeqRef first = ObjectSeqs::of(std::vector<KeyValuePair>{KeyValuePair(key("a"), num(1))});
  const ObjectSeqRef second =
      ObjectSeqs::of(std::vector<KeyValuePair>{KeyValuePair(key("a"), num(2)), KeyValuePair(key("b"), num(3))});
  const ObjectSeqRef both = first->append(second, c);
  const ValueRef a = makeRef<const NameValue>(QualifiedName("a"));
  // Both parts have a member "a". Lookup goes from left to right, so the 1 from first hides the 2
  // from second.
  EXPECT_EQ(both->selectValue(*a, c)->toString(), "1");
  std::optional<ObjectSeqRef> all = both->allKeyValuesOf(*a, c);
  ASSERT_TRUE(all.has_value());
  // Each part that has the key contributes its matches as one part, in part order.
  EXPECT_EQ(dynamic_cast<CompositeObjectSeq&>(**all).partCount(), 2);
  EXPECT_EQ(testing::membersOf(**all, c), (std::vector<std::string>{"a=1", "a=2"}));
  // A key found in no part gives an empty optional, not an empty sequence.
  EXPECT_FALSE(both->allKeyValuesOf(*makeRef<const NameValue>(QualifiedName("c")), c).has_value());
  // Duplicate keys count separately: one member from first and two from second.
  EXPECT_EQ(both->size(c), 3);
  EXPECT_FALSE(both->materialized());
  EXPECT_TRUE(ObjectSeqs::of(std::vector<KeyValuePair>{})->materialize(c)->append(both->materialize(c), c)->materialized());

  // Appending extends the shared buffer; a composite on the right shares its parts.
  const ObjectSeqRef three = both->append(first, c);
  EXPECT_EQ(dynamic_cast<CompositeObjectSeq&>(*three).partCount(), 3);
  const ObjectSeqRef fresh = first->append(second, c);
  const ObjectSeqRef wrapped = ObjectSeqs::concat(second, fresh);
  EXPECT_EQ(dynamic_cast<CompositeObjectSeq&>(*wrapped).partCount(), 3);
  // The result is dropped on purpose. The call takes the position after fresh's parts, so fresh
  // can no longer share its buffer, and the same concat that gave three parts above now gives two.
  fresh->append(first, c);
  const ObjectSeqRef nested = ObjectSeqs::concat(second, fresh);
  EXPECT_EQ(dynamic_cast<CompositeObjectSeq&>(*nested).partCount(), 2);
  EXPECT_EQ(testing::membersOf(*nested, c), (std::vector<std::string>{"a=2", "b=3", "a=1", "a=2", "b=3"}));

  // A right side that no longer shares its buffer nests as one part, at any depth.
  ObjectSeqRef deep = first;
  for (int i = 0; i < 1000; ++i) {
    const ObjectSeqRef right = deep;
    // Called only to use up right's free buffer position. Without it the next concat could take
    // over right's parts, and no depth would build up.
    right->append(first, c);
    deep = ObjectSeqs::concat(first, right);
  }
  EXPECT_EQ(dynamic_cast<CompositeObjectSeq&>(*deep).partCount(), 2);
  // The chain starts with one member and each of the 1000 rounds puts one more in front, so size
  // must add up through the nested levels.
  EXPECT_EQ(deep->size(c), 1001);
}

// A chain of one kind onto the newest result; model holds the numbers the result must show.
struct ArrayChain {
  const char* name;
  bool fromComposite;  // else from a bounded sequence
  // A plain function pointer, which the captureless lambdas in the table convert to. A step can
  // keep no state, so one step affects the next only through the sequence it returns.
  ArraySeqRef (*step)(const ArraySeqRef& acc, const ValueRef& x, EvaluationContext& ctx);
  bool front;  // x goes before acc
};

TEST_F(CompositeSeqTest, ArrayChainsCopyABoundedNumberOfPartsPerStep) {
  constexpr int kSteps = 100000;
  const std::vector<ArrayChain> table = {
      {"acc.append(x)", true, [](const ArraySeqRef& a, const ValueRef& x, EvaluationContext& c) { return a->append(x, c); }, false},
      {"acc.prepend(x)", true, [](const ArraySeqRef& a, const ValueRef& x, EvaluationContext& c) { return a->prepend(x, c); }, true},
      {"acc ++ [x]", true,
       [](const ArraySeqRef& a, const ValueRef& x, EvaluationContext& c) { return a->concat(ArraySeqs::of({x}), c); }, false},
      {"[x] ++ acc", true,
       [](const ArraySeqRef& a, const ValueRef& x, EvaluationContext& c) { return ArraySeqs::of({x})->concat(a, c); }, true},
      {"bounded acc.prepend(x)", false,
       [](const ArraySeqRef& a, const ValueRef& x, EvaluationContext& c) { return a->prepend(x, c); }, true},
      {"[x] ++ bounded acc", false,
       [](const ArraySeqRef& a, const ValueRef& x, EvaluationContext& c) { return ArraySeqs::of({x})->concat(a, c); }, true},
  };
  EvaluationContext& c = ctx();
  for (const ArrayChain& chain : table) {
    SCOPED_TRACE(chain.name);
    // The starting values are negative so that they can't be confused with the step values, which
    // count up from 0.
    std::deque<std::int64_t> model = {-2, -1};
    // An unbounded part that reads again, so that positions can be read more than once.
    const ArraySeqRef memoized = makeRef<StreamArraySeq>(
        makeRef<MemoizingSeq<ValueRef>>(makeRef<CountingIterator<ValueRef>>(std::vector<ValueRef>{num(-1)})), false);
    ArraySeqRef acc = chain.fromComposite ? CompositeArraySeq::apply(ArraySeqs::of({num(-2)}), memoized, c)
                                          : ArraySeqs::of({num(-2), num(-1)});
    // Read after the starting sequence is built, so the difference covers only the steps.
    const std::uint64_t storesBefore = growableBufferStores;
    for (int i = 0; i < kSteps; ++i) {
      acc = chain.step(acc, num(i), c);
      if (chain.front) model.push_front(i);
      else model.push_back(i);
    }
    // The old rules copied every part, or the whole end part, on each step.
    EXPECT_LE(growableBufferStores - storesBefore, std::uint64_t{kSteps} * (2 * CompositeArraySeq::kCopiedParts + 4));

    // First, second, middle and last position. Position 50000 holds 49998 when x goes to the back,
    // after -2 and -1, and 49999 when it goes to the front.
    for (const std::int64_t i : {std::int64_t{0}, std::int64_t{1}, std::int64_t{kSteps / 2}, std::int64_t{kSteps + 1}}) {
      ASSERT_EQ(acc->apply(i, c)->toString(), std::to_string(model[static_cast<std::size_t>(i)])) << i;
    }
    EXPECT_EQ(acc->apply(kSteps + 2, c), nullptr);
    ASSERT_EQ(acc->size(), kSteps + 2);
    const ValueArray array = acc->toArray();
    // An ASSERT leaves the test at once, which matters here because the loop below indexes the
    // array by position.
    ASSERT_EQ(array->size(), model.size());
    std::size_t at = 0;
    for (ValueIteratorRef it = acc->toIterator(); it->hasNext(); ++at) {
      const ValueRef value = it->next();
      ASSERT_EQ(value->toString(), std::to_string(model[at])) << at;
      ASSERT_EQ((*array)[at], value);
    }
    // The loop ends when the iterator does, so only this check notices an iterator that stops
    // early.
    EXPECT_EQ(at, model.size());
    const ArraySeqRef flat = acc->materialize(c);
    ASSERT_EQ(flat->size(), kSteps + 2);
    EXPECT_EQ(flat->apply(kSteps / 3, c)->toString(), std::to_string(model[kSteps / 3]));
    EXPECT_EQ(flat->toArray()->back()->toString(), std::to_string(model.back()));
  }
}

struct ObjectChain {
  const char* name;
  ObjectSeqRef (*step)(const ObjectSeqRef& acc, const ObjectSeqRef& x, EvaluationContext& ctx);
  bool front;
};

TEST_F(CompositeSeqTest, ObjectChainsCopyABoundedNumberOfPartsPerStep) {
  constexpr int kSteps = 100000;
  const std::vector<ObjectChain> table = {
      {"concat(acc, x)", [](const ObjectSeqRef& a, const ObjectSeqRef& x, EvaluationContext&) { return ObjectSeqs::concat(a, x); }, false},
      {"concat(x, acc)", [](const ObjectSeqRef& a, const ObjectSeqRef& x, EvaluationContext&) { return ObjectSeqs::concat(x, a); }, true},
      // acc's buffer was taken by another result first, so acc nests one level deeper each step.
      {"concat(acc, x) after a branch",
       [](const ObjectSeqRef& a, const ObjectSeqRef& x, EvaluationContext&) {
         // This discarded result takes the buffer position first, so the returned one can't extend
         // acc's buffer.
         ObjectSeqs::concat(a, x);
         return ObjectSeqs::concat(a, x);
       },
       false},
      {"acc.append(x)", [](const ObjectSeqRef& a, const ObjectSeqRef& x, EvaluationContext& c) { return a->append(x, c); }, false},
      {"acc.append(x) after a branch",
       [](const ObjectSeqRef& a, const ObjectSeqRef& x, EvaluationContext& c) {
         a->append(x, c);
         return a->append(x, c);
       },
       false},
  };
  EvaluationContext& c = ctx();
  const ValueRef wanted = makeRef<const NameValue>(QualifiedName("k3"));
  for (const ObjectChain& chain : table) {
    SCOPED_TRACE(chain.name);
    // One member, -1 under "k-1", is there before the first step, which makes the final size
    // kSteps + 1. Its key matches no step's key.
    std::deque<std::int64_t> model = {-1};
    ObjectSeqRef acc = ObjectSeqs::of(std::vector<KeyValuePair>{KeyValuePair(key("k-1"), num(-1))});
    const std::uint64_t storesBefore = growableBufferStores;
    for (int i = 0; i < kSteps; ++i) {
      // Ten names repeat, so a lookup meets many duplicates: k3 belongs to 3, 13, 23 and so on.
      const std::string name = "k" + std::to_string(i % 10);
      acc = chain.step(acc, ObjectSeqs::of(std::vector<KeyValuePair>{KeyValuePair(key(name.c_str()), num(i))}), c);
      if (chain.front) model.push_front(i);
      else model.push_back(i);
    }
    // The two branch rows build two results per step, and the discarded one counts against the
    // same limit.
    EXPECT_LE(growableBufferStores - storesBefore, std::uint64_t{kSteps} * (2 * CompositeObjectSeq::kCopiedParts + 4));

    ASSERT_EQ(acc->size(c), kSteps + 1);
    for (const std::size_t i : {std::size_t{0}, std::size_t{kSteps / 2}, std::size_t{kSteps}}) {
      // In the branch rows acc is nested about as deep as there are steps, so a lookup that
      // recursed once per level could exhaust the stack.
      ASSERT_EQ(acc->apply(static_cast<std::int64_t>(i), c)->value()->toString(), std::to_string(model[i])) << i;
    }
    // The first k3 member in member order, and every one of them.
    const auto firstK3 = std::find_if(model.begin(), model.end(), [](std::int64_t v) { return v >= 0 && v % 10 == 3; });
    // Chains that add at the back find 3 first; the one that adds at the front finds 99993.
    EXPECT_EQ(acc->selectValue(*wanted, c)->toString(), std::to_string(*firstK3));
    // One step in ten uses the name k3, which gives 10000 matches.
    EXPECT_EQ((*acc->allKeyValuesOf(*wanted, c))->size(c), kSteps / 10);
    const KeyValueArray pairs = acc->toArray(c);
    ASSERT_EQ(pairs->size(), model.size());
    std::size_t at = 0;
    for (PairIteratorRef it = acc->toIterator(c); it->hasNext(); ++at) {
      const KeyValuePair pair = it->next();
      ASSERT_EQ(pair.value()->toString(), std::to_string(model[at])) << at;
      ASSERT_EQ((*pairs)[at].value(), pair.value());
    }
    EXPECT_EQ(at, model.size());
    const ObjectSeqRef copy = acc->materialize(c);
    EXPECT_EQ(copy->size(c), kSteps + 1);
    EXPECT_EQ(copy->apply(kSteps, c)->value()->toString(), std::to_string(model.back()));
  }
}

}  // namespace
}  // namespace corvane::model
