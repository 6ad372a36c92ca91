// The attribute, namespace and schema selectors.

#include "model/structure/Schema.h"
#include "runtime/core/operator/conversion/ConversionOperators.h"
#include "runtime/core/operator/selectors/AttributeSelectorOperator.h"
#include "runtime/core/operator/selectors/MultiValueSelectorOperator.h"
#include "runtime/core/operator/selectors/SchemaValueSelectorOperator.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"
#include "SelectorTestSupport.h"

namespace corvane::selectortest {
namespace {

using namespace corvane::runtime;

// Supplies values and keys as they come out of a parsed object, because attributes and namespaces
// belong to a member's key and reach a value only through selection. The helpers turn a hit or a
// miss into text, so both can be compared in the same way.
class MetadataSelectorsTest : public SelectorTest {
 protected:
  // The value of the first member of the object literal, selected by its key name (so carrying the
  // key's attributes when the key has any).
  ValueRef selected(const char* object, const char* key) {
    // The result is unwrapped without a check, so the key must be present in the literal.
    return makeRef<const ObjectNameValueSelectorOperator>(place(), true)->select(lit(object), name(key), ctx()).value();
  }
  // The key itself of the object literal's first member.
  ValueRef firstKey(const char* object) {
    // Position 0 is read without a check, so the literal needs at least one member.
    return lit(object)->evaluate(ctx()).as<model::ObjectSeqRef>()->apply(0, ctx())->key();
  }
  std::string selectOn(const BinarySelectorOperator& selector, const ValueRef& receiver, const char* key) {
    // The key text is parsed first, so a text such as ns0#id arrives as a qualified name.
    return outcome(selector.select(receiver, keyOf(key), ctx()));
  }
  std::string selectOn(const UnarySelectorOperator& selector, const ValueRef& receiver) {
    return outcome(selector.select(receiver, ctx()));
  }

