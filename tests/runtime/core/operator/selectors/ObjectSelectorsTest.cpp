// Selection on objects: by name and string (value and member paths, namespaces, attributes, the
// remembered position), whole members (.&), by position, descendants and the filter->

#include "runtime/core/operator/selectors/DescendantsSelectorOperator.h"
#include "runtime/core/operator/selectors/FilterSelectorOperator.h"
#include "runtime/core/operator/selectors/IndexSelectorOperator.h"
#include "runtime/core/operator/selectors/ObjectKeyValueSelector.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"
#include "utils/CorvaneVersion.h"
#include "SelectorTestSupport.h"

namespace corvane::selectortest {
namespace {

using namespace corvane::runtime;

class ObjectSelectorsTest : public SelectorTest {};

TEST_F(ObjectSelectorsTest, NameSelectionFindsTheFirstMatchAndReportsMissesAtTheSelector) {
  const auto byName = makeRef<const ObjectNameValueSelectorOperator>(place(), false);
  const auto byString = makeRef<const ObjectStringValueSelectorOperator>(place(), false);
  const SelectCase names[] = {
      {"{a: 1, b: 2}", "b", "2"},
      {"{a: 1, a: 2}", "a", "1"},
      {"{a: null}", "a", "null"},
      {"{a: 1}", "b", "KeyNotFoundException: There is no key named 'b'"},
      {"{}", "a", "KeyNotFoundException: There is no key named 'a'"},
      // A name without namespace takes a key of any namespace; one with a namespace only keys of
      // its URI, whatever the prefix; an empty URI is no namespace.
      {"{ns0#a: 1}", "a", "1"},
      {"{a: 1}", "ns0#a", "KeyNotFoundException: There is no key named 'ns0#a'"},
      {"{ns1#a: 1, alias#a: 2}", "ns0#a", "2"},
      {"{a: 1}", "empty#a", "1"},
  };
  for (const SelectCase& c : names) EXPECT_EQ(select(*byName, c.receiver, c.key), c.expected) << c.receiver << " . " << c.key;

  const SelectCase strings[] = {
      {"{a: 1, b: 2}", "'b'", "2"},
      {"{ns0#a: 1}", "'a'", "1"},
      // The text is one local name: never split at #.
      {"{ns0#a: 1, 'ns0#a': 2}", "'ns0#a'", "2"},
      {"{a: 1}", "'b'", "KeyNotFoundException: There is no key named 'b'"},
  };
  for (const SelectCase& c : strings) EXPECT_EQ(select(*byString, c.receiver, c.key), c.expected) << c.receiver << c.key;

  const Selection missed = byName->select(lit("{a: 1}"), name("b"), ctx());
  ASSERT_FALSE(missed);
  try {
    missed.failure().raise();
  } catch (const core::KeyNotFoundException& e) {
    EXPECT_EQ(e.location(), byName->location());
  }
}

TEST_F(ObjectSelectorsTest, TheSelectedValueCarriesAKeysAttributesWhenTheKeyIsNotPlain) {
  const auto byName = makeRef<const ObjectNameValueSelectorOperator>(place(), true);
  const auto attributeOf = [&](const ValueRef& value) -> std::string {
    auto* capable = dynamic_cast<const model::AttributesCapable*>(value.get());
    if (!capable || !capable->attributes(ctx())) return "none";
    return describe(model::AttributeHelper::attributesAsObject(value, ctx()));
  };
  // Attributes, and a namespace with a URI, make a key not plain; an empty URI does not.
  Selection withAttributes = byName->select(lit("{a @(x: 1): 5}"), name("a"), ctx());
  EXPECT_EQ(describe(withAttributes.value()), "5");
  EXPECT_EQ(attributeOf(withAttributes.value()), "{x: 1}");
  EXPECT_NE(dynamic_cast<const model::AttributeDelegateValue*>(byName->select(lit("{ns0#a: 5}"), name("a"), ctx()).value().get()),
            nullptr);
  const ValueRef plain = lit("{empty#a: 5}");
  EXPECT_EQ(byName->select(plain, name("a"), ctx()).value(),
            plain->evaluate(ctx()).as<model::ObjectSeqRef>()->apply(0, ctx())->value());

  // A value that already carries another key's attributes: kept under a plain key, rewrapped
  // (never nested) under a key that is not plain.
  const ValueRef inner = byName->select(lit("{b @(y: 2): 7}"), name("b"), ctx()).value();
  const ValueRef outerPlain = model::ObjectValues::of({model::KeyValuePair(model::MaterializedKeyValue::of("c"), inner)});
  EXPECT_EQ(attributeOf(byName->select(outerPlain, name("c"), ctx()).value()), "{y: 2}");
  const ValueRef attributedKey = lit("{c @(z: 3): 0}")->evaluate(ctx()).as<model::ObjectSeqRef>()->apply(0, ctx())->key();
  const ValueRef outer = model::ObjectValues::of({model::KeyValuePair(attributedKey, inner)});
  const ValueRef rewrapped = byName->select(outer, name("c"), ctx()).value();
  EXPECT_EQ(attributeOf(rewrapped), "{z: 3}");
  EXPECT_EQ(dynamic_cast<const model::AttributeDelegateValue&>(*rewrapped).wrapped(),
            dynamic_cast<const model::AttributeDelegateValue&>(*inner).wrapped());
}

TEST_F(ObjectSelectorsTest, AStaticSelectionProbesTheRememberedPositionFirst) {
  // One use site of .a over receivers reachable by position.
  const auto site = makeRef<const ObjectNameValueSelectorOperator>(place(), true);
  const auto at = [&](const char* receiver) { return describe(site->select(lit(receiver), name("a"), ctx()).value()); };
  EXPECT_EQ(at("{b: 0, a: 1}"), "1");
  EXPECT_EQ(site->cachedIndex(), 1);
  EXPECT_EQ(at("{a: 2, a: 3}"), "3");  // the key at the remembered position matches: a later duplicate
  EXPECT_EQ(at("{a: 4}"), "4");        // position 1 is outside: a full search, which is remembered
  EXPECT_EQ(site->cachedIndex(), 0);
  EXPECT_EQ(at("{b: 5, c: 6, a: 7}"), "7");
  EXPECT_EQ(site->cachedIndex(), 2);
  EXPECT_EQ(select(*site, "{a: 8, b: 9, c: 10}", "a"), "8");  // position 2 holds another key

  // A computed key (not static) and the setting both answer the first occurrence.
  const auto dynamic = makeRef<const ObjectNameValueSelectorOperator>(place(), false);
  EXPECT_EQ(select(*dynamic, "{b: 0, a: 1}", "a"), "1");
  EXPECT_EQ(select(*dynamic, "{a: 2, a: 3}", "a"), "2");
  EXPECT_EQ(dynamic->cachedIndex(), -1);

  // The flag is honoured by scripts of the levels that kept the old behaviour.
  corvane::testing::TestContext firstAlways({{"com.ostrandel.cv.valueSelector.selectsAlwaysFirst", "true"}},
                                            makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion::apply("2.4")));
  const auto setting = makeRef<const ObjectNameValueSelectorOperator>(place(), true);
  EXPECT_EQ(describe(setting->select(lit("{b: 0, a: 1}"), name("a"), *firstAlways.context).value()), "1");
  EXPECT_EQ(describe(setting->select(lit("{a: 2, a: 3}"), name("a"), *firstAlways.context).value()), "2");
  EXPECT_EQ(setting->cachedIndex(), -1);

