/*
 * Pins down how names match, how object and array sequences are searched, sliced and walked, and
 * how attribute wrappers and schemas materialize. Inputs are small literals, and many results are
 * compared as the texts a cursor yields. Several sequences can be read only once and a composite
 * schema remembers its parent, so later expectations in a test depend on the calls before them.
 */
#include <gtest/gtest.h>

#include "core/exception/OptionExceptions.h"
#include "core/exception/SelectionExceptions.h"
#include "model/structure/Schema.h"
#include "model/values/AttributesValue.h"
#include "model/values/NameValue.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

class SequencesTest : public testing::ValueTest {
 protected:
  // Reads the sequence to its end. For a read-once sequence that uses it up, and a second call
  // gives an empty list.
  std::vector<std::string> texts(ArraySeq& seq) {
    std::vector<std::string> out;
    ValueIteratorRef it = seq.toIterator();
    while (it->hasNext()) out.push_back(it->next()->toString());
    return out;
  }
  static KeyValuePair pair(const char* name, std::int64_t n, std::optional<Namespace> ns = std::nullopt) {
    return KeyValuePair(makeRef<const MaterializedKeyValue>(QualifiedName(name, ns)), num(n));
  }
  // Builds a NameValue, while pair stores MaterializedKeyValue keys, so a lookup has to compare
  // the names and not the kinds of value.
  ValueRef wanted(const char* name, std::optional<Namespace> ns = std::nullopt) {
    return makeRef<const NameValue>(QualifiedName(name, ns));
  }
};

TEST_F(SequencesTest, NamesMatchByLocalNameAndUri) {
  // x and otherPrefix differ only in prefix, x and y only in URI, and empty has a prefix but no
  // URI. This separates the URI, which decides, from the prefix, which does not, and shows that an
  // empty URI counts as no namespace.
  const Namespace x(u"a", u"urn:x");
  const Namespace otherPrefix(u"b", u"urn:x");
  const Namespace y(u"a", u"urn:y");
  const Namespace empty(u"p", u"");
  struct Case {
    QualifiedName wanted;
    QualifiedName found;
    bool matches;
    bool equal;
  };
  const Case cases[] = {
      // A wanted name without namespace selects the name in any namespace; equality does not.
      {QualifiedName("id"), QualifiedName("id", x), true, false},
      {QualifiedName("id", x), QualifiedName("id"), false, false},
      {QualifiedName("id", x), QualifiedName("id", otherPrefix), true, true},
      {QualifiedName("id", x), QualifiedName("id", y), false, false},
      {QualifiedName("Id"), QualifiedName("id"), false, false},
      {QualifiedName("id", empty), QualifiedName("id"), true, true},
      {QualifiedName("id"), QualifiedName("id", empty), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.wanted.matches(c.found), c.matches) << c.wanted.toString() << " " << c.found.toString();
    EXPECT_EQ(c.wanted.equals(c.found), c.equal) << c.wanted.toString() << " " << c.found.toString();
    EXPECT_EQ(c.found.equals(c.wanted), c.equal) << "symmetric";
    // Every pair a lookup can connect hashes alike.
    if (c.matches) {
      // The name id matches id in urn:x without being equal to it, and both must still hash alike.
      // The hash therefore cannot take in the namespace, or a hashed lookup by the bare name would
      // miss the key.
      EXPECT_EQ(c.wanted.hashCode(), c.found.hashCode());
    }
  }
  // An empty URI still leaves its prefix in the text, so this name equals plain id but prints
  // differently.
  EXPECT_EQ(QualifiedName("id", empty).toString(), "p#id");
  EXPECT_EQ(QualifiedName("price", Namespace(u"", u"u")).toString(), "#price");
  // Namespaces themselves compare by prefix too, unlike the names that carry them.
  EXPECT_FALSE(x == otherPrefix);
}

