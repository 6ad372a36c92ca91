// The compiler's selector table, the dispatch of a set by operand kinds, and selection over null.

#include "core/exception/FunctionCallExceptions.h"
#include "model/values/wrappers/DelegateValues.h"
#include "runtime/core/operator/selectors/AttributeSelectorOperator.h"
#include "runtime/core/operator/selectors/DescendantsSelectorOperator.h"
#include "runtime/core/operator/selectors/FilterSelectorOperator.h"
#include "runtime/core/operator/selectors/IndexSelectorOperator.h"
#include "runtime/core/operator/selectors/MultiValueSelectorOperator.h"
#include "runtime/core/operator/selectors/ObjectKeyValueSelector.h"
#include "runtime/core/operator/selectors/RangeSelectorOperator.h"
#include "runtime/core/operator/selectors/SchemaValueSelectorOperator.h"
#include "runtime/core/operator/selectors/SelectorTable.h"
#include "runtime/core/operator/selectors/TemporalValueSelectorOperator.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"
#include "SelectorTestSupport.h"

namespace corvane::selectortest {
namespace {

using namespace corvane::runtime;
using model::TypeKind;

// Receiver and key kinds of every member: "Object/Name Object/String ...".
template <class Set>
std::string kindsOf(const Set& set) {
  std::string text;
  for (const auto& member : set) {
    if (!text.empty()) text += ' ';
    for (const auto& param : member->parameters()) text += (text.empty() || text.back() == ' ' ? "" : "/") + param.type->name();
  }
  return text;
}

class SelectorTableTest : public SelectorTest {};

TEST_F(SelectorTableTest, EverySelectorIdentifierHasItsSetInDispatchOrder) {
  SelectorSite site{place()};
  const struct {
    const grammar::BinaryOpIdentifier* op;
    bool numberKey;
    const char* kinds;
  } binary[] = {
      {&grammar::ValueSelectorOpId, false,
       "Object/Name Object/String Array/Name Array/String Date/Name DateTime/Name LocalDateTime/Name Time/Name "
       "LocalTime/Name Period/Name Null/Name"},
      {&grammar::DynamicSelectorOpId, true, "Array/Number Object/Number String/Number Binary/Number Null/Number"},
      {&grammar::DynamicSelectorOpId, false,
       "Object/String Object/Name Object/Number Array/Number String/Number Binary/Number Array/String Array/Name "
       "Date/Name DateTime/Name LocalDateTime/Name Time/Name LocalTime/Name Period/Name Array/Range Binary/Range "
       "String/Range Null/Number Null/Name"},
      {&grammar::RangeSelectorOpId, false, "Array/Range String/Range Null/Range"},
      {&grammar::MultiValueSelectorOpId, false, "Object/Name Array/Name Null/Name"},
      {&grammar::ObjectKeyValueSelectorOpId, false, "Object/String Object/Name Object/Number Array/Name Null/Name"},
      {&grammar::FilterSelectorOpId, false, "Array/Function Object/Function Null/Function"},
      {&grammar::AttributeValueSelectorOpId, false, "Any/Name"},
      {&grammar::MultiAttributeValueSelectorOpId, false, ".*@"},
      {&grammar::SchemaValueSelectorOpId, false, "Any/Name"},
  };
  for (const auto& row : binary) {
    site.numberKey = row.numberKey;
    const auto set = SelectorTable::binary(*row.op, site);
    if (std::string(row.kinds) == ".*@") {
      ASSERT_EQ(set.size(), 1u);
      EXPECT_NE(dynamic_cast<const AttributeMultiValueSelectorOperator*>(set[0].get()), nullptr);
      continue;
    }
    EXPECT_EQ(kindsOf(set), row.kinds) << row.op->name();
    EXPECT_TRUE(SelectorTable::isSelector(*row.op));
    for (const auto& member : set) EXPECT_EQ(member->location(), site.location);
  }
  EXPECT_FALSE(SelectorTable::isSelector(grammar::AdditionOpId));
  EXPECT_TRUE(SelectorTable::binary(grammar::EqOpId, site).empty());

  const struct {
    const grammar::UnaryOpIdentifier* op;
    const char* kinds;
  } unary[] = {
      {&grammar::AllSchemaSelectorOpId, "Any"},
      {&grammar::DescendantsSelectorOpId, "Array Object"},
      {&grammar::NamespaceSelectorOpId, "Any"},
      {&grammar::AllAttributesSelectorOpId, "Any"},
  };
  for (const auto& row : unary) EXPECT_EQ(kindsOf(SelectorTable::unary(*row.op, site)), row.kinds) << row.op->name();
  EXPECT_FALSE(SelectorTable::isSelector(grammar::MinusOpId));

  // The flags reach the members that take them, and every call builds new instances.
  site.nameKey = true;
  site.includeThis = true;
  const auto values = SelectorTable::binary(grammar::ValueSelectorOpId, site);
  EXPECT_TRUE(dynamic_cast<const ObjectNameValueSelectorOperator&>(*values[0]).staticName());
  EXPECT_NE(values[0], SelectorTable::binary(grammar::ValueSelectorOpId, site)[0]);
  EXPECT_TRUE(dynamic_cast<const DescendantsOperatorBase&>(*SelectorTable::unary(grammar::DescendantsSelectorOpId, site)[1])
                  .includeThis());
  EXPECT_EQ(ObjectKeyValueSelector::value(place()).size(), 5u);
  EXPECT_EQ(FilterSelectorOperator::value(place()).size(), 3u);
  EXPECT_EQ(DescendantsSelectorOperator::value(true, place()).size(), 2u);
}

// Whether an operator is a selector is whether the table has members for it: over every
// identifier of both kinds, numbered or not in the table.
TEST_F(SelectorTableTest, AnIdentifierIsASelectorExactlyWhenTheTableServesIt) {
  SelectorSite site{place()};
  for (const grammar::BinaryOpIdentifier* op : grammar::kBinaryOpIds) {
    SCOPED_TRACE(op->name());
    bool served = false;
    for (const bool numberKey : {false, true}) {
      site.numberKey = numberKey;
      served = served || SelectorTable::firstBinary(*op, site) != nullptr;
    }
    EXPECT_EQ(SelectorTable::isSelector(*op), served);
  }
  for (const grammar::UnaryOpIdentifier* op : grammar::kUnaryOpIds) {
    SCOPED_TRACE(op->name());
    EXPECT_EQ(SelectorTable::isSelector(*op), !SelectorTable::unary(*op, site).empty());
  }
}

TEST_F(SelectorTableTest, ASetDispatchesByTheOperandsKindsThenByCoercion) {
  const BinarySelectorSet value(grammar::ValueSelectorOpId, SelectorSite{place(), true});
  const BinarySelectorSet dynamic(grammar::DynamicSelectorOpId, SelectorSite{place()});
  const auto run = [&](const BinarySelectorSet& set, const char* receiver, const char* key) {
    return outcome(set.select(lit(receiver), keyOf(key), ctx()));
  };
  EXPECT_EQ(run(value, "{a: 1}", "a"), "1");
  EXPECT_EQ(run(value, "[{a: 1}, {a: 2}]", "a"), "[1, 2]");
  EXPECT_EQ(run(value, "|2021-03-15|", "year"), "2021");
  EXPECT_EQ(run(value, "|PT1H|", "hours"), "1");
  EXPECT_EQ(run(dynamic, "{a: 1, b: 2}", "'b'"), "2");
  EXPECT_EQ(run(dynamic, "{a: 1, b: 2}", "1"), "2");
  EXPECT_EQ(run(dynamic, "[1, 2, 3]", "-1"), "3");
  EXPECT_EQ(run(dynamic, "[1, 2, 3]", "0 to 1"), "[1, 2]");
  EXPECT_EQ(run(dynamic, "'hello'", "1 to 3"), "\"ell\"");
  EXPECT_EQ(run(dynamic, "[{id: 1}]", "'id'"), "[1]");
  // No member takes a string receiver as it is: the date selector takes it coerced.
  EXPECT_EQ(run(value, "'2021-03-15'", "year"), "2021");
  EXPECT_THROW(run(value, "true", "a"), core::UnexpectedFunctionCallTypesException);

  const UnarySelectorSet descendants(grammar::DescendantsSelectorOpId, SelectorSite{place()});
  EXPECT_EQ(outcome(descendants.select(lit("{a: [1]}"), ctx())), "[[1], 1]");
  EXPECT_THROW(descendants.select(lit("1"), ctx()), core::UnexpectedFunctionCallTypesException);
}

// The name selection of a plain in-memory object skips the type questions; an object of another
// class (here behind a lazy wrapper) takes the general dispatch. Both answer alike: on fresh sets,
// on twin sets fed the same sequence (remembered positions and keys; with duplicate keys the
// remembered position may answer a later duplicate, on both paths), and for keys the first member
// refuses.
TEST_F(SelectorTableTest, APlainObjectReceiverSelectsAsAnyOtherObject) {
  const char* receivers[] = {"{a: 1, b: 2}", "{b: 2, a: 1}", "{a: 1, a: 2}", "{ns0#a: 1, a: 2}",
                             "{a @(x: 1): 3}", "{}", "{b: 1}", "{alias#a: [1, 2]}"};
  const char* keys[] = {"a", "ns0#a", "alias#a", "ns1#a", "'a'", "'b'", "1", "true"};
  const auto described = [&](const BinarySelectorSet& set, const ValueRef& receiver, const ValueRef& key) {
    try {
      return outcome(set.select(receiver, key, ctx()));
    } catch (const core::ExecutionException& e) {
      return "raised " + e.getKind() + ": " + e.message();
    }
  };
  for (const bool staticName : {true, false}) {
    const BinarySelectorSet sharedPlain(grammar::ValueSelectorOpId, SelectorSite{place(), staticName});
    const BinarySelectorSet sharedWrapped(grammar::ValueSelectorOpId, SelectorSite{place(), staticName});
    for (int round = 0; round < 2; ++round) {
      for (const char* receiverText : receivers) {
        for (const char* keyText : keys) {
          const ValueRef plain = lit(receiverText);
          ASSERT_EQ(typeid(*plain), typeid(model::ObjectSeqObjectValue));
          const ValueRef wrapped = model::LazyValue::apply([plain] { return plain; }, {});
          const ValueRef key = keyOf(keyText);
          const BinarySelectorSet freshPlain(grammar::ValueSelectorOpId, SelectorSite{place(), staticName});
          const BinarySelectorSet freshWrapped(grammar::ValueSelectorOpId, SelectorSite{place(), staticName});
          EXPECT_EQ(described(freshPlain, plain, key), described(freshWrapped, wrapped, key))
              << receiverText << " . " << keyText;
          EXPECT_EQ(described(sharedPlain, plain, key), described(sharedWrapped, wrapped, key))
              << receiverText << " . " << keyText;
        }
      }
    }
  }
}

// The member a set names for plain objects is the one its select calls, and only for the very name
// value that select took before: no other key, no other set.
TEST_F(SelectorTableTest, TheMemberForPlainObjectsIsKnownOnlyForTheNameTakenBefore) {
  const BinarySelectorSet set(grammar::ValueSelectorOpId, SelectorSite{place(), true});
  const ValueRef name = keyOf("a");
  const ValueRef twin = keyOf("a");
  EXPECT_EQ(set.plainObjectMember(name), nullptr);
  // A string key passes no name value.
  EXPECT_EQ(outcome(set.select(lit("{a: 1}"), keyOf("'a'"), ctx())), "1");
  EXPECT_EQ(set.plainObjectMember(name), nullptr);
  EXPECT_EQ(outcome(set.select(lit("{b: 1, a: 2}"), name, ctx())), "2");
  EXPECT_EQ(set.plainObjectMember(name), set.members().front().get());
  EXPECT_EQ(set.plainObjectMember(twin), nullptr);
  EXPECT_EQ(set.plainObjectMember(keyOf("'a'")), nullptr);

  const BinarySelectorSet index(grammar::DynamicSelectorOpId, SelectorSite{place()});
  EXPECT_EQ(outcome(index.select(lit("{a: 1}"), name, ctx())), "1");
  EXPECT_EQ(index.plainObjectMember(name), nullptr);
}

// A site given a place instead of a location (the executable node that holds its set) makes no
// member, and asks its place nothing, until a selection needs one; its members and its errors then
// stand at the place's location.
TEST_F(SelectorTableTest, ASetLocatedByAPlaceMakesItsMembersWhenItFirstSelects) {
  struct CountedPlace final : parser::LocationCapable {
    parser::LocationRef where = place("the placed selector");
    mutable int asked = 0;
    parser::LocationRef location() const override {
      ++asked;
      return where;
    }
  };
  const struct {
    const grammar::BinaryOpIdentifier* op;
    bool nameKey;
    const char* receiver;
    const char* key;
    const char* expected;
    const char* refused;  // a receiver no member takes, or null
  } cases[] = {
      {&grammar::ValueSelectorOpId, true, "{a: 1}", "a", "1", "true"},
      {&grammar::ValueSelectorOpId, true, "[{a: 1}, {a: 2}]", "a", "[1, 2]", nullptr},  // past the first member
      {&grammar::DynamicSelectorOpId, false, "[1, 2]", "1", "2", nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.receiver) + " " + std::string(c.op->name()));
    CountedPlace placed;
    SelectorSite site;
    site.nameKey = c.nameKey;
    BinarySelectorSet set(*c.op, site);
    set.locatedBy(placed);
    EXPECT_EQ(set.plainObjectMember(keyOf(c.key)), nullptr);
    EXPECT_EQ(placed.asked, 0);
    EXPECT_EQ(outcome(set.select(lit(c.receiver), keyOf(c.key), ctx())), c.expected);
    EXPECT_GT(placed.asked, 0);
    for (const auto& member : set.members()) EXPECT_EQ(member->location(), placed.where);
    if (!c.refused) continue;
    try {
      set.select(lit(c.refused), keyOf(c.key), ctx());
      ADD_FAILURE() << "a Boolean receiver was selected from";
    } catch (const core::UnexpectedFunctionCallTypesException& e) {
      EXPECT_EQ(e.location(), placed.where);
    }
  }
}

TEST_F(SelectorTableTest, EverySelectionOverNullFailsWithoutTouchingTheKey) {
  int keyEvaluations = 0;
  const ValueRef countedName = model::LazyValue::apply([&] {
    ++keyEvaluations;
    return name("a");
  }, {});
  const auto neverCalled = makeRef<const TestCondition>([](const model::Arguments&, model::EvaluationContext&) { return true; });
  const struct {
    const grammar::BinaryOpIdentifier* op;
    bool numberKey;
    ValueRef key;
  } sites[] = {
      {&grammar::ValueSelectorOpId, false, countedName},
      {&grammar::DynamicSelectorOpId, true, lit("0")},
      {&grammar::DynamicSelectorOpId, false, lit("-1")},
      {&grammar::DynamicSelectorOpId, false, countedName},
      {&grammar::RangeSelectorOpId, false, lit("0 to 1")},
      {&grammar::MultiValueSelectorOpId, false, countedName},
      {&grammar::ObjectKeyValueSelectorOpId, false, countedName},
      {&grammar::FilterSelectorOpId, false, neverCalled},
  };
  for (const auto& s : sites) {
    SelectorSite site{place(s.op->toString().c_str())};
    site.numberKey = s.numberKey;
    const BinarySelectorSet set(*s.op, site);
    const Selection selected = set.select(model::NullValue::instance(), s.key, ctx());
    ASSERT_FALSE(selected) << s.op->name();
    EXPECT_EQ(reasonText(selected.failure()), "StrictSelectionOverNullSelection: Strict selection over null value.");
    // Located at its own selection, and a new error on every request.
    const std::exception_ptr first = selected.failure().reason();
    const std::exception_ptr second = selected.failure().reason();
    EXPECT_NE(first, second);
    try {
      std::rethrow_exception(first);
    } catch (const core::ExecutionException& e) {
      EXPECT_EQ(e.location()->locationString(), s.op->toString());
    }
  }
  EXPECT_EQ(neverCalled->calls, 0);

  // The null members themselves never evaluate the key (the dispatch above asked its type).
  keyEvaluations = 0;
  for (const auto& s : sites) {
    SelectorSite site{place()};
    site.numberKey = s.numberKey;
    for (const auto& member : SelectorTable::binary(*s.op, site)) {
      if (member->receiverKind() == TypeKind::Null) {
        EXPECT_FALSE(member->select(model::NullValue::instance(), countedName, ctx()));
      }
    }
  }
  EXPECT_EQ(keyEvaluations, 0);

  // The function-value form raises the signal, which carries the record.
  const auto overNull = SelectorTable::binary(grammar::ValueSelectorOpId, SelectorSite{place()}).back();
  try {
    overNull->call(model::NullValue::instance(), name("a"), ctx());
    ADD_FAILURE() << "no signal";
  } catch (const core::InvalidSelectionException& signal) {
    EXPECT_EQ(signal.failure().kind(), core::SelectionFailure::Kind::StrictSelectionOverNull);
  }
}

}  // namespace
}  // namespace corvane::selectortest
