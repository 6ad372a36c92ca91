/*
 * Checks that materializing a sequence reads its source once and copies an element only when a
 * read gets that far, with one reader and with eight threads sharing the copy. The elements are
 * probes that count their own materializations, and the streams are fed by iterators that count
 * what was taken from them, so each test performs reads and then compares the counters. Streams
 * come first, then arrays, then objects, which materialize their first pair as soon as the copy is
 * made.
 */
#include <gtest/gtest.h>

#include "SequenceProbes.h"
#include "model/structure/LazyMaterializedSeq.h"
#include "model/values/NameValue.h"

namespace corvane::model {
namespace {

using testing::CountingIterator;
using testing::Probe;

constexpr int kThreads = 8;

template <class Body>
void together(Body body) {
  testing::runTogether(kThreads, std::move(body));
}

std::vector<Ref<const Probe>> probes(int n) {
  std::vector<Ref<const Probe>> out;
  for (int i = 0; i < n; ++i) out.push_back(Probe::number(i));
  return out;
}

// The list holds handles to the same probes, so a test can hand it to a sequence and still read
// the counters through its own vector.
std::vector<ValueRef> valuesOf(const std::vector<Ref<const Probe>>& probes) { return {probes.begin(), probes.end()}; }

class LazyMaterializedSeqTest : public testing::ValueTest {};

TEST_F(LazyMaterializedSeqTest, AStreamMaterializedFromEightThreadsIsReadOnce) {
  for (bool lazy : {false, true}) {
    SCOPED_TRACE(lazy ? "lazy copy" : "eager copy");
    const auto items = probes(100);
    auto source = makeRef<CountingIterator<ValueRef>>(valuesOf(items));
    auto stream = makeRef<IteratorArraySeq>(source, lazy);
    // Both vectors get their full size before the threads start, and each thread writes only to
    // the slot of its number, so no lock is needed. Growing them inside the body would break that.
    std::vector<ArraySeqRef> copies(kThreads);
    std::vector<std::int64_t> sums(kThreads, 0);
    together([&](int t) {
      copies[t] = stream->materialize(ctx());
      ValueIteratorRef it = copies[t]->toIterator();
      while (it->hasNext()) sums[t] += it->next()->evaluate(ctx()).asNumber().toLong();
    });
    for (int t = 0; t < kThreads; ++t) {
      EXPECT_EQ(copies[t], copies[0]);
      // 0 + 1 + ... + 99 = 4950, so a thread that missed an element or saw one twice would show
      // here.
      EXPECT_EQ(sums[t], 4950);
    }
    EXPECT_TRUE(copies[0]->materialized());
    // One full read for all threads together: eight separate reads would have taken 800.
    EXPECT_EQ(source->taken.load(), 100);
    // The eager copy materializes each element once; the lazy one keeps them as they are.
    for (const auto& probe : items) EXPECT_EQ(probe->materializations.load(), lazy ? 0 : 1);
  }

  // The same through values: one copy, one read of the source.
  auto source = makeRef<CountingIterator<ValueRef>>(valuesOf(probes(50)));
  const ValueRef once = makeRef<const IteratorArrayValue>(source);
  std::vector<ValueRef> copies(kThreads);
  together([&](int t) { copies[t] = once->materialize(ctx()); });
  for (const ValueRef& copy : copies) EXPECT_EQ(copy, copies[0]);
  EXPECT_EQ(source->taken.load(), 50);
  EXPECT_EQ(copies[0]->evaluate(ctx()).as<ArraySeqRef>()->size(), 50);

  auto pairSource = makeRef<CountingIterator<KeyValuePair>>(
      std::vector<KeyValuePair>{KeyValuePair(key("a"), num(1)), KeyValuePair(key("b"), num(2))});
  auto members = makeRef<IteratorObjectSeq>(pairSource);
  std::vector<ObjectSeqRef> objects(kThreads);
  together([&](int t) { objects[t] = members->materialize(ctx()); });
  for (const ObjectSeqRef& copy : objects) EXPECT_EQ(copy, objects[0]);
  EXPECT_EQ(pairSource->taken.load(), 2);
  EXPECT_EQ(objects[0]->size(ctx()), 2);
}

TEST_F(LazyMaterializedSeqTest, ArraysMaterializeEachPositionOnceInOrder) {
  const auto items = probes(10);
  const ArraySeqRef source = ArraySeqs::of(valuesOf(items));
  const ArraySeqRef copy = source->materialize(ctx());
  // The cast to a reference throws if the copy is of another class, which fails the test before
  // any counter is read.
  auto& lazy = dynamic_cast<LazyMaterializeArrayArraySeq&>(*copy);
  EXPECT_TRUE(copy->materialized());
  EXPECT_EQ(copy->materialize(ctx()), copy);
  EXPECT_EQ(copy->toArray()->size(), 10u);  // reading the array form materializes all
  EXPECT_EQ(lazy.materializedCount(), 10);

  const auto fresh = probes(10);
  const ArraySeqRef second = ArraySeqs::of(valuesOf(fresh))->materialize(ctx());
  auto& counted = dynamic_cast<LazyMaterializeArrayArraySeq&>(*second);
  EXPECT_EQ(counted.materializedCount(), 0);
  // Reading position 5 materializes everything before it as well, positions 0 to 5, hence the
  // count of six.
  EXPECT_EQ(second->apply(5, ctx())->toString(), "5");
  EXPECT_EQ(counted.materializedCount(), 6);
  // Positions 2 and 5 lie in the part already materialized, and -1 and 10 lie outside 0 to 9, so
  // none of these four reads moves the count from six.
  second->apply(2, ctx());
  second->apply(5, ctx());
  EXPECT_EQ(second->apply(-1, ctx()), nullptr);
  EXPECT_EQ(second->apply(10, ctx()), nullptr);
  EXPECT_EQ(counted.materializedCount(), 6);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(fresh[i]->materializations.load(), i <= 5 ? 1 : 0) << i;

  // A failing position stays unmaterialized and is tried again by the next read that reaches it.
  const auto failing = probes(6);
  // The read of position 4 materializes 0, 1 and 2 and then throws at 3, leaving a count of three.
  // The second read resumes at 3, so that probe has seen two attempts and probe 2 still only one.
  failing[3]->refuseMaterialization = true;
  const ArraySeqRef third = ArraySeqs::of(valuesOf(failing))->materialize(ctx());
  EXPECT_THROW(third->apply(4, ctx()), std::runtime_error);
  EXPECT_EQ(dynamic_cast<LazyMaterializeArrayArraySeq&>(*third).materializedCount(), 3);
  failing[3]->refuseMaterialization = false;
  EXPECT_EQ(third->apply(4, ctx())->toString(), "4");
  EXPECT_EQ(failing[3]->materializations.load(), 2);
  EXPECT_EQ(failing[2]->materializations.load(), 1);

  // Several threads reading at once materialize every position exactly once.
  const auto shared = probes(200);
  const ArraySeqRef parallel = ArraySeqs::of(valuesOf(shared))->materialize(ctx());
  together([&](int t) {
    // Thread 0 reads 199, 192 and so on down to 3, thread 1 starts at 198, and thread 7 at 192, a
    // position thread 0 reads too. The threads thus compete for the same prefix before each walks
    // the whole sequence.
    for (int i = 199 - t; i >= 0; i -= 7) parallel->apply(i, ctx());
    ValueIteratorRef it = parallel->toIterator();
    while (it->hasNext()) it->next();
  });
  for (const auto& probe : shared) EXPECT_EQ(probe->materializations.load(), 1);
}

TEST_F(LazyMaterializedSeqTest, ObjectsMaterializeUpToWhatTheyRead) {
  auto pairsOf = [](const std::vector<Ref<const Probe>>& values) {
    std::vector<KeyValuePair> pairs;
    // The name b stands at positions 1 and 3, which the lookups below rely on. There are five
    // names, so `values` may hold no more than five.
    const char* names[] = {"a", "b", "c", "b", "e"};
    for (std::size_t i = 0; i < values.size(); ++i) pairs.emplace_back(MaterializedKeyValue::of(names[i]), values[i]);
    return pairs;
  };
  auto materializedValues = [](const std::vector<Ref<const Probe>>& values) {
    int n = 0;
    for (const auto& v : values) n += v->materializations.load();
    return n;
  };
  const auto values = probes(5);
  const ObjectSeqRef copy = ObjectSeqs::of(pairsOf(values))->materialize(ctx());
  // The first pair at once.
  EXPECT_EQ(materializedValues(values), 1);
  // The first b is at position 1 and position 0 is done already, so the lookup adds a single
  // materialization.
  EXPECT_EQ(copy->selectValue(*makeRef<const NameValue>(QualifiedName("b")), ctx())->toString(), "1");
  EXPECT_EQ(materializedValues(values), 2);
  auto all = copy->allKeyValuesOf(*makeRef<const NameValue>(QualifiedName("b")), ctx());
  ASSERT_TRUE(all.has_value());
  EXPECT_EQ(materializedValues(values), 2);
  // Listing the matches has to go on to the end, since another b could follow, and so it
  // materializes all five values.
  EXPECT_EQ(testing::membersOf(**all, ctx()), (std::vector<std::string>{"b=1", "b=3"}));
  EXPECT_EQ(materializedValues(values), 5);
  // The matches stay a stream when materialized: their pairs are materialized already.
  auto matches = copy->allKeyValuesOf(*makeRef<const NameValue>(QualifiedName("b")), ctx());
  EXPECT_NE(dynamic_cast<StreamObjectSeq*>((*matches)->materialize(ctx()).get()), nullptr);
  // A name that is absent takes a scan of every pair, but all of them are materialized by now and
  // the count stays at five.
  EXPECT_FALSE(copy->selectKeyValue(*makeRef<const NameValue>(QualifiedName("z")), ctx()).has_value());
  EXPECT_EQ(materializedValues(values), 5);
  for (const auto& value : values) EXPECT_EQ(value->materializations.load(), 1);
  EXPECT_FALSE(copy->apply(5, ctx()).has_value());

  // With no pairs there is no first one to materialize at once, and the copy must still answer as
  // an empty object.
  const auto none = probes(0);
  const ObjectSeqRef empty = ObjectSeqs::of(pairsOf(none))->materialize(ctx());
  EXPECT_TRUE(empty->isEmpty(ctx()));
  EXPECT_TRUE(empty->toArray(ctx())->empty());
}

}  // namespace
}  // namespace corvane::model
