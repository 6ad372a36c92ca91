/*
 * Exercises the collection functions that take a callback, such as map, filter, reduce, distinct
 * and group-by, together with flatten. The callbacks count their calls or log their arguments, so
 * the tests can tell when a callback runs as well as what comes out. Array map, filter and
 * distinct run theirs while the result is read, whereas reduce and array group-by finish inside
 * the call. An unread lazy result may be taken over by the next function in a chain and then
 * throws when it is read, so the order of reads within a test matters.
 */
#include <gtest/gtest.h>

#include "core/exception/ExecutionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/structure/MemberSink.h"
#include "model/structure/Schema.h"
#include "model/types/Type.h"
#include "model/values/BooleanValue.h"
#include "model/values/NullValue.h"
#include "model/values/NumberValue.h"
#include "runtime/core/functions/collections/CollectionTest.h"
#include "runtime/core/functions/collections/DistinctFunctionValue.h"
#include "runtime/core/functions/collections/FilterFunctionValue.h"
#include "runtime/core/functions/collections/FlattenFunctionValue.h"
#include "runtime/core/functions/collections/GroupByFunctionValue.h"
#include "runtime/core/functions/collections/MapFunctionValue.h"
#include "runtime/core/functions/collections/MapObjectFunctionValue.h"
#include "runtime/core/functions/collections/ReduceFunctionValue.h"

