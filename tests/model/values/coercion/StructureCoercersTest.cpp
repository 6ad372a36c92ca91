/*
 * Checks coercions among structured values: ranges, arrays, keys, names, pairs, namespaces and
 * attributes. The fixture's coerce goes through a target type, while tests of a coercer's own
 * behaviour call its instance, since a type can take a value before its coercer sees it. Probe
 * values count evaluations and materializations, which shows that sequences and members are passed
 * on unread. Kept keys, values and schemas are compared by address, because an equal copy would
 * hide lost sharing.
 */
#include "model/values/coercion/StructureCoercers.h"

#include <gtest/gtest.h>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/structure/ArraySeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/AttributesValue.h"
#include "model/values/NameValue.h"
#include "model/values/RangeValue.h"
#include "model/structure/SequenceProbes.h"
#include "model/types/TypeTestSupport.h"
#include "model/values/coercion/CoercionFixture.h"

namespace corvane::model {
namespace {

using UnsupportedCoercion = core::UnsupportedTypeCoercionException;
using testing::Probe;
using testing::TypeBuilders;

class StructureCoercersTest : public testing::CoercionTest, protected TypeBuilders {
 protected:
  // A given schema is put on the target type rather than passed to a coercer. The location
  // argument is the shared one that the placeOf checks expect to find again on results and errors.
  ValueRef coerce(TypeKind target, const ValueRef& value, const SchemaRef& schema = nullptr) {
    const TypeRef type = schema ? typeOf(target).withSchema(schema) : typeOf(target).self();
    return type->coerce(value, *here, ctx());
  }
  // Both ends belong to the range, and from may be larger than to, in which case it counts down.
  static ValueRef rangeOf(std::int64_t from, std::int64_t to) {
    return makeRef<const RangeValue>(CVRange::inclusiveRange(Number(from), Number(to)));
  }
  static ValueRef nameOf(const char16_t* local, std::optional<Namespace> ns = std::nullopt) {
    return makeRef<const NameValue>(QualifiedName(std::u16string(local), std::move(ns)));
  }
  // The pairs go into a plain list, so their order and repeated names survive.
  static ValueRef attributesOf(std::vector<std::pair<ValueRef, ValueRef>> pairs) {
    std::vector<NameValuePair> list;
    for (auto& [name, value] : pairs) list.emplace_back(name, value);
    return makeRef<const NameSeqAttributesValue>(makeRef<const SeqNameSeq>(std::move(list)));
  }
  QualifiedName qualifiedName(const ValueRef& value) { return value->evaluate(ctx()).as<QualifiedName>(); }
  std::string textOf(const ValueRef& value) { return value->evaluate(ctx()).toString(); }
};

TEST_F(StructureCoercersTest, ARangeBecomesAnArrayBatchByBatch) {
  auto cpu = makeRef<testing::CountingCpuLimitService>();
  // A batch size of 3 together with the counting limit service makes it visible how far the range
  // has been read.
  testing::CpuCountingContext counting(cpu, {{"com.ostrandel.cv.range.rangeBatch", "3"}});
  EvaluationContext& c = *counting.context;
  // A trillion elements could not be built in a test, so this passes only if the array reads the
  // range as it goes.
  const ValueRef huge = rangeOf(1, 1000000000000);
  const ValueRef array = RuntimeTypes::get(TypeKind::Array).coerce(huge, *here, c);
  EXPECT_EQ(placeOf(*array), "here");
  const ArraySeqRef seq = array->evaluate(c).as<ArraySeqRef>();
  ValueIteratorRef it = seq->toIterator();
  std::vector<std::string> firstSeven;
  for (int i = 0; i < 7 && it->hasNext(); ++i) firstSeven.push_back(it->next()->toString());
  EXPECT_EQ(firstSeven, (std::vector<std::string>{"1", "2", "3", "4", "5", "6", "7"}));
  // With three elements per batch, the numbers 1 to 7 lie in the batches 1-3, 4-6 and 7-9. More
  // than three checks would mean that the iterator reads ahead or checks per element.
  EXPECT_LE(cpu->checks.load(), 3) << "one check per batch, three batches reached";

  // The static helper returns the bare sequence instead of a value around it. A range from 3 to 1
  // keeps its descending order.
  EXPECT_EQ(testing::textsOf(*ArrayCoercer::coerceToArraySeq(rangeOf(3, 1), *here, c)),
            (std::vector<std::string>{"3", "2", "1"}));
}

TEST_F(StructureCoercersTest, AnArrayKeepsItsSequenceUnread) {
  const auto first = Probe::number(1);
  const ValueRef source = ArrayValues::of(ArraySeqs::of({first, Probe::number(2)}));
  const ArraySeqRef original = source->evaluate(ctx()).as<ArraySeqRef>();
  const SchemaRef schema = schemaOf({{"class", str("x")}});
  const ValueRef direct = ArrayCoercer::instance()->coerce(source, schema, *here, ctx());
  // A new value with the requested schema is built around the very same sequence object.
  EXPECT_EQ(direct->evaluate(ctx()).as<ArraySeqRef>().get(), original.get());
  EXPECT_EQ(direct->schema(ctx()).get(), schema.get());
  EXPECT_EQ(ArrayCoercer::coerceToArraySeq(source, *here, ctx()).get(), original.get());
  // Coercing an array must leave its elements alone; they may be costly to evaluate or fail.
  EXPECT_EQ(first->evaluations.load(), 0);
}

TEST_F(StructureCoercersTest, ArrayEvaluatesWhatItRefuses) {
  const auto probe = makeRef<const Probe>(true, TypeKind::Boolean, "true");
  const UnsupportedCoercion e = failureOf<UnsupportedCoercion>([&] { coerce(TypeKind::Array, probe); });
  // One evaluation is needed to show the value in the message, and there must not be a second.
  EXPECT_EQ(probe->evaluations.load(), 1);
  EXPECT_EQ(e.message(), "Cannot coerce Boolean (true) to Array");
  // The text appears in quotes here, so a string that looks like a number or a name can still be
  // told apart.
  EXPECT_EQ(messageOf<UnsupportedCoercion>([&] { coerce(TypeKind::Array, str("abc")); }), "Cannot coerce String (\"abc\") to Array");
}

TEST_F(StructureCoercersTest, KeysFromNamesTextsAndOtherValues) {
  const SchemaRef schema = schemaOf({{"class", str("k")}});
  // Numbers and Booleans become keys through their text. A name passes on its namespace as well,
  // printed as prefix, hash sign and local part.
  const struct {
    ValueRef value;
    const char* name;
  } rows[] = {
      {num(123), "123"},
      {str("abc"), "abc"},
      {boolean(false), "false"},
      {nameOf(u"n", Namespace(u"p", u"urn:p")), "p#n"},
  };
  for (const auto& row : rows) {
    const ValueRef key = KeyValueCoercer::instance()->coerce(row.value, schema, *here, ctx());
    EXPECT_EQ(qualifiedName(key).toString(), row.name);
    EXPECT_EQ(key->schema(ctx()).get(), schema.get());
    EXPECT_EQ(placeOf(*key), "here");
    // None of these sources has attributes, and the new key must then hold a null reference rather
    // than an empty set.
    EXPECT_EQ(dynamic_cast<const KeyValue&>(*key).attributes().get(), nullptr);
  }
  const ValueRef withAttributes = keyOf(u"a", ns(u"p", u"urn:p"), {{{u"id", num(1)}}});
  const ValueRef key = KeyValueCoercer::instance()->coerce(withAttributes, nullptr, *here, ctx());
  // A key coerced to a key shares its attributes by address, and its namespace survives too.
  EXPECT_EQ(dynamic_cast<const KeyValue&>(*key).attributes().get(),
            dynamic_cast<const KeyValue&>(*withAttributes).attributes().get());
  EXPECT_TRUE(qualifiedName(key).hasNamespace());
}

TEST_F(StructureCoercersTest, AKeyRefusalNamesTheTargetSchema) {
  const SchemaRef schema = schemaOf({{"class", str("k")}});
  // The key coercer prints the target's schema in its refusal; the name, pair and range refusals
  // further down leave it out.
  EXPECT_EQ(messageOf<UnsupportedCoercion>([&] { coerce(TypeKind::Key, object({{"a", num(1)}}), schema); }),
            "Cannot coerce Object ({a: 1}) to Key { class: k }");
  EXPECT_FALSE(KeyValueCoercer::instance()->coerceMaybe(object({}), schema, *here, ctx()));
}

TEST_F(StructureCoercersTest, NamesDropAttributesAndTakeNoConversion) {
  // The Name type takes keys as they are; the coercer itself turns them into names.
  const ValueRef fromKey =
      NameCoercer::instance()->coerce(keyOf(u"a", ns(u"p", u"urn:p"), {{{u"id", num(1)}}}), nullptr, *here, ctx());
  EXPECT_EQ(qualifiedName(fromKey).toString(), "p#a");
  // The cast checks the class of the result, since the text p#a would look the same for a key that
  // had passed through unchanged.
  EXPECT_NE(dynamic_cast<const NameValue*>(fromKey.get()), nullptr);
  EXPECT_EQ(qualifiedName(coerce(TypeKind::Name, str("b"))).toString(), "b");
  // A number is refused as a name although the same kind of value makes a key above: names take a
  // text but no conversion to text.
  EXPECT_EQ(messageOf<UnsupportedCoercion>([&] { coerce(TypeKind::Name, num(1)); }), "Cannot coerce Number (1) to Name");
}

TEST_F(StructureCoercersTest, PairsChangeKindKeepingNameAndValue) {
  const auto value = Probe::number(7);
  const ValueRef attribute = makeRef<const NameValuePairValue>(NameValuePair(nameOf(u"a", Namespace(u"p", u"urn:p")), value));
  const ValueRef member = coerce(TypeKind::KeyValuePair, attribute, schemaOf({{"class", str("x")}}));
  const KeyValuePair pair = member->evaluate(ctx()).as<KeyValuePair>();
  EXPECT_EQ(qualifiedName(pair.key()).toString(), "p#a");
  // The name is rebuilt as a key value, because a key-value pair needs one.
  EXPECT_NE(dynamic_cast<const KeyValue*>(pair.key().get()), nullptr);
  // The member's value is handed on as the same object.
  EXPECT_EQ(pair.value().get(), value.get());
  // The pair carries no schema even though the target type had one, in contrast to ranges,
  // namespaces and attributes, which pass it on.
  EXPECT_EQ(member->schema(ctx()).get(), nullptr);
  EXPECT_EQ(placeOf(*member), "here");

  // The two directions differ: towards a key-value pair the name is rebuilt as a key, towards a
  // name-value pair the key object stays as it is.
  const ValueRef key = keyOf(u"k", std::nullopt, {{{u"id", num(1)}}});
  const ValueRef asAttribute = coerce(TypeKind::NameValuePair, makeRef<const KeyValuePairValue>(KeyValuePair(key, value)));
  const NameValuePair named = asAttribute->evaluate(ctx()).as<NameValuePair>();
  EXPECT_EQ(named.name().get(), key.get()) << "the name stays the key value, attributes included";
  EXPECT_EQ(named.value().get(), value.get());
  // Covers both changes of kind above, and is read before the refusal below, whose message prints
  // the pair with its 7.
  EXPECT_EQ(value->evaluations.load(), 0);

  // Called directly, the coercer refuses a pair that already has the target kind.
  EXPECT_EQ(messageOf<UnsupportedCoercion>([&] { NameValuePairCoercer::instance()->coerce(attribute, nullptr, *here, ctx()); }),
            "Cannot coerce (Name: Any) (NameValuePair(p#a,7)) to (Name: Any)");
}

TEST_F(StructureCoercersTest, NamespacesFromObjects) {
  // The order of members is free and unrelated ones are ignored. Of two prefix members the last
  // wins, so b followed by c gives c. Numbers are turned into text, and a uri key with a namespace
  // of its own still counts, because the local name decides.
  const struct {
    ValueRef object;
    const char* prefix;
    const char* uri;
  } rows[] = {
      {object({{"uri", str("urn:a")}, {"prefix", str("a")}}), "a", "urn:a"},
      {object({{"prefix", str("b")}, {"uri", str("x")}, {"prefix", str("c")}}), "c", "x"},
      {object({{"other", num(1)}, {"uri", str("u")}, {"prefix", str("p")}, {"more", boolean(true)}}), "p", "u"},
      {object({{"uri", num(1)}, {"prefix", num(2)}}), "2", "1"},
      {objectOf({{keyOf(u"uri", ns(u"q", u"urn:q")), str("urn:z")}, {key("prefix"), str("z")}}), "z", "urn:z"},
  };
  for (const auto& row : rows) {
    const ValueRef ns = coerce(TypeKind::Namespace, row.object);
    const Namespace got = ns->evaluate(ctx()).as<Namespace>();
    EXPECT_EQ(core::toUtf8(got.prefix()), row.prefix);
    EXPECT_EQ(core::toUtf8(got.uri()), row.uri);
  }
  // Both members are required: a uri without a prefix is refused, not completed with an empty
  // prefix.
  EXPECT_EQ(messageOf<UnsupportedCoercion>([&] { coerce(TypeKind::Namespace, object({{"uri", str("urn:a")}})); }),
            "Cannot coerce Object ({uri: \"urn:a\"}) to Namespace");

  const auto probe = makeRef<const Probe>(
      ObjectSeqRef(makeRef<ArrayObjectSeq>(std::vector<KeyValuePair>{{key("uri"), str("u")}, {key("prefix"), str("p")}})),
      TypeKind::Object, "{...}");
  coerce(TypeKind::Namespace, probe);
  // Prefix and uri are both taken from one materialized object. Materializing it for each lookup
  // would repeat the work and show up here as a count of 2.
  EXPECT_EQ(probe->materializations.load(), 1);
}

TEST_F(StructureCoercersTest, AttributesFromObjectsKeepEveryMemberInOrder) {
  const auto first = Probe::number(1);
  // Two members share the local name a, one with a namespace and one without. Both must come
  // through, so nothing may be merged by name.
  const ValueRef nsKey = keyOf(u"a", ns(u"p", u"urn:p"));
  const ValueRef attributes = coerce(TypeKind::Attributes, objectOf({{nsKey, first}, {key("a"), num(2)}, {key("b"), num(3)}}));
  std::vector<std::string> seen;
  for (auto it = attributes->evaluate(ctx()).as<NameSeqRef>()->toIterator(); it->hasNext();) {
    const NameValuePair pair = it->next();
    seen.push_back(qualifiedName(pair.name()).toString() + "=" + pair.value()->toString());
    // On the first pair the name is the original key object, which is how its namespace is kept.
    if (seen.size() == 1) {
      EXPECT_EQ(pair.name().get(), nsKey.get());
    }
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"p#a=1", "a=2", "b=3"}));
  EXPECT_EQ(first->evaluations.load(), 0);
}

