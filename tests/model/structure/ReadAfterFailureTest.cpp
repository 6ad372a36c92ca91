/*
 * Reads cursors on past a single failure and checks that no element is lost or repeated. The
 * faults come from sources and services that throw once by themselves, or from probes that refuse
 * until a callback clears their flags. readOn asks hasNext and next in turn, catches the throw,
 * runs the callback and goes on with the same cursor, so the position the cursor held when it
 * threw decides the result. The last test asks whole read-once sequences again instead, through
 * materialize and apply.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>

#include "SequenceProbes.h"
#include "model/structure/AttributeSeq.h"
#include "model/structure/CompositeSeq.h"
#include "model/structure/Descendants.h"
#include "model/structure/LazyMaterializedSeq.h"
#include "model/values/AttributesValue.h"
#include "model/values/NameValue.h"

namespace corvane::model {
namespace {

using testing::CpuCountingContext;
using testing::Probe;

// A cursor over fixed elements whose hasNext fails once, when it stands at `failAt`.
class FailingOnceIterator final : public Iterator<ValueRef> {
 public:
  FailingOnceIterator(std::vector<ValueRef> items, std::size_t failAt) : items_(std::move(items)), failAt_(failAt) {}
  bool hasNext() override {
    // failed_ is set before the throw and next_ stays put, so asking again at the same position
    // passes. With failAt 2 over four items, hasNext answers at 0 and 1, throws at 2, then answers
    // true there. A failAt of 0 throws on the very first call.
    if (next_ == failAt_ && !failed_) {
      failed_ = true;
      throw std::runtime_error("source failed");
    }
    return next_ < items_.size();
  }
  // Does not look at failAt_, so a reader meets the failure only through hasNext.
  ValueRef next() override {
    if (next_ >= items_.size()) throw NoSuchElementError();
    return items_[next_++];
  }

 private:
  std::vector<ValueRef> items_;
  std::size_t failAt_;
  std::size_t next_ = 0;
  bool failed_ = false;
};

// Fails the failAt-th check only, as the time limit of a run that then ended.
class FailingOnceCpuLimitService final : public CpuLimitService {
 public:
  explicit FailingOnceCpuLimitService(int failAt) : failAt_(failAt) {}
  void check(const parser::Location*) override {
    // The count moves on before the comparison, so failAt is 1-based: with 3, checks 1 and 2 pass,
    // check 3 throws, and from check 4 on they pass again.
    if (++checks_ == failAt_) throw core::ExecutionTimeOutException(parser::UnknownLocation::ref(), checks_, 0);
  }
  // Both overloads feed the same count, whichever form the caller uses.
  void check(const parser::Location* location, std::int64_t) override { check(location); }
  void executionEnded(const parser::AstNode*, EvaluationContext&) override {}
  void executionStarted(const parser::AstNode*, std::int64_t, EvaluationContext&) override {}

 private:
  int failAt_;
  int checks_ = 0;
};

// Static helpers for the tests below: a loop that reads a cursor across one failure, and sources
// or probes that bring the failure about.
class ReadAfterFailureTest : public testing::ValueTest {
 protected:
  // The texts a cursor yields when read to its end, the step that fails once given `recover` (and
  // the cursor read on, as a value kept across a failure is).
  template <class T, class Text>
  static std::vector<std::string> readOn(Iterator<T>& it, const std::function<void()>& recover, Text text) {
    std::vector<std::string> out;
    int failures = 0;
    // A second failure ends the loop, so a cursor that goes on throwing cannot spin here. The
    // count must then be exactly 1: 0 means the planned fault was never reached, 2 that the cursor
    // did not recover.
    while (failures < 2) {
      try {
        if (!it.hasNext()) break;
        // text runs inside the try as well. If it throws, the element has already left the cursor
        // and is missing from out.
        out.push_back(text(it.next()));
      } catch (const std::exception&) {
        ++failures;
        recover();
      }
    }
    EXPECT_EQ(failures, 1);
    return out;
  }
  // The default callback does nothing, for faults that clear by themselves. A probe's toString
  // neither evaluates nor materializes, so taking the text cannot set off a refusal.
  static std::vector<std::string> readOn(Iterator<ValueRef>& it, const std::function<void()>& recover = [] {}) {
    return readOn(it, recover, [](const ValueRef& value) { return value->toString(); });
  }
  // Reads only the pair's value, so a refusing key has to be met by the cursor itself and not by
  // this text.
  static std::vector<std::string> readOn(Iterator<KeyValuePair>& it, const std::function<void()>& recover) {
    return readOn(it, recover, [](const KeyValuePair& pair) { return pair.value()->toString(); });
  }
  // A probe refusing to materialize until recovered.
  static Ref<const Probe> refusing(std::int64_t n) {
    Ref<const Probe> probe = Probe::number(n);
    probe->refuseMaterialization = true;
    return probe;
  }
  // The callback keeps its own reference to the probe as it is now, so key must have been filled
  // by refusingKey before this is called. It clears both flags and so serves either refusal.
  static std::function<void()> recovers(const Ref<const Probe>& probe) {
    return [probe] {
      probe->refuseMaterialization = false;
      probe->refuseEvaluation = false;
    };
  }
  // A pair under a key that refuses its evaluation (a name asked of it) until recovered.
  static KeyValuePair refusingKey(const char* name, const ValueRef& value, Ref<const Probe>& key) {
    // Handed back through the parameter, so the test can still reach the probe once the pair has
    // moved into a sequence.
    key = Probe::key(QualifiedName(name));
    key->refuseEvaluation = true;
    return KeyValuePair(key, value);
  }
  static ArraySeqRef streamed(std::vector<ValueRef> values) {
    return makeRef<IteratorArraySeq>(makeRef<testing::CountingIterator<ValueRef>>(std::move(values)));
  }
  static ArraySeqRef failingOnce(std::vector<ValueRef> items, std::size_t failAt) {
    return makeRef<IteratorArraySeq>(makeRef<FailingOnceIterator>(std::move(items), failAt));
  }
  // Probe::number(3) also prints as "3", so one expected list serves plain numbers and probes
  // alike.
  static const std::vector<std::string>& oneToFour() {
    static const std::vector<std::string> all{"1", "2", "3", "4"};
    return all;
  }
};

// Each cursor, read on after a step of its own failed at an item, yields every item once, in
// order: the failure left it at the item (a time-out of a run now over, a materialization
// failing once).
TEST_F(ReadAfterFailureTest, CursorsKeepTheItemTheirStepFailedOn) {
  {
    SCOPED_TRACE("the matches of a name: a key's name");
    Ref<const Probe> key;
    // All four keys are named a, so each pair matches, and the third throws when its name is
    // asked. A cursor that had already stepped past that pair would yield 1, 2, 4.
    auto pairs = makeRef<ArrayObjectSeq>(std::vector<KeyValuePair>{KeyValuePair(MaterializedKeyValue::of("a"), num(1)),
                                                                   KeyValuePair(MaterializedKeyValue::of("a"), num(2)),
                                                                   refusingKey("a", num(3), key),
                                                                   KeyValuePair(MaterializedKeyValue::of("a"), num(4))});
    PairIteratorRef matches = objectscan::matching(pairs->toIterator(ctx()), QualifiedName("a"), ctx());
    EXPECT_EQ(readOn(*matches, recovers(key)), oneToFour());
  }
  {
    SCOPED_TRACE("attributes shown as members: an attribute's name");
    Ref<const Probe> key;
    auto attributes = makeRef<ArrayObjectSeq>(std::vector<KeyValuePair>{
        KeyValuePair(MaterializedKeyValue::of("a"), num(1)), KeyValuePair(MaterializedKeyValue::of("b"), num(2)),
        refusingKey("c", num(3), key), KeyValuePair(MaterializedKeyValue::of("d"), num(4))});
    EXPECT_EQ(readOn(*makeRef<AttributeSeq>(attributes)->toIterator(ctx()), recovers(key)), oneToFour());
  }
  {
    SCOPED_TRACE("materialized attributes: an attribute's value");
    const Ref<const Probe> three = refusing(3);
    std::vector<NameValuePair> pairs;
    for (const auto& [name, value] : {std::pair{"a", num(1)}, {"b", num(2)}, {"c", ValueRef(three)}, {"d", num(4)}}) {
      pairs.emplace_back(makeRef<const NameValue>(QualifiedName(name)), value);
    }
    // Stands outside any try: materializing has to succeed although three refuses, and the refusal
    // is met only when the attributes are read below.
    const ValueRef attributes = makeRef<const NameSeqAttributesValue>(makeRef<const SeqNameSeq>(std::move(pairs)))->materialize(ctx());
    const NameSeqRef& names = static_cast<const AttributesValue&>(*attributes).attributes();
    // (A fresh cursor at each read, over what the copy kept.)
    std::vector<std::string> read;
    // The first attempt stops at c with 1 and 2 read. read is cleared before the second, as a
    // fresh cursor starts from the beginning and would otherwise repeat them.
    for (int attempt = 0; attempt < 2 && read.size() < 4; ++attempt) {
      read.clear();
      try {
        for (IteratorRef<NameValuePair> it = names->toIterator(); it->hasNext();) read.push_back(it->next().value()->toString());
      } catch (const std::runtime_error&) {
        recovers(three)();
      }
    }
    EXPECT_EQ(read, oneToFour());
  }
  {
    SCOPED_TRACE("a key removed from a streamed object: a key's name");
    Ref<const Probe> key;
    std::vector<KeyValuePair> pairs{KeyValuePair(MaterializedKeyValue::of("a"), num(1)),
                                    KeyValuePair(MaterializedKeyValue::of("b"), num(2)), refusingKey("c", num(3), key),
                                    KeyValuePair(MaterializedKeyValue::of("d"), num(4))};
    auto streamed = makeRef<IteratorObjectSeq>(makeRef<testing::CountingIterator<KeyValuePair>>(std::move(pairs)));
    // No key is named x, so nothing is removed, but finding that out asks c for its name, which is
    // where the failure arises.
    EXPECT_EQ(readOn(*streamed->removeKey(QualifiedName("x"), ctx())->toIterator(ctx()), recovers(key)), oneToFour());
  }
  {
    SCOPED_TRACE("descendants: an element's materialization");
    const Ref<const Probe> three = refusing(3);
    const ValueRef items = array({num(1), num(2), three, num(4)});
    EXPECT_EQ(readOn(*descendantsOf(items->evaluate(ctx()).as<ArraySeqRef>(), ctx()), recovers(three)), oneToFour());
  }
  {
    SCOPED_TRACE("descendants: a member's materialization");
    const Ref<const Probe> three = refusing(3);
    const ValueRef members = object({{"a", num(1)}, {"b", num(2)}, {"c", three}, {"d", num(4)}});
    ValueIteratorRef it = descendantsOf(members->evaluate(ctx()).as<ObjectSeqRef>(), ctx());
    // A member's value may come in a wrapper that prints its own type name, so the text is taken
    // from the evaluated number.
    EXPECT_EQ(readOn(*it, recovers(three), [&](const ValueRef& v) { return v->evaluate(ctx()).asNumber().toString(); }),
              oneToFour());
  }
  {
    SCOPED_TRACE("descendants: the time limit at an element");
    // Only descendantsOf gets this context, while the array is evaluated under ctx(), so the third
    // check is the third one made by the walk. The service passes afterwards, so no callback is
    // needed.
    CpuCountingContext limited(makeRef<FailingOnceCpuLimitService>(3));
    const ValueRef items = array({num(1), num(2), num(3), num(4)});
    EXPECT_EQ(readOn(*descendantsOf(items->evaluate(ctx()).as<ArraySeqRef>(), *limited.context)), oneToFour());
  }
  {
    SCOPED_TRACE("a lazily materialized array's cursor");
    const Ref<const Probe> three = refusing(3);
    auto lazy = makeRef<LazyMaterializeArrayArraySeq>(testing::shared<ValueRef>({num(1), num(2), three, num(4)}), ctx());
    EXPECT_EQ(readOn(*lazy->toIterator(), recovers(three)), oneToFour());
  }
  {
    SCOPED_TRACE("concatenation: the next part's first hasNext, after the last element of a part");
    // The second part throws before giving anything. A concatenation that took this for the end of
    // the part would yield only 1, 2.
    const ArraySeqRef both = ArraySeqs::of({num(1), num(2)})->concat(failingOnce({num(3), num(4)}, 0), ctx());
    EXPECT_EQ(readOn(*both->toIterator()), oneToFour());
  }
  {
    SCOPED_TRACE("concatenation: the time limit at a part");
    // (Every 300th part opened reaches the service.)
    CpuCountingContext limited(makeRef<FailingOnceCpuLimitService>(1));
    EvaluationContext& c = *limited.context;
    ArraySeqRef parts = ArraySeqs::of({num(0)});
    std::vector<std::string> all{"0"};
    // 400 parts of one element make the 300th opening fall within the read and keep a 600th out of
    // reach, so the service is asked once and readOn sees one failure.
    for (int i = 1; i < 400; ++i) {
      parts = CompositeArraySeq::apply(parts, streamed({num(i)}), c);
      all.push_back(std::to_string(i));
    }
    EXPECT_EQ(readOn(*parts->toIterator()), all);
  }
  {
    SCOPED_TRACE("a read of a memoized sequence");
    // The source throws after giving 1 and 2. The memo must not take that for the end of the
    // source, and the next hasNext has to go on at 3.
    auto memo = makeRef<MemoizingSeq<ValueRef>>(makeRef<FailingOnceIterator>(std::vector<ValueRef>{num(1), num(2), num(3), num(4)}, 2));
    EXPECT_EQ(readOn(*memo->iterator()), oneToFour());
  }
}

// A read-once sequence's materialization that fails keeps what it read: the next one answers
// every element, not the rest after the failure.
TEST_F(ReadAfterFailureTest, AFailedMaterializationOfAStreamKeepsWhatItRead) {
  const Ref<const Probe> three = refusing(3);
  ArraySeqRef elements = streamed({num(1), num(2), three, num(4)});
  // 1 and 2 have left the source by the time three refuses, and the source cannot give them again.
  // The second materialize has to answer them from what the first one kept.
  EXPECT_THROW(elements->materialize(ctx()), std::runtime_error);
  recovers(three)();
  EXPECT_EQ(testing::textsOf(*elements->materialize(ctx())), oneToFour());

  Ref<const Probe> threeObject = refusing(3);
  std::vector<KeyValuePair> pairs{KeyValuePair(MaterializedKeyValue::of("a"), num(1)),
                                  KeyValuePair(MaterializedKeyValue::of("b"), num(2)),
                                  KeyValuePair(MaterializedKeyValue::of("c"), threeObject),
                                  KeyValuePair(MaterializedKeyValue::of("d"), num(4))};
  auto members = makeRef<IteratorObjectSeq>(makeRef<testing::CountingIterator<KeyValuePair>>(std::move(pairs)));
  // The same for an object, where the value of the third member refuses and the pairs a and b have
  // already been taken.
  EXPECT_THROW(members->materialize(ctx()), std::runtime_error);
  recovers(threeObject)();
  EXPECT_EQ(testing::membersOf(*members->materialize(ctx()), ctx()),
            (std::vector<std::string>{"a=1", "b=2", "c=3", "d=4"}));

  // A position asked of a stream whose read failed on the way is still that position.
  ArraySeqRef positions = failingOnce({num(1), num(2), num(3), num(4)}, 2);
  EXPECT_THROW(positions->apply(3, ctx()), std::runtime_error);
  // Positions are 0-based, and 1 and 2 were taken before the throw. Counting anew from the
  // remaining 3 and 4 would find nothing at position 3, hence the assertion before the value is
  // used.
  const ValueRef fourth = positions->apply(3, ctx());
  ASSERT_TRUE(fourth);
  EXPECT_EQ(fourth->toString(), "4");
}

}  // namespace
}  // namespace corvane::model
