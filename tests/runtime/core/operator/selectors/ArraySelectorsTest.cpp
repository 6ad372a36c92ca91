// Selection on arrays: by name over every object, every value of a name, whole members of every
// object, by position and range, the filter and the descendants.

#include <limits>

#include "model/values/wrappers/DelegateValues.h"
#include "runtime/core/functions/collections/FilterFunctionValue.h"
#include "runtime/core/operator/selectors/DescendantsSelectorOperator.h"
#include "runtime/core/operator/selectors/FilterSelectorOperator.h"
#include "runtime/core/operator/selectors/IndexSelectorOperator.h"
#include "runtime/core/operator/selectors/MultiValueSelectorOperator.h"
#include "runtime/core/operator/selectors/ObjectKeyValueSelector.h"
#include "runtime/core/operator/selectors/RangeSelectorOperator.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"
#include "SelectorTestSupport.h"

namespace corvane::selectortest {
namespace {

using namespace corvane::runtime;

// Items evaluated only when asked for, counting how many were.
struct CountedItems {
  // Total number of item evaluations so far, so a test can read it after the selection and again
  // after the result is read.
  int evaluated = 0;
  // Building the array evaluates nothing. The closures keep a pointer to this object, so it must
  // outlive the array and any result that still reads from it.
  ValueRef array(std::vector<ValueRef> items) {
    std::vector<ValueRef> lazy;
    for (ValueRef& item : items) {
      lazy.push_back(model::LazyValue::apply([this, item] {
        ++evaluated;
        return item;
      }, {}));
    }
    return model::ArrayValues::of(std::move(lazy));
  }
};

// A read-once array of the numbers 0, 1, ... count - 1 that fails with a read error at `failAt`.
ValueRef streamedNumbers(int count, int failAt = -1) {
  // The closure takes its own copy and advances it, which is why the lambda is mutable; the
  // position lives as long as the iterator.
  int next = 0;
  return makeRef<const model::IteratorArrayValue>(
      model::makeFunctionIterator<ValueRef>([next, count, failAt]() mutable -> std::optional<ValueRef> {
        // Tested before the end of the data, so a failAt equal to count throws instead of ending
        // the array. The default of -1 never matches, because next starts at 0 and only grows.
        // With count 10 and failAt 4, the numbers 0 to 3 come out and the fifth read throws.
        if (next == failAt) throw core::UserException(parser::UnknownLocation::ref(), "the input broke");
        if (next == count) return std::nullopt;
        return model::NumberValue::apply(next++);
      }));
}

// An object whose first key fails when evaluated (a read error inside the item).
ValueRef objectWithBrokenKey() {
  // The failure waits inside the lazy key, so building the object succeeds and only a search that
  // looks at the key meets it.
  const ValueRef broken = model::LazyValue::apply(
      []() -> ValueRef { throw core::UserException(parser::UnknownLocation::ref(), "the key broke"); }, {});
  // The good member comes second on purpose: a search for name has to pass the broken key first,
  // and one that swallowed the failure would wrongly find 1.
  return model::ObjectValues::of({model::KeyValuePair(broken, model::NumberValue::apply(0)),
                                  model::KeyValuePair(model::MaterializedKeyValue::of("name"), model::NumberValue::apply(1))});
}

class ArraySelectorsTest : public SelectorTest {};

TEST_F(ArraySelectorsTest, NameSelectionTakesTheFirstValueOfEveryObjectItem) {
  const auto byName = makeRef<const ArrayNameValueSelectorOperator>(place());
  const auto byString = makeRef<const ArrayStringValueSelectorOperator>(place());
  // Items that are not objects are passed over, and nested arrays are not entered, so the 9 in
  // [{name: 9}] is not found. A null value still counts as found. A qualified name matches only
  // its own namespace, while a plain name matches a key in any namespace: id gives 1 from ns0#id
  // and 4 from ns1#id. If no item contributes, the selection is a miss and not an empty array.
  const SelectCase cases[] = {
      {"[{name: 1}, {other: 2}, {name: 3}]", "name", "[1, 3]"},
      {"[{name: 1, name: 2}]", "name", "[1]"},
      {"[{name: null}]", "name", "[null]"},
      {"[{a: 1}, 5, true, null, [{name: 9}], {name: 2}]", "name", "[2]"},
      {"[]", "name", "KeyNotFoundException: There is no key named 'name'"},
      {"[1, 2]", "name", "KeyNotFoundException: There is no key named 'name'"},
      {"[{a: 1}]", "name", "KeyNotFoundException: There is no key named 'name'"},
      {"[{ns0#id: 1, id: 2, ns1#id: 3}, {id: 4}]", "ns0#id", "[1]"},
      {"[{ns0#id: 1, id: 2}, {ns1#id: 4}]", "id", "[1, 4]"},
      {"[{a: 1}]", "empty#a", "[1]"},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(*byName, c.receiver, c.key), c.expected) << c.receiver << c.key;
  EXPECT_EQ(select(*byString, "[{id: 1}, {id: 2}]", "'id'"), "[1, 2]");
  // A string key is taken literally: 'ns0#id' is not split into prefix and name, so it finds the
  // member whose whole name is that text and gives 2, not 1.
  EXPECT_EQ(select(*byString, "[{ns0#id: 1, 'ns0#id': 2}]", "'ns0#id'"), "[2]");

  // Every item from its first member: the remembered position plays no part.
  const auto literal = makeRef<const ArrayNameValueSelectorOperator>(place(), true);
  // In the first item a is at position 1. Starting the second item from that position would give
  // 3, while starting from its first member gives 2.
  EXPECT_EQ(select(*literal, "[{b: 0, a: 1}, {a: 2, a: 3}]", "a"), "[1, 2]");
  const Selection result = byName->select(lit("[{a: 1}]"), name("a"), ctx());
  EXPECT_EQ(result.value()->location(), byName->location());
}

TEST_F(ArraySelectorsTest, AnItemIsSkippedOnlyWhenNothingIsFoundInIt) {
  const auto byName = makeRef<const ArrayNameValueSelectorOperator>(place());
  // The failure of an item's key is not a missing key: it propagates, at the call for the items up
  // to the first value, while the result is read for the later ones.
  EXPECT_THROW(byName->select(model::ArrayValues::of({objectWithBrokenKey(), lit("{name: 2}")}), name("name"), ctx()),
               core::UserException);
  // The good item now comes first, so the call finds its value and returns before touching the
  // broken key.
  const Selection later = byName->select(model::ArrayValues::of({lit("{name: 2}"), objectWithBrokenKey()}), name("name"), ctx());
  ASSERT_TRUE(later);
  // Reading the whole result reaches the second item, and its failure must come out here instead
  // of the item being dropped.
  EXPECT_THROW(describe(later.value()), core::UserException);

  const auto all = makeRef<const KeyMultiValueSelectorOperator>(place());
  const auto allOverArray = makeRef<const ArrayMultiValueSelectorOperator>(place());
  const Selection multi = allOverArray->select(model::ArrayValues::of({lit("{name: 1}"), objectWithBrokenKey()}), name("name"), ctx());
  ASSERT_TRUE(multi);
  // Stepping by hand shows the exact moment of the failure: the first value is delivered, and only
  // the request for the next one throws.
  auto items = multi.value()->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator();
  EXPECT_EQ(describe(items->next()), "1");
  EXPECT_THROW(items->next(), core::UserException);
}

TEST_F(ArraySelectorsTest, SelectionsOverItemsStopAtTheFirstContributingItem) {
  const auto byName = makeRef<const ArrayNameValueSelectorOperator>(place());
  const auto allOf = makeRef<const ArrayMultiValueSelectorOperator>(place());
  const auto keyFilter = makeRef<const ArrayObjectNameFilterOperator>(place());
  const BinarySelectorOperator* selectors[] = {byName.get(), allOf.get(), keyFilter.get()};
  for (const BinarySelectorOperator* selector : selectors) {
    // A fresh counter for each selector. It is declared before the array and the selection, so it
    // is destroyed after them, as the lazy items require.
    CountedItems items;
    const ValueRef array = items.array({lit("{a: 0}"), lit("{name: 1}"), lit("{name: 2}"), lit("{name: 3}")});
    const Selection selected = selector->select(array, name("name"), ctx());
    ASSERT_TRUE(selected);
    // The first item has no name and the second has one, so two evaluations are enough to know
    // that the selection is not a miss.
    EXPECT_EQ(items.evaluated, 2);
    describe(selected.value());
    // Four in total and not six: reading the result goes on with the last two items and does not
    // evaluate the first two again.
    EXPECT_EQ(items.evaluated, 4);
  }
}

TEST_F(ArraySelectorsTest, MultiValueSelectionTakesEveryValueOfTheName) {
  const auto onObject = makeRef<const KeyMultiValueSelectorOperator>(place());
  const auto onArray = makeRef<const ArrayMultiValueSelectorOperator>(place());
  // Duplicates are kept in member order. As with single selection, a plain name takes members of
  // any namespace and a qualified one only its own: ns0#a gives [1], and a gives [1, 3] or [1, 2]
  // depending on the object.
  const SelectCase objects[] = {
      {"{a: 1, b: 2, a: 3}", "a", "[1, 3]"},
      {"{ns0#a: 1, a: 2, ns1#a: 3}", "ns0#a", "[1]"},
      {"{ns0#a: 1, a: 2}", "a", "[1, 2]"},
      {"{a: 1}", "b", "KeyNotFoundException: There is no key named 'b'"},
  };
  for (const SelectCase& c : objects) EXPECT_EQ(select(*onObject, c.receiver, c.key), c.expected) << c.receiver;
  // The values of the items are joined into one flat array, not one array for each item. Items
  // without the name add nothing, and a nested array is not searched.
  const SelectCase arrays[] = {
      {"[{a: 1, a: 2}, {b: 0}, {a: 3}]", "a", "[1, 2, 3]"},
      {"[1, null, {a: 1}, [{a: 5}]]", "a", "[1]"},
      {"[]", "a", "KeyNotFoundException: There is no key named 'a'"},
      {"[{b: 1}]", "a", "KeyNotFoundException: There is no key named 'a'"},
  };
  for (const SelectCase& c : arrays) EXPECT_EQ(select(*onArray, c.receiver, c.key), c.expected) << c.receiver;

  // Each value answers the attributes of its own occurrence.
  const ValueRef values = onObject->select(lit("{item @(id: 1): 'x', item @(id: 2): 'y'}"), name("item"), ctx()).value();
  std::vector<std::string> ids;
  for (auto it = values->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator(); it->hasNext();) {
    // The two members share a name and differ only in their key's attributes, so looking the
    // attributes up again by name would give id 1 twice.
    ids.push_back(describe(model::AttributeHelper::attributesAsObject(it->next(), ctx())));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"{id: 1}", "{id: 2}"}));
}

