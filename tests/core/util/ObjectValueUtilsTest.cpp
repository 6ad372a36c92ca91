/*
 * Tests the helpers that pick a named field from an object and convert it to a native type. Each
 * test builds an object value, evaluates it to its sequence of members and selects from that, with
 * the fixture's context passed along. An absent field yields an empty optional, whereas a field
 * that is present but cannot be converted throws.
 */
#include "core/util/ObjectValueUtils.h"

#include "core/exception/UnsupportedTypeCoercionException.h"
#include "core/exception/ValueContentExceptions.h"
#include "model/structure/ObjectSeq.h"
#include "support/ValueFixtures.h"

namespace corvane::core {
namespace {

class ObjectValueUtilsTest : public testing::ValueTest {
 protected:
  // Evaluates the value in the fixture's context and takes the result as an object sequence, the
  // form the select functions accept.
  model::ObjectSeqRef seqOf(const model::ValueRef& object) {
    return object->evaluate(ctx()).as<model::ObjectSeqRef>();
  }
};

TEST_F(ObjectValueUtilsTest, FieldsAreConvertedByTheLanguagesCoercions) {
  const model::ObjectSeqRef context = seqOf(object({{"roundingMode", str("UP")}}));
  EXPECT_FALSE(ObjectValueUtils::selectInt(*context, u"precision", ctx()).has_value());
  EXPECT_EQ(ObjectValueUtils::selectInt(*seqOf(object({{"precision", num(10)}})), u"precision", ctx()), 10);
  EXPECT_EQ(ObjectValueUtils::selectInt(*seqOf(object({{"precision", str("10")}})), u"precision", ctx()), 10);
  EXPECT_EQ(ObjectValueUtils::selectString(*seqOf(object({{"p", dec("1.5")}})), u"p", ctx()), u"1.5");
  EXPECT_EQ(ObjectValueUtils::selectBoolean(*seqOf(object({{"b", str("true")}})), u"b", ctx()), true);
  // The first member of a name is read; the value itself is handed over unevaluated.
  const model::ValueRef first = num(1);
  const model::ObjectSeqRef twice = seqOf(object({{"a", first}, {"a", num(2)}}));
  // Compares addresses, which shows that select returns the very value stored under the first a
  // and not a converted copy.
  EXPECT_EQ(ObjectValueUtils::select(*twice, u"a", ctx())->get(), first.get());
  EXPECT_EQ(ObjectValueUtils::selectNumber(*twice, u"a", ctx())->toInt(), 1);
}

TEST_F(ObjectValueUtilsTest, ANamespacedKeyIsFoundByItsLocalName) {
  // The pair is built by hand because its key carries a namespace. The lookup gives only the local
  // name and must still match.
  std::vector<model::KeyValuePair> pairs;
  pairs.emplace_back(makeRef<const model::DefaultKeyValue>(
                         model::QualifiedName(u"encoding", model::Namespace(u"w", u"urn:w"))),
                     str("UTF-16"));
  const model::ObjectSeqRef seq = seqOf(model::ObjectValues::of(std::move(pairs)));
  EXPECT_EQ(ObjectValueUtils::selectString(*seq, u"encoding", ctx()), u"UTF-16");
}

TEST_F(ObjectValueUtilsTest, ARefusedFieldFailsWithTheCoercionsError) {
  // A null is a present value and not a missing field, so it reaches the coercion and is refused
  // there.
  EXPECT_THROW(ObjectValueUtils::selectBoolean(*seqOf(object({{"b", null()}})), u"b", ctx()),
               UnsupportedTypeCoercionException);
  EXPECT_THROW(ObjectValueUtils::selectNumber(*seqOf(object({{"n", str("ten")}})), u"n", ctx()), InvalidNumberException);
}

TEST_F(ObjectValueUtilsTest, MapsAndTextSequences) {
  const model::ObjectSeqRef options =
      seqOf(object({{"m", object({{"a", num(1)}, {"b", str("x")}, {"a", num(2)}})}, {"s", array({str("a"), num(1)})}}));
  const auto map = ObjectValueUtils::selectStringAnyMap(*options, u"m", ctx());
  ASSERT_TRUE(map.has_value());
  ASSERT_EQ(map->size(), 2u);
  // With duplicate keys the map keeps the last value, so a is 2 and the three members leave two
  // entries. Selecting a single field goes the other way and takes the first.
  EXPECT_EQ(map->at(u"a").asNumber().toInt(), 2);
  EXPECT_EQ(map->at(u"b").asText()->text(), u"x");
  // Each element is coerced to text on its own, so the number 1 becomes the string 1.
  EXPECT_EQ(ObjectValueUtils::selectStringSeq(*options, u"s", ctx()), (std::vector<std::u16string>{u"a", u"1"}));
}

}  // namespace
}  // namespace corvane::core
