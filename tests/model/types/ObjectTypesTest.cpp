/*
 * Checks which values the object, key, name and namespace types accept, how these types print, and
 * when two of them count as equal. Small builders make types and values, tables pair a type with a
 * value and the expected answer, and one loop asks accepts for each row. The object table runs
 * twice: as written, and again with twenty more fields and pairs, and both runs must agree. Probes
 * whose content cannot be read show where a type decides by kind alone and where it has to
 * evaluate.
 */
#include <gtest/gtest.h>

#include "TypeTestSupport.h"
#include "model/types/ReferenceType.h"

namespace corvane::model {
namespace {

using testing::TypeProbe;
using testing::TypeBuilders;

// TypeBuilders is a base class so that string(), number() and the other builders can be called
// unqualified in the tests.
class ObjectTypesTest : public testing::ValueTest, protected TypeBuilders {
 protected:
  // A field whose key type is the wildcard (no name).
  static Ref<const KeyValuePairType> wildcard(TypeRef value, bool optional = false) {
    // The plain key type constrains neither name nor attributes, so whether a pair fits this field
    // rests on the value type.
    return field(KeyType::instance().self(), std::move(value), optional);
  }
  static Ref<const KeyValuePairType> fieldIn(const char16_t* local, const char16_t* uri, TypeRef value) {
    return field(keyType(name(local, uri)), std::move(value));
  }
  // The flag decides what happens to pairs that no field claims: an open type {a: String} accepts
  // {a: "x", b: 1}, while a closed one refuses the extra pair.
  static Ref<const ObjectType> open(FieldTypes fields) { return makeRef<const ObjectType>(std::move(fields), true); }
  static Ref<const ObjectType> closed(FieldTypes fields) { return makeRef<const ObjectType>(std::move(fields), false); }
  // The key is always k without a namespace, so a case built with this rests on the attributes. An
  // empty list still passes a collection, unlike keyOf(u"k"), which passes none.
  static ValueRef attrs(std::vector<std::pair<const char16_t*, ValueRef>> attributes) {
    return keyOf(u"k", std::nullopt, attributes);
  }
};

// A pair is matched by its key first and by its value type second. A field that is optional may
// lack its pair, but a pair that is there must still have the right type.
TEST_F(ObjectTypesTest, ObjectTypesMatchPairsFieldByField) {
  const TypeRef s = string(), n = number();
  const auto aString = open({field(u"a", s)});
  const auto namedAndWildcard = open({field(u"a", s), wildcard(n)});
  const auto inX = open({fieldIn(u"a", u"urn:x", s)});
  // Built like aString: a field name without a namespace makes no demand on the key's namespace,
  // so a key in urn:y fits too.
  const auto anyNamespace = open({field(u"a", s)});
  const auto withAttribute = open({field(keyType(name(u"a"), {attribute(u"id", s)}), s)});
  // The reference leads to KeyType but is not itself one. Such a field neither requires nor claims
  // a pair: the open type accepts {b: 1} although the field is not optional, and the closed type
  // refuses {a: "x"} as unclaimed.
  const auto notAKey = makeRef<const ReferenceType>("K", [] { return KeyType::instance().self(); });
  auto obj = [](std::vector<std::pair<ValueRef, ValueRef>> members) { return objectOf(std::move(members)); };
  const ValueRef x = str("x");
  struct Case {
    const char* what;
    // Held as ObjectType, not as a general type, because the wide run below reads fields() and
    // open() from it.
    Ref<const ObjectType> type;
    ValueRef value;
    bool expected;
  };
  // Two rules are easy to miss. A second pair named a is refused by a field that is not repeated
  // even when the type is open, so it does not pass as an extra. The wildcard sees just the pairs
  // that named fields left over: in {a: "x", b: 1, c: 2} it takes both b and c, and the String
  // under a never meets its Number type.
  const Case cases[] = {
      {"open, a present", aString, obj({{keyOf(u"a"), x}, {keyOf(u"b"), num(1)}}), true},
      {"open, a missing", aString, obj({{keyOf(u"b"), num(1)}}), false},
      {"open, a of another type", aString, obj({{keyOf(u"a"), num(1)}}), false},
      {"closed, exactly its fields", closed({field(u"a", s), field(u"b", n)}),
       obj({{keyOf(u"a"), x}, {keyOf(u"b"), num(1)}}), true},
      {"closed, an extra pair", closed({field(u"a", s), field(u"b", n)}),
       obj({{keyOf(u"a"), x}, {keyOf(u"b"), num(1)}, {keyOf(u"c"), num(2)}}), false},
      {"closed without fields, empty", closed({}), obj({}), true},
      {"closed without fields, a pair", closed({}), obj({{keyOf(u"a"), x}}), false},
      {"open without fields", open({}), obj({{keyOf(u"a"), x}}), true},
      {"optional and missing", open({field(u"a", s, true)}), obj({}), true},
      {"optional and of another type", open({field(u"a", s, true)}), obj({{keyOf(u"a"), num(1)}}), false},
      {"two pairs, not repeated", aString, obj({{keyOf(u"a"), x}, {keyOf(u"a"), x}}), false},
      {"two pairs, repeated", open({field(u"a", s, false, true)}), obj({{keyOf(u"a"), x}, {keyOf(u"a"), str("y")}}),
       true},
      {"two pairs, repeated, closed", closed({field(u"a", s, false, true)}), obj({{keyOf(u"a"), x}, {keyOf(u"a"), x}}),
       true},
      {"wildcard takes the unclaimed pairs", namedAndWildcard,
       obj({{keyOf(u"a"), x}, {keyOf(u"b"), num(1)}, {keyOf(u"c"), num(2)}}), true},
      {"wildcard refuses a pair", namedAndWildcard, obj({{keyOf(u"a"), x}, {keyOf(u"b"), x}}), false},
      {"wildcard left without pairs", namedAndWildcard, obj({{keyOf(u"a"), x}}), false},
      {"optional wildcard left without pairs", open({field(u"a", s), wildcard(n, true)}), obj({{keyOf(u"a"), x}}),
       true},
      {"namespace wanted, none given", inX, obj({{keyOf(u"a"), x}}), false},
      {"namespace wanted, any prefix", inX, obj({{keyOf(u"a", ns(u"p", u"urn:x")), x}}), true},
      {"namespace wanted, another URI", inX, obj({{keyOf(u"a", ns(u"p", u"urn:y")), x}}), false},
      {"no namespace wanted, one given", anyNamespace, obj({{keyOf(u"a", ns(u"p", u"urn:y")), x}}), true},
      {"required attribute missing", withAttribute, obj({{keyOf(u"a"), x}}), false},
      {"required attribute present", withAttribute, obj({{keyOf(u"a", std::nullopt, {{{u"id", x}}}), x}}), true},
      {"required attribute of another type", withAttribute, obj({{keyOf(u"a", std::nullopt, {{{u"id", num(1)}}}), x}}),
       false},
      {"a key type that is not a KeyType, open", open({field(notAKey, s)}), obj({{keyOf(u"b"), num(1)}}), true},
      {"a key type that is not a KeyType, closed", closed({field(notAKey, s)}), obj({{keyOf(u"a"), x}}), false},
      // One pair claimed by two fields of one name counts once.
      {"closed, duplicate field names", closed({field(u"a", s), field(u"a", s)}), obj({{keyOf(u"a"), x}}), true},
      {"closed, a field and its namespaced twin", closed({field(u"a", s), fieldIn(u"a", u"urn:x", s)}),
       obj({{keyOf(u"a", ns(u"p", u"urn:x")), x}}), true},
      // A namespace whose URI is empty is no namespace: the named field claims the pair, so the
      // wildcard does not see it.
      {"empty URI claims like no namespace", open({fieldIn(u"a", u"", s), wildcard(n)}),
       obj({{keyOf(u"a"), x}, {keyOf(u"b"), num(1)}}), true},
      {"a key in an empty-URI namespace has none", inX, obj({{keyOf(u"a", ns(u"p", u"")), x}}), false},
      {"not an object", aString, str("x"), false},
  };
  // The same with twenty more fields, each with its pair: a type of many fields finds the pairs
  // of an object of many pairs by their names, and answers as the scan of the pairs does.
  const std::u16string pad = u"pad";
  FieldTypes padFields;
  std::vector<KeyValuePair> padPairs;
  // Even indexes give optional fields and odd ones required fields, so both sorts are looked up;
  // each has its pair, so neither may change a row's answer.
  for (int i = 0; i < 20; ++i) {
    // The sum is an int, and the cast turns it back into one character. The names run from pada to
    // padt and never collide with a, b or c.
    const std::u16string local = pad + static_cast<char16_t>(u'a' + i);
    padFields.push_back(field(local.c_str(), n, i % 2 == 0));
    padPairs.emplace_back(keyOf(local.c_str()), num(i));
  }
  for (const Case& c : cases) {
    EXPECT_EQ(c.type->accepts(*c.value, ctx()), c.expected) << c.what;
    const Content content = c.value->evaluate(ctx());
    // Null when the content is not an object, as in the row holding a text, which therefore has no
    // wide run.
    const ObjectSeqRef* seq = content.getIf<ObjectSeqRef>();
    if (!seq) continue;
    FieldTypes fields = c.type->fields();
    // Padding goes after the row's own fields, so a wildcard now stands before twenty named
    // fields. They must still claim their pairs first: the padding values are Numbers, and a leak
    // would satisfy the wildcard in the row that expects it to be left without pairs.
    fields.insert(fields.end(), padFields.begin(), padFields.end());
    std::vector<KeyValuePair> pairs = *(*seq)->toArray(ctx());
    // Pairs are padded in front while fields are padded at the end, so no pair can be matched by
    // its position.
    pairs.insert(pairs.begin(), padPairs.begin(), padPairs.end());
    // Openness is carried over; otherwise the rows that refuse an extra pair would lose their
    // meaning.
    const auto wide = makeRef<const ObjectType>(std::move(fields), c.type->open());
    EXPECT_EQ(wide->accepts(*ObjectValues::of(std::move(pairs)), ctx()), c.expected) << c.what << ", wide";
  }
  // The plain type never evaluates; a type with fields does.
  EXPECT_TRUE(ObjectType::instance().accepts(*TypeProbe::of(TypeKind::Object), ctx()));
  EXPECT_FALSE(ObjectType::instance().accepts(*array({}), ctx()));
  // The kind fits, so the fields have to be checked, and reading the probe's content throws.
  EXPECT_THROW(aString->accepts(*TypeProbe::of(TypeKind::Object), ctx()), std::logic_error);
  // A wrong kind is settled before the content is read, hence false and no exception.
  EXPECT_FALSE(aString->accepts(*TypeProbe::of(TypeKind::Array), ctx()));
}

TEST_F(ObjectTypesTest, ObjectTypeTextsAndEquality) {
  const auto a = field(u"a", string());
  // Optional and repeated, yet neither flag shows in the printed text below.
  const auto b = field(u"b", number(), true, true);
  EXPECT_EQ(open({a, b})->toString(), "{(a: String), (b: Number)}");
  EXPECT_EQ(closed({a, b})->toString(), "{|(a: String), (b: Number)|}");
  EXPECT_EQ(closed({})->toString(), "{||}");
  // An open type without fields prints and compares like the plain type, while the closed one
  // above keeps its bars because it accepts nothing but the empty object.
  EXPECT_EQ(open({})->toString(), "Object");
  EXPECT_EQ(open({a})->name(), "Object");
  EXPECT_TRUE(open({a})->isStructuralType(ctx()));
  EXPECT_FALSE(ObjectType::instance().isStructuralType(ctx()));
  // Records share field objects to be equal; separately built types are different types.
  EXPECT_TRUE(*open({a, b}) == *open({a, b}));
  // Same name and same type, but a separately built field object, so the types differ.
  EXPECT_FALSE(*open({a}) == *open({field(u"a", string())}));
  EXPECT_TRUE(*open({}) == ObjectType::instance());
  // equalsTo is a different relation from the operator: it says no even here, where both types
  // share field a.
  EXPECT_FALSE(open({a})->equalsTo(*open({a}), ctx()));
  EXPECT_EQ(KeyType::instance().toString(), "Key");
  EXPECT_EQ(keyType(name(u"id"))->toString(), "id");
  EXPECT_EQ(field(u"id", string())->toString(), "(id: String)");
  EXPECT_EQ(attribute(u"x", number())->toString(), "(x: Number)");
  EXPECT_EQ(NameType::instance().toString(), "Name");
  EXPECT_EQ(NamespaceType::instance().toString(), "Namespace");
  EXPECT_EQ(NameValuePairType::instance().name(), "NameValuePair");
}

TEST_F(ObjectTypesTest, KeyTypesTestNamesAndAttributes) {
  const TypeRef s = string(), n = number();
  const auto id = keyType(name(u"id"));
  const auto idInX = keyType(name(u"id", u"urn:x"));
  const auto requiredA = keyType(nullptr, {attribute(u"a", s)});
  const auto optionalA = keyType(nullptr, {attribute(u"a", s, true)});
  // The attributes arrive as Number then String, the reverse of the declarations, so order must
  // not matter.
  const auto stringOrNumber = keyType(nullptr, {attribute(u"a", s), attribute(u"a", n)});
  // For a="v", a=1 the first fit gives "v" to Any and leaves 1 for String, which fails. Pairing 1
  // with Any and "v" with String works, so the search must go past its first choice.
  const auto anyThenString = keyType(nullptr, {attribute(u"a", AnyType::instance().self()), attribute(u"a", s)});
  struct Case {
    const char* what;
    TypeRef type;
    ValueRef value;
    bool expected;
  };
  // An optional attribute of another type is accepted here, whereas an optional object field of
  // another type is refused.
  const Case cases[] = {
      {"any key", KeyType::instance().self(), keyOf(u"k"), true},
      {"not a text", KeyType::instance().self(), str("k"), false},
      {"not a name", KeyType::instance().self(), makeRef<const NameValue>(QualifiedName(u"k")), false},
      {"named, with attributes", id, keyOf(u"id", std::nullopt, {{{u"x", num(1)}}}), true},
      {"named, another case", id, keyOf(u"ID"), false},
      {"namespaced, none given", idInX, keyOf(u"id"), false},
      {"namespaced, any prefix", idInX, keyOf(u"id", ns(u"q", u"urn:x")), true},
      {"required attribute, no attributes", requiredA, keyOf(u"k"), false},
      {"required attribute of another type", requiredA, attrs({{u"a", num(1)}}), false},
      {"required attribute and an extra one", requiredA, attrs({{u"a", str("v")}, {u"b", num(1)}}), true},
      {"optional attribute, empty collection", optionalA, attrs({}), true},
      {"optional attribute, no collection", optionalA, keyOf(u"k"), true},
      {"optional attribute of another type", optionalA, attrs({{u"a", num(1)}}), true},
      {"each attribute finds its declaration", stringOrNumber, attrs({{u"a", num(1)}, {u"a", str("v")}}), true},
      {"a pairing exists beyond the first fit", anyThenString, attrs({{u"a", str("v")}, {u"a", num(1)}}), true},
      {"no pairing exists", anyThenString, attrs({{u"a", num(1)}, {u"a", num(2)}}), false},
      {"one attribute cannot serve two declarations", anyThenString, attrs({{u"a", str("v")}}), false},
  };
  for (const Case& c : cases) EXPECT_EQ(c.type->accepts(*c.value, ctx()), c.expected) << c.what;
  // The plain key type does not evaluate; constraints do.
  EXPECT_TRUE(KeyType::instance().accepts(*TypeProbe::of(TypeKind::Key), ctx()));
  // A name constraint needs the key's content, which the probe refuses to give.
  EXPECT_THROW(id->accepts(*TypeProbe::of(TypeKind::Key), ctx()), std::logic_error);
  // Optional declarations alone never read the attributes.
  EXPECT_TRUE(KeyType::acceptsAttributes(*optionalA, *TypeProbe::of(TypeKind::Key), ctx()));
}

// accepts and acceptsName answer different questions: the first passes a name called other for a
// type named n, the second compares local name and namespace.
TEST_F(ObjectTypesTest, NameAndNamespaceTypes) {
  const ValueRef plain = makeRef<const NameValue>(QualifiedName(u"n"));
  const ValueRef inX = makeRef<const NameValue>(QualifiedName(u"n", ns(u"p", u"urn:x")));
  const ValueRef inEmpty = makeRef<const NameValue>(QualifiedName(u"n", ns(u"p", u"")));
  const auto named = name(u"n");
  const auto namedInX = name(u"n", u"urn:x");
  const auto wildcardInX = name(nullptr, u"urn:x");
  // The contract tests look at the kind alone.
  EXPECT_TRUE(named->accepts(*makeRef<const NameValue>(QualifiedName(u"other")), ctx()));
  EXPECT_TRUE(named->accepts(*keyOf(u"other"), ctx()));
  EXPECT_FALSE(named->accepts(*str("n"), ctx()));
  EXPECT_TRUE(makeRef<const NamespaceType>(std::u16string(u"urn:x"))
                  ->accepts(*makeRef<const NamespaceValue>(Namespace(u"p", u"urn:y")), ctx()));
  // The constraint tests apply the name and namespace.
  EXPECT_TRUE(NameType::acceptsName(*named, *inX, ctx()));
  // Local names are compared with case, so N does not match n.
  EXPECT_FALSE(NameType::acceptsName(*named, *makeRef<const NameValue>(QualifiedName(u"N")), ctx()));
  EXPECT_TRUE(NameType::acceptsName(*namedInX, *inX, ctx()));
  EXPECT_FALSE(NameType::acceptsName(*namedInX, *plain, ctx()));
  // The prefix p does not help: with an empty URI the name has no namespace and cannot meet urn:x.
  EXPECT_FALSE(NameType::acceptsName(*namedInX, *inEmpty, ctx()));
  // Without a local name the type takes any name, and its namespace urn:x is not applied either.
  EXPECT_TRUE(NameType::acceptsName(*wildcardInX, *plain, ctx()));
  EXPECT_TRUE(NameType::acceptsName(*name(u"n", u""), *plain, ctx()));
  // Records compare by their fields.
  EXPECT_TRUE(*name(u"n", u"urn:x") == *namedInX);
  EXPECT_FALSE(*name(u"n") == *namedInX);
  // Two separately built key types are equal here, unlike object types with separately built
  // fields.
  EXPECT_TRUE(*keyType(name(u"id")) == *keyType(name(u"id")));
}

}  // namespace
}  // namespace corvane::model