TEST_F(ArraySelectorsTest, KeyFilterKeepsTheMatchingMembersOfEveryObjectItem) {
  const auto set = ObjectKeyValueSelector::value(place());
  // The selector for arrays is picked by its position in the set, so a change in the set's order
  // would point this test at another selector.
  const auto& onArray = set[3];
  // The result keeps whole members with their keys, grouped by item. An item without a match, such
  // as {b: 4}, is dropped instead of being left as an empty object, and duplicates inside one item
  // stay together.
  const SelectCase cases[] = {
      {"[{a: 1, b: 2, a: 3}, {b: 4}, {a: 5}]", "a", "[{a: 1, a: 3}, {a: 5}]"},
      {"[1, true, null, [{a: 1}], {a: 2}]", "a", "[{a: 2}]"},
      {"[{ns0#id: 1, id: 2}, {ns1#id: 3}]", "ns0#id", "[{ns0#id: 1}]"},
      {"[{ns0#id: 1, id: 2}, {ns1#id: 3}]", "id", "[{ns0#id: 1, id: 2}, {ns1#id: 3}]"},
      {"[]", "a", "KeyNotFoundException: There is no key named 'a'"},
      {"[{b: 1}]", "a", "KeyNotFoundException: There is no key named 'a'"},
      {"[1, 2]", "a", "KeyNotFoundException: There is no key named 'a'"},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(*onArray, c.receiver, c.key), c.expected) << c.receiver << c.key;
  // The broken key comes before any match, so the call itself has to read it; the failure must not
  // be turned into a missing key.
  EXPECT_THROW(onArray->select(model::ArrayValues::of({objectWithBrokenKey()}), name("name"), ctx()), core::UserException);
}

