// The containers of the in-memory read that hold their items inline: every operation answers what
// the list-backed in-memory sequences answer over the same items, in a block and on the heap, and
// the items outlive the producer.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "model/structure/ArraySeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/KeyValue.h"
#include "model/values/NumberValue.h"
#include "model/values/InlineStringValue.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "module/core/json/JsonTestSupport.h"
#include "module/core/json/reader/JsonLocation.h"
#include "module/core/json/reader/memory/InlineSeqs.h"

namespace corvane::module {
namespace {

using jsontest::JsonReading;

model::ValueRef keyOf(const char16_t* name) { return makeRef<const model::MaterializedKeyValue>(model::QualifiedName(name)); }
model::ValueRef text(const char16_t* t) { return model::StringValue::apply(t); }

// a, b, a (a repeated), each with its own value.
std::vector<model::KeyValuePair> members() {
  return {{keyOf(u"a"), text(u"1")}, {keyOf(u"b"), text(u"2")}, {keyOf(u"a"), text(u"3")}};
}

std::vector<model::KeyValuePair> pairsOf(model::Iterator<model::KeyValuePair>& it) {
  std::vector<model::KeyValuePair> out;
  while (it.hasNext()) out.push_back(it.next());
  return out;
}

// Both in a block (no heap-first objects) and on the heap.
constexpr std::uint64_t kPlacements[] = {0, 1000};

TEST(InlineSeqsTest, ObjectsAnswerAsTheListBackedSequence) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  for (const std::uint64_t heapFirst : kPlacements) {
    SCOPED_TRACE(heapFirst);
    Ref<InlineObjectSeq> mine;
    std::vector<model::KeyValuePair> items = members();
    const std::vector<model::KeyValuePair> same = items;
    {
      ObjectBlocks blocks(heapFirst);
      // Each held pair brings a handle of its own, which the sequence adopts.
      std::vector<HeldPair> held;
      for (const model::KeyValuePair& pair : items) held.push_back({model::ValueRef(pair.key()).detach(), model::ValueRef(pair.value()).detach()});
      mine = InlineObjectSeq::make(blocks, held);
    }
    model::SeqObjectSeq theirs(std::make_shared<const std::vector<model::KeyValuePair>>(same), true);
    EXPECT_EQ(mine->size(ctx), theirs.size(ctx));
    EXPECT_FALSE(mine->isEmpty(ctx));
    EXPECT_EQ(mine->materialized(), theirs.materialized());
    EXPECT_EQ(mine->eagerMaterialized(), theirs.eagerMaterialized());
    for (const std::int64_t at : {-1, 0, 1, 2, 3}) EXPECT_EQ(mine->apply(at, ctx), theirs.apply(at, ctx)) << at;
    for (const char16_t* name : {u"a", u"b", u"c"}) {
      const model::ValueRef key = keyOf(name);
      EXPECT_EQ(mine->selectKeyValue(*key, ctx), theirs.selectKeyValue(*key, ctx));
      EXPECT_EQ(mine->selectValue(*key, ctx), theirs.selectValue(*key, ctx));
      const auto found = mine->keyValueOfWithIndex(*key, ctx);
      const auto expected = theirs.keyValueOfWithIndex(*key, ctx);
      ASSERT_EQ(found.has_value(), expected.has_value());
      if (found) {
        EXPECT_EQ(found->index, expected->index);
        EXPECT_EQ(found->value, expected->value);
        EXPECT_EQ(found->seq, mine.get());
        EXPECT_EQ(mine->selectValueWithIndex(*key, ctx)->value, expected->value.value());
      }
      auto all = mine->allKeyValuesOf(*key, ctx);
      auto allTheirs = theirs.allKeyValuesOf(*key, ctx);
      ASSERT_EQ(all.has_value(), allTheirs.has_value());
      if (all) {
        EXPECT_EQ(pairsOf(*(*all)->toIterator(ctx)), pairsOf(*(*allTheirs)->toIterator(ctx)));
      }
      const model::ObjectSeqRef kept = mine->removeKey(model::QualifiedName(name), ctx);
      const model::ObjectSeqRef keptTheirs = theirs.removeKey(model::QualifiedName(name), ctx);
      EXPECT_EQ(*kept->toArray(ctx), *keptTheirs->toArray(ctx));
      EXPECT_EQ(kept->materialized(), keptTheirs->materialized());
    }
    EXPECT_EQ(pairsOf(*mine->toIterator(ctx)), same);
    EXPECT_EQ(pairsOf(*mine->toSeq(ctx)->iterator()), same);
    // The list is made once, whatever the thread asking.
    std::vector<model::KeyValueArray> lists(4);
    std::vector<std::thread> threads;
    for (auto& list : lists) threads.emplace_back([&] { list = mine->toArray(ctx); });
    for (auto& thread : threads) thread.join();
    EXPECT_EQ(*lists[0], same);
    for (const auto& list : lists) EXPECT_EQ(list.get(), lists[0].get());
    EXPECT_EQ(mine->toArray(ctx).get(), lists[0].get());
  }
}

TEST(InlineSeqsTest, ArraysAnswerAsTheListBackedSequence) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  for (const std::uint64_t heapFirst : kPlacements) {
    SCOPED_TRACE(heapFirst);
    std::vector<model::ValueRef> items = {text(u"x"), text(u"y"), text(u"z")};
    const std::vector<model::ValueRef> same = items;
    Ref<InlineArraySeq> mine;
    {
      ObjectBlocks blocks(heapFirst);
      std::vector<const model::Value*> held;
      for (const model::ValueRef& item : items) held.push_back(model::ValueRef(item).detach());
      mine = InlineArraySeq::make(blocks, held);
    }
    auto theirs = makeRef<model::SeqArraySeq>(same, true);
    EXPECT_EQ(mine->size(), 3);
    EXPECT_FALSE(mine->isEmpty());
    EXPECT_EQ(mine->materialized(), theirs->materialized());
    EXPECT_EQ(mine->inMemorySeq(), theirs->inMemorySeq());
    for (const std::int64_t at : {-1, 0, 2, 3}) EXPECT_EQ(mine->apply(at, ctx), theirs->apply(at, ctx)) << at;
    EXPECT_EQ(*mine->toArray(), same);
    EXPECT_EQ(mine->toArray().get(), mine->toArray().get());
    EXPECT_EQ(*mine->slice(2, 0)->toArray(), *theirs->slice(2, 0)->toArray());
    const model::ValueRef w = text(u"w");
    EXPECT_EQ(*mine->append(w, ctx)->toArray(), *theirs->append(w, ctx)->toArray());
    EXPECT_EQ(*mine->prepend(w, ctx)->toArray(), *theirs->prepend(w, ctx)->toArray());
    EXPECT_EQ(*mine->concat(theirs, ctx)->toArray(), *theirs->concat(mine, ctx)->toArray());
    std::vector<model::ValueRef> walked;
    for (auto it = mine->toIterator(); it->hasNext();) walked.push_back(it->next());
    EXPECT_EQ(walked, same);
    EXPECT_EQ(mine->toSeq()->size(), 3);
  }
}