TEST_F(SequencesTest, ObjectLookupsTakeTheFirstMatch) {
  const Namespace ns(u"p", u"u");
  auto seq = makeRef<ArrayObjectSeq>(std::vector<KeyValuePair>{pair("a", 1), pair("b", 2), pair("a", 3, ns)});
  EXPECT_EQ(seq->selectKeyValue(*wanted("a"), ctx())->value()->toString(), "1");
  // The pair at index 0 has no namespace and does not match a wanted name that has one, so the
  // search goes on to the third pair.
  EXPECT_EQ(seq->selectValue(*wanted("a", ns), ctx())->toString(), "3");
  EXPECT_FALSE(seq->selectKeyValue(*wanted("c"), ctx()).has_value());
  EXPECT_EQ(seq->keyValueOfWithIndex(*wanted("b"), ctx())->index, 1);
  EXPECT_EQ(seq->selectValueWithIndex(*wanted("a"), ctx())->index, 0);
  EXPECT_EQ((*seq->allKeyValuesOf(*wanted("a"), ctx()))->size(ctx()), 2);
  EXPECT_FALSE(seq->allKeyValuesOf(*wanted("c"), ctx()).has_value());
  // A position outside the object, on either side, gives an empty result and no exception.
  EXPECT_FALSE(seq->apply(3, ctx()).has_value());
  EXPECT_FALSE(seq->apply(-1, ctx()).has_value());
  // A name without namespace removes every pair of that local name; one in a namespace only the
  // pairs in that namespace, by prefix and URI.
  EXPECT_EQ(seq->removeKey(QualifiedName("a"), ctx())->size(ctx()), 1);
  // q#a and p#a match as names, since their URI is the same, but removal also compares the prefix.
  // Nothing goes and all three pairs stay.
  EXPECT_EQ(seq->removeKey(QualifiedName("a", Namespace(u"q", u"u")), ctx())->size(ctx()), 3);
  EXPECT_EQ(seq->removeKey(QualifiedName("a", ns), ctx())->size(ctx()), 2);

  // A read-once sequence consumes as it looks.
  auto pairs = std::make_shared<const std::vector<KeyValuePair>>(std::vector<KeyValuePair>{pair("a", 1), pair("b", 2), pair("a", 3)});
  auto once = makeRef<IteratorObjectSeq>(makeVectorIterator<KeyValuePair>(pairs));
  EXPECT_EQ(once->selectKeyValue(*wanted("a"), ctx())->value()->toString(), "1");
  // The first search stopped just after a=1. This one starts at b, passes it and finds a=3, which
  // leaves nothing for the third.
  EXPECT_EQ(once->selectKeyValue(*wanted("a"), ctx())->value()->toString(), "3");
  EXPECT_FALSE(once->selectKeyValue(*wanted("a"), ctx()).has_value());
}

