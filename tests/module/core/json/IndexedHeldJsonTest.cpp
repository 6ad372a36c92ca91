// The indexed JSON read as the holder of its values: a container's held position remakes the value
// it was taken from (kinds, number forms, places), and what the index answers from its tokens for
// the records at positions (a member, its position, its number, its ASCII bytes) is what the made
// records' own selection gives, or nothing, never another member.

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "model/structure/HeldPositions.h"
#include "model/values/Content.h"
#include "model/values/NameValue.h"
#include "module/core/json/JsonTestSupport.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;
using jsontest::Strategy;

std::string describe(const model::ValueRef& value, model::EvaluationContext& ctx) {
  return value ? jsontest::describeWithPlaces(value, ctx, true) : "none";
}

// The member the made record's own selection gives, or null.
model::ValueRef selected(const model::ValueRef& record, const model::Value& key, model::EvaluationContext& ctx) {
  const model::Content content = record->evaluate(ctx);
  const auto* members = content.getIf<model::ObjectSeqRef>();
  if (!members) return nullptr;
  auto found = (*members)->selectKeyValue(key, ctx);
  return found ? found->value() : nullptr;
}

struct Case {
  const char* document;
  const char* name;
  bool held;          // heldElements answers: every element a container
  bool allFound;      // heldMemberPositions answers
  const char* whole;  // for each element, whether its member is read as a whole number: y or n
  const char* ascii;  // the same for ASCII bytes, where the reader holds the input's bytes
};

const Case kCases[] = {
    // Plain records, members in any order, the name asked first, last and missing.
    {R"([{"a":1,"k":"x"},{"a":2,"k":"yz"},{"k":"x","a":3}])", "k", true, true, "nnn", "yyy"},
    {R"([{"a":1,"k":"x"},{"a":-2,"k":"yz"},{"k":"x","a":0}])", "a", true, true, "yyy", "nnn"},
    // Numbers of every form: decimals keep their scale, exponents, past 64 bits, minus zero, 18 and 19 digits.
    {R"([{"a":1.50},{"a":-2.25e2},{"a":12345678901234567890},{"a":-0},{"a":1E3},{"a":0.0},{"a":999999999999999999},)"
     R"({"a":-1000000000000000000},{"a":-7}])",
     "a", true, true, "nnnnnnyny", "nnnnnnnnn"},
    // Escapes and text past ASCII: the name and the text decoded, never taken as bytes.
    {R"([{"k":"caf\u00e9"},{"k":"a\"b"},{"k":"caf)" "\xc3\xa9" R"("},{"k":""},{"k":null},{"k":true},{"k":"\ud83d\ude00"}])",
     "k", true, true, "nnnnnnn", "nnnynnn"},
    {R"([{"\u006b":"escaped name"},{"k\u0000":"longer"},{"caf\u00e9":1}])", "k", true, false, "nnn", "ynn"},
    {R"([{"caf\u00e9":"u","k":"v"},{"caf)" "\xc3\xa9" R"(":"w"}])", "caf\xc3\xa9", true, true, "nn", "yy"},
    // Nested and empty containers as members and elements.
    {R"([{"k":{"j":[1,{"i":"deep"}],"e":{}}},{"k":[]},{"k":[[],{}]},{"k":{}}])", "k", true, true, "nnnn", "nnnn"},
    {R"([[],{},[{"k":1}],{"k":[2]}])", "k", true, false, "nnnn", "nnnn"},
    // Not found in some: refused as a whole by heldMemberPositions, answered one by one.
    {R"([{"k":"x"},{"j":"y"},{"k":"z"}])", "k", true, false, "nnn", "yny"},
    {R"([{"k":"x"},["k"],{"k":"z"}])", "k", true, false, "nnn", "yny"},
    // Names whose stored hash and length agree ("Aa" and "BB" hash alike): told apart by their text.
    {R"([{"Aa":1,"BB":2},{"BB":3,"Aa":4},{"Aa":"x","\u0042B":"y"}])", "BB", true, true, "yyn", "nny"},
    // The first of a name met twice.
    {R"([{"k":"x","k":"second"},{"j":1,"k":7,"k":8}])", "k", true, true, "ny", "yn"},
    {R"([{},{"k":1}])", "k", true, false, "ny", "nn"},
    // Scalars among the elements: no positions handed out.
    {R"([{"k":1},7,"s"])", "k", false, false, "", ""},
    {R"(["k",null])", "k", false, false, "", ""},
};