// A bounded array of more than 2^31 items whose item i is the number i.
class HugeNumbersSeq final : public model::BoundedArraySeq {
 public:
  // 2^32, which does not fit in 32 bits: cut to that width the size would become 0.
  static constexpr std::int64_t kSize = std::int64_t{1} << 32;
  // Items are computed from the index, so no storage is needed; an index outside the range gives a
  // null reference.
  ValueRef apply(std::int64_t index, model::EvaluationContext&) override {
    return index >= 0 && index < kSize ? model::NumberValue::apply(index) : nullptr;
  }
  bool materialized() const override { return true; }
  std::int64_t size() override { return kSize; }
  // Walking 2^32 items would take far too long, so a selection that tries to iterate fails at
  // once. Only size and apply may be used.
  model::ValueIteratorRef toIterator() override { throw std::logic_error("not walked"); }
  model::ValueSeqRef toSeq() override { throw std::logic_error("not walked"); }
};

TEST_F(ArraySelectorsTest, IndexSelectionCountsNegativePositionsFromTheEnd) {
  const auto byIndex = makeRef<const ArrayIndexSelectorOperator>(place());
  // Fractions are cut toward zero before the sign matters: 1.9 becomes 1, and -0.5 becomes 0 and
  // so means the first item. A negative index has the size added: -1 on three items is position 2.
  // The failure message shows the index as it was asked for, -4 and not -1, and gives the size as
  // the upper boundary.
  const SelectCase cases[] = {
      {"[1, 2, 3]", "0", "1"},
      {"[1, 2, 3]", "2", "3"},
      {"[1, 2, 3]", "-1", "3"},
      {"[1, 2, 3]", "-3", "1"},
      {"[1, 2, 3]", "1.9", "2"},
      {"[1, 2, 3]", "-0.5", "1"},
      {"[1, 2, 3]", "3", "IndexOutOfBoundsException: Index 3 is out of bounds. Boundary is defined as [0 to 3]."},
      {"[1, 2, 3]", "-4", "IndexOutOfBoundsException: Index -4 is out of bounds. Boundary is defined as [0 to 3]."},
      {"[]", "0", "IndexOutOfBoundsException: Index 0 is out of bounds. Boundary is defined as [0 to 0]."},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(*byIndex, c.receiver, c.key), c.expected) << c.receiver << c.key;

  // The array's own item; a streamed array read only as far as the index.
  const ValueRef array = lit("[1, 2, 3]");
  EXPECT_EQ(byIndex->select(array, lit("1"), ctx()).value(), array->evaluate(ctx()).as<model::ArraySeqRef>()->apply(1, ctx()));
  CountedItems items;
  EXPECT_EQ(describe(byIndex->select(items.array({lit("1"), lit("2"), lit("3"), lit("4")}), lit("2"), ctx()).value()), "3");
  // Only the item asked for is evaluated; the two before it are stepped over without being run.
  EXPECT_EQ(items.evaluated, 1);
  // A position from the end needs the size, so the stream has to be read through: 5 - 2 is
  // position 3, which holds the number 3.
  EXPECT_EQ(outcome(byIndex->select(streamedNumbers(5), lit("-2"), ctx())), "3");
  EXPECT_EQ(outcome(byIndex->select(streamedNumbers(5), lit("7"), ctx())),
            "IndexOutOfBoundsException: Index 7 is out of bounds. Boundary is defined as [0 to 5].");

  // Past 2^31 items a position from the end stays exact.
  const ValueRef huge = makeRef<const model::DefaultArrayValue>(makeRef<HugeNumbersSeq>());
  // 4294967296 - 1 is 4294967295. Since item i is the number i, the answer shows directly which
  // position was used.
  EXPECT_EQ(outcome(byIndex->select(huge, lit("-1"), ctx())), "4294967295");
  EXPECT_EQ(outcome(byIndex->select(huge, lit("-4294967296"), ctx())), "0");
  // A position from the start beyond 2147483647 must not be narrowed to 32 bits either.
  EXPECT_EQ(outcome(byIndex->select(huge, lit("3000000000"), ctx())), "3000000000");
}