// A document large enough that its containers are placed in blocks: small ones inline, those past
// the inline limits in lists, all released with the values that hold them.
TEST(InlineSeqsTest, TheReadHoldsSmallContainersInlineAndLargeOnesInLists) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  std::string document = "[";
  for (int i = 0; i < 300; ++i) document += "{\"i\":" + std::to_string(i) + ",\"t\":[1,2]},";
  std::string wide = "{";
  for (std::size_t i = 0; i <= InlineObjectSeq::kMaxInline; ++i) wide += "\"k" + std::to_string(i) + "\":" + std::to_string(i) + ",";
  wide.back() = '}';
  std::string long_ = "[";
  for (std::size_t i = 0; i <= InlineArraySeq::kMaxInline; ++i) long_ += std::to_string(i) + ",";
  long_.back() = ']';
  document += wide + "," + long_ + "]";
  // (Bytes held in memory are read into the held form, HeldJsonTest.)
  for (const auto strategy : {jsontest::Strategy::InMemoryText}) {
    const model::ValueRef value = reading.read(document, strategy);
    const model::ArraySeqRef top = value->evaluate(ctx).as<model::ArraySeqRef>();
    ASSERT_EQ(top->size(), 302);
    const model::ObjectSeqRef record = top->apply(299, ctx)->evaluate(ctx).as<model::ObjectSeqRef>();
    EXPECT_EQ(typeid(*record), typeid(InlineObjectSeq));
    EXPECT_EQ(record->selectValue(*keyOf(u"i"), ctx)->toString(), model::NumberValue(model::Number(299)).toString());
    const model::ArraySeqRef pair = record->selectValue(*keyOf(u"t"), ctx)->evaluate(ctx).as<model::ArraySeqRef>();
    EXPECT_EQ(typeid(*pair), typeid(InlineArraySeq));
    const model::ObjectSeqRef wideSeq = top->apply(300, ctx)->evaluate(ctx).as<model::ObjectSeqRef>();
    EXPECT_EQ(typeid(*wideSeq), typeid(model::SeqObjectSeq));
    EXPECT_EQ(wideSeq->size(ctx), static_cast<std::int64_t>(InlineObjectSeq::kMaxInline + 1));
    const model::ArraySeqRef longSeq = top->apply(301, ctx)->evaluate(ctx).as<model::ArraySeqRef>();
    EXPECT_EQ(typeid(*longSeq), typeid(model::SeqArraySeq));
    EXPECT_EQ(longSeq->size(), static_cast<std::int64_t>(InlineArraySeq::kMaxInline + 1));
  }
}

