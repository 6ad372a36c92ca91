/*
 * Pins the contract between equals, isSimilarTo, hashCode and compareTo across the kinds of value.
 * Equality looks at type and content, similarity also lets one side coerce to the other, and
 * ordering coerces the argument to the receiver's type. The tests are mostly tables of cases run
 * through one loop, with a label or type name that identifies the failing row. Later tests cover
 * what tables can't show: how often a lazy value runs, URI case rules and the identity of regex
 * values.
 */
#include <gtest/gtest.h>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/structure/Schema.h"
#include "model/values/AttributesValue.h"
#include "model/values/NameValue.h"
#include "model/values/RangeValue.h"
#include "model/values/TypeValue.h"
#include "model/values/UnableToCompareException.h"
#include "model/values/wrappers/DelegateValues.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

class ValueComparisonTest : public testing::ValueTest {};

// Leaving attributes null makes a key without attributes, which is not the same as passing
// attrs({}): the table below expects those two keys to be unequal.
ValueRef nsKey(const char* name, const char16_t* prefix, const char16_t* uri, ValueRef attributes = nullptr) {
  return makeRef<const DefaultKeyValue>(QualifiedName(name, Namespace(prefix, uri)), std::move(attributes));
}

// Keeps the pairs in the order given and drops no duplicates, since order counts when attributes
// are compared.
ValueRef attrs(std::vector<std::pair<const char*, ValueRef>> pairs) {
  std::vector<NameValuePair> list;
  for (auto& [name, value] : pairs) list.emplace_back(makeRef<const NameValue>(QualifiedName(name)), value);
  return makeRef<const NameSeqAttributesValue>(makeRef<const SeqNameSeq>(std::move(list)));
}

