/*
 * Checks coercion to Object from objects, namespaces, schemas and attributes, and the refusal of
 * other kinds. Much of it is about laziness: probes count evaluations and a counting iterator
 * counts the pairs taken, so a test can tell whether building the object already read its members.
 * Those counts have to be checked before the members are listed, because listing reads them.
 * Structural targets are the exception to the laziness, since the built object is checked against
 * the required fields, and the members must survive that check.
 */
#include "model/values/coercion/ObjectCoercer.h"

#include <gtest/gtest.h>

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "model/structure/SequenceProbes.h"
#include "model/structure/Seq.h"
#include "model/types/TypeTestSupport.h"
#include "model/values/AttributesValue.h"
#include "model/values/NameValue.h"
#include "model/values/TypeValue.h"
#include "model/values/coercion/CoercionFixture.h"

namespace corvane::model {
namespace {

using UnsupportedCoercion = core::UnsupportedTypeCoercionException;
using testing::Probe;
using testing::TypeBuilders;

class ObjectCoercerTest : public testing::CoercionTest, protected TypeBuilders {
 protected:
  // Goes through the type's coerce with "here" as the place of the coercion; tests that pass a
  // schema straight to the coercer call ObjectCoercer themselves.
  ValueRef toObject(const ValueRef& value, const SchemaRef& schema = nullptr) {
    const TypeRef type = schema ? typeOf(TypeKind::Object).withSchema(schema) : typeOf(TypeKind::Object).self();
    return type->coerce(value, *here, ctx());
  }
  // Renders each member as "name=value", which evaluates the values, so expectations about
  // untouched probes belong before this call.
  std::vector<std::string> members(const ValueRef& object) {
    return testing::membersOf(*object->evaluate(ctx()).as<ObjectSeqRef>(), ctx());
  }
  // Attributes whose pairs are taken from a counting cursor as they are read.
  static ValueRef countedAttributes(Ref<testing::CountingIterator<NameValuePair>> pairs) {
    // The memoizing sequence keeps the pairs it has taken from the one-pass cursor, so the
    // attributes can be read again while the cursor's count still shows how far reading got.
    return makeRef<const NameSeqAttributesValue>(
        makeRef<const SeqNameSeq>(SeqRef<NameValuePair>(makeRef<MemoizingSeq<NameValuePair>>(std::move(pairs)))));
  }
  // A target that requires a Number member "a" but accepts others beside it: attributes with both
  // "a" and "b" pass the check below.
  static Ref<const ObjectType> requiringA() {
    return makeRef<const ObjectType>(FieldTypes{field(u"a", number())}, true);
  }
};

TEST_F(ObjectCoercerTest, AnObjectKeepsItsMembersUnreadAndTakesTheNewSchema) {
  const auto value = Probe::number(1);
  const ValueRef source = ObjectValues::of({KeyValuePair(key("a"), value), KeyValuePair(key("b"), num(2))},
                                           LocationProvider(), schemaOf({{"old", str("x")}}));
  const SchemaRef schema = schemaOf({{"class", str("new")}});
  const ValueRef object = ObjectCoercer(ObjectType::instance().self()).coerce(source, schema, *here, ctx());
  // Both evaluate to the same sequence object, so the members were neither copied nor rebuilt.
  EXPECT_EQ(object->evaluate(ctx()).as<ObjectSeqRef>().get(), source->evaluate(ctx()).as<ObjectSeqRef>().get());
  // The schema handed to the coercer replaces the source's own; the "old" property is not merged
  // in.
  EXPECT_EQ(object->schema(ctx()).get(), schema.get());
  EXPECT_EQ(placeOf(*object), "here");
  // Has to stand before the members are listed on the next line, which evaluates the probe.
  EXPECT_EQ(value->evaluations.load(), 0);
  EXPECT_EQ(members(object), (std::vector<std::string>{"a=1", "b=2"}));
  // The maybe form must carry the new schema as well, not just report success.
  const std::optional<ValueRef> maybe = ObjectCoercer(ObjectType::instance().self()).coerceMaybe(source, schema, *here, ctx());
  ASSERT_TRUE(maybe);
  EXPECT_EQ((*maybe)->schema(ctx()).get(), schema.get());
}

TEST_F(ObjectCoercerTest, ANamespaceBecomesUriThenPrefix) {
  const ValueRef object = toObject(makeRef<const NamespaceValue>(Namespace(u"p", u"urn:p")));
  EXPECT_EQ(members(object), (std::vector<std::string>{"uri=urn:p", "prefix=p"}));
  for (auto it = object->evaluate(ctx()).as<ObjectSeqRef>()->toIterator(ctx()); it->hasNext();) {
    const KeyValuePair pair = it->next();
    // Compares addresses, so the value's type must be the shared String type itself rather than an
    // equal one.
    EXPECT_EQ(pair.value()->valueType(ctx()).get(), &typeOf(TypeKind::String));
    // Members made from a namespace have no place of their own: both value and key report the
    // unknown location, not "here".
    EXPECT_EQ(placeOf(*pair.value()), parser::UnknownLocation::ref()->locationString());
    EXPECT_EQ(placeOf(*pair.key()), parser::UnknownLocation::ref()->locationString());
  }
}

TEST_F(ObjectCoercerTest, ASchemaBecomesOneMemberPerPropertyUnevaluated) {
  const auto first = Probe::number(1);
  const SchemaRef content = schemaOf({{"format", first}, {"unit", str("ms")}});
  const ValueRef object = toObject(makeRef<const SchemaValue>(content));
  // Building the object must leave the property value unevaluated; listing the members right after
  // evaluates it.
  EXPECT_EQ(first->evaluations.load(), 0);
  EXPECT_EQ(members(object), (std::vector<std::string>{"format=1", "unit=ms"}));
  const KeyValuePair pair = *object->evaluate(ctx()).as<ObjectSeqRef>()->toSeq(ctx())->at(0);
  // The property's value object is passed on as it is, while the key is new and takes the place of
  // the coercion.
  EXPECT_EQ(pair.value().get(), first.get());
  EXPECT_EQ(placeOf(*pair.key()), "here");
  // A schema value holding no schema becomes an empty object instead of failing.
  EXPECT_TRUE(members(toObject(makeRef<const SchemaValue>(nullptr))).empty());
}

TEST_F(ObjectCoercerTest, AttributesBecomeMembersOneAtATime) {
  // Two attributes share the local name "id" and differ only in the namespace, so both must
  // survive as separate members: "p#id" and "id".
  auto pairs = makeRef<testing::CountingIterator<NameValuePair>>(std::vector<NameValuePair>{
      NameValuePair(makeRef<const NameValue>(QualifiedName(u"id", Namespace(u"p", u"urn:p"))), num(1)),
      NameValuePair(makeRef<const NameValue>(QualifiedName(u"id")), num(2))});
  const ValueRef object = toObject(countedAttributes(pairs));
  // Neither the coercion nor its setup may pull a pair from the cursor.
  EXPECT_EQ(pairs->taken.load(), 0);
  PairIteratorRef it = object->evaluate(ctx()).as<ObjectSeqRef>()->toIterator(ctx());
  ASSERT_TRUE(it->hasNext());
  EXPECT_EQ(it->next().key()->evaluate(ctx()).as<QualifiedName>().toString(), "p#id");
  // Checked before the next hasNext, which may itself take the second pair; one member read must
  // cost exactly one pair.
  EXPECT_EQ(pairs->taken.load(), 1);
  ASSERT_TRUE(it->hasNext());
  EXPECT_EQ(it->next().key()->evaluate(ctx()).as<QualifiedName>().toString(), "id");
}

TEST_F(ObjectCoercerTest, OtherKindsAreRefusedByCoerceAndAbsentFromCoerceMaybe) {
  const ObjectCoercer coercer(ObjectType::instance().self());
  const struct {
    ValueRef value;
    const char* message;
  } rows[] = {
      {num(1), "Cannot coerce Number (1) to Object"},
      {str("a"), "Cannot coerce String (\"a\") to Object"},
      {array({num(1)}), "Cannot coerce Array ([1]) to Object"},
  };
  // Present so that the refusal is shown to hold with a schema too; it appears in none of the
  // expected messages.
  const SchemaRef schema = schemaOf({{"class", str("x")}});
  for (const auto& row : rows) {
    // Catches the error by value so that its message and its place can both be checked.
    const UnsupportedCoercion e = failureOf<UnsupportedCoercion>([&] { coercer.coerce(row.value, schema, *here, ctx()); });
    EXPECT_EQ(e.message(), row.message);
    EXPECT_EQ(placeOf(e), "here");
    EXPECT_FALSE(coercer.coerceMaybe(row.value, schema, *here, ctx()));
  }
}

TEST_F(ObjectCoercerTest, AStructuralTargetChecksTheBuiltObject) {
  const ObjectCoercer coercer(requiringA());
  const ValueRef lacking = makeRef<const SchemaValue>(schemaOf({{"b", num(1)}}));
  // The schema converts to an object with only "b", so the conversion works but the check for "a"
  // fails; the message names the original Schema value, not the object built from it.
  EXPECT_EQ(messageOf<UnsupportedCoercion>([&] { coercer.coerce(lacking, nullptr, *here, ctx()); }),
            "Cannot coerce Schema (<schema>) to {(a: Number)}");
  // A failed structural check counts as not convertible, so the maybe form is empty rather than
  // raising.
  EXPECT_FALSE(coercer.coerceMaybe(lacking, nullptr, *here, ctx()));
  const ValueRef fitting = makeRef<const SchemaValue>(schemaOf({{"a", num(1)}}));
  EXPECT_EQ(members(coercer.coerce(fitting, nullptr, *here, ctx())), (std::vector<std::string>{"a=1"}));
  EXPECT_TRUE(coercer.coerceMaybe(fitting, nullptr, *here, ctx()));
}

// The check reads the members; attributes converted for a structural target are still all there
// afterwards.
TEST_F(ObjectCoercerTest, CheckedAttributesAreNotLostToTheCheck) {
  auto pairs = makeRef<testing::CountingIterator<NameValuePair>>(
      std::vector<NameValuePair>{NameValuePair(makeRef<const NameValue>(QualifiedName(u"a")), num(1)),
                                 NameValuePair(makeRef<const NameValue>(QualifiedName(u"b")), num(2))});
  // The check runs inside this call and reads from a cursor that gives each pair only once.
  const ValueRef object = ObjectCoercer(requiringA()).coerce(countedAttributes(pairs), nullptr, *here, ctx());
  EXPECT_EQ(members(object), (std::vector<std::string>{"a=1", "b=2"}));
  // Read a second time on purpose: the first listing must not use up the members either.
  EXPECT_EQ(members(object), (std::vector<std::string>{"a=1", "b=2"}));
}

// An attribute whose name fails to evaluate stays with the members' cursor: read on, the members
// are all there, in order.
TEST_F(ObjectCoercerTest, AnAttributeWhoseNameFailsIsConvertedAgainOnTheNextRead) {
  const Ref<const Probe> name = Probe::key(QualifiedName(u"b"));
  // The switch is flipped on the shared probe, so the pair already held by the attributes starts
  // working once it is cleared below.
  name->refuseEvaluation = true;
  auto pairs = makeRef<testing::CountingIterator<NameValuePair>>(std::vector<NameValuePair>{
      NameValuePair(makeRef<const NameValue>(QualifiedName(u"a")), num(1)), NameValuePair(name, num(2)),
      NameValuePair(makeRef<const NameValue>(QualifiedName(u"c")), num(3))});
  PairIteratorRef it = toObject(countedAttributes(pairs))->evaluate(ctx()).as<ObjectSeqRef>()->toIterator(ctx());
  std::vector<std::string> read;
  read.push_back(it->next().value()->toString());
  // The failure may surface in hasNext or in next, so the expression calls both; the comma turns
  // the result of next into a bool for the && operator.
  EXPECT_THROW(it->hasNext() && (it->next(), true), std::runtime_error);
  // Reading goes on with the same iterator, not a fresh one, so "2" appears only if the failed
  // pair was not skipped.
  name->refuseEvaluation = false;
  while (it->hasNext()) read.push_back(it->next().value()->toString());
  EXPECT_EQ(read, (std::vector<std::string>{"1", "2", "3"}));
}

TEST_F(ObjectCoercerTest, CoerceMaybeLetsEvaluationFailuresThrough) {
  // The probe reports the Namespace kind, which the coercer supports, so the coercion goes on to
  // evaluate it and meets the failure.
  const auto failing = makeRef<const Probe>(Namespace(u"p", u"u"), TypeKind::Namespace, "ns");
  failing->refuseEvaluation = true;
  const ObjectCoercer coercer(ObjectType::instance().self());
  EXPECT_THROW(coercer.coerceMaybe(failing, nullptr, *here, ctx()), std::runtime_error);
  // In contrast, a number is refused for its kind, and that refusal is what an empty result stands
  // for.
  EXPECT_FALSE(typeOf(TypeKind::Object).coerceMaybe(num(1), *here, ctx()));
}

}  // namespace
}  // namespace corvane::model
