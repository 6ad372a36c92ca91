/*
 * Sorts arrays and objects through the shared order-by functions, with native callbacks as
 * criteria, and checks the sorted text, the calls the criteria received and the warnings or
 * failures. The stableOrderBy setting reaches the sort through a test context and decides whether
 * keys of different types are sorted with a warning or rejected. One fixture sorts the same input
 * with a pure and a non-pure criteria and compares the two outcomes, so the observable sort is the
 * reference for the pure one. The last test drives the merge sort directly with plain comparators.
 */
#include <gtest/gtest.h>

#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/types/RuntimeTypes.h"

#include "model/values/UnableToCompareException.h"
#include "runtime/core/exception/BuiltInExceptions.h"
#include "runtime/core/functions/collections/CollectionTest.h"
#include "runtime/core/functions/collections/OrderByFunctionValue.h"
#include "runtime/core/functions/collections/StableMergeSort.h"
#include "support/CapturedLog.h"

namespace corvane::runtime {
namespace {

using Args = const model::Arguments&;

class OrderByTest : public CollectionTest {
 protected:
  // A criteria answering the item, recording the items it was called with.
  Ref<const NativeCallback> recordingItself(std::vector<std::string>& seen) {
    // The callback holds references to the list and to the fixture, so both must outlive each sort
    // it is passed to. Strings are recorded with their quotes, which tells "10" from the number
    // 10.
    return fn({"item", "index"}, [&seen, this](Args a, Ctx) {
      seen.push_back(text(a[0]));
      return a[0];
    });
  }
};

TEST_F(OrderByTest, OrdersStablyCallingTheCriteriaForBothOperandsOfEveryComparison) {
  const auto& orderBy = *ArrayOrderByFunctionValue::instance();
  const auto itself = fn({"item"}, [](Args a, Ctx) { return a[0]; });
  EXPECT_EQ(text(orderBy.call(array({num(3), num(2), num(3)}), itself, ctx())), "[2, 3, 3]");
  const auto byRank = fn({"item"}, [](Args a, Ctx c) {
    return a[0]->evaluate(c).as<model::ObjectSeqRef>()->selectValue(*key("r"), c);
  });
  // A tie is visible only when equal keys sit on items that differ elsewhere: the two objects with
  // r = 1 must come out as first, then third.
  EXPECT_EQ(text(orderBy.call(array({object({{"r", num(1)}, {"n", str("first")}}), object({{"r", num(0)}, {"n", str("second")}}),
                                     object({{"r", num(1)}, {"n", str("third")}})}),
                              byRank, ctx())),
            R"([{r: 0, n: "second"}, {r: 1, n: "first"}, {r: 1, n: "third"}])");
  // The position arrives as the second argument. Negating it gives x, y and z the keys -1, -2 and
  // -3, so the input comes out reversed.
  std::vector<std::int64_t> indexes;
  const auto negatedIndex = fn({"item", "index"}, [&indexes, this](Args a, Ctx) {
    indexes.push_back(number(a[1]));
    return num(-number(a[1]));
  });
  EXPECT_EQ(text(orderBy.call(array({str("x"), str("y"), str("z")}), negatedIndex, ctx())), R"(["z", "y", "x"])");
  EXPECT_EQ(std::count(indexes.begin(), indexes.end(), 0), 0) << "positions count from 1";
  // Two calls belong to each comparison, so the total is even. A sort that called this criteria
  // once per item would make three calls and fail here.
  EXPECT_EQ(indexes.size() % 2, 0u);
  // With fewer than two items there is nothing to compare, so the criteria must not be called at
  // all.
  for (const auto& one : {array({}), array({num(1)})}) {
    const auto counted = fn({"item"}, [](Args a, Ctx) { return a[0]; });
    orderBy.call(one, counted, ctx());
    EXPECT_EQ(counted->calls(), 0);
  }
  const auto nothing = fn({"item"}, [](Args, Ctx) { return null(); });
  EXPECT_THROW(orderBy.call(array({num(1), num(2)}), nothing, ctx()), model::UnableToCompareException);
}

TEST_F(OrderByTest, MixedTypesWarnOnceWhenTheSettingIsOffAndFailWhenItIsOn) {
  std::vector<std::string> seen;
  const testing::CapturedLog log;
  testing::TestContext lenient({{"com.ostrandel.cv.stableOrderBy", "false"}});
  const ValueRef sorted = ArrayOrderByFunctionValue::instance()->call(array({num(5), num(1), str("10")}),
                                                                      recordingItself(seen), *lenient.context);
  // The string lands between the numbers because it is ordered against them as text: "1" before
  // "10" before "5". A numeric comparison would have put it last.
  EXPECT_EQ(text(sorted), R"([1, "10", 5])");
  // The eight entries are four pairs of operands. In the first pair the item from the second
  // position leads, so 1 is recorded ahead of 5. A change in the sort's sequence of comparisons
  // would fail here even if the sorted result stayed the same.
  EXPECT_EQ(seen, (std::vector<std::string>{"1", "5", "\"10\"", "1", "\"10\"", "5", "\"10\"", "1"}))
      << "the comparisons 1-5, \"10\"-1, \"10\"-5, \"10\"-1, the first operand's criteria first";
  const std::string warning = "Sorting using values of different types may produce unexpected results (type1: String, type2: Number).";
  const auto messages = log.messages();
  EXPECT_EQ(std::count_if(messages.begin(), messages.end(),
                          [&](const std::string& m) { return m.find(warning) != std::string::npos; }),
            1);

  // The first comparison, 1 with 5, has two numbers and passes. The next has "10" as its first
  // operand and 1 as its second, which is why String is named before Number.
  testing::TestContext strict({{"com.ostrandel.cv.stableOrderBy", "true"}});
  try {
    ArrayOrderByFunctionValue::instance()->call(array({num(5), num(1), str("10")}),
                                                fn({"item"}, [](Args a, Ctx) { return a[0]; }), *strict.context);
    ADD_FAILURE() << "no failure";
  } catch (const InvalidComparisonException& e) {
    EXPECT_EQ(e.message(), "Types `String` and `Number` can not be compared.");
  }
}

TEST_F(OrderByTest, ObjectsOrderByTheirMembersValues) {
  const auto& orderBy = *ObjectOrderByFunctionValue::instance();
  // For objects the criteria gets the value first and the key second. Members move as whole pairs,
  // so a repeated key is kept, and equal values stay in member order: of a: 1, a: 0, b: 1 only the
  // zero moves to the front.
  const auto byValue = fn({"value", "key"}, [](Args a, Ctx) { return a[0]; });
  EXPECT_EQ(text(orderBy.call(object({{"b", num(2)}, {"a", num(3)}, {"c", num(1)}}), byValue, ctx())), "{c: 1, b: 2, a: 3}");
  EXPECT_EQ(text(orderBy.call(object({{"a", num(1)}, {"a", num(0)}, {"b", num(1)}}), byValue, ctx())), "{a: 0, a: 1, b: 1}");
  testing::TestContext strict({{"com.ostrandel.cv.stableOrderBy", "true"}});
  try {
    orderBy.call(object({{"a", num(1)}, {"b", str("2")}}), byValue, *strict.context);
    ADD_FAILURE() << "no failure";
  } catch (const InvalidComparisonException& e) {
    EXPECT_EQ(e.message(), "Types `String` and `Number` can not be compared.") << "the sort compares b's value first";
  }
  testing::TestContext lenient({{"com.ostrandel.cv.stableOrderBy", "false"}});
  EXPECT_EQ(testing::valueText(orderBy.call(object({{"a", num(1)}, {"b", str("2")}}), byValue, *lenient.context),
                               *lenient.context),
            R"({a: 1, b: "2"})");
}

// The same criteria declared pure and not: the pure one is called once per item, in item order,
// and the outcome (order, warnings, the failure reported) is the one of the criteria called for
// both operands of every comparison.
class PureCriteriaTest : public OrderByTest {
 protected:
  // What one sort leaves behind, in a form that two runs can be compared by. The text is either
  // the sorted value or "failed: " with the first line of the error, so both endings are compared
  // through the same field.
  struct Outcome {
    std::string text;
    std::vector<std::string> messages;
    std::vector<std::string> seen;
    int calls = 0;
  };
  // The texts of the items, or of the members' values, in order.
  std::vector<std::string> itemTexts(const ValueRef& input) {
    std::vector<std::string> texts;
    const model::Content content = input->evaluate(ctx());
    if (content.is<model::ArraySeqRef>()) {
      const model::ValueIteratorRef items = content.as<model::ArraySeqRef>()->toIterator();
      while (items->hasNext()) texts.push_back(text(items->next()));
    } else {
      const model::PairIteratorRef pairs = content.as<model::ObjectSeqRef>()->toIterator(ctx());
      while (pairs->hasNext()) texts.push_back(text(pairs->next().value()));
    }
    return texts;
  }
  // The items sorted by the item itself, in a context with the stableOrderBy setting given; an
  // item that is a string starting with '!' makes the criteria fail naming it.
  Outcome sort(const ValueRef& input, bool pure, const char* stable) {
    Outcome outcome;
    // The body writes into the local outcome by reference, so the criteria must not be called
    // after this method returns. An item is recorded before it can fail, so a failing one is
    // listed too.
    const NativeCallback::Body body = [&outcome, this](const model::Arguments& a, model::EvaluationContext&) {
      const std::string item = text(a[0]);
      outcome.seen.push_back(item);
      // The text of a string begins with its quote, so the marker is a quote followed by '!'.
      // Searching backwards from position 0 tests only the start of the text.
      if (item.rfind("\"!", 0) == 0) throw std::runtime_error("no key for " + item);
      return a[0];
    };
    const auto criteria = pure ? NativeCallback::makePure({"item", "index"}, body) : NativeCallback::make({"item", "index"}, body);
    const testing::CapturedLog log;
    testing::TestContext settings({{"com.ostrandel.cv.stableOrderBy", stable}});
    const bool isObject = input->valueType(ctx())->baseType(ctx()) == model::RuntimeTypes::ref(model::TypeKind::Object);
    try {
      const ValueRef sorted = isObject ? ObjectOrderByFunctionValue::instance()->call(input, criteria, *settings.context)
                                       : ArrayOrderByFunctionValue::instance()->call(input, criteria, *settings.context);
      // Rendered inside the try block, so a failure that arises only while the result is read also
      // becomes part of the outcome.
      outcome.text = testing::valueText(sorted, *settings.context);
    } catch (const std::exception& e) {
      const std::string what = e.what();
      outcome.text = "failed: " + what.substr(0, what.find('\n'));
    }
    // The mixed-types warning is debounced process-wide, so the second of two runs may not show it.
    outcome.messages = log.messages();
    std::erase_if(outcome.messages, [](const std::string& m) { return m.find("Sorting using values of different types") != std::string::npos; });
    outcome.calls = criteria->calls();
    return outcome;
  }
};

TEST_F(PureCriteriaTest, CalledOncePerItemWithTheOutcomeOfTheObservableSort) {
  struct Case {
    const char* name;
    ValueRef input;
    const char* stable;
    const char* expected;
  };
  // In the first case 1.0, 1 and 1.00 are one number in three forms, so their texts show that ties
  // keep input order. In the later failure "!a" is a string among numbers under the strict
  // setting, yet the criteria's own error is expected: it throws before there is a key whose type
  // could be compared.
  const Case cases[] = {
      {"ties keep their order", array({num(2), dec("1.0"), num(1), num(3), dec("1.00"), num(-4)}), "false",
       "[-4, 1.0, 1, 1.00, 2, 3]"},
      {"mixed types, lenient", array({num(5), num(1), str("10")}), "false", R"([1, "10", 5])"},
      {"mixed types, strict", array({num(5), num(1), str("10")}), "true",
       "failed: Types `String` and `Number` can not be compared."},
      // The first comparison asks for the second item first: that failure is the one reported.
      {"failing criteria", array({str("!zero"), str("!one"), num(1)}), "false", R"(failed: no key for "!one")"},
      {"failing criteria, later", array({num(4), num(3), num(9), str("!a"), num(1), str("!b")}), "true",
       R"(failed: no key for "!a")"},
      {"object members", object({{"b", num(2)}, {"a", num(3)}, {"c", num(1)}, {"d", num(2)}}), "false",
       "{c: 1, b: 2, d: 2, a: 3}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The input is sorted twice and then read again for its item texts, so a case must not use a
    // read-once array.
    const Outcome observable = sort(c.input, false, c.stable);
    const Outcome pure = sort(c.input, true, c.stable);
    EXPECT_EQ(observable.text, c.expected);
    EXPECT_EQ(pure.text, observable.text);
    EXPECT_EQ(pure.messages, observable.messages);
    // Expected texts of failing cases start with "failed", those of the others with a bracket or a
    // brace. The items seen are compared only where the sort succeeds.
    if (c.expected[0] != 'f') {
      EXPECT_EQ(pure.seen, itemTexts(c.input)) << "once per item, in order";
    }
  }
}

// Random keys of every numeric form (64-bit integers, big integers, decimals, equal values in
// different forms) and strings, with the setting off: the comparator is then inconsistent, and the
// order must still be the one the observable sort makes.
TEST_F(PureCriteriaTest, RandomMixedKeysSortAsTheObservableSort) {
  std::mt19937 random(20261227);
  // Some entries are equal numbers with different texts, such as 7 and 7.0 or 1e3 and 1000, so
  // swapped ties show in the result.
  const char* forms[] = {"7", "7.0", "-3", "12345678901234567890123", "-12345678901234567890", "0.5", "1e3", "1000"};
  for (const std::size_t size : {2u, 40u, 700u, 3000u}) {
    std::vector<ValueRef> items;
    for (std::size_t i = 0; i < size; ++i) {
      switch (random() % 4) {
        // The cast comes before the subtraction because the generator's result is unsigned and 10
        // - 50 would wrap around. The keys run from -50 to 49.
        case 0: items.push_back(num(static_cast<std::int64_t>(random() % 100) - 50)); break;
        case 1: items.push_back(dec(forms[random() % std::size(forms)])); break;
        // The generator gives at most 32 bits, so the shifted value stays below 2 to the power 62
        // and fits the signed type.
        case 2: items.push_back(num(static_cast<std::int64_t>(random()) << 30)); break;
        default: items.push_back(size % 2 == 0 ? num(static_cast<std::int64_t>(random() % 7)) : str(std::to_string(random() % 9).c_str()));
      }
    }
    SCOPED_TRACE(size);
    const ValueRef input = array(items);
    const Outcome observable = sort(input, false, "false");
    const Outcome pure = sort(input, true, "false");
    EXPECT_EQ(pure.text, observable.text);
    EXPECT_EQ(pure.messages, observable.messages);
    EXPECT_EQ(pure.calls, static_cast<int>(size));
  }
}

// The sort alone: random inputs come out sorted and stable (equal keys keep their order), and an
// inconsistent comparator still gives a permutation, whatever the sizes of the runs and merges.
TEST(StableMergeSortTest, SortsStablyAndSurvivesAnInconsistentOrder) {
  std::mt19937 random(20240517);
  for (const std::size_t size : {0u, 1u, 2u, 31u, 32u, 33u, 64u, 100u, 1000u, 5000u, 70000u}) {
    std::vector<std::pair<int, std::size_t>> items;
    // The second part of a pair is the original position, which the comparator ignores. With only
    // 50 possible keys the larger inputs are full of ties, and comparing whole pairs reveals any
    // tie that was reordered.
    for (std::size_t i = 0; i < size; ++i) items.emplace_back(static_cast<int>(random() % 50), i);
    auto sorted = items;
    std::size_t comparisons = 0;
    stableMergeSort(sorted, [&](const auto& a, const auto& b) {
      ++comparisons;
      // Keys lie between 0 and 49, so the difference cannot overflow and its sign gives the order.
      return a.first - b.first;
    });
    auto expected = items;
    std::stable_sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    EXPECT_EQ(sorted, expected) << size;

    auto chaotic = items;
    stableMergeSort(chaotic, [&](const auto&, const auto&) { return static_cast<int>(random() % 3) - 1; });
    // The positions make all pairs distinct, so once both lists are fully sorted, a lost or
    // doubled item makes them differ.
    std::sort(chaotic.begin(), chaotic.end());
    auto all = items;
    std::sort(all.begin(), all.end());
    EXPECT_EQ(chaotic, all) << "a permutation of " << size;
  }
}

}  // namespace
}  // namespace corvane::runtime