void checkHeld(Strategy strategy) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  for (const Case& c : kCases) {
    SCOPED_TRACE(std::string(nameOf(strategy)) + ": " + c.document);
    // Past the memory bound a pipe's buffer spills to a file, which is mapped.
    const std::string padding(strategy == Strategy::Pipe ? 1700 * 1024 : 0, ' ');
    const model::ValueRef root = reading.read(c.document + padding, strategy);
    const model::ArraySeqRef top = root->evaluate(ctx).as<model::ArraySeqRef>();
    std::vector<std::uint32_t> positions;
    model::ValueRef anchor;
    const model::HeldValues* holder = top->heldElements(positions, anchor);
    ASSERT_EQ(holder != nullptr, c.held);
    if (!holder) {
      EXPECT_TRUE(positions.empty());
      continue;
    }
    ASSERT_EQ(positions.size(), static_cast<std::size_t>(top->size()));
    ASSERT_EQ(std::strlen(c.whole), positions.size());
    ASSERT_EQ(std::strlen(c.ascii), positions.size());
    EXPECT_EQ(describe(anchor, ctx), describe(top->apply(0, ctx), ctx));
    const model::ValueRef key = makeRef<const model::NameValue>(model::QualifiedName(std::string_view(c.name)));
    std::vector<std::uint32_t> members;
    ASSERT_EQ(holder->heldMemberPositions(positions, *key, members, ctx), c.allFound);
    for (std::size_t i = 0; i < positions.size(); ++i) {
      SCOPED_TRACE(i);
      // The made element names the position handed out, and the position remakes it.
      const model::ValueRef made = top->apply(static_cast<std::int64_t>(i), ctx);
      std::uint32_t position = 0;
      EXPECT_EQ(made->heldIn(position), holder);
      EXPECT_EQ(position, positions[i]);
      EXPECT_EQ(describe(holder->heldValueAt(positions[i]), ctx), describe(made, ctx));

      const model::ValueRef member = selected(made, *key, ctx);
      const model::ValueRef held = holder->heldMemberAt(positions[i], *key, ctx);
      EXPECT_EQ(describe(held, ctx), describe(member, ctx));
      if (member) {
        // A container member is held too, at the position its remade value names.
        if (const model::HeldValues* inner = member->heldIn(position)) {
          EXPECT_EQ(inner, holder);
          EXPECT_EQ(describe(holder->heldValueAt(position), ctx), describe(member, ctx));
          if (c.allFound) { EXPECT_EQ(position, members[i]); }
        }
      }
      if (c.allFound) {
        EXPECT_EQ(describe(holder->heldValueAt(members[i]), ctx), describe(member, ctx));
        model::Number number;
        const model::Content content = member->evaluate(ctx);
        const model::Number* isNumber = content.getIf<model::Number>();
        ASSERT_EQ(holder->heldNumberAt(members[i], number), isNumber != nullptr);
        if (isNumber) {
          EXPECT_EQ(number.toString(), isNumber->toString());
          EXPECT_EQ(number.form(), isNumber->form());
        }
      }
      // Not a member's position: no number.
      model::Number none;
      EXPECT_FALSE(holder->heldNumberAt(positions[i], none));

      std::int64_t remembered = -1;
      std::int64_t whole = 0;
      const bool isWhole = holder->heldWholeNumberAt(positions[i], *key, &remembered, whole, ctx);
      EXPECT_EQ(isWhole, c.whole[i] == 'y');
      if (isWhole) {
        const model::Content content = member->evaluate(ctx);
        const model::Number& number = content.asNumber();
        ASSERT_TRUE(number.isLong());
        EXPECT_EQ(whole, number.longValue());
      }
      std::string_view text;
      const bool ascii = holder->heldAsciiTextAt(positions[i], *key, nullptr, text, ctx);
      // A file's reader holds no bytes; the indexed pipe's buffer file is mapped.
      EXPECT_EQ(ascii, strategy == Strategy::Pipe && c.ascii[i] == 'y');
      if (ascii) { EXPECT_EQ(std::string(text), core::toUtf8(member->evaluate(ctx).as<model::TextRef>()->text())); }
    }

    // A list of the made records keeps their positions and remakes them in its order.
    model::HeldItemList list;
    std::vector<std::string> expected;
    for (std::size_t i = positions.size(); i-- > 0;) {
      model::ValueRef item = top->apply(static_cast<std::int64_t>(i), ctx);
      expected.push_back(describe(item, ctx));
      list.add(std::move(item));
    }
    EXPECT_EQ(list.holder(), holder);
    const model::ArraySeqRef kept = list.take();
    std::vector<std::string> remade;
    for (const model::ValueIteratorRef items = kept->toIterator(); items->hasNext();) remade.push_back(describe(items->next(), ctx));
    EXPECT_EQ(remade, expected);
  }
}

TEST(IndexedHeldJsonTest, HeldLookupsAndRemadeValuesAreTheMadeOnesFromAFile) { checkHeld(Strategy::Indexed); }

TEST(IndexedHeldJsonTest, HeldLookupsAndRemadeValuesAreTheMadeOnesFromAnIndexedPipe) { checkHeld(Strategy::Pipe); }

// The document's own value is not among its held values; a record reached inside a nested array
// is, at its own depth, apart from the records of other depths.
TEST(IndexedHeldJsonTest, ValuesOfEveryDepthAreHeldApart) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const model::ValueRef root = reading.read(R"({"a":[{"x":1},{"x":2}],"b":{"c":[[{"x":3}],[{"x":4}]]}})", Strategy::Indexed);
  std::uint32_t position = 0;
  EXPECT_EQ(root->heldIn(position), nullptr);
  const model::ValueRef a = selected(root, *model::MaterializedKeyValue::of("a"), ctx);
  const model::ValueRef b = selected(root, *model::MaterializedKeyValue::of("b"), ctx);
  const model::ValueRef c = selected(b, *model::MaterializedKeyValue::of("c"), ctx);
  const model::ArraySeqRef inner = c->evaluate(ctx).as<model::ArraySeqRef>()->apply(1, ctx)->evaluate(ctx).as<model::ArraySeqRef>();
  const model::ValueRef values[] = {a, b, c, a->evaluate(ctx).as<model::ArraySeqRef>()->apply(1, ctx), inner->apply(0, ctx)};
  std::vector<std::uint32_t> seen;
  const model::HeldValues* holder = nullptr;
  for (const model::ValueRef& value : values) {
    const model::HeldValues* in = value->heldIn(position);
    ASSERT_NE(in, nullptr) << describe(value, ctx);
    if (holder) { EXPECT_EQ(in, holder); }
    holder = in;
    for (const std::uint32_t other : seen) EXPECT_NE(position, other) << describe(value, ctx);
    seen.push_back(position);
    EXPECT_EQ(describe(holder->heldValueAt(position), ctx), describe(value, ctx));
  }
}

}  // namespace
}  // namespace corvane::module