  // The selectors are shared by the helpers' callers within one test; the framework builds a new
  // fixture for each test, so nothing carries over between tests.
  const Ref<const AllAttributesSelectorOperator> all_ = makeRef<const AllAttributesSelectorOperator>(place());
  const Ref<const AttributeValueSelectorOperator> one_ = makeRef<const AttributeValueSelectorOperator>(place(), true);
  const Ref<const AttributeMultiValueSelectorOperator> every_ = makeRef<const AttributeMultiValueSelectorOperator>(place());
};

TEST_F(MetadataSelectorsTest, AllAttributesTellNoAttributesFromEmptyOnes) {
  EXPECT_EQ(selectOn(*all_, selected("{a @(x: 1, y: 'b'): 5}", "a")), "{x: 1, y: \"b\"}");
  EXPECT_EQ(selectOn(*all_, firstKey("{a @(ns0#x: 1): 5}")), "{ns0#x: 1}");
  // Written but empty attributes are a result, the empty object. A member with no attributes at
  // all is a miss, as is a value that was not selected under a key.
  EXPECT_EQ(selectOn(*all_, selected("{a @(): 5}", "a")), "{}");
  EXPECT_EQ(selectOn(*all_, lit("{a: 1}")), "NoAttributesDefinedException: No attributes defined.");
  EXPECT_EQ(selectOn(*all_, selected("{a: 5}", "a")), "NoAttributesDefinedException: No attributes defined.");
  EXPECT_EQ(selectOn(*all_, lit("null")), "NoAttributesDefinedException: No attributes defined.");
  // Over an array: the items' non-empty attribute objects, read as the result is read.
  const ValueRef items = model::ArrayValues::of(
      {selected("{a @(x: 1): 5}", "a"), lit("2"), selected("{a @(): 5}", "a"), selected("{a @(y: 3): 6}", "a")});
  // The plain 2 and the item with empty attributes both leave no trace in the result, so positions
  // in it do not match positions in the array.
  EXPECT_EQ(selectOn(*all_, items), "[{x: 1}, {y: 3}]");
  // Over an array the answer is an empty array even when no item has attributes, not the miss that
  // a single value gives.
  EXPECT_EQ(selectOn(*all_, lit("[1, {a: 2}]")), "[]");
}

TEST_F(MetadataSelectorsTest, OneAttributeAndEveryAttributeOfAName) {
  const ValueRef value = selected("{item @(id: 1, ns0#id: 2, id: 3): 'x'}", "item");
  // The plain name takes the first match in attribute order, so 1 wins over the later 2 and 3.
  EXPECT_EQ(selectOn(*one_, value, "id"), "1");
  EXPECT_EQ(selectOn(*one_, value, "ns0#id"), "2");
  // The prefix alias reaches the attribute written with ns0, so the match goes by namespace and
  // not by the prefix as written.
  EXPECT_EQ(selectOn(*one_, value, "alias#id"), "2");
  EXPECT_EQ(selectOn(*one_, value, "other"), "KeyNotFoundException: There is no key named 'other'");
  // A plain name collects across namespaces, so the attribute in ns0 is included at its own place
  // between the other two.
  EXPECT_EQ(selectOn(*every_, value, "id"), "[1, 2, 3]");
  EXPECT_EQ(selectOn(*every_, value, "ns1#id"), "KeyNotFoundException: There is no key named 'ns1#id'");

  // Without attributes, and over null.
  EXPECT_EQ(selectOn(*one_, lit("'text'"), "id"), "KeyNotFoundException: There is no key named 'id'");
  EXPECT_EQ(selectOn(*every_, lit("'text'"), "id"), "KeyNotFoundException: There is no key named 'id'");
  EXPECT_EQ(selectOn(*one_, lit("null"), "id"), "KeyNotFoundException: There is no key named 'id'");
  // Null is where the two selectors part: asking for one attribute is an ordinary missing key,
  // asking for all of them reports a strict selection over null.
  EXPECT_EQ(selectOn(*every_, lit("null"), "id"),
            "StrictSelectionOverNullSelection: Strict selection over null value.");

  // Over an array: every item with attributes takes part, one with empty attributes just has no
  // match.
  const ValueRef items = model::ArrayValues::of(
      {selected("{a @(): 0}", "a"), selected("{a @(id: 1): 5}", "a"), lit("7"), selected("{a @(id: 2, id: 3): 6}", "a")});
  // One value from each item, the first: the last item has ids 2 and 3 and contributes only 2.
  EXPECT_EQ(selectOn(*one_, items, "id"), "[1, 2]");
  EXPECT_EQ(selectOn(*every_, items, "id"), "[1, 2, 3]");
  // Unlike the selection of all attributes, which gives an empty array here, a named attribute
  // that no item has is a miss.
  EXPECT_EQ(selectOn(*one_, lit("[1, 2]"), "id"), "KeyNotFoundException: There is no key named 'id'");
}

TEST_F(MetadataSelectorsTest, RepeatedElementsKeepTheAttributesOfTheirOwnOccurrence) {
  // root.*item on two items read with id attributes, then .@id on each.
  const ValueRef root = lit("{item @(id: '1'): 'first', item @(id: '2'): 'second'}");
  const ValueRef items = makeRef<const KeyMultiValueSelectorOperator>(place())->select(root, name("item"), ctx()).value();
  std::vector<std::string> ids;
  for (auto it = items->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator(); it->hasNext();) {
    // The attribute is read from the iterated value itself, with no way back to the root, so that
    // value must already carry the attributes of its key.
    ids.push_back(selectOn(*one_, it->next(), "id"));
  }
  EXPECT_EQ(ids, (std::vector<std::string>{"\"1\"", "\"2\""}));

  // A reader that only selects by name from the items takes the members' values as they are, no
  // wrapper carrying the key's attributes; the others still come under their keys.
  const ValueRef again = makeRef<const KeyMultiValueSelectorOperator>(place())->select(root, name("item"), ctx()).value();
  auto it = again->evaluate(ctx()).as<model::ArraySeqRef>()->toIterator();
  ASSERT_TRUE(it->hasNext());
  // Advances the iterator just as next does, so the plain next further down delivers the second
  // item.
  const ValueRef bare = it->nextSelectedByName();
  // The check on the kind proves that the wrapper is absent, which comparing the text alone could
  // not show.
  EXPECT_NE(bare->valueKind(), model::ValueKind::AttributeDelegateValue);
  EXPECT_EQ(bare->toString(), "first");
  ASSERT_TRUE(it->hasNext());
  // The choice is made for each step: having taken the first item bare does not strip the second
  // of its attributes.
  EXPECT_EQ(selectOn(*one_, it->next(), "id"), "\"2\"");
  EXPECT_FALSE(it->hasNext());
}

TEST_F(MetadataSelectorsTest, NamespaceOfNamesKeysAndValuesSelectedUnderKeys) {
  const auto ns = makeRef<const NamespaceSelectorOperator>(place());
  EXPECT_EQ(selectOn(*ns, firstKey("{ns0#a: 1}")), "Namespace(ns0,http://zero)");
  EXPECT_EQ(selectOn(*ns, name("ns1#a")), "Namespace(ns1,http://one)");
  // The member is found by the plain name a, yet the value reports the namespace its key was
  // written with.
  EXPECT_EQ(selectOn(*ns, selected("{ns0#a: 1}", "a")), "Namespace(ns0,http://zero)");
  EXPECT_EQ(selectOn(*ns, firstKey("{empty#a: 1}")), "Namespace(empty,)");
  EXPECT_EQ(selectOn(*ns, selected("{a: 1}", "a")), "NoNamespaceDefinedException: No namespace defined.");
  // This value has attributes to carry but its key has no namespace, so having attributes must not
  // be taken for having a namespace.
  EXPECT_EQ(selectOn(*ns, selected("{a @(x: 1): 1}", "a")), "NoNamespaceDefinedException: No namespace defined.");
  EXPECT_EQ(selectOn(*ns, firstKey("{a: 1}")), "NoNamespaceDefinedException: No namespace defined.");
  // Text that looks like a qualified name is still only a string and has no namespace.
  EXPECT_EQ(selectOn(*ns, lit("'ns0#a'")), "NoNamespaceDefinedException: No namespace defined.");
  // A wrapper standing for the selected value.
  const ValueRef bound = model::LazyValue::apply([v = selected("{ns1#a: 1}", "a")] { return v; }, {});
  // The lazy value is not the selected value itself, so the selector has to look through it to
  // find the namespace.
  EXPECT_EQ(selectOn(*ns, bound), "Namespace(ns1,http://one)");
  // The namespace is reported at the selector's place, not at the place of the key it came from.
  EXPECT_EQ(ns->select(firstKey("{ns0#a: 1}"), ctx()).value()->location(), ns->location());
}

TEST_F(MetadataSelectorsTest, SchemaSelectorsReadTheValuesSchema) {
  const auto property = [](const char* n, const char* v) {
    return model::SchemaProperty(model::StringValue::fromUtf8(n), model::StringValue::fromUtf8(v));
  };
  // The parent repeats format, to show which side wins, and is the only one with unit, to show
  // that the search goes on to it.
  const model::SchemaRef parent = model::SchemaNames::apply({property("format", "parent"), property("unit", "s")});
  const model::SchemaRef own = model::SchemaNames::apply({property("format", "yyyy"), property("class", "a"), property("class", "b")});
  // The parent schema is handed over as a function, and the closure holds its own reference to it.
  const ValueRef described = model::StringValue::apply(u"2021", {}, makeRef<const model::CompositeSchema>(own, [parent] { return parent; }));
  const ValueRef plain = lit("'2021'");

  const auto all = makeRef<const AllSchemaSelectorOperator>(place());
  // The first property of a name wins, and the value's own come before the parent's: format is
  // yyyy and not parent, class is a and not b, and unit is filled in from the parent.
  EXPECT_EQ(selectOn(*all, described), "{format: \"yyyy\", class: \"a\", unit: \"s\"}");
  EXPECT_EQ(selectOn(*all, plain), "{}");
  // Without a schema the shared empty object itself is returned, not a new one.
  EXPECT_EQ(all->select(plain, ctx()).value(), model::ObjectValues::empty());

  const auto one = makeRef<const SchemaValueSelectorOperator>(place());
  EXPECT_EQ(selectOn(*one, described, "format"), "\"yyyy\"");
  EXPECT_EQ(selectOn(*one, described, "class"), "\"a\"");
  EXPECT_EQ(selectOn(*one, described, "unit"), "\"s\"");
  // The namespace of the requested name plays no part here: ns0#unit finds the plain property
  // unit.
  EXPECT_EQ(selectOn(*one, described, "ns0#unit"), "\"s\"");
  // Names are compared with their case, so Format does not find format.
  EXPECT_EQ(selectOn(*one, described, "Format"), "KeyNotFoundException: There is no key named 'Format'");
  // Without schema the answer is null, a result rather than a miss.
  EXPECT_EQ(selectOn(*one, plain, "format"), "null");
  EXPECT_EQ(selectOn(*one, lit("null"), "format"), "null");
}

TEST_F(MetadataSelectorsTest, SelectorsReadAValueBuiltWithMetadataInjection) {
  // {ns0#item @(id: 7): 'x'} <~ {format: 'f', unit: 's'}: the schema is new, the members and
  // their keys' attributes and namespaces are the object's own.
  const auto inject = makeRef<const MetadataInjectorFunctionValue>(place());
  // The value comes first and the object describing the schema second.
  const ValueRef built = inject->call(lit("{ns0#item @(id: 7): 'x'}"), lit("{format: 'f', unit: 's'}"), ctx());
  const auto schema = makeRef<const SchemaValueSelectorOperator>(place());
  EXPECT_EQ(selectOn(*schema, built, "format"), "\"f\"");
  // Once a schema is present an unknown name is a miss again, in contrast to the null given for a
  // value without any schema.
  EXPECT_EQ(selectOn(*schema, built, "other"), "KeyNotFoundException: There is no key named 'other'");
  EXPECT_EQ(selectOn(*makeRef<const AllSchemaSelectorOperator>(place()), built), "{format: \"f\", unit: \"s\"}");

  // Selecting from the rebuilt object must still go through the original key, or the attributes
  // and the namespace checked below would be lost.
  const ValueRef item = makeRef<const ObjectNameValueSelectorOperator>(place(), true)->select(built, name("item"), ctx()).value();
  EXPECT_EQ(selectOn(*all_, item), "{id: 7}");
  EXPECT_EQ(selectOn(*one_, item, "id"), "7");
  // The id belongs to the key of the member item, so asking the enclosing object for it finds
  // nothing.
  EXPECT_EQ(selectOn(*every_, built, "id"), "KeyNotFoundException: There is no key named 'id'");
  EXPECT_EQ(selectOn(*makeRef<const NamespaceSelectorOperator>(place()), item), "Namespace(ns0,http://zero)");
  // The object itself has no attributes of its own.
  EXPECT_EQ(selectOn(*all_, built), "NoAttributesDefinedException: No attributes defined.");
}

}  // namespace
}  // namespace corvane::selectortest