TEST_F(ArraySelectorsTest, RangeSelectionSlicesForwardOrBackward) {
  const auto byRange = makeRef<const ArrayRangeSelectorOperator>(place());
  // Both ends are included, and a start larger than the end reverses the order: 2 to 1 gives [3,
  // 2]. Negative ends are resolved first, so 0 to -1 is the whole array. Unlike index selection,
  // the message shows the resolved position, -5 + 4 = -1, and the last valid position as the
  // boundary, which is -1 for an empty array.
  const SelectCase cases[] = {
      {"[1, 2, 3, 4]", "1 to 2", "[2, 3]"},
      {"[1, 2, 3, 4]", "2 to 1", "[3, 2]"},
      {"[1, 2, 3, 4]", "0 to -1", "[1, 2, 3, 4]"},
      {"[1, 2, 3, 4]", "-1 to 0", "[4, 3, 2, 1]"},
      {"[1, 2, 3, 4]", "1 to 1", "[2]"},
      {"[1, 2, 3, 4]", "1 to 4", "IndexOutOfBoundsException: Index 4 is out of bounds. Boundary is defined as [0 to 3]."},
      {"[1, 2, 3, 4]", "-5 to 1", "IndexOutOfBoundsException: Index -1 is out of bounds. Boundary is defined as [0 to 3]."},
      {"[]", "0 to 0", "IndexOutOfBoundsException: Index 0 is out of bounds. Boundary is defined as [0 to -1]."},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(*byRange, c.receiver, c.key), c.expected) << c.receiver << c.key;
  // A miss carries no place of its own, while a found range reports the operator, as the next
  // check shows.
  EXPECT_EQ(reasonLocation(byRange->select(lit("[1]"), lit("0 to 1"), ctx())), parser::UnknownLocation::ref());
  EXPECT_EQ(byRange->select(lit("[1, 2]"), lit("0 to 1"), ctx()).value()->location(), byRange->location());

  // A streamed array: read up to the larger end; an end past its data is a miss, a read error
  // is not.
  EXPECT_EQ(outcome(byRange->select(streamedNumbers(10), lit("3 to 2"), ctx())), "[3, 2]");
  // The stream holds 0, 1 and 2, so it ends before position 5 is reached; by then its size is
  // known and the boundary can be given.
  EXPECT_EQ(outcome(byRange->select(streamedNumbers(3), lit("1 to 5"), ctx())),
            "IndexOutOfBoundsException: Index 5 is out of bounds. Boundary is defined as [0 to 2].");
  // The error at 4 lies inside the requested 0 to 5 and comes out at the call, because the range
  // is read there up to its larger end.
  EXPECT_THROW(byRange->select(streamedNumbers(10, 4), lit("0 to 5"), ctx()), core::UserException);
}