  // The setting belongs to each context's services, not to the use site: one site, remembering
  // position 1, alternates between the two contexts.
  EXPECT_EQ(at("{b: 0, a: 1}"), "1");
  for (int round = 0; round < 3; ++round) {
    EXPECT_EQ(describe(site->select(lit("{a: 2, a: 3}"), name("a"), *firstAlways.context).value()), "2") << round;
    EXPECT_EQ(at("{a: 2, a: 3}"), "3") << round;
  }
}

TEST_F(ObjectSelectorsTest, KeyValueSelectorsAnswerObjectsOfWholeMembers) {
  const auto set = ObjectKeyValueSelector::value(place());
  ASSERT_EQ(set.size(), 5u);
  const auto& byString = set[0];
  const auto& byName = set[1];
  const auto& byIndex = set[2];
  const SelectCase cases[] = {
      {"{a: 1, b: 2, a: 3}", "a", "{a: 1, a: 3}"},
      {"{a: 1, b: 2}", "b", "{b: 2}"},
      {"{ns0#a: 1, a: 2, ns1#a: 3}", "ns0#a", "{ns0#a: 1}"},
      {"{ns0#a: 1, a: 2}", "a", "{ns0#a: 1, a: 2}"},
      {"{a: 1}", "b", "KeyNotFoundException: There is no key named 'b'"},
      {"{}", "a", "KeyNotFoundException: There is no key named 'a'"},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(*byName, c.receiver, c.key), c.expected) << c.receiver << c.key;
  EXPECT_EQ(select(*byString, "{a: 1, ns0#a: 2}", "'a'"), "{a: 1, ns0#a: 2}");

  const SelectCase indexes[] = {
      {"{a: 1, b: 2, c: 3}", "0", "{a: 1}"},
      {"{a: 1, b: 2, c: 3}", "2", "{c: 3}"},
      {"{a: 1, b: 2, c: 3}", "-1", "{c: 3}"},
      {"{a: 1, b: 2, c: 3}", "-3", "{a: 1}"},
      {"{a: 1, b: 2, c: 3}", "1.9", "{b: 2}"},
      {"{a: 1, b: 2, c: 3}", "-0.5", "{a: 1}"},
      {"{a: 1, b: 2, c: 3}", "4294967296", "{a: 1}"},
      {"{a: 1, b: 2, c: 3}", "3", "IndexOutOfBoundsException: Index 3 is out of bounds. Boundary is defined as [0 to 3]."},
      {"{a: 1, b: 2, c: 3}", "-4", "IndexOutOfBoundsException: Index -4 is out of bounds. Boundary is defined as [0 to 3]."},
      {"{}", "-1", "IndexOutOfBoundsException: Index -1 is out of bounds. Boundary is defined as [0 to 0]."},
  };
  for (const SelectCase& c : indexes) EXPECT_EQ(select(*byIndex, c.receiver, c.key), c.expected) << c.receiver << c.key;

  // Keys keep their attributes; the name form reports the selector, the index form nothing.
  const ValueRef selected = byName->select(lit("{a @(x: 1): 1}"), name("a"), ctx()).value();
  const model::KeyValuePair member = *selected->evaluate(ctx()).as<model::ObjectSeqRef>()->apply(0, ctx());
  EXPECT_EQ(describe(model::AttributeHelper::attributesAsObject(member.key(), ctx())), "{x: 1}");
  EXPECT_EQ(selected->location(), byName->location());
  EXPECT_EQ(byIndex->select(lit("{a: 1}"), lit("0"), ctx()).value()->location(), parser::UnknownLocation::ref());
}

TEST_F(ObjectSelectorsTest, IndexSelectionAnswersTheValueUnderItsKey) {
  const auto byIndex = makeRef<const ObjectIndexSelectorOperator>(place());
  const SelectCase cases[] = {
      {"{a: 1, b: 2, c: 3}", "0", "1"},
      {"{a: 1, b: 2, c: 3}", "2", "3"},
      {"{a: 1, b: 2, c: 3}", "-1", "3"},
      {"{a: 1, b: 2, c: 3}", "-3", "1"},
      {"{a: 1, b: 2, c: 3}", "-1.5", "3"},
      {"{a: 1, a: 2}", "1", "2"},
      {"{a: 1, b: 2, c: 3}", "3", "IndexOutOfBoundsException: Index 3 is out of bounds. Boundary is defined as [0 to 3]."},
      {"{a: 1, b: 2, c: 3}", "-4", "IndexOutOfBoundsException: Index -4 is out of bounds. Boundary is defined as [0 to 3]."},
      {"{}", "0", "IndexOutOfBoundsException: Index 0 is out of bounds. Boundary is defined as [0 to 0]."},
  };
  for (const SelectCase& c : cases) EXPECT_EQ(select(*byIndex, c.receiver, c.key), c.expected) << c.receiver << c.key;
  const ValueRef selected = byIndex->select(lit("{a @(x: 1): 5}"), lit("-1"), ctx()).value();
  EXPECT_EQ(describe(model::AttributeHelper::attributesAsObject(selected, ctx())), "{x: 1}");

  // A read-once object is read as far as the index; a miss names the members it had.
  const auto streamed = [&] {
    const model::ObjectSeqRef members = lit("{a: 1, b: 2}")->evaluate(ctx()).as<model::ObjectSeqRef>();
    return makeRef<const model::ObjectSeqObjectValue>(makeRef<model::IteratorObjectSeq>(members->toIterator(ctx())));
  };
  EXPECT_EQ(outcome(byIndex->select(streamed(), lit("1"), ctx())), "2");
  EXPECT_EQ(outcome(byIndex->select(streamed(), lit("5"), ctx())),
            "IndexOutOfBoundsException: Index 5 is out of bounds. Boundary is defined as [0 to 2].");
}

// An object whose members come from a cursor that fails at its second member (a read error).
ValueRef objectFailingAfterOneMember() {
  int produced = 0;
  model::PairIteratorRef members = model::makeFunctionIterator<model::KeyValuePair>(
      [produced]() mutable -> std::optional<model::KeyValuePair> {
        if (produced++ == 0) return model::KeyValuePair(model::MaterializedKeyValue::of("a"), model::NumberValue::apply(1));
        throw core::UserException(parser::UnknownLocation::ref(), "the input broke");
      });
  return makeRef<const model::ObjectSeqObjectValue>(makeRef<model::IteratorObjectSeq>(std::move(members)));
}

TEST_F(ObjectSelectorsTest, ANegativeIndexMasksOnlyAPositionBeforeTheFirstMember) {
  const auto byIndex = makeRef<const ObjectIndexSelectorOperator>(place());
  const auto byIndexKey = makeRef<const ObjectIndexKeyOperator>(place());
  EXPECT_THROW(byIndex->select(objectFailingAfterOneMember(), lit("-1"), ctx()), core::UserException);
  EXPECT_THROW(byIndexKey->select(objectFailingAfterOneMember(), lit("-1"), ctx()), core::UserException);
  EXPECT_EQ(describe(byIndex->select(objectFailingAfterOneMember(), lit("0"), ctx()).value()), "1");
}

TEST_F(ObjectSelectorsTest, DescendantsWalkMemberValuesDepthFirst) {
  const DescendantsCase cases[] = {
      {"{a: {b: 1}, c: [2, {d: 3}]}", "[{b: 1}, 1, [2, {d: 3}], 2, {d: 3}, 3]",
       "[{a: {b: 1}, c: [2, {d: 3}]}, {b: 1}, 1, [2, {d: 3}], 2, {d: 3}, 3]"},
      {"{a: 1, b: {c: 2}}", "[1, {c: 2}, 2]", "[{a: 1, b: {c: 2}}, 1, {c: 2}, 2]"},
      {"{a: [1, [2]]}", "[[1, [2]], 1, [2], 2]", "[{a: [1, [2]]}, [1, [2]], 1, [2], 2]"},
      {"{}", "[]", "[{}]"},
  };
  expectDescendants(cases, 1);
  const auto set = DescendantsSelectorOperator::value(false, place());
  const auto& objectForm = *set[1];
  const ValueRef walked = objectForm.select(lit("{a @(x: 1): 5}"), ctx()).value();
  EXPECT_EQ(walked->location(), objectForm.location());
  const ValueRef first = walked->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator()->next();
  EXPECT_EQ(describe(model::AttributeHelper::attributesAsObject(first, ctx())), "{x: 1}");
}

TEST_F(ObjectSelectorsTest, TheFilterKeepsMembersWhoseConditionHolds) {
  const auto filter = makeRef<const ObjectFilterSelectorOperator>(place());
  std::vector<std::string> seen;
  const auto over5 = makeRef<const TestCondition>([&](const model::Arguments& args, model::EvaluationContext& c) {
    seen.push_back(args[1]->evaluate(c).toString() + "@" + args[2]->evaluate(c).toString());
    return args[0]->evaluate(c).asNumber() > model::Number(5);
  });
  EXPECT_EQ(outcome(filter->select(lit("{a: 1, b: 7, a: 9}"), over5, ctx())), "{b: 7, a: 9}");
  EXPECT_EQ(seen, (std::vector<std::string>{"a@0", "b@1", "a@2"}));

  // The call tests members up to the first kept one; the rest as the result is read.
  seen.clear();
  const ValueRef kept = filter->select(lit("{a: 6, b: 1, c: 8}"), over5, ctx()).value();
  EXPECT_EQ(seen.size(), 1u);
  EXPECT_EQ(describe(kept), "{a: 6, c: 8}");

  const auto never = makeRef<const TestCondition>([](const model::Arguments&, model::EvaluationContext&) { return false; });
  EXPECT_EQ(outcome(filter->select(lit("{a: 1}"), never, ctx())),
            "EmptyFilterSelectorException: Filter condition didn't match any result.");
  EXPECT_EQ(outcome(filter->select(lit("{}"), never, ctx())),
            "EmptyFilterSelectorException: Filter condition didn't match any result.");
  EXPECT_EQ(never->calls, 1);
}

}  // namespace
}  // namespace corvane::selectortest