TEST_F(SequencesTest, SlicesCountFromTheEndAndReverse) {
  ArraySeqRef abcd = ArraySeqs::of({str("a"), str("b"), str("c"), str("d")});
  struct Case {
    std::int32_t from, to;
    std::vector<std::string> expected;
  };
  // Both ends are included, a negative index has the size added, and a start after the end
  // reverses the order. For -2 to 1 over four elements, -2 becomes 2, and reading from 2 down to 1
  // gives c, b.
  const Case cases[] = {{1, 2, {"b", "c"}}, {2, 1, {"c", "b"}}, {0, -1, {"a", "b", "c", "d"}}, {-1, 0, {"d", "c", "b", "a"}},
                        {-2, 1, {"c", "b"}}};
  for (const Case& c : cases) {
    ArraySeqRef slice = abcd->slice(c.from, c.to);
    EXPECT_EQ(texts(*slice), c.expected) << c.from << ".." << c.to;
  }
  try {
    abcd->slice(-10, 1);
    ADD_FAILURE();
  } catch (const core::IndexOutOfBoundsException& e) {
    // The message names the index after the size was added: -10 + 4 = -6.
    EXPECT_EQ(e.message(), "Index -6 is out of bounds. Boundary is defined as [0 to 3].");
  }
  // An empty array has no valid index, so even 0 to 0 throws.
  EXPECT_THROW(ArraySeqs::of({})->slice(0, 0), core::IndexOutOfBoundsException);
  EXPECT_EQ(texts(*abcd->append(str("e"), ctx())), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
  EXPECT_EQ(texts(*abcd->prepend(str("z"), ctx()))[0], "z");
  EXPECT_EQ(abcd->concat(ArraySeqs::of({str("e")}), ctx())->size(), 5);
  // One past the end gives null here, where slice throws.
  EXPECT_EQ(abcd->apply(4, ctx()), nullptr);
  auto [head, tail] = abcd->headTail(ctx());
  EXPECT_EQ(head->toString(), "a");
  EXPECT_EQ(texts(*tail), (std::vector<std::string>{"b", "c", "d"}));
  // The tail can be read only once, and the comparison above has used it up.
  EXPECT_TRUE(texts(*tail).empty());
}

TEST_F(SequencesTest, DescendantsWalkDepthFirst) {
  const ValueRef nested = array({num(1), array({num(2), num(3)}), object({{"a", num(4)}})});
  ArraySeqRef all = nested->evaluate(ctx()).as<ArraySeqRef>()->descendants(ctx());
  // The array itself is not among its descendants. The six are 1, the inner array, 2, 3, the
  // object and 4, with a container ahead of what it holds.
  EXPECT_EQ(texts(*all).size(), 6u);
  ArraySeqRef again = nested->evaluate(ctx()).as<ArraySeqRef>()->descendants(ctx());
  std::vector<std::string> kinds;
  ValueIteratorRef it = again->toIterator();
  while (it->hasNext()) kinds.push_back(it->next()->evaluate(ctx()).kindName());
  EXPECT_EQ(kinds, (std::vector<std::string>{"Number", "Array", "Number", "Number", "Object", "Number"}));

  // Member values keep their key's attributes.
  std::vector<NameValuePair> xs = {NameValuePair(makeRef<const NameValue>(QualifiedName("x")), num(1))};
  const ValueRef attributes = makeRef<const NameSeqAttributesValue>(makeRef<const SeqNameSeq>(std::move(xs)));
  const ValueRef withAttributes = ObjectValues::of(
      std::vector<KeyValuePair>{KeyValuePair(makeRef<const DefaultKeyValue>(QualifiedName("a"), attributes), num(2))});
  ValueIteratorRef members = withAttributes->evaluate(ctx()).as<ObjectSeqRef>()->descendants(ctx())->toIterator();
  // next is called without hasNext, so the cursor has to find its first element by itself.
  const ValueRef first = members->next();
  EXPECT_EQ(first->toString(), "AttributeDelegateValue");
  // The wrapper gives back the same attributes the key was built with, while evaluating it still
  // gives the plain 2.
  EXPECT_EQ(AttributeHelper::attributes(first, ctx()), attributes);
  EXPECT_EQ(first->evaluate(ctx()).asNumber(), Number(2));
}

// A member's attribute wrapper is handed on as it is where its value and its attribute source are
// their own materialized forms; a part that materializes to another value gives a materialized
// wrapper over the materialized parts. Either way the same value, attributes and place.
TEST_F(SequencesTest, AnAttributeWrapperMaterializesToItselfWhenItsPartsDo) {
  std::vector<NameValuePair> xs = {NameValuePair(makeRef<const NameValue>(QualifiedName("x")), num(1))};
  const ValueRef lazyAttributes = makeRef<const NameSeqAttributesValue>(makeRef<const SeqNameSeq>(std::move(xs)));
  const ValueRef materialValue = object({{"a", num(4)}})->materialize(ctx());
  // The table below rests on these two facts: materialValue is its own materialized form and
  // lazyAttributes is not. They are asserted so that the test stops here if either changes.
  ASSERT_EQ(materialValue->materialize(ctx()).get(), materialValue.get());
  ASSERT_NE(lazyAttributes->materialize(ctx()).get(), lazyAttributes.get());
  struct Case {
    ValueRef value;
    ValueRef source;
    bool itself;
  };
  // The settled and the unsettled part are each tried as value and as source, since one part that
  // changes is enough to need a new wrapper.
  for (const Case& c : {Case{materialValue, num(3), true}, Case{num(2), materialValue, true},
                        Case{lazyAttributes, num(3), false}, Case{num(2), lazyAttributes, false}}) {
    const ValueRef wrapper = makeRef<const AttributeDelegateValue>(c.value, c.source);
    const ValueRef materialized = wrapper->materialize(ctx());
    EXPECT_EQ(materialized.get() == wrapper.get(), c.itself);
    // The cast is unchecked and relies on both outcomes, the same wrapper or a new one, being an
    // AttributeDelegateValue.
    const auto& held = static_cast<const AttributeDelegateValue&>(*materialized);
    EXPECT_TRUE(held.wrapped()->equals(*c.value, ctx()));
    EXPECT_TRUE(held.attributeSource()->equals(*c.source, ctx()));
    // The place comes from the value and not from the attribute source.
    EXPECT_EQ(held.location(), c.value->location());
    // Materializing again changes nothing.
    EXPECT_EQ(materialized->materialize(ctx()).get(), materialized.get());
  }
}

TEST_F(SequencesTest, SchemasLookUpCompareAndConvert) {
  const SchemaRef schema = SchemaNames::apply({SchemaProperty(str("format"), str("#.00")), SchemaProperty(str("format"), str("x")),
                                               SchemaProperty(str("cdata"), str("true")), SchemaProperty(str("unit"), array({}))});
  // format is given twice and the first one counts. Names are case-sensitive, so Format finds
  // nothing.
  EXPECT_EQ(schema->valueOf(u"format", ctx())->toString(), "#.00");
  EXPECT_EQ(schema->valueOf(u"Format", ctx()), nullptr);
  EXPECT_EQ(schema->format(ctx()), std::optional<std::u16string>(u"#.00"));
  EXPECT_EQ(schema->cdata(ctx()), std::optional<bool>(true));
  EXPECT_FALSE(SchemaNames::EMPTY_SCHEMA()->format(ctx()).has_value());
  try {
    // An option that is present with the wrong type throws, while a missing one, as in the empty
    // schema above, gives an empty optional. The schema was built without complaint, so the type
    // is checked when the option is asked for.
    schema->unit(ctx());
    ADD_FAILURE();
  } catch (const core::InvalidSchemaOptionTypeException& e) {
    EXPECT_EQ(e.message(), "Schema option `unit` expects type `String` but got `Array([])`.");
  }
  auto make = [](std::vector<std::pair<const char*, std::int64_t>> properties) {
    std::vector<SchemaProperty> list;
    for (auto& [name, value] : properties) list.emplace_back(str(name), num(value));
    return SchemaNames::apply(std::move(list));
  };
  EXPECT_TRUE(make({{"a", 1}, {"b", 2}})->equalsTo(*make({{"b", 2}, {"a", 1}}), ctx()));
  // The second a is hidden by the first and takes no part in the comparison, so the two schemas
  // are equal despite their different number of properties.
  EXPECT_TRUE(make({{"a", 1}, {"a", 2}})->equalsTo(*make({{"a", 1}}), ctx()));
  EXPECT_FALSE(make({{"a", 1}})->equalsTo(*make({{"a", 1}, {"b", 2}}), ctx()));
  EXPECT_FALSE(make({{"a", 1}})->equalsTo(*make({{"b", 1}}), ctx()));
  EXPECT_TRUE(make({})->equalsTo(*make({}), ctx()));
  const SchemaRef materialized = schema->materialize(ctx());
  EXPECT_TRUE(materialized->materialized());
  EXPECT_EQ(materialized->materialize(ctx()), materialized);
  EXPECT_EQ(materialized->eagerMaterialize(ctx())->eagerMaterialize(ctx())->eagerMaterialized(), true);
}

TEST_F(SequencesTest, CompositeSchemasLayerTheLocalOverALazyParent) {
  auto make = [](std::vector<std::pair<const char*, ValueRef>> properties) {
    std::vector<SchemaProperty> list;
    for (auto& [name, value] : properties) list.emplace_back(str(name), value);
    return SchemaNames::apply(std::move(list));
  };
  // The provider holds both variables by reference, so the test can count its calls and end its
  // failure after the composite has been built.
  int asked = 0;
  bool failing = true;
  const SchemaRef parent = make({{"format", str("parent")}, {"b", num(20)}, {"c", num(30)}});
  auto composite = makeRef<const CompositeSchema>(make({{"a", num(1)}, {"format", str("local")}, {"b", num(2)}, {"a", num(3)}}),
                                                  [&] {
                                                    ++asked;
                                                    if (failing) throw std::runtime_error("no parent yet");
                                                    return parent;
                                                  });
  // Answered locally: the parent is not asked for.
  EXPECT_EQ(composite->valueOf(u"format", ctx())->toString(), "local");
  EXPECT_EQ(composite->format(ctx()), std::optional<std::u16string>(u"local"));
  EXPECT_EQ(asked, 0);
  // A failing provider is asked again next time.
  EXPECT_THROW(composite->valueOf(u"c", ctx()), std::runtime_error);
  failing = false;
  EXPECT_EQ(composite->valueOf(u"c", ctx())->toString(), "30");
  EXPECT_FALSE(composite->unit(ctx()).has_value());
  // The second call came from the lookup of c that succeeded. The search for unit used the parent
  // kept from it, and so does the miss for z below.
  EXPECT_EQ(asked, 2);
  composite->valueOf(u"z", ctx());
  EXPECT_EQ(asked, 2);

  const std::vector<SchemaProperty>& merged = composite->properties(ctx());
  std::vector<std::string> texts;
  for (const SchemaProperty& property : merged) texts.push_back(property.name()->toString() + "=" + property.value()->toString());
  // Local properties come first, without the hidden a=3. Of the parent only c is added, because
  // its format and b are hidden by local ones.
  EXPECT_EQ(texts, (std::vector<std::string>{"a=1", "format=local", "b=2", "c=30"}));
  // The same address shows that the merged list is built once and kept, so the reference in merged
  // stays usable.
  EXPECT_EQ(&composite->properties(ctx()), &merged);

  const SchemaRef flat = composite->materialize(ctx());
  // Materializing flattens both layers into a plain schema holding the four visible properties.
  EXPECT_NE(dynamic_cast<const DefaultSchema*>(flat.get()), nullptr);
  EXPECT_TRUE(flat->materialized());
  EXPECT_EQ(flat->properties(ctx()).size(), 4u);
  EXPECT_EQ(flat->materialize(ctx()), flat);
  EXPECT_TRUE(composite->eagerMaterialize(ctx())->eagerMaterialized());
  // Compared by what is visible: neither the order nor the split into two layers matters.
  EXPECT_TRUE(composite->equalsTo(*make({{"c", num(30)}, {"b", num(2)}, {"format", str("local")}, {"a", num(1)}}), ctx()));

  // A local value that does not convert fails even when the parent's would.
  auto broken = makeRef<const CompositeSchema>(make({{"format", array({})}}), [&] { return parent; });
  // The parent's format is a valid string, but a local property hides it even when it cannot be
  // converted, so there is no falling back.
  EXPECT_THROW(broken->format(ctx()), core::InvalidSchemaOptionTypeException);
}

}  // namespace
}  // namespace corvane::model