TEST_F(ValueComparisonTest, EqualitySimilarityAndHashAgree) {
  const ValueRef plainAbc = str("abc");
  // The same text reached by joining two pieces. The table compares it with the plain text in both
  // directions, so equality must not depend on how either side came to hold its characters.
  const ValueRef slicedAbc = StringValue::concat(*str("ab"), *str("c"), ctx());
  struct Case {
    const char* what;
    ValueRef a;
    ValueRef b;
    bool equal;
    bool similar;
  };
  // Where the two flags differ, the types differ or a namespace is on the receiver alone. For
  // example, text 1 and number 1 are not equal, yet similar because one coerces to the other,
  // while 1 and 1.0 are both numbers and so fully equal. Containers compare item by item in order:
  // [1, 2] is neither equal nor similar to [2, 1], and a repeated key makes an object longer,
  // hence different. Rows given in both directions guard cases where the receiver's class could
  // change the answer.
  const Case cases[] = {
      {"null and null", null(), null(), true, true},
      {"null and empty text", null(), str(""), false, false},
      {"empty text and null", str(""), null(), false, false},
      {"null with metadata", makeRef<const DefaultNullValue>(SchemaNames::EMPTY_SCHEMA()), null(), true, true},
      {"text and text", str("abc"), str("abc"), true, true},
      {"text forms", plainAbc, slicedAbc, true, true},
      {"text forms reversed", slicedAbc, plainAbc, true, true},
      {"case matters", str("abc"), str("ABC"), false, false},
      {"text 1 and number 1", str("1"), num(1), false, true},
      {"number 1 and text 1", num(1), str("1"), false, true},
      {"text and number that differ", str("x"), num(1), false, false},
      {"1 and 1.0", num(1), dec("1.0"), true, true},
      {"-1 and -1.0", num(-1), dec("-1.00"), true, true},
      {"big integer and long", NumberValue::apply(Number(mpz_class(7))), num(7), true, true},
      {"booleans", boolean(true), boolean(true), true, true},
      {"boolean and its text", boolean(true), str("true"), false, true},
      {"arrays", array({num(1), num(2)}), array({num(1), num(2)}), true, true},
      {"arrays out of order", array({num(1), num(2)}), array({num(2), num(1)}), false, false},
      {"shorter array", array({num(1), num(2)}), array({num(1), num(2), num(3)}), false, false},
      {"longer array", array({num(1), num(2), num(3)}), array({num(1), num(2)}), false, false},
      {"empty arrays", ArrayValues::empty(), array({}), true, true},
      {"array items similar", array({num(1)}), array({str("1")}), false, true},
      {"array and text", array({}), str(""), false, false},
      {"objects", object({{"a", num(1)}, {"b", num(2)}}), object({{"a", num(1)}, {"b", num(2)}}), true, true},
      {"objects out of order", object({{"a", num(1)}, {"b", num(2)}}), object({{"b", num(2)}, {"a", num(1)}}), false, false},
      {"repeated key", object({{"a", num(1)}}), object({{"a", num(1)}, {"a", num(1)}}), false, false},
      {"empty objects", ObjectValues::empty(), object({}), true, true},
      {"object and array", object({}), array({}), false, false},
      {"keys", key("a"), key("a"), true, true},
      // The receiver's name decides: one without namespace equals the name in any namespace, not the
      // reverse; similarity, tried both ways, holds either way.
      {"key without namespace and key in one", key("a"), nsKey("a", u"p", u"u"), true, true},
      {"key in a namespace and key without", nsKey("a", u"p", u"u"), key("a"), false, true},
      {"prefixes ignored", nsKey("a", u"p", u"u"), nsKey("a", u"q", u"u"), true, true},
      {"other uri", nsKey("a", u"p", u"u"), nsKey("a", u"p", u"v"), false, false},
      {"empty uri counts as none", nsKey("a", u"p", u""), key("a"), true, true},
      {"key without and with empty attributes", key("a"), nsKey("a", u"", u"", attrs({})), false, false},
      {"key and its text", key("a"), str("a"), false, true},
      {"attributes", attrs({{"a", num(1)}, {"b", num(2)}}), attrs({{"a", num(1)}, {"b", num(2)}}), true, true},
      {"attributes out of order", attrs({{"a", num(1)}, {"b", num(2)}}), attrs({{"b", num(2)}, {"a", num(1)}}), false,
       false},
      {"namespaces by uri", makeRef<const NamespaceValue>(Namespace(u"a", u"u")),
       makeRef<const NamespaceValue>(Namespace(u"b", u"u")), true, true},
      {"namespaces of other uris", makeRef<const NamespaceValue>(Namespace(u"a", u"u")),
       makeRef<const NamespaceValue>(Namespace(u"a", u"v")), false, false},
      {"ranges", makeRef<const RangeValue>(CVRange::inclusiveRange(Number(1), Number(3))),
       makeRef<const RangeValue>(CVRange::inclusiveRange(Number(1), Number(3))), true, true},
      {"reversed range", makeRef<const RangeValue>(CVRange::inclusiveRange(Number(1), Number(3))),
       makeRef<const RangeValue>(CVRange::inclusiveRange(Number(3), Number(1))), false, false},
      {"type values", makeRef<const DefaultTypeValue>(RuntimeTypes::ref(TypeKind::String)),
       makeRef<const DefaultTypeValue>(RuntimeTypes::ref(TypeKind::String)), true, true},
      // A type coerces to String as its name.
      {"type value and its name", makeRef<const DefaultTypeValue>(RuntimeTypes::ref(TypeKind::String)), str("String"),
       false, true},
      {"pairs", makeRef<const KeyValuePairValue>(KeyValuePair(key("a"), num(1))),
       makeRef<const KeyValuePairValue>(KeyValuePair(key("a"), num(1), true)), true, true},
      {"name values", makeRef<const NameValue>(QualifiedName("a")), makeRef<const NameValue>(QualifiedName("a")), true, true},
      {"wrapped text", AsValue::apply(str("abc"), SchemaNames::EMPTY_SCHEMA(), {}, ctx()), str("abc"), true, true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a->equals(*c.b, ctx()), c.equal) << c.what;
    EXPECT_EQ(c.a->isSimilarTo(*c.b, ctx()), c.similar) << c.what;
    // Only equal values owe each other the same hash. Unequal ones may collide, as null and empty
    // text do below, so nothing is asserted for them.
    if (c.equal) {
      EXPECT_EQ(c.a->hashCode(ctx()), c.b->hashCode(ctx())) << c.what;
    }
  }
}