TEST_F(ArraySelectorsTest, FilterRunsTheConditionUpToTheFirstKeptItemAtTheCall) {
  const auto set = FilterSelectorOperator::value(place());
  const auto& filter = set[0];
  // The condition receives the item as its first argument and the position as its second; this one
  // looks only at the item.
  const auto greaterThan2 = makeRef<const TestCondition>([](const model::Arguments& args, model::EvaluationContext& c) {
    return args[0]->evaluate(c).asNumber() > model::Number(2);
  });
  // Looks only at the position, which counts from 0, so [5, 6, 7] keeps 6.
  const auto indexIs1 = makeRef<const TestCondition>([](const model::Arguments& args, model::EvaluationContext& c) {
    return args[1]->evaluate(c).asNumber() == model::Number(1);
  });
  EXPECT_EQ(outcome(filter->select(lit("[1, 2, 3, 4]"), greaterThan2, ctx())), "[3, 4]");
  EXPECT_EQ(outcome(filter->select(lit("[5, 6, 7]"), indexIs1, ctx())), "[6]");
  // The result is the filter built-in's, located there.
  EXPECT_EQ(filter->select(lit("[3]"), greaterThan2, ctx()).value()->location(),
            runtime::ArrayFilterFunctionValue::instance()->location());
  // A filter that keeps nothing is a miss, not an empty array, and an empty receiver ends the same
  // way.
  EXPECT_EQ(outcome(filter->select(lit("[1, 2]"), greaterThan2, ctx())),
            "EmptyFilterSelectorException: Filter condition didn't match any result.");
  EXPECT_EQ(outcome(filter->select(lit("[]"), greaterThan2, ctx())),
            "EmptyFilterSelectorException: Filter condition didn't match any result.");

  // A result that is the text "true" keeps the item: the Boolean coercion decides.
  class TextTrue final : public core::BaseBinaryFunctionValue {
   public:
    parser::LocationRef location() const override { return parser::UnknownLocation::ref(); }
    model::TypeRef L() const override { return model::RuntimeTypes::ref(model::TypeKind::Any); }
    model::TypeRef R() const override { return model::RuntimeTypes::ref(model::TypeKind::Any); }
    // Returns text where a condition normally returns a Boolean, so the item is kept only if the
    // filter coerces the result.
    ValueRef doExecute(const ValueRef&, const ValueRef&, model::EvaluationContext&) const override {
      return model::StringValue::fromUtf8("true");
    }
  };
  EXPECT_EQ(outcome(filter->select(lit("[1]"), makeRef<const TextTrue>(), ctx())), "[1]");

  // One test at the call when the first item is kept; a condition failing on a later item fails
  // when the result is read.
  int calls = 0;
  const auto failsOnThird = makeRef<const TestCondition>([&](const model::Arguments& args, model::EvaluationContext& c) {
    // The counter is captured by reference, so the test can see how many items have been tried;
    // the third try throws.
    if (++calls == 3) throw core::UserException(parser::UnknownLocation::ref(), "condition broke");
    return args[0]->evaluate(c).asNumber() > model::Number(0);
  });
  const Selection kept = filter->select(lit("[1, 2, 3]"), failsOnThird, ctx());
  ASSERT_TRUE(kept);
  // The first item passes, so the call knows it is not a miss and leaves the other two untested.
  EXPECT_EQ(calls, 1);
  EXPECT_THROW(describe(kept.value()), core::UserException);
}

