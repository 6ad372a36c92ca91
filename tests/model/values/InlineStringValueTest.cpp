#include "model/values/InlineStringValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <typeinfo>
#include <vector>

#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

class InlineStringValueTest : public testing::ValueTest {};

struct Owner final : RefCounted {};

// A value and its text made in one room answer as a StringValue over a text made apart, whether
// the room is on the heap (the first objects, a text too long for a block), in a plain block or in
// a sized one, and whichever of the two is let go first; every block is freed once both are gone
// (the owner each block keeps is let go).
TEST_F(InlineStringValueTest, ValueAndTextInOneRoomAnswerAsAStringValue) {
  std::vector<std::u16string> texts = {u"a", u"seven77", u"eight888", u"nine99999", u"caf\u00e9 \U0001F600",
                                       std::u16string(200, u'x'), std::u16string(600, u'y')};
  enum class Where { Heap, Block, SizedBlock };
  for (const Where where : {Where::Heap, Where::Block, Where::SizedBlock}) {
    SCOPED_TRACE(static_cast<int>(where));
    const Ref<const Owner> owner = makeRef<const Owner>();
    std::vector<ValueRef> values;
    std::vector<TextRef> texts_kept;
    {
      ObjectBlocks blocks(where == Where::Heap ? 1000 : 0);
      if (where == Where::SizedBlock) blocks.useSizedBlocks();
      blocks.keepWithEachBlock(owner);
      for (int round = 0; round < 200; ++round) {
        for (const std::u16string& t : texts) {
          if (where == Where::SizedBlock && round % 10 == 0) blocks.beginGroup();
          const ValueRef value = inlineStringValue(blocks, t.data(), t.size());
          const ValueRef apart = StringValue::apply(t);
          ASSERT_EQ(value->valueKind(), ValueKind::StringValue);
          const auto& string = static_cast<const StringValue&>(*value);
          ASSERT_EQ(&typeid(*string.text()), &typeid(InlineCharSequence));
          EXPECT_EQ(static_cast<const InlineCharSequence&>(*string.text()).units(), t);
          EXPECT_TRUE(value->equals(*apart, ctx()));
          EXPECT_TRUE(apart->equals(*value, ctx()));
          EXPECT_EQ(value->hashCode(ctx()), apart->hashCode(ctx()));
          EXPECT_EQ(value->compareTo(*apart, ctx()).toLong(), 0);
          EXPECT_EQ(value->toString(), apart->toString());
          EXPECT_EQ(value->evaluate(ctx()).asText()->text(), t);
          EXPECT_EQ(value->location().get(), apart->location().get());
          EXPECT_EQ(value->schema(ctx()), apart->schema(ctx()));
          // Kept in turn: the value alone, its text alone (the value let go), both, neither.
          switch (round % 4) {
            case 0: values.push_back(value); break;
            case 1: texts_kept.push_back(string.text()); break;
            case 2:
              values.push_back(value);
              texts_kept.push_back(string.text());
              break;
            default: break;
          }
        }
        if (where == Where::SizedBlock && round % 10 == 9) blocks.endGroup();
      }
      // Let go of in both orders: the values first, then the texts, for half; the other way for the rest.
      for (std::size_t i = 0; i < values.size() / 2; ++i) values[i] = nullptr;
    }
    for (const TextRef& text : texts_kept) EXPECT_GT(text->length(), 0);
    texts_kept.clear();
    values.clear();
    ObjectBlocks::flushPendingGiveBacks();
    EXPECT_EQ(owner->refCount(), 1u);
  }
}

}  // namespace
}  // namespace corvane::model