namespace corvane::runtime {
namespace {

// A failure a callback raises, for the tests of when failures surface.
class CallbackFailure final : public std::runtime_error {
 public:
  CallbackFailure() : std::runtime_error("callback failed") {}
};

class CallbackTest : public CollectionTest {
 protected:
  // Callbacks over the first argument (the item), the first two, or all three.
  using Args = const model::Arguments&;
  ValueRef plusOne(const ValueRef& v) { return num(number(v) + 1); }
  // Returns the message of a thrown std::exception, or an empty string when the action completes.
  // An exception with an empty message would look like success, and one of another type passes
  // through to the test.
  std::string failureOf(const std::function<void()>& action) {
    try {
      action();
    } catch (const std::exception& e) {
      return e.what();
    }
    return "";
  }
};

TEST_F(CallbackTest, MapCallsTheMapperOnlyAsTheResultIsRead) {
  const auto& map = *ArrayMapFunctionValue::instance();
  // Arguments are positional, as the parameter names list them: a[0] is the item and a[1] its
  // index, counted from 0.
  const auto byIndex = fn({"item", "index"}, [](Args a, Ctx) { return a[1]; });
  EXPECT_EQ(text(map.call(array({num(10), num(20), num(30)}), byIndex, ctx())), "[0, 1, 2]");
  const auto doubled = fn({"item"}, [this](Args a, Ctx) { return num(2 * number(a[0])); });
  EXPECT_EQ(text(map.call(array({num(1), num(2), num(3)}), doubled, ctx())), "[2, 4, 6]");
  const auto never = fn({"item"}, [](Args a, Ctx) { return a[0]; });
  EXPECT_EQ(text(map.call(array({}), never, ctx())), "[]");
  // Checked after the read, so it shows that an empty array gives the mapper nothing to do, and
  // not merely that the call was deferred.
  EXPECT_EQ(never->calls(), 0);

  int seen = 0;
  // Throws at index 2, before seen is raised, so seen counts the calls that returned normally: 2
  // after the failure.
  const auto failsAtThird = fn({"item", "index"}, [&seen, this](Args a, Ctx) -> ValueRef {
    if (number(a[1]) == 2) throw CallbackFailure();
    ++seen;
    return a[0];
  });
  const ValueRef mapped = map.call(array({num(1), num(2), num(3), num(4)}), failsAtThird, ctx());
  // Building the result calls nothing. From here each next() runs the mapper once, so the failure
  // surfaces at the third item and the first two are still delivered.
  EXPECT_EQ(failsAtThird->calls(), 0);
  const model::ValueIteratorRef items = mapped->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator();
  EXPECT_EQ(number(items->next()), 1);
  EXPECT_EQ(failsAtThird->calls(), 1);
  EXPECT_EQ(number(items->next()), 2);
  EXPECT_THROW(items->next(), CallbackFailure);
  EXPECT_EQ(seen, 2);
  EXPECT_TRUE(unknownPlace(model::NumberValue::apply(0)->location()));
}

TEST_F(CallbackTest, FilterTestsEveryItemOnceAndHoldsOnePassingItemAhead) {
  const auto& filter = *ArrayFilterFunctionValue::instance();
  const auto afterFirstTwo = fn({"item", "index"}, [this](Args a, Ctx) { return boolean(number(a[1]) > 1); });
  EXPECT_EQ(text(filter.call(array({str("a"), str("b"), str("c"), str("d")}), afterFirstTwo, ctx())), R"(["c", "d"])");
  const auto even = fn({"item"}, [this](Args a, Ctx) { return boolean(number(a[0]) % 2 == 0); });
  EXPECT_EQ(text(filter.call(array({num(1), num(2), num(3), num(4)}), even, ctx())), "[2, 4]");
  EXPECT_EQ(text(filter.call(array({num(1), num(3)}), even, ctx())), "[]");

  const ValueRef lazy = filter.call(array({num(1), num(3), num(4), num(6)}), even, ctx());
  // even has already served the reads above, so the calls are measured as a difference from this
  // point.
  const int before = even->calls();
  const model::ArraySeqRef seq = lazy->evaluate(ctx()).as<model::ArraySeqRef>();
  // Answering isEmpty means looking for an item that passes: 1 and 3 are refused and 4 is
  // accepted, which makes three calls. The 4 is then held, and apply(0) returns it without another
  // test.
  EXPECT_FALSE(seq->isEmpty());
  EXPECT_EQ(even->calls() - before, 3) << "tested up to the first passing item";
  EXPECT_EQ(number(seq->apply(0, ctx())), 4);
  EXPECT_EQ(even->calls() - before, 3) << "the held item is not tested again";

  const auto maybe = fn({"item"}, [](Args, Ctx) { return str("maybe"); });
  // "maybe" has no Boolean reading, but the call itself succeeds; the failure appears when text()
  // makes the filter test its first item.
  const ValueRef refused = filter.call(array({num(1)}), maybe, ctx());
  EXPECT_NE(failureOf([&] { text(refused); }), "");
}

// A map or filter over the unread result of another runs that result's callbacks itself, in the
// order and with the indexes the nested reads would give, at any chain length; the result it took
// over cannot be read afterwards, and one already read is read through.
TEST_F(CallbackTest, ChainsOfMapAndFilterReadAsOneCursor) {
  const auto& map = *ArrayMapFunctionValue::instance();
  const auto& filter = *ArrayFilterFunctionValue::instance();
  // Log of the calls: m, f and t stand for the three callbacks and the digit for the index each
  // was given, so order and indexes are compared in one string.
  std::string calls;
  const auto plusIndex = fn({"item", "index"}, [&, this](Args a, Ctx) {
    calls += "m" + std::to_string(number(a[1]));
    return num(number(a[0]) + number(a[1]));
  });
  // The index counts the items entering the filter, so the one at index 1 is dropped. The outer
  // map then counts the survivors afresh.
  const auto notSecond = fn({"item", "index"}, [&, this](Args a, Ctx) {
    calls += "f" + std::to_string(number(a[1]));
    return boolean(number(a[1]) != 1);
  });
  const auto tensAndIndex = fn({"item", "index"}, [&, this](Args a, Ctx) {
    calls += "t" + std::to_string(number(a[1]));
    return num(10 * number(a[0]) + number(a[1]));
  });
  const ValueRef chain =
      map.call(filter.call(map.call(streamed({num(10), num(11), num(12), num(13)}), plusIndex, ctx()), notSecond, ctx()),
               tensAndIndex, ctx());
  // Traced through: 10, 11, 12, 13 become 10, 12, 14, 16; the filter drops 12; then 10*10+0,
  // 10*14+1 and 10*16+2 give the result. The log shows each item going through the whole chain
  // before the next one is drawn.
  EXPECT_EQ(text(chain), "[100, 141, 162]");
  EXPECT_EQ(calls, "m0f0t0m1f1m2f2t1m3f3t2");

  // Deeper than the machine stack could nest the reads.
  constexpr int kLevels = 200000;
  const auto increment = fn({"item"}, [this](Args a, Ctx) { return plusOne(a[0]); });
  const auto positive = fn({"item"}, [this](Args a, Ctx) { return boolean(number(a[0]) > 0); });
  ValueRef deep = streamed({num(0), num(5)});
  // Level 0 has to be a map: it turns the 0 into 1 before the first filter, which would otherwise
  // drop it. Half the levels are maps, so 0 and 5 end as 100000 and 100005.
  for (int level = 0; level < kLevels; ++level) {
    deep = level % 2 == 0 ? map.call(deep, increment, ctx()) : filter.call(deep, positive, ctx());
  }
  EXPECT_EQ(text(deep), "[" + std::to_string(kLevels / 2) + ", " + std::to_string(5 + kLevels / 2) + "]");

  const ValueRef inner = filter.call(array({num(1), num(2)}), positive, ctx());
  // Evaluating the filter result reads no item, so the map can still take it over. The sequence
  // obtained here is then spent, and even isEmpty throws.
  const model::ArraySeqRef innerSeq = inner->evaluate(ctx()).as<model::ArraySeqRef>();
  EXPECT_EQ(text(map.call(inner, increment, ctx())), "[2, 3]");
  EXPECT_THROW(innerSeq->isEmpty(), core::ConsumedValueException);
  const ValueRef mapped = map.call(streamed({num(1)}), increment, ctx());
  EXPECT_EQ(text(map.call(mapped, increment, ctx())), "[3]");
  // Here no sequence was fetched beforehand, so it is the evaluation of the taken-over value that
  // throws.
  EXPECT_THROW(mapped->evaluate(ctx()), core::ConsumedValueException);

  const ValueRef started = filter.call(array({num(1), num(2)}), positive, ctx());
  // isEmpty has already pulled the first passing item, so this result counts as read and is no
  // longer taken over. The held item must still reach the map: both 2 and 3 come out.
  EXPECT_FALSE(started->evaluate(ctx()).as<model::ArraySeqRef>()->isEmpty());
  EXPECT_EQ(text(map.call(started, increment, ctx())), "[2, 3]");
}

// A writer's read of a map or filter result (nextWritten, one element at a time or in runs) answers
// what next answers where the last callback cannot hand its object over (a native callback, a
// filter last, a callback reading the index): the sink is never offered members, and the callbacks
// run in the same order.
TEST_F(CallbackTest, AWrittenReadAnswersAsNextWhereTheCallbackMakesNoObject) {
  // Would accept whatever it is offered and counts the offers. It is shared by both reading modes,
  // so the final check for 0 covers every read in the test.
  struct Sink final : model::MemberSink {
    bool takeMembers(std::span<const model::KeyValuePair>, const model::UnmadeValue*) override {
      ++offered;
      return true;
    }
    int offered = 0;
  } sink;
  const auto& map = *ArrayMapFunctionValue::instance();
  const auto& filter = *ArrayFilterFunctionValue::instance();
  const auto increment = fn({"item"}, [this](Args a, Ctx) { return plusOne(a[0]); });
  const auto byIndex = fn({"item", "index"}, [](Args a, Ctx) { return a[1]; });
  const auto odd = fn({"item"}, [this](Args a, Ctx) { return boolean(number(a[0]) % 2 == 1); });
  for (const bool runs : {false, true}) {
    SCOPED_TRACE(runs ? "in runs" : "one at a time");
    const auto written = [&](const ValueRef& result) {
      std::string items;
      const model::ValueIteratorRef cursor = result->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator();
      // A null item ends the run. Past the end, another request has to answer null again instead
      // of throwing.
      if (runs) {
        while (const ValueRef item = cursor->nextWrittenRun(sink)) items += std::to_string(number(item)) + " ";
        EXPECT_FALSE(cursor->hasNext());
        EXPECT_FALSE(cursor->nextWrittenRun(sink));
      } else {
        while (cursor->hasNext()) items += std::to_string(number(cursor->nextWritten(sink))) + " ";
      }
      return items;
    };
    EXPECT_EQ(written(map.call(streamed({num(1), num(2), num(3)}), increment, ctx())), "2 3 4 ");
    // The map gives 2, 3, 4, of which the filter keeps 3. In the line after it the filter keeps 1
    // and 3, and the mapper answers their positions among the survivors, 0 and 1.
    EXPECT_EQ(written(filter.call(map.call(streamed({num(1), num(2), num(3)}), increment, ctx()), odd, ctx())), "3 ");
    EXPECT_EQ(written(map.call(filter.call(streamed({num(1), num(2), num(3)}), odd, ctx()), byIndex, ctx())), "0 1 ");
  }
  EXPECT_EQ(sink.offered, 0);
}

// The truth of a callback's answer agrees with the Boolean coercion it shortcuts for plain
// Booleans, including Booleans under a schema and answers the coercion converts or refuses.
TEST_F(CallbackTest, AnswerTruthAgreesWithTheBooleanCoercion) {
  // The schema is there to give some Booleans one; the same true and false are tried with and
  // without it and must be judged alike.
  std::vector<model::SchemaProperty> properties;
  properties.emplace_back(str("format"), str("yes/no"));
  const model::SchemaRef schema = makeRef<const model::DefaultSchema>(std::move(properties));
  const std::vector<ValueRef> answers = {model::BooleanValue::of(true), model::BooleanValue::of(false),
                                         boolean(true), boolean(false),
                                         model::BooleanValue::apply(true, {}, schema),
                                         model::BooleanValue::apply(false, {}, schema),
                                         str("true"), str("false"), str("maybe"), num(1), num(0),
                                         model::NullValue::instance(), array({})};
  for (const ValueRef& answer : answers) {
    SCOPED_TRACE(text(answer));
    // The full coercion sets the standard: its failure message, or an empty string when it
    // succeeds. truthOf has to fail with the same message for the same answers.
    const std::string general = failureOf([&] {
      (void)model::RuntimeTypes::get(model::TypeKind::Boolean).coerce(answer, *answer, ctx())->evaluate(ctx()).asBoolean();
    });
    EXPECT_EQ(failureOf([&] { (void)truthOf(answer, ctx()); }), general);
    // The truths are compared just where the coercion succeeds, since elsewhere both expressions
    // would throw.
    if (general.empty()) {
      EXPECT_EQ(truthOf(answer, ctx()), model::RuntimeTypes::get(model::TypeKind::Boolean)
                                            .coerce(answer, *answer, ctx())
                                            ->evaluate(ctx())
                                            .asBoolean());
    }
  }
}

TEST_F(CallbackTest, ReduceFoldsFromTheDefaultOrTheFirstItem) {
  const auto& reduce = *ArrayReduceFunctionValue::instance();
  // Defaults follow the order of the parameters: {nullptr, num(0)} leaves item without one and
  // gives accumulator 0 as its start.
  const auto sum = [this](std::vector<ValueRef> defaults) {
    return fn({"item", "accumulator"}, [this](Args a, Ctx) { return num(number(a[0]) + number(a[1])); },
              std::move(defaults));
  };
  const auto join = [](std::vector<ValueRef> defaults) {
    // The accumulator is put before the item, so the text shows the direction of the fold: "abc"
    // means first to last.
    return fn({"item", "accumulator"},
              [](Args a, Ctx c) { return model::StringValue::concat(*a[1], *a[0], c); }, std::move(defaults));
  };
  struct Case {
    ValueRef items;
    Ref<const NativeCallback> callback;
    const char* expected;
    int calls;
  };
  // Without an accumulator default the first item is the start, so five items need four calls:
  // 1+2+3+4+5 = 15. With the default 3 every item is folded: 18 in five calls. A default for item
  // alone is not a start value: {num(100)} still gives 1+2 = 3. An empty array gives the default,
  // or null if there is none.
  const Case cases[] = {
      {array({}), sum({}), "null", 0},
      {array({}), sum({nullptr, num(0)}), "0", 0},
      {array({num(1), num(2), num(3), num(4), num(5)}), sum({}), "15", 4},
      {array({num(1), num(2), num(3), num(4), num(5)}), sum({nullptr, num(3)}), "18", 5},
      {array({str("a"), str("b"), str("c")}), join({}), "\"abc\"", 2},
      {array({str("a"), str("b"), str("c")}), join({nullptr, str("z")}), "\"zabc\"", 3},
      {array({num(7)}), sum({}), "7", 0},
      {array({num(1), num(2)}), sum({num(100)}), "3", 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(text(reduce.call(c.items, c.callback, ctx())), c.expected);
    // Each row builds its own callback, so its count starts at 0 and belongs to that row alone.
    EXPECT_EQ(c.callback->calls(), c.calls) << c.expected;
  }
  // The test is on the item's value, not its index. The 0 becomes the start, so the item 3 arrives
  // with the third call, and the exception leaves reduce.call itself without any read of a result.
  const auto failsAtThird = fn({"item", "accumulator"}, [this](Args a, Ctx) -> ValueRef {
    if (number(a[0]) == 3) throw CallbackFailure();
    return a[0];
  });
  EXPECT_THROW(reduce.call(array({num(0), num(1), num(2), num(3)}), failsAtThird, ctx()), CallbackFailure);
}

TEST_F(CallbackTest, StringReduceFoldsCodeUnits) {
  const auto& reduce = *StringReduceFunctionValue::instance();
  // The item goes before the accumulator, so the fold reverses the text: a, then ba, then cba. A
  // default of "" gives the same text as none but costs one call more, 3 instead of 2.
  const auto prepend = [](std::vector<ValueRef> defaults) {
    return fn({"item", "accumulator"},
              [](Args a, Ctx c) { return model::StringValue::concat(*a[0], *a[1], c); }, std::move(defaults));
  };
  const auto withDefault = prepend({nullptr, str("")});
  EXPECT_EQ(text(reduce.call(str("abc"), withDefault, ctx())), "\"cba\"");
  EXPECT_EQ(withDefault->calls(), 3);
  const auto without = prepend({});
  EXPECT_EQ(text(reduce.call(str("abc"), without, ctx())), "\"cba\"");
  EXPECT_EQ(without->calls(), 2);
  // An empty string without a default gives an empty string, where an empty array gives null. With
  // a default, that value is returned as it is, even a number.
  EXPECT_EQ(text(reduce.call(str(""), prepend({}), ctx())), "\"\"");
  EXPECT_EQ(text(reduce.call(str(""), prepend({nullptr, num(5)}), ctx())), "5");
  EXPECT_EQ(text(reduce.call(str("q"), prepend({}), ctx())), "\"q\"");
  std::vector<std::size_t> lengths;
  const auto units = fn({"item", "accumulator"}, [&lengths](Args a, Ctx c) {
    lengths.push_back(a[0]->evaluate(c).asText()->text().size());
    return a[1];
  }, {nullptr, str("")});
  // U+1D400 takes two UTF-16 code units, a surrogate pair, so the callback runs twice, each time
  // with a text of length 1. The result can be dropped because the fold has run by the time the
  // call returns.
  reduce.call(model::StringValue::apply(u"\U0001D400"), units, ctx());
  EXPECT_EQ(lengths, (std::vector<std::size_t>{1, 1}));
}

TEST_F(CallbackTest, DistinctKeepsTheFirstItemOfEveryAnswer) {
  const auto& distinct = *ArrayDistinctFunctionValue::instance();
  const auto itself = fn({"item"}, [](Args a, Ctx) { return a[0]; });
  EXPECT_EQ(text(distinct.call(array({num(0), num(1), num(2), num(3), num(3), num(2), num(1), num(4)}), itself, ctx())),
            "[0, 1, 2, 3, 4]");
  EXPECT_EQ(text(distinct.call(array({num(1), dec("1.0"), num(2)}), itself, ctx())), "[1, 2]") << "1 and 1.0 are one key";
  std::vector<std::pair<std::int64_t, std::int64_t>> calls;
  const auto recording = fn({"item", "index"}, [&calls, this](Args a, Ctx) {
    calls.emplace_back(number(a[0]), number(a[1]));
    return a[0];
  });
  const ValueRef result = distinct.call(array({num(5), num(5), num(6)}), recording, ctx());
  // Nothing has been compared yet: the call records no callback, and the first one runs when the
  // iterator is asked for an item.
  EXPECT_TRUE(calls.empty());
  const model::ArraySeqRef seq = result->evaluate(ctx()).as<model::ArraySeqRef>();
  const model::ValueIteratorRef items = seq->toIterator();
  // The first hasNext calls the callback and holds the item found; the second must answer from the
  // held item, so the log still has one entry.
  EXPECT_TRUE(items->hasNext());
  EXPECT_TRUE(items->hasNext());
  EXPECT_EQ(calls.size(), 1u);
  items->next();
  // The repeated 5 at index 1 is skipped within this one next(). The log shows that the callback
  // saw it nonetheless, and that indexes count input items, not results.
  EXPECT_EQ(number(items->next()), 6);
  EXPECT_EQ(calls, (std::vector<std::pair<std::int64_t, std::int64_t>>{{5, 0}, {5, 1}, {6, 2}}));
  EXPECT_THROW(items->next(), model::NoSuchElementError);

  const auto& byObject = *ObjectDistinctFunctionValue::instance();
  // Every answer is a new object, so keys have to be compared by content. The answer leaves out
  // the member's key, hence y: 1 counts as a repeat of x: 1, while x: 2 is kept beside it.
  const auto wrapped = fn({"value", "key"}, [](Args a, Ctx) { return object({{"v", a[0]}}); });
  EXPECT_EQ(text(byObject.call(object({{"x", num(1)}, {"x", num(1)}, {"y", num(1)}, {"x", num(2)}}), wrapped, ctx())),
            "{x: 1, x: 2}");
}

TEST_F(CallbackTest, FlattenRemovesOneLevelAndAdoptsNestedResults) {
  const auto& flatten = *ArrayFlattenFunctionValue::instance();
  // One level goes: [6] stays an array, the empty array adds nothing, and a null inside an array
  // is kept as an item.
  EXPECT_EQ(text(flatten.call(array({array({num(1), num(2), num(3)}), array({num(4), num(5), array({num(6)})}), array({}),
                                     array({null()})}),
                              ctx())),
            "[1, 2, 3, 4, 5, [6], null]");
  // Items that are not arrays pass through in their place, including an object and a null.
  EXPECT_EQ(text(flatten.call(array({num(1), array({num(2), num(3)}), boolean(true), object({{"b", num(4)}}), null()}), ctx())),
            "[1, 2, 3, true, {b: 4}, null]");
  EXPECT_EQ(text(flatten.call(array({array({}), array({})}), ctx())), "[]");
  // The inner result is itself an unread flatten. Adopting it must not remove a second level: [3]
  // stays nested in the outer result.
  const ValueRef inner = flatten.call(array({array({num(1)}), array({num(2), array({num(3)})})}), ctx());
  EXPECT_EQ(text(flatten.call(array({inner, array({num(4)})}), ctx())), "[1, 2, [3], 4]");

  // An inner result already partly read gives what it still has to give, unchanged.
  const ValueRef partly = flatten.call(array({array({num(1), array({num(2)})}), array({num(3)})}), ctx());
  const model::ArraySeqRef started = partly->evaluate(ctx()).as<model::ArraySeqRef>();
  // Takes the 1, so [2] and 3 are left. The outer flatten then gives those two and 9; the [2] has
  // already been through its one level and is not opened again.
  EXPECT_EQ(number(started->toIterator()->next()), 1);
  EXPECT_EQ(text(flatten.call(array({model::ArrayValues::of(started), num(9)}), ctx())), "[[2], 3, 9]");
  EXPECT_THROW(partly->evaluate(ctx()), core::ConsumedValueException) << "its work was taken over";

  // Deep nesting adopts every level into one cursor.
  ValueRef deep = array({array({num(1)})});
  // Each round wraps the value in one array and takes that array off again, so the text stays
  // [[1]] while 10000 unread results pile up inside each other.
  for (int i = 0; i < 10000; ++i) deep = flatten.call(array({deep}), ctx());
  EXPECT_EQ(text(deep), "[[1]]");
}

TEST_F(CallbackTest, GroupByKeysByTheAnswersTextInFirstSeenOrder) {
  const auto& groupBy = *ArrayGroupByFunctionValue::instance();
  EXPECT_EQ(text(groupBy.call(array({str("a"), str("b"), str("c")}), fn({"item", "index"}, [](Args a, Ctx) { return a[1]; }),
                              ctx())),
            R"({0: ["a"], 1: ["b"], 2: ["c"]})");
  const auto itself = fn({"item"}, [](Args a, Ctx) { return a[0]; });
  // The number 1 and the string "1" have the same text and share a group, but the items keep their
  // own types in it.
  EXPECT_EQ(text(groupBy.call(array({num(1), str("1")}), itself, ctx())), R"({1: [1, "1"]})");
  EXPECT_EQ(text(groupBy.call(array({str("b"), str("a"), str("b")}), itself, ctx())), R"({b: ["b", "b"], a: ["a"]})");
  EXPECT_EQ(text(groupBy.call(array({}), itself, ctx())), "{}");
  // A null answer cannot become a key. No result is read here, so the failure comes from the call
  // itself; the rfind at position 0 checks that the message starts with the given words.
  EXPECT_EQ(failureOf([&] { groupBy.call(array({null()}), itself, ctx()); }).rfind("Cannot coerce Null", 0), 0u);

  const auto& byObject = *ObjectGroupByFunctionValue::instance();
  const auto upper = fn({"value", "key"}, [](Args a, Ctx c) {
    std::u16string t = a[0]->evaluate(c).asText()->text();
    for (auto& ch : t) ch = static_cast<char16_t>(std::toupper(ch));
    return model::StringValue::apply(t);
  });
  // Grouping an object keeps whole members: each group is an object in which the values stay under
  // their own keys.
  EXPECT_EQ(text(byObject.call(object({{"a", str("b")}, {"c", str("d")}}), upper, ctx())), R"({B: {a: "b"}, D: {c: "d"}})");
}

TEST_F(CallbackTest, ObjectCallbacksSeeValueKeyAndIndex) {
  // The callback returns an object, and its members go into the result in place of the one it was
  // given.
  const auto& mapObject = *MapObjectObjectFunctionValue::instance();
  const auto plus = fn({"value", "key", "index"}, [this](Args a, Ctx) {
    return model::ObjectValues::of({model::KeyValuePair(a[1], plusOne(a[0]))});
  });
  EXPECT_EQ(text(mapObject.call(object({{"a", num(1)}, {"b", num(2)}}), plus, ctx())), "{a: 2, b: 3}");
  const auto skipTwo = fn({"value", "key", "index"}, [this](Args a, Ctx) {
    // An empty object removes the member. The index still counts the input, so c gets 2 although b
    // left nothing behind.
    if (number(a[0]) == 2) return object({});
    return model::ObjectValues::of({model::KeyValuePair(a[1], a[2])});
  });
  EXPECT_EQ(text(mapObject.call(object({{"a", num(1)}, {"b", num(2)}, {"c", num(3)}}), skipTwo, ctx())), "{a: 0, c: 2}");
  const auto inner = fn({"value", "key"}, [](Args a, Ctx) { return model::ObjectValues::of({model::KeyValuePair(a[1], a[0])}); });
  // The outer key "a" is missing from the result because the callback returns the members of the
  // inner mapping and nothing that mentions it.
  const auto nested = fn({"value", "key"}, [&](Args a, Ctx c) { return mapObject.call(a[0], inner, c); });
  EXPECT_EQ(text(mapObject.call(object({{"a", object({{"x", num(1)}, {"y", num(2)}})}}), nested, ctx())), "{x: 1, y: 2}");
  const auto notAnObject = fn({"value"}, [](Args a, Ctx) { return a[0]; });
  const ValueRef refused = mapObject.call(object({{"a", num(1)}}), notAnObject, ctx());
  // The wrong kind of answer cannot be noticed yet, as the callback has not run; the failure comes
  // with the read.
  EXPECT_EQ(notAnObject->calls(), 0);
  EXPECT_NE(failureOf([&] { text(refused); }), "");

  const auto& filterObject = *ObjectFilterFunctionValue::instance();
  std::vector<std::int64_t> indexes;
  const auto notOne = fn({"value", "key", "index"}, [&indexes, this](Args a, Ctx) {
    indexes.push_back(number(a[2]));
    return boolean(number(a[2]) != 1);
  });
  EXPECT_EQ(text(filterObject.call(object({{"a", num(1)}, {"b", num(2)}, {"c", num(3)}}), notOne, ctx())), "{a: 1, c: 3}");
  // Each member is tested once and in order, the refused one included, with the index of its place
  // in the input.
  EXPECT_EQ(indexes, (std::vector<std::int64_t>{0, 1, 2}));

  // Turns the members of an object into an array of the callback's answers. Keys are returned as
  // key values, which text() writes without quotes.
  const auto& pluck = *PluckObjectFunctionValue::instance();
  const ValueRef ab = object({{"a", num(1)}, {"b", num(2)}});
  EXPECT_EQ(text(pluck.call(ab, fn({"value"}, [](Args a, Ctx) { return a[0]; }), ctx())), "[1, 2]");
  EXPECT_EQ(text(pluck.call(ab, fn({"value", "key"}, [](Args a, Ctx) { return a[1]; }), ctx())), "[a, b]");
  EXPECT_EQ(text(pluck.call(ab, fn({"value", "key", "index"}, [](Args a, Ctx) { return a[2]; }), ctx())), "[0, 1]");
}

// A number value that counts the instances alive, to show what a pipeline keeps.
class LiveCountedNumber final : public model::LocatedValue {
 public:
  // Construction and destruction both go through update, so live is the number of existing
  // instances at any moment.
  explicit LiveCountedNumber(std::int64_t n) : model::LocatedValue({}, nullptr), number_(n) { update(+1); }
  ~LiveCountedNumber() override { update(-1); }
  model::Content evaluate(model::EvaluationContext&) const override { return number_; }
  model::TypeRef valueType(model::EvaluationContext&) const override { return model::RuntimeTypes::ref(TypeKind::Number); }
  // Delegates to a temporary NumberValue, which is not counted, so comparing leaves the counters
  // as they are.
  model::Number compareTo(const model::Value& other, model::EvaluationContext& ctx) const override {
    return model::NumberValue(number_).compareTo(other, ctx);
  }
  static int live;
  // Highest value of live since the last reset. It is static and never falls by itself, so a test
  // has to set it before it measures.
  static int peak;

 private:
  static void update(int delta) {
    live += delta;
    peak = std::max(peak, live);
  }
  model::Number number_;
};
int LiveCountedNumber::live = 0;
int LiveCountedNumber::peak = 0;

TEST_F(CallbackTest, AMillionStreamedItemsPassMapAndFilterInBoundedMemory) {
  constexpr std::int64_t kItems = 1000000;
  // Makes each number when it is asked for, so the million inputs never exist together unless
  // something in the pipeline keeps them.
  auto source = model::makeFunctionIterator<ValueRef>([i = std::int64_t{0}]() mutable -> std::optional<ValueRef> {
    if (i == kItems) return std::nullopt;
    return ValueRef(makeRef<const LiveCountedNumber>(i++));
  });
  const ValueRef input = makeRef<const model::IteratorArrayValue>(std::move(source));
  // The mapper's results are counted as well, so both what enters the map and what leaves it weigh
  // on the peak.
  const auto tripled = fn({"item"}, [this](Args a, Ctx) { return ValueRef(makeRef<const LiveCountedNumber>(3 * number(a[0]))); });
  const auto even = fn({"item", "index"}, [this](Args a, Ctx) { return boolean(number(a[0]) % 2 == 0); });
  const ValueRef mapped = ArrayMapFunctionValue::instance()->call(input, tripled, ctx());
  const ValueRef kept = ArrayFilterFunctionValue::instance()->call(mapped, even, ctx());
  // Starts the measurement at the present count, immediately before the read. mapped and kept stay
  // referenced throughout, so the bound also shows that neither holds on to items that have
  // passed.
  LiveCountedNumber::peak = LiveCountedNumber::live;
  std::int64_t count = 0;
  std::int64_t last = -1;
  const model::ValueIteratorRef items = kept->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator();
  while (items->hasNext()) {
    // The item is a temporary that ends with this statement, so the loop itself keeps none alive.
    last = number(items->next());
    ++count;
  }
  EXPECT_EQ(count, kItems / 2);
  // 3n is even exactly when n is, so half the items pass, and the last is 3 * 999998 = 2999994.
  EXPECT_EQ(last, 3 * (kItems - 2));
  EXPECT_EQ(tripled->calls(), kItems);
  EXPECT_LE(LiveCountedNumber::peak, 4) << "items are dropped as they pass";
}

}  // namespace
}  // namespace corvane::runtime