TEST_F(ValueComparisonTest, Hashes) {
  // The hash is the 31-based polynomial over the characters: 97 * 961 + 98 * 31 + 99 = 93217 +
  // 3038 + 99 = 96354.
  EXPECT_EQ(str("abc")->hashCode(ctx()), 96354);
  EXPECT_EQ(str("")->hashCode(ctx()), 0);
  EXPECT_EQ(null()->hashCode(ctx()), 0);
  EXPECT_EQ(ArrayValues::empty()->hashCode(ctx()), -1);
  EXPECT_EQ(ObjectValues::empty()->hashCode(ctx()), -1);
  // One item of hash h: h - 37.
  EXPECT_EQ(array({num(5)})->hashCode(ctx()), num(5)->hashCode(ctx()) - 37);
  // Keys hash by their local name, whatever the namespace.
  EXPECT_EQ(nsKey("a", u"p", u"u")->hashCode(ctx()), key("a")->hashCode(ctx()));
}

TEST_F(ValueComparisonTest, Ordering) {
  struct Case {
    const char* what;
    ValueRef a;
    ValueRef b;
    std::int64_t expected;
  };
  // Texts answer with the difference of the first characters that differ, or of the lengths if one
  // text starts the other: a and B give 97 - 66 = 31, a and abc give 1 - 3 = -2. The receiver's
  // type picks the rule. Text 10 against number 2 compares characters, 49 - 50 = -1, while number
  // 2 against text 10 compares 2 with 10 and also gives -1. Swapping operands of different types
  // therefore need not flip the sign.
  const Case cases[] = {
      {"true and false", boolean(true), boolean(false), 1},
      {"false and true", boolean(false), boolean(true), -1},
      {"true and true", boolean(true), boolean(true), 0},
      {"boolean and its text", boolean(false), str("true"), -1},
      {"abc and abd", str("abc"), str("abd"), -1},
      {"a and abc", str("a"), str("abc"), -2},
      {"a and B", str("a"), str("B"), 31},
      {"text and number", str("10"), num(2), -1},
      {"2 and text 10", num(2), str("10"), -1},
      {"2.0 and 2", dec("2.0"), num(2), 0},
      {"keys b and a", key("b"), key("a"), 1},
      {"keys a and ab", key("a"), key("ab"), -1},
      {"key and text", key("b"), str("a"), 1},
      {"names", makeRef<const NameValue>(QualifiedName("a")), makeRef<const NameValue>(QualifiedName("c")), -2},
  };
  // The whole number is compared, not just its sign, so an implementation that returned -1 for
  // every smaller value would fail the rows that expect -2.
  for (const Case& c : cases) EXPECT_EQ(c.a->compareTo(*c.b, ctx()), Number(c.expected)) << c.what;
}

TEST_F(ValueComparisonTest, KindsWithoutOrderRefuseToCompare) {
  struct Case {
    ValueRef value;
    const char* typeName;
  };
  // Each name is what the message must end with, so a kind that reports another type name fails
  // here too.
  const Case cases[] = {
      {null(), "Null"},
      {array({}), "Array"},
      {object({}), "Object"},
      {makeRef<const RangeValue>(CVRange::inclusiveRange(Number(1), Number(2))), "Range"},
      {makeRef<const NamespaceValue>(Namespace(u"a", u"u")), "Namespace"},
      {makeRef<const KeyValuePairValue>(KeyValuePair(key("a"), num(1))), "KeyValuePair"},
      {attrs({}), "Attributes"},
      {makeRef<const DefaultTypeValue>(RuntimeTypes::ref(TypeKind::Number)), "Type"},
      {makeRef<const SchemaValue>(SchemaNames::EMPTY_SCHEMA()), "Schema"},
      {RegexValue::apply(u"a+"), "Regex"},
      {makeRef<const UriValue>(platform::Uri::parse(u"http://x")), "Uri"},
  };
  for (const Case& c : cases) {
    try {
      // Comparing a value with itself rules out a type mismatch or failed coercion as the reason:
      // the kind itself has no order.
      c.value->compareTo(*c.value, ctx());
      ADD_FAILURE() << c.typeName;
    } catch (const UnableToCompareException& e) {
      EXPECT_EQ(e.message(), std::string("You cannot compare a value of type :") + c.typeName);
    }
  }
  // An ordered kind lets the coercion failure through.
  EXPECT_THROW(boolean(true)->compareTo(*array({}), ctx()), core::UnsupportedTypeCoercionException);
  // Numbers do have an order, so compareTo first tries to turn the object into a number. That step
  // fails, and its own exception must reach the caller instead of UnableToCompareException.
  EXPECT_THROW(num(1)->compareTo(*object({}), ctx()), core::UnsupportedTypeCoercionException);
}