TEST_F(ArraySelectorsTest, DescendantsFlattenDepthFirst) {
  // Each row gives the receiver, the walk without it, and the walk with it in front. A container
  // comes just before its own contents: [2, 3] is followed by 2 and 3 before the next sibling.
  // Objects contribute their values, not their keys. An empty array gives an empty result and not
  // a miss.
  const DescendantsCase cases[] = {
      {"[1, [2, 3], {a: 4, b: [5]}]", "[1, [2, 3], 2, 3, {a: 4, b: [5]}, 4, [5], 5]",
       "[[1, [2, 3], {a: 4, b: [5]}], 1, [2, 3], 2, 3, {a: 4, b: [5]}, 4, [5], 5]"},
      {"[1, true, null]", "[1, true, null]", "[[1, true, null], 1, true, null]"},
      {"[[1, [2]]]", "[[1, [2]], 1, [2], 2]", "[[[1, [2]]], [1, [2]], 1, [2], 2]"},
      {"[{a: {b: 1}}]", "[{a: {b: 1}}, {b: 1}, 1]", "[[{a: {b: 1}}], {a: {b: 1}}, {b: 1}, 1]"},
      {"[]", "[]", "[[]]"},
  };
  expectDescendants(cases, 0);
  // Nothing below the receiver is read at the call.
  CountedItems items;
  const Selection walked = DescendantsSelectorOperator::value(false, place())[0]->select(items.array({lit("[1]"), lit("{a: 2}")}), ctx());
  // The call returns a result without having looked at the items, so the walk happens only while
  // the result is read.
  EXPECT_EQ(items.evaluated, 0);
  EXPECT_EQ(describe(walked.value()), "[[1], 1, {a: 2}, 2]");
}

}  // namespace
}  // namespace corvane::selectortest