// What a result keeps of a record (a string, the text of another, an inner array or object) lives
// on after the record and the document are let go, read or streamed, and reads as it did.
TEST(InlineSeqsTest, WhatIsKeptOfARecordOutlivesItsRelease) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const auto long_ = [](int i) { return "text number " + std::to_string(i) + " long enough for a block"; };
  std::string document = "[";
  for (int i = 0; i < 400; ++i) {
    document += "{\"s\":\"" + long_(i) + "\",\"u\":\"" + long_(-i) + "\",\"t\":[\"" + long_(i + 1) + "\",\"x\"],\"o\":{\"n\":" +
                std::to_string(i) + "}},";
  }
  document.back() = ']';
  for (const auto strategy : {jsontest::Strategy::InMemoryText, jsontest::Strategy::InMemoryBytes, jsontest::Strategy::Streaming}) {
    SCOPED_TRACE(jsontest::nameOf(strategy));
    std::vector<model::ValueRef> strings, arrays, objects;
    std::vector<model::TextRef> texts;
    {
      model::ValueRef value = reading.read(document, strategy);
      for (auto it = value->evaluate(ctx).as<model::ArraySeqRef>()->toIterator(); it->hasNext();) {
        const model::ValueRef record = it->next();
        const model::ObjectSeqRef members = record->evaluate(ctx).as<model::ObjectSeqRef>();
        const std::size_t i = strings.size() + texts.size() + arrays.size() + objects.size();
        switch (i % 4) {
          case 0: strings.push_back(members->selectValue(*keyOf(u"s"), ctx)); break;
          case 1: texts.push_back(staticRefCast<const model::StringValue>(members->selectValue(*keyOf(u"u"), ctx))->text()); break;
          case 2: arrays.push_back(members->selectValue(*keyOf(u"t"), ctx)); break;
          default: objects.push_back(members->selectValue(*keyOf(u"o"), ctx)); break;
        }
      }
    }
    for (std::size_t k = 0; k < strings.size(); ++k) EXPECT_EQ(strings[k]->toString(), long_(static_cast<int>(4 * k)));
    for (std::size_t k = 0; k < texts.size(); ++k) EXPECT_EQ(texts[k]->toUtf8(), long_(-static_cast<int>(4 * k + 1)));
    for (std::size_t k = 0; k < arrays.size(); ++k) {
      const model::ArraySeqRef items = arrays[k]->evaluate(ctx).as<model::ArraySeqRef>();
      ASSERT_EQ(items->size(), 2);
      EXPECT_EQ(items->apply(0, ctx)->toString(), long_(static_cast<int>(4 * k + 3)));
      EXPECT_EQ(items->apply(1, ctx)->toString(), "x");
    }
    for (std::size_t k = 0; k < objects.size(); ++k) {
      const model::ObjectSeqRef members = objects[k]->evaluate(ctx).as<model::ObjectSeqRef>();
      EXPECT_EQ(members->selectValue(*keyOf(u"n"), ctx)->toString(), std::to_string(4 * k + 3));
    }
  }
}