TEST_F(ValueComparisonTest, EqualityDoesNotEvaluateValuesOfAnotherType) {
  // Counts the runs of the lazy body. The lambda holds it by reference, so it has to be declared
  // before the lazy value and outlive it.
  int evaluations = 0;
  const ValueRef lazy = LazyValue::apply(
      [&] {
        ++evaluations;
        return str("x");
      },
      {});
  EXPECT_FALSE(array({})->equals(*str("x"), ctx()));
  EXPECT_FALSE(num(1)->equals(*lazy, ctx()));  // asks the type, which the lazy value computes
  // One run is the price of learning the type. Once that turns out to be String, the number
  // answers false without running the body again.
  EXPECT_EQ(evaluations, 1);
  EXPECT_FALSE(object({})->equals(*array({}), ctx()));
}

TEST_F(ValueComparisonTest, UrisCompareAsRfc2396Says) {
  auto uri = [](const char16_t* text) { return makeRef<const UriValue>(platform::Uri::parse(text)); };
  // Case is ignored in the scheme, the host and the hex digits of an escape, so %2f matches %2F.
  // The path stays case-sensitive, as /A and /a show below.
  EXPECT_TRUE(uri(u"HTTP://Example.COM/a%2fb")->equals(*uri(u"http://example.com/a%2Fb"), ctx()));
  // The hash has to fold case in the same places as equality, or equal URIs would land in
  // different buckets.
  EXPECT_EQ(uri(u"HTTP://Example.COM/a%2fb")->hashCode(ctx()), uri(u"http://example.com/a%2Fb")->hashCode(ctx()));
  EXPECT_FALSE(uri(u"http://example.com/A")->equals(*uri(u"http://example.com/a"), ctx()));
  // A mailto URI has no host to fold: only its scheme ignores case, and the rest must match
  // exactly, so a@b and A@b differ.
  EXPECT_TRUE(uri(u"mailto:a@b")->equals(*uri(u"MAILTO:a@b"), ctx()));
  EXPECT_FALSE(uri(u"mailto:a@b")->equals(*uri(u"mailto:A@b"), ctx()));
  // Parsing refuses a raw space and an escape without two hex digits, so such texts never become a
  // UriValue to compare.
  EXPECT_THROW(platform::Uri::parse(u"a b"), platform::UriSyntaxError);
  EXPECT_THROW(platform::Uri::parse(u"http://x/%zz"), platform::UriSyntaxError);
}

TEST_F(ValueComparisonTest, RegexValuesAreEqualOnlyToThemselves) {
  const ValueRef a = RegexValue::apply(u"a+");
  EXPECT_TRUE(a->equals(*a, ctx()));
  // The same pattern applied twice gives two unequal values. Code that looks for a regex by
  // equality has to keep hold of the value itself.
  EXPECT_FALSE(a->equals(*RegexValue::apply(u"a+"), ctx()));
  // An unclosed group is reported when the value is made, not at its first match.
  EXPECT_THROW(RegexValue::apply(u"(ab"), platform::RegexSyntaxError);
}

}  // namespace
}  // namespace corvane::model
