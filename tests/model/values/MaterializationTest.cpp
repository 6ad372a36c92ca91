/*
 * Tests what materializing does to values that can be read once and to values that are already
 * kept. Most tests make a value over an iterator or a stream, read or materialize it, and then use
 * the source again to see whether it has been used up. Comparing references shows whether a copy
 * was made, and typeid shows which class was chosen. Further tests cover lazy values, wrappers
 * with a schema or a location, and delegates released on other threads.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <unordered_set>

#include "core/exception/ValueContentExceptions.h"
#include "core/io/ByteArraySeekableStream.h"
#include "model/EvaluationContext.h"
#include "model/ServiceManager.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/Schema.h"
#include "model/values/KeyValue.h"
#include "model/values/MaterializedValues.h"
#include "model/values/BinaryValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "parser/exception/CorvRuntimeException.h"
#include "support/TestStreams.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

class MaterializationTest : public testing::ValueTest {
 protected:
  // The iterator shares ownership of the vector, so the items outlive this call. It moves forward
  // only, which is what makes a value over it readable once.
  ValueIteratorRef items(std::vector<ValueRef> values) {
    return makeVectorIterator<ValueRef>(std::make_shared<const std::vector<ValueRef>>(std::move(values)));
  }
  // Drains the array, so on a read-once value a call to this helper uses it up.
  std::vector<std::string> texts(const Value& array) {
    std::vector<std::string> out;
    ValueIteratorRef it = array.evaluate(ctx()).as<ArraySeqRef>()->toIterator();
    while (it->hasNext()) out.push_back(it->next()->toString());
    return out;
  }
};

TEST_F(MaterializationTest, AReadOnceArrayReadTwiceIsAnError) {
  const ValueRef once = makeRef<const IteratorArrayValue>(items({num(1), num(2)}));
  EXPECT_EQ(texts(*once), (std::vector<std::string>{"1", "2"}));
  // The failure comes from evaluate() itself, before any item is asked for.
  EXPECT_THROW(once->evaluate(ctx()), core::ConsumedValueException);

  // Materialized before the first read, it reads the same items every time; the value it was
  // made from has then been read.
  const ValueRef stream = makeRef<const IteratorArrayValue>(items({num(1), num(2)}), LocationProvider::fixed(parser::SimpleLocation::make("here")));
  const ValueRef copy = stream->materialize(ctx());
  EXPECT_EQ(texts(*copy), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(texts(*copy), (std::vector<std::string>{"1", "2"}));
  // A materialized value answers itself, so materializing again costs no copy.
  EXPECT_EQ(copy->materialize(ctx()), copy);
  EXPECT_EQ(copy->location()->locationString(), "here");
  // Making the copy drained the iterator, so the source counts as read although the test did not
  // read it directly.
  EXPECT_THROW(stream->evaluate(ctx()), core::ConsumedValueException);

  // Testing emptiness or equality-type reads nothing; equality reads the items.
  const ValueRef peeked = makeRef<const IteratorArrayValue>(items({num(1)}));
  // evaluate() and isEmpty() leave the items in place, since equals() on the next line still finds
  // them. Draining the items is what uses the value up, and so hashCode() after equals() throws.
  EXPECT_FALSE(peeked->evaluate(ctx()).as<ArraySeqRef>()->isEmpty());
  EXPECT_TRUE(peeked->equals(*array({num(1)}), ctx()));
  EXPECT_THROW(peeked->hashCode(ctx()), core::ConsumedValueException);
}

TEST_F(MaterializationTest, AReadOnceObjectReadTwiceIsAnError) {
  std::vector<KeyValuePair> pairs = {KeyValuePair(key("a"), num(1))};
  const ValueRef once = makeRef<const IteratorObjectValue>(
      makeVectorIterator<KeyValuePair>(std::make_shared<const std::vector<KeyValuePair>>(pairs)));
  const ValueRef copy = once->materialize(ctx());
  EXPECT_TRUE(copy->equals(*object({{"a", num(1)}}), ctx()));
  // Repeated on purpose: the first comparison reads the copy, and the second shows that it can be
  // read again.
  EXPECT_TRUE(copy->equals(*object({{"a", num(1)}}), ctx()));
  EXPECT_THROW(once->evaluate(ctx()), core::ConsumedValueException);
}

TEST_F(MaterializationTest, IteratorSequencesReadPositionsForward) {
  auto seq = makeRef<IteratorArraySeq>(items({str("x"), str("y"), str("z")}));
  // The sequence keeps the item it read last, so position 0 can be asked for twice. Asking for 2
  // passes over 1, and going back to 1 then throws.
  EXPECT_EQ(seq->apply(0, ctx())->toString(), "x");
  EXPECT_EQ(seq->apply(0, ctx())->toString(), "x");
  EXPECT_EQ(seq->apply(2, ctx())->toString(), "z");
  EXPECT_THROW(seq->apply(1, ctx()), core::ConsumedValueException);
  // Past the end the answer is null and not an exception. The same holds for -1, although that
  // position also lies behind the current one.
  EXPECT_EQ(seq->apply(3, ctx()), nullptr);
  EXPECT_EQ(seq->apply(-1, ctx()), nullptr);

  auto counted = makeRef<IteratorArraySeq>(items({num(1), num(2), num(3)}));
  EXPECT_EQ(counted->size(), 3);
  // Counting reads the rest of the iterator, so the first call finds 3 items and the second finds
  // none left.
  EXPECT_EQ(counted->size(), 0);

  // The lazy copy reads on demand and keeps what it read.
  auto lazy = makeRef<IteratorArraySeq>(items({num(1), num(2)}), true);
  ArraySeqRef kept = lazy->materialize(ctx());
  EXPECT_TRUE(kept->materialized());
  EXPECT_FALSE(lazy->materialized());
  // On the kept sequence, counting does not lose the items: position 1 can still be read
  // afterwards.
  EXPECT_EQ(kept->size(), 2);
  EXPECT_EQ(kept->apply(1, ctx())->toString(), "2");
}

TEST_F(MaterializationTest, MaterializingTwiceCopiesNothing) {
  // The flag marks the sequence as materialized, and the value over it then answers itself. The
  // plain array below has no such mark and is copied once.
  const ValueRef literal = ArrayValues::of(ArraySeqs::of({num(1)}, true));
  EXPECT_EQ(literal->materialize(ctx()), literal);
  const ValueRef plain = array({num(1)});
  const ValueRef copy = plain->materialize(ctx());
  EXPECT_NE(copy, plain);
  EXPECT_EQ(copy->materialize(ctx()), copy);
  const ValueRef eager = copy->eagerMaterialize(ctx());
  EXPECT_EQ(eager->eagerMaterialize(ctx()), eager);
  EXPECT_EQ(ObjectValues::empty()->materialize(ctx()), ObjectValues::empty());
  // Pairs carry their marks.
  const KeyValuePair pair(key("a"), num(1));
  const KeyValuePair materialized = pair.materialize(ctx());
  EXPECT_TRUE(materialized.materialized());
  EXPECT_EQ(materialized.materialize(ctx()), materialized);
  const KeyValuePair eagerPair = materialized.eagerMaterialize(ctx());
  EXPECT_TRUE(eagerPair.eagerMaterialized());
  // An eagerly materialized pair also counts as materialized, so the weaker request leaves it
  // unchanged.
  EXPECT_EQ(eagerPair.materialize(ctx()), eagerPair);
  EXPECT_TRUE(pair.equals(materialized, ctx()));
  // equals() compares the content and finds the two pairs the same, while == still tells the pair
  // from its materialized copy.
  EXPECT_FALSE(pair == materialized);
}

TEST_F(MaterializationTest, PlainObjectsAnswerThemselvesOnlyOverAMaterializedSequence) {
  // The value under b is a plain array, which would itself be copied. An object over a sequence
  // marked true still answers itself, so the mark on the sequence decides and the items are not
  // inspected.
  const std::vector<KeyValuePair> pairs{{key("a"), num(1)}, {key("b"), array({num(2)})}};
  struct Case {
    ValueRef object;
    bool same;
  };
  const Case cases[] = {
      {makeRef<const ObjectSeqObjectValue>(makeRef<ArrayObjectSeq>(pairs, true)), true},
      {makeRef<const ObjectSeqObjectValue>(makeRef<ArrayObjectSeq>(pairs, false)), false},
      {makeRef<const ObjectSeqObjectValue>(InlineArrayObjectSeq::of(pairs, true)), true},
      {makeRef<const ObjectSeqObjectValue>(InlineArrayObjectSeq::of(pairs, false)), false},
      {makeRef<const ObjectSeqObjectValue>(ObjectSeqs::of(pairs)), false},
      {ObjectValues::of(pairs), false},
  };
  // Makes a new object on each call, so no two entries below share one.
  const auto plainObject = [&](bool materialized) {
    return makeRef<const ObjectSeqObjectValue>(makeRef<ArrayObjectSeq>(pairs, materialized));
  };
  const ValueRef attributed =
      makeRef<const DefaultKeyValue>(QualifiedName("r"), ObjectValues::of({{key("id"), str("1")}}));
  // Such objects under their key, as a selection by a key with attributes hands them out.
  const Case under[] = {
      {makeRef<const AttributeDelegateValue>(plainObject(true), key("r")), true},
      {makeRef<const AttributeDelegateValue>(plainObject(true), attributed), true},
      {makeRef<const AttributeDelegateValue>(plainObject(false), key("r")), false},
      {makeRef<const AttributeDelegateValue>(ObjectValues::of(pairs), attributed), false},
      {makeRef<const AttributeDelegateValue>(makeRef<const AttributeDelegateValue>(plainObject(true), key("r")), attributed),
       false},
      {makeRef<const AttributeDelegateValue>(makeRef<const AttributeDelegateValue>(plainObject(false), key("r")), key("r")),
       false},
      {makeRef<const MaterializedAttributeDelegateValue>(plainObject(true), key("r")), false},
  };
  // A false entry here says just that the quick test gives no promise. That is so for a delegate
  // around a delegate, even where the inner one alone would pass.
  for (const Case& c : under) {
    const ValueRef copy = c.object->materialize(ctx());
    // The difference of the addresses is the index of the entry, printed on failure. It needs `c`
    // to be a reference into the array, not a copy.
    EXPECT_EQ(materializesToItself(*c.object), c.same) << &c - under;
    // A value the test answers for is its own materialized form; the others need the call.
    if (c.same) {
      EXPECT_EQ(copy, c.object) << &c - under;
    }
    EXPECT_TRUE(copy->equals(*c.object, ctx())) << &c - under;
  }
  for (const Case& c : cases) {
    // The class test that lets callers skip the call agrees with it.
    EXPECT_EQ(materializesToItself(*c.object), c.same) << &c - cases;
    const ValueRef copy = c.object->materialize(ctx());
    // Checked in both directions, unlike for the delegates above: an entry marked false really has
    // to give a new object.
    EXPECT_EQ(copy == c.object, c.same) << &c - cases;
    EXPECT_TRUE(copy->evaluate(ctx()).as<ObjectSeqRef>()->materialized());
    EXPECT_TRUE(copy->equals(*c.object, ctx()));
    EXPECT_EQ(copy->materialize(ctx()), copy);
  }
}

TEST_F(MaterializationTest, EagerMaterializationFollowsTheLanguageLevel) {
  // Below 2.11 the legacy form applies: an object's legacy form is a plain materialized copy.
  testing::TestContext old;
  // The settings are replaced before the provider is made, because its entry takes `old.settings`
  // as it is at that moment. Version 2.10 lies below 2.11, as 10 and 11 are compared as numbers.
  old.settings = makeRef<SimpleSettingsService>(makeRef<PropertiesSettings>(old.table),
                                                makeRef<CorvLanguageLevelService>(utils::CorvaneVersion(2, 10)),
                                                LoggingNotificationService::instance());
  auto provider = makeRef<UserDefinedServicesProvider>(
      UserDefinedServicesProvider::Services{UserDefinedServicesProvider::entry<SettingsService>(old.settings)});
  auto context = EvaluationContext::create(ServiceManager::apply(provider));
  const ValueRef value = object({{"a", num(1)}});
  EXPECT_EQ(typeid(*value->eagerMaterialize(*context)), typeid(MaterializedObjectValue));
  // The same value under the fixture's context takes the newer form, so the class depends on the
  // context and not on the value.
  EXPECT_EQ(typeid(*value->eagerMaterialize(ctx())), typeid(EagerMaterializedObjectValue));
  context->close();
}

TEST_F(MaterializationTest, LazyValuesComputeOnceFromAnyThread) {
  std::atomic<int> calls{0};
  const ValueRef lazy = LazyValue::apply(
      [&] {
        ++calls;
        // The pause keeps the first computation running while other threads arrive, so a missing
        // lock would show up as a second call.
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        return str("computed");
      },
      LocationProvider::fixed(parser::SimpleLocation::make("declared here")));
  EXPECT_EQ(lazy->location()->locationString(), "declared here");
  // Asking for the location must not run the supplier, so the count is still 0.
  EXPECT_EQ(calls, 0);
  std::vector<std::thread> threads;
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      for (int j = 0; j < 50; ++j) EXPECT_EQ(lazy->evaluate(ctx()).asText()->toUtf8(), "computed");
    });
  }
  for (auto& t : threads) t.join();
  // Eight threads with 50 reads each make 400 evaluations, all served by one computation.
  EXPECT_EQ(calls, 1);

  // A failing supplier runs again on the next use.
  int attempts = 0;
  // The first attempt throws and leaves no result behind, so the next evaluation calls the
  // supplier again and gets 3.
  const ValueRef flaky = LazyValue::apply(
      [&]() -> ValueRef {
        if (++attempts == 1) throw std::runtime_error("not yet");
        return num(3);
      },
      {});
  EXPECT_THROW(flaky->evaluate(ctx()), std::runtime_error);
  EXPECT_EQ(flaky->evaluate(ctx()).asNumber(), Number(3));

  // A value that depends on itself fails instead of recursing.
  const Value* cyclic = nullptr;
  // The supplier needs the value that is still being made, so it captures a pointer that is filled
  // in on the next line, before the first evaluation. A raw pointer also keeps the value from
  // holding a reference to itself. Both branches answer null because what matters is the inner
  // evaluate().
  const ValueRef self = LazyValue::apply([&] { return cyclic->evaluate(ctx()).isAbsent() ? null() : null(); }, {});
  cyclic = self.get();
  EXPECT_THROW(self->evaluate(ctx()), parser::CorvRuntimeException);
}

TEST_F(MaterializationTest, WrappersReportTheirSchemaAndLocation) {
  const ValueRef plain = str("a");
  // With no schema to add and none to hide, no wrapper is needed and the value itself comes back.
  EXPECT_EQ(AsValue::apply(plain, nullptr, {}, ctx()), plain);
  const SchemaRef schema = SchemaNames::apply({SchemaProperty(str("format"), str("x"))});
  const ValueRef withSchema = makeRef<const StringValue>(StringCharSequence::fromUtf8("a"), LocationProvider(), schema);
  // A null schema over a value that has one must hide it, so here a wrapper is made. It takes the
  // new location and keeps the String type.
  const ValueRef dropped = AsValue::apply(withSchema, nullptr, LocationProvider::fixed(parser::SimpleLocation::make("as")), ctx());
  EXPECT_NE(dropped, withSchema);
  EXPECT_EQ(dropped->schema(ctx()), nullptr);
  EXPECT_EQ(dropped->location()->locationString(), "as");
  EXPECT_EQ(dropped->valueType(ctx()).get(), &RuntimeTypes::get(TypeKind::String));
  const ValueRef materialized = dropped->materialize(ctx());
  EXPECT_EQ(typeid(*materialized), typeid(MaterializedDelegateValue));
  EXPECT_EQ(materialized->materialize(ctx()), materialized);
  const ValueRef eager = materialized->doEagerMaterialization(ctx());
  EXPECT_EQ(typeid(*eager), typeid(EagerMaterializedDelegateValue));
  // As with materialize(), asking an eager value again gives the same object.
  EXPECT_EQ(eager->doEagerMaterialization(ctx()), eager);

  // Contextualized values fall together by value equality and hash.
  std::unordered_set<ContextualizedValue> set;
  set.insert(ContextualizedValue(str("ab"), ctx()));
  set.insert(ContextualizedValue(StringValue::concat(*str("a"), *str("b"), ctx()), ctx()));
  set.insert(ContextualizedValue(num(1), ctx()));
  set.insert(ContextualizedValue(dec("1.0"), ctx()));
  // Four insertions leave two entries: "ab" meets the concatenation of "a" and "b", and 1 meets
  // 1.0. Each equal pair must also share a hash code, or the set would keep both.
  EXPECT_EQ(set.size(), 2u);
}

TEST_F(MaterializationTest, StreamedBinariesAreReadOnce) {
  const std::vector<std::uint8_t> bytes = {1, 2, 3};
  const ValueRef fromArray = BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(bytes));
  EXPECT_EQ(BinaryValues::getBytes(*fromArray, false, ctx()), bytes);
  EXPECT_EQ(BinaryValues::getBytes(*fromArray, false, ctx()), bytes);

  // Each call makes a new stream over the same bytes, so one block of checks cannot use up the
  // source of another.
  auto source = [&] { return Ref<core::InputStream>(makeRef<testing::ChunkedSource>(bytes, 2)); };
  const ValueRef streamed = BinaryValues::apply(source(), ctx());
  EXPECT_EQ(typeid(*streamed), typeid(StreamingBinaryValue));
  EXPECT_EQ(BinaryValues::getBytes(*streamed, false, ctx()), bytes);
  EXPECT_THROW(streamed->evaluate(ctx()), core::ConsumedValueException);

  // The streamed value is a temporary that ends with this statement, so the kept copy has to stand
  // on its own.
  const ValueRef kept = BinaryValues::apply(source(), ctx())->materialize(ctx());
  EXPECT_EQ(BinaryValues::getBytes(*kept, false, ctx()), bytes);
  EXPECT_EQ(BinaryValues::getBytes(*kept, false, ctx()), bytes);
  EXPECT_TRUE(kept->equals(*fromArray, ctx()));
  EXPECT_EQ(kept->hashCode(ctx()), fromArray->hashCode(ctx()));
  // A text with the same three characters is not equal to the binary, and neither is a binary
  // holding just the first two bytes.
  EXPECT_FALSE(fromArray->equals(*str("\x01\x02\x03"), ctx()));
  EXPECT_FALSE(BinaryValues::apply(std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2}))
                   ->equals(*fromArray, ctx()));

  const ValueRef eager = BinaryValues::apply(source(), ctx())->eagerMaterialize(ctx());
  EXPECT_EQ(typeid(*eager), typeid(EagerMaterializedBinaryValue));
  EXPECT_EQ(BinaryValues::getBytes(*eager, false, ctx()), bytes);
  EXPECT_EQ(eager->eagerMaterialize(ctx()), eager);

  // Each materialization of one streamed binary reads the one re-readable stream made of its
  // source: one made after another has read from the source still reads every byte.
  const ValueRef once = BinaryValues::apply(source(), ctx());
  const ValueRef first = once->materialize(ctx());
  // Reads byte 1 and leaves this copy one byte further on. The copies made next must still start
  // at the beginning and give all three bytes.
  EXPECT_EQ(first->evaluate(ctx()).as<BinaryRef>()->read(), 1);
  EXPECT_EQ(BinaryValues::getBytes(*once->materialize(ctx()), false, ctx()), bytes);
  EXPECT_EQ(BinaryValues::getBytes(*once->eagerMaterialize(ctx()), false, ctx()), bytes);
}

TEST_F(MaterializationTest, DelegatesLetGoOnOtherThreadsLeaveTheOnesMadeThereWhole) {
  // Delegates made on one thread are let go on two others, which make delegates of their own
  // meanwhile (in the rooms let go there): each holds its own value and key to its end.
  const ValueRef mainKey = key("k");
  std::vector<ValueRef> made;
  // All 600 delegates share one key, so its reference count is changed from several threads while
  // they are released.
  for (int i = 0; i < 600; ++i) made.push_back(makeRef<const AttributeDelegateValue>(num(i), mainKey));
  std::atomic<int> wrong{0};
  const auto dropAndMake = [&wrong](std::vector<ValueRef> mine) {
    const ValueRef ownKey = key("o");
    std::vector<std::pair<ValueRef, ValueRef>> own;  // (delegate, its value)
    for (std::size_t i = 0; i < mine.size(); ++i) {
      // Released just before a new delegate is made, so that the new one can take the room that
      // has become free.
      mine[i] = nullptr;
      const ValueRef value = num(static_cast<std::int64_t>(i) + 1000);
      own.emplace_back(makeRef<const AttributeDelegateValue>(value, ownKey), value);
      // At i = 2, 5, 8 and so on the oldest delegate goes. Of 300 made, 100 are released along the
      // way and 200 are left to check.
      if (i % 3 == 2) own.erase(own.begin());
    }
    for (const auto& [delegated, value] : own) {
      const auto& delegate = static_cast<const AttributeDelegateValue&>(*delegated);
      // Compares references, so a delegate that picked up another's value or key is counted even
      // if the contents were equal.
      if (delegate.wrapped() != value || delegate.attributeSource() != ownKey) ++wrong;
    }
  };
  std::thread first(dropAndMake, std::vector<ValueRef>(made.begin(), made.begin() + 300));
  std::thread second(dropAndMake, std::vector<ValueRef>(made.begin() + 300, made.end()));
  // Until here this thread also holds a reference to each delegate. A delegate is freed by
  // whichever thread lets go last, so clearing early leaves more of them to the two threads.
  made.clear();
  first.join();
  second.join();
  // Read after both joins, when neither thread can add to the count any more.
  EXPECT_EQ(wrong.load(), 0);
}

}  // namespace
}  // namespace corvane::model