// Strings made in their text's room (a streamed record's texts met once) go with the container that
// holds them alone, in its block, in another block of the record's group or on the heap (a text too
// long for a block); a value or text kept elsewhere lives on. Every block is freed once all is let go.
TEST(InlineSeqsTest, StringsInTheirTextsRoomGoWithTheirContainer) {
  struct Owner final : RefCounted {};
  const Ref<const Owner> owner = makeRef<const Owner>();
  std::vector<std::pair<model::ValueRef, std::string>> kept;
  std::vector<std::pair<model::TextRef, std::string>> keptTexts;
  {
    ObjectBlocks blocks(0);
    blocks.useSizedBlocks();
    blocks.keepWithEachBlock(owner);
    for (int record = 0; record < 300; ++record) {
      blocks.beginGroup();
      std::vector<HeldPair> pairs;
      std::vector<const model::Value*> elements;
      for (int i = 0; i < 6; ++i) {
        // Every seventh record outgrows its group's first block; one text in 50 is too long for a block.
        const std::size_t length = record % 50 == 3 && i == 1 ? 700 : record % 7 == 0 ? 200 : 12;
        const std::string t = std::to_string(record) + "/" + std::to_string(i) + std::string(length, 'x');
        model::ValueRef value = model::inlineStringValue(blocks, t.data(), t.size());
        switch ((record + i) % 4) {
          case 1: kept.emplace_back(value, t); break;
          case 2: keptTexts.emplace_back(static_cast<const model::StringValue&>(*value).text(), t); break;
          default: break;
        }
        if (i < 4) {
          pairs.push_back({keyOf(u"k").detach(), value.detach()});
        } else {
          elements.push_back(value.detach());
        }
      }
      const Ref<InlineObjectSeq> members = InlineObjectSeq::make(blocks, pairs);
      const Ref<InlineArraySeq> items = InlineArraySeq::make(blocks, elements);
      blocks.endGroup();
    }
  }
  for (const auto& [value, t] : kept) EXPECT_EQ(value->toString(), t);
  for (const auto& [text, t] : keptTexts) EXPECT_EQ(text->toUtf8(), t);
  kept.clear();
  keptTexts.clear();
  ObjectBlocks::flushPendingGiveBacks();
  EXPECT_EQ(owner->refCount(), 1u);
}

