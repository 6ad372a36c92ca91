/*
 * Checks the operators that append to, prepend to and remove from arrays and objects, comparing
 * the results as text. Beyond the contents it pins down how the results behave: where they say
 * they come from, that reading of a streamed operand is put off until the result is materialized,
 * and that an array removal can be consumed a single time. A counting cursor makes the reads
 * visible, and a long chain of appends shows that no element gets lost.
 */
#include "runtime/core/operator/math/CollectionOperators.h"

#include "model/structure/QualifiedName.h"
#include "runtime/core/operator/OperatorTesting.h"

namespace corvane::testing {
namespace {

class CollectionOperatorsTest : public OperatorTest {
 protected:
  static model::ValueRef keyIn(const char* name, const char16_t* prefix, const char16_t* uri) {
    return makeRef<const model::MaterializedKeyValue>(model::QualifiedName(std::string_view(name), model::Namespace(prefix, uri)));
  }
  // An array read once from a cursor that counts what was taken from it.
  model::ValueRef streamed(std::vector<model::ValueRef> items, int& taken) {
    // The items sit behind a shared pointer so that copies of the closure stay cheap and refer to
    // the same vector; the position i belongs to each copy.
    auto shared = std::make_shared<std::vector<model::ValueRef>>(std::move(items));
    std::size_t i = 0;
    // The closure holds the counter by reference, so the caller's int must outlive the array.
    return makeRef<const model::IteratorArrayValue>(model::makeFunctionIterator<model::ValueRef>(
        [shared, i, &taken]() mutable -> std::optional<model::ValueRef> {
          // The end is reported before the counter moves, so taken equals the number of elements
          // handed out.
          if (i >= shared->size()) return std::nullopt;
          ++taken;
          return (*shared)[i++];
        }));
  }
};

TEST_F(CollectionOperatorsTest, AppendPrependAndRemove) {
  // The operand beside the array goes in as one element, even when it is an array itself: [1, 2] +
  // [3] gives [1, 2, [3]]. Removal likewise compares whole elements, so [1, 2] - [1] changes
  // nothing while [[1], 2] - [1] leaves [2]. Every match goes, and removing what is absent is no
  // failure.
  const struct {
    const grammar::BinaryOpIdentifier* op;
    model::ValueRef left;
    model::ValueRef right;
    const char* expected;
  } cases[] = {
      {&grammar::AdditionOpId, array({num(1), num(2)}), array({num(3)}), "[1, 2, [3]]"},
      {&grammar::LeftShiftOpId, array({num(1), num(2)}), array({num(3)}), "[1, 2, [3]]"},
      {&grammar::LeftShiftOpId, array({}), num(1), "[1]"},
      {&grammar::AdditionOpId, array({num(1)}), null(), "[1, null]"},
      {&grammar::RightShiftOpId, num(1), array({num(2), num(3)}), "[1, 2, 3]"},
      {&grammar::RightShiftOpId, num(1), array({}), "[1]"},
      {&grammar::RightShiftOpId, array({num(1)}), array({num(2)}), "[[1], 2]"},
      {&grammar::RightShiftOpId, null(), array({num(1)}), "[null, 1]"},
      {&grammar::SubtractionOpId, array({num(1), num(2), num(1), num(3)}), num(1), "[2, 3]"},
      {&grammar::SubtractionOpId, array({num(1), num(2)}), array({num(1)}), "[1, 2]"},
      {&grammar::SubtractionOpId, array({array({num(1)}), num(2)}), array({num(1)}), "[2]"},
      {&grammar::SubtractionOpId, array({num(1), num(2)}), num(5), "[1, 2]"},
      {&grammar::SubtractionOpId, array({}), num(1), "[]"},
      {&grammar::SubtractionOpId, object({{"a", num(1)}, {"b", num(2)}, {"a", num(3)}}), str("a"), "{b: 2}"},
      {&grammar::SubtractionOpId, object({{"a", num(1)}}), str("b"), "{a: 1}"},
      {&grammar::SubtractionOpId, object({}), str("a"), "{}"},
      {&grammar::SubtractionOpId, object({{"a", num(1)}, {"b", num(2)}}), key("a"), "{b: 2}"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.expected);
    // An array removal can be read once, so the result is materialized before it is turned into
    // text.
    EXPECT_EQ(text(binary(*c.op, c.left, c.right)->materialize(ctx())), c.expected);
  }
}

TEST_F(CollectionOperatorsTest, RemovingByKeyHonoursItsNamespace) {
  // Builds a fresh object per call with two members named a, one in a namespace and one without.
  auto members = [&] {
    std::vector<model::KeyValuePair> pairs;
    pairs.emplace_back(keyIn("a", u"ns0", u"http://a"), num(1));
    pairs.emplace_back(key("a"), num(2));
    return model::ObjectValues::of(std::move(pairs));
  };
  // A String matches by local name alone and takes both members; the namespaced key below takes
  // just its own and leaves {a: 2}.
  EXPECT_EQ(binaryText(grammar::SubtractionOpId, members(), str("a")), "{}");
  EXPECT_EQ(binaryText(grammar::SubtractionOpId, members(), keyIn("a", u"ns0", u"http://a")), "{a: 2}");
}

TEST_F(CollectionOperatorsTest, ResultsReportTheirLocations) {
  EXPECT_EQ(binary(grammar::SubtractionOpId, object({{"a", num(1)}}), key("a"))->location().get(), at.get());
  // Removal by String gives an object of unknown location, whereas removal by key reports the
  // operator's.
  EXPECT_TRUE(isUnknown(binary(grammar::SubtractionOpId, object({{"a", num(1)}}), str("a"))
                  ->location()));
  EXPECT_EQ(binary(grammar::AdditionOpId, array({}), num(1))->location().get(), at.get());
  EXPECT_EQ(binary(grammar::RightShiftOpId, num(1), array({}))->location().get(), at.get());
  EXPECT_EQ(binary(grammar::SubtractionOpId, array({}), num(1))->location().get(), at.get());
}

TEST_F(CollectionOperatorsTest, LazyLeftOperandsAreNotReadDuringTheCall) {
  int taken = 0;
  const model::ValueRef appended = binary(grammar::LeftShiftOpId, streamed({num(1), num(2)}, taken), num(3));
  const model::ValueRef removed = binary(grammar::SubtractionOpId, streamed({num(1), num(2), num(1)}, taken), num(1));
  const model::ValueRef prepended = binary(grammar::RightShiftOpId, num(0), streamed({num(1)}, taken));
  // Three results exist by now, yet no element has been taken from their sources.
  EXPECT_EQ(taken, 0);
  EXPECT_EQ(text(appended->materialize(ctx())), "[1, 2, 3]");
  EXPECT_EQ(text(removed->materialize(ctx())), "[2]");
  EXPECT_EQ(text(prepended->materialize(ctx())), "[0, 1]");
  // The sources hold 2, 3 and 1 elements, so a total of 6 means each was read exactly once.
  EXPECT_EQ(taken, 6);
}

TEST_F(CollectionOperatorsTest, ArrayRemovalIsReadOnce) {
  const model::ValueRef removed = binary(grammar::SubtractionOpId, array({num(1), num(2)}), num(1));
  model::ArraySeqRef first = removed->evaluate(ctx()).as<model::ArraySeqRef>();
  model::ValueIteratorRef items = first->toIterator();
  while (items->hasNext()) items->next();
  // The first pass drained the elements, so evaluating the same value again and collecting it has
  // to fail instead of giving a short array.
  EXPECT_ANY_THROW(removed->evaluate(ctx()).as<model::ArraySeqRef>()->toArray());
}

TEST_F(CollectionOperatorsTest, RepeatedAppendsKeepEveryElement) {
  model::ValueRef acc = array({});
  const auto plus = runtime::OperatorTables::binaryOperator(grammar::LeftShiftOpId, at);
  // Each result becomes the left operand of the next call, so the final value rests on 2000
  // appends. Its size and its last element, 1999, are then read.
  for (int i = 0; i < 2000; ++i) acc = plus->call(acc, num(i), ctx());
  const model::ArraySeqRef seq = acc->evaluate(ctx()).as<model::ArraySeqRef>();
  EXPECT_EQ(seq->size(), 2000);
  EXPECT_EQ(text(seq->apply(1999, ctx())), "1999");
}

}  // namespace
}  // namespace corvane::testing