TEST_F(StructureCoercersTest, ReWrappedKindsCarryTheTargetSchema) {
  const SchemaRef schema = schemaOf({{"class", str("x")}});
  // Source and target have the same kind in these three calls, yet the coercer wraps the content
  // again, since the result must carry the new schema and location while the source keeps its own.
  const ValueRef range = RangeCoercer::instance()->coerce(rangeOf(1, 3), schema, *here, ctx());
  EXPECT_EQ(range->evaluate(ctx()).as<RangeRef>()->toString(), "CVRange(1,3,1)");
  const ValueRef ns = NamespaceCoercer::instance()->coerce(makeRef<const NamespaceValue>(Namespace(u"p", u"u")), schema, *here, ctx());
  const ValueRef attributes = AttributesCoercer::instance()->coerce(attributesOf({{nameOf(u"a"), num(1)}}), schema, *here, ctx());
  for (const ValueRef& result : {range, ns, attributes}) {
    EXPECT_EQ(result->schema(ctx()).get(), schema.get());
    EXPECT_EQ(placeOf(*result), "here");
  }
}

TEST_F(StructureCoercersTest, ABooleanIsRefusedWithThePlainTarget) {
  const SchemaRef schema = schemaOf({{"class", str("x")}});
  // The targets are built with a schema that these messages must leave out. Pair types are named
  // by the types of their two members.
  const struct {
    TypeKind target;
    const char* message;
  } rows[] = {
      {TypeKind::Range, "Cannot coerce Boolean (true) to Range"},
      {TypeKind::Namespace, "Cannot coerce Boolean (true) to Namespace"},
      {TypeKind::Attributes, "Cannot coerce Boolean (true) to Attributes"},
      {TypeKind::KeyValuePair, "Cannot coerce Boolean (true) to (Key: Any)"},
      {TypeKind::NameValuePair, "Cannot coerce Boolean (true) to (Name: Any)"},
      {TypeKind::Name, "Cannot coerce Boolean (true) to Name"},
  };
  for (const auto& row : rows) {
    const UnsupportedCoercion e = failureOf<UnsupportedCoercion>([&] { coerce(row.target, boolean(true), schema); });
    EXPECT_EQ(e.message(), row.message);
    EXPECT_EQ(placeOf(e), "here");
    // The same refusal seen through coerceMaybe is an empty optional, not an error.
    EXPECT_FALSE(typeOf(row.target).withSchema(schema)->coerceMaybe(boolean(true), *here, ctx()));
  }
}

}  // namespace
}  // namespace corvane::model