// A streamed record's small arrays of short plain strings are kept as their text: their elements,
// made when first asked for (from several threads at once here), are the values and places of the
// read in memory, live on after the record and the document, and the sequence answers as the
// list-backed one over them. Any other array is read as before.
TEST(InlineSeqsTest, TextArraysOfAStreamedRecordAnswerAsTheirElements) {
  JsonReading reading;
  auto& ctx = reading.ctx();
  const std::string sixteen = [] {
    std::string t = "[";
    for (std::size_t i = 0; i < TextArraySeq::kMaxElements; ++i) t += "\"e" + std::to_string(i) + "\",";
    t.back() = ']';
    return t;
  }();
  const struct {
    std::string array;
    bool kept;  // as text
  } arrays[] = {
      {R"(["b"])", true},
      {R"(["a","","cd"])", true},
      {R"([""])", true},
      {sixteen, true},
      {"[\"" + std::string(TextArraySeq::kMaxBytes - 2, 'x') + "\"]", true},
      {sixteen.substr(0, sixteen.size() - 1) + ",\"z\"]", false},   // one element too many
      {"[\"" + std::string(TextArraySeq::kMaxBytes - 1, 'x') + "\"]", false},  // a byte too long
      {R"(["a","\u00e9"])", false},
      {"[\"a\",\"\xC3\xA9\"]", false},
      {R"(["a",1])", false},
      {R"(["a", "b"])", false},
      {R"([ "a"])", false},
      {R"([1,2])", false},
  };
  std::string document = "[";
  for (int i = 0; i < 200; ++i) {
    for (const auto& row : arrays) document += "{\"n\":" + std::to_string(i) + ",\"t\":" + row.array + "},";
  }
  document.back() = ']';
  const auto placeOf = [](const model::ValueRef& value) {
    const auto location = value->location();
    const auto* at = dynamic_cast<const JsonLocation*>(location.get());
    return at ? static_cast<std::int64_t>(at->index()) : std::int64_t{-1};
  };
  const auto arraysOf = [&](jsontest::Strategy strategy) {
    std::vector<model::ValueRef> out;
    const model::ValueRef value = reading.read(document, strategy);
    for (auto it = value->evaluate(ctx).as<model::ArraySeqRef>()->toIterator(); it->hasNext();) {
      out.push_back(it->next()->evaluate(ctx).as<model::ObjectSeqRef>()->selectValue(*keyOf(u"t"), ctx));
    }
    return out;
  };
  const std::vector<model::ValueRef> expected = arraysOf(jsontest::Strategy::InMemoryText);
  const std::vector<model::ValueRef> streamed = arraysOf(jsontest::Strategy::Streaming);
  ASSERT_EQ(streamed.size(), expected.size());
  // (Arrays across the end of the reader's buffer are read the general way.)
  std::vector<bool> keptAsText(std::size(arrays));
  for (std::size_t i = 0; i < streamed.size(); ++i) {
    const auto& row = arrays[i % std::size(arrays)];
    SCOPED_TRACE(row.array + " record " + std::to_string(i));
    const model::ArraySeqRef mine = streamed[i]->evaluate(ctx).as<model::ArraySeqRef>();
    const model::ArraySeqRef theirs = expected[i]->evaluate(ctx).as<model::ArraySeqRef>();
    if (typeid(*mine) == typeid(TextArraySeq)) keptAsText[i % std::size(arrays)] = true;
    EXPECT_EQ(placeOf(streamed[i]), placeOf(expected[i]));
    ASSERT_EQ(mine->size(), theirs->size());
    std::vector<model::ValueArray> asked(4);
    {
      std::vector<std::thread> threads;
      for (auto& list : asked) threads.emplace_back([&list, &mine] { list = mine->toArray(); });
      for (std::thread& thread : threads) thread.join();
    }
    for (const model::ValueArray& list : asked) EXPECT_EQ(*list, *asked[0]);
    for (std::int64_t at = 0; at < theirs->size(); ++at) {
      const model::ValueRef element = mine->apply(at, ctx);
      EXPECT_EQ(element, (*asked[0])[static_cast<std::size_t>(at)]);
      EXPECT_EQ(element->toString(), theirs->apply(at, ctx)->toString()) << at;
      EXPECT_EQ(placeOf(element), placeOf(theirs->apply(at, ctx))) << at;
    }
    EXPECT_EQ(mine->apply(-1, ctx), nullptr);
    EXPECT_EQ(mine->apply(mine->size(), ctx), nullptr);
    const auto texts = [](const model::ArraySeqRef& seq) {
      std::vector<std::string> out;
      for (auto it = seq->toIterator(); it->hasNext();) out.push_back(it->next()->toString());
      return out;
    };
    EXPECT_EQ(texts(mine), texts(theirs));
    EXPECT_EQ(mine->toSeq()->size(), theirs->size());
    const model::ValueRef w = text(u"w");
    EXPECT_EQ(texts(mine->append(w, ctx)), texts(theirs->append(w, ctx)));
    EXPECT_EQ(texts(mine->prepend(w, ctx)), texts(theirs->prepend(w, ctx)));
    EXPECT_EQ(texts(mine->concat(theirs, ctx)), texts(theirs->concat(mine, ctx)));
    EXPECT_EQ(texts(mine->slice(0, 0)), texts(theirs->slice(0, 0)));
  }
  for (std::size_t row = 0; row < std::size(arrays); ++row) EXPECT_EQ(keptAsText[row], arrays[row].kept) << arrays[row].array;
}

}  // namespace
}  // namespace corvane::module
