// The remembered key position of a static name selection over objects of the indexed and the
// in-memory JSON reads, from one thread and from two sharing one selector.

#include <algorithm>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "module/core/json/JsonTestSupport.h"
#include "runtime/core/operator/selectors/SelectorTable.h"
#include "runtime/core/operator/selectors/ValueSelectorOperator.h"
#include "utils/CorvaneVersion.h"
#include "SelectorTestSupport.h"

namespace corvane::selectortest {
namespace {

using namespace corvane::runtime;
using module::jsontest::JsonReading;
using module::jsontest::Strategy;

// An array of `count` objects, each with a random subset of `names` in random order; a member's
// value is unique in the document.
std::string randomObjects(std::mt19937& random, const std::vector<std::string>& names, int count) {
  std::string text = "[";
  for (int i = 0; i < count; ++i) {
    std::vector<std::string> keys = names;
    std::shuffle(keys.begin(), keys.end(), random);
    keys.resize(random() % (keys.size() + 1));
    text += i ? ", {" : "{";
    for (std::size_t k = 0; k < keys.size(); ++k) {
      text += (k ? ", \"" : "\"") + keys[k] + "\": " + std::to_string(i * 100 + static_cast<int>(k));
    }
    text += "}";
  }
  return text + "]";
}

// .a of every object of the document's top array, as texts.
std::vector<std::string> selectEach(const ObjectNameValueSelectorOperator& site, JsonReading& json, const ValueRef& document,
                                    const ValueRef& key = LiteralReader::name("a")) {
  std::vector<std::string> answers;
  for (auto items = document->evaluate(json.ctx()).as<model::ArraySeqRef>()->toIterator(); items->hasNext();) {
    const Selection selected = site.select(items->next(), key, json.ctx());
    answers.push_back(selected ? selected.value()->evaluate(json.ctx()).toString() : "miss");
  }
  return answers;
}

TEST(RememberedPositionTest, TheJsonObjectsFollowTheRememberedPositionSequence) {
  // The indexed objects make their members when asked; the in-memory ones hand out the member they
  // hold at the remembered position.
  for (const Strategy strategy : {Strategy::Indexed, Strategy::InMemoryText, Strategy::InMemoryBytes}) {
    SCOPED_TRACE(module::jsontest::nameOf(strategy));
    JsonReading json;
    const ValueRef document = json.read(R"([{"b": 0, "a": 1}, {"a": 2, "a": 3}, {"a": 4}, {"c": 5, "a": 6}])", strategy);
    if (strategy == Strategy::Indexed) {
      ASSERT_TRUE(document->evaluate(json.ctx()).as<model::ArraySeqRef>()->apply(0, json.ctx())->evaluate(json.ctx())
                      .as<model::ObjectSeqRef>()
                      ->onlySimpleKeys());
    }
    const auto site = makeRef<const ObjectNameValueSelectorOperator>(parser::UnknownLocation::ref(), true);
    EXPECT_EQ(selectEach(*site, json, document), (std::vector<std::string>{"1", "3", "4", "6"}));
    EXPECT_EQ(site->cachedIndex(), 1);

    const auto computed = makeRef<const ObjectNameValueSelectorOperator>(parser::UnknownLocation::ref(), false);
    EXPECT_EQ(selectEach(*computed, json, document), (std::vector<std::string>{"1", "2", "4", "6"}));
  }
}

TEST(RememberedPositionTest, TwoThreadsSharingOneSiteAlwaysGetTheMatchingMember) {
  corvane::testing::installTestRuntimeTypes();
  const auto site = makeRef<const ObjectNameValueSelectorOperator>(parser::UnknownLocation::ref(), true);
  // Each thread reads its own input, whose objects hold the key at a position of their own, so
  // every probe of the other thread's position misses and must fall back to a search.
  const auto documentOf = [](int position, int count) {
    std::string text = "[";
    for (int i = 0; i < count; ++i) {
      if (i) text += ", ";
      text += "{";
      for (int k = 0; k < position; ++k) text += "\"k" + std::to_string(k) + "\": 0, ";
      text += "\"a\": " + std::to_string(i) + ", \"z\": -1}";
    }
    return text + "]";
  };
  std::vector<std::string> answers[2];
  std::vector<std::thread> threads;
  for (int t = 0; t < 2; ++t) {
    threads.emplace_back([&, t] {
      JsonReading json;
      const ValueRef document = json.read(documentOf(t * 3, 2000), t == 0 ? Strategy::Indexed : Strategy::InMemoryText);
      answers[t] = selectEach(*site, json, document);
    });
  }
  for (std::thread& thread : threads) thread.join();
  for (const auto& of : answers) {
    ASSERT_EQ(of.size(), 2000u);
    for (int i = 0; i < 2000; ++i) ASSERT_EQ(of[static_cast<std::size_t>(i)], std::to_string(i));
  }
  EXPECT_TRUE(site->cachedIndex() == 0 || site->cachedIndex() == 3);
}

// A site's set makes its first member on the first selection: threads that select through a fresh
// set at once share the one member published, and every answer is right.
TEST(RememberedPositionTest, ThreadsSelectingThroughAFreshSetShareItsFirstMember) {
  corvane::testing::installTestRuntimeTypes();
  for (int round = 0; round < 8; ++round) {
    SelectorSite where{parser::UnknownLocation::ref()};
    where.nameKey = true;
    const BinarySelectorSet set(grammar::ValueSelectorOpId, where);
    const ValueRef key = LiteralReader::name("a");
    std::vector<std::string> answers[4];
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
      threads.emplace_back([&, t] {
        JsonReading json;
        const ValueRef document = json.read(R"([{"a": 1}, {"b": 0, "a": 2}, [{"a": 3}]])", Strategy::InMemoryText);
        for (auto items = document->evaluate(json.ctx()).as<model::ArraySeqRef>()->toIterator(); items->hasNext();) {
          const Selection selected = set.select(items->next(), key, json.ctx());
          if (!selected) {
            answers[t].push_back("miss");
            continue;
          }
          const model::Content content = selected.value()->evaluate(json.ctx());
          // An array of objects answers the array of their values (here one).
          answers[t].push_back(content.is<model::ArraySeqRef>()
                                   ? "[" + content.as<model::ArraySeqRef>()->apply(0, json.ctx())->evaluate(json.ctx()).toString() + "]"
                                   : content.toString());
        }
      });
    }
    for (std::thread& thread : threads) thread.join();
    for (const auto& of : answers) EXPECT_EQ(of, (std::vector<std::string>{"1", "2", "[3]"}));
    EXPECT_EQ(set.plainObjectMember(key), set.members().front().get());
  }
}

// One static site over objects with a duplicate key, asked for each object under a context that
// reads the later duplicate at the remembered position and under one whose setting takes the
// first occurrence: each context keeps its own answer, however warm the site.
TEST(RememberedPositionTest, TheFirstOccurrenceSettingHoldsAtAWarmSite) {
  const std::string text = R"([{"b": 0, "a": 1}, {"a": 2, "a": 3}, {"a": 4, "a": 5}, {"a": 6, "a": 7}])";
  for (const Strategy strategy : {Strategy::Streaming, Strategy::Indexed, Strategy::InMemoryText}) {
    SCOPED_TRACE(module::jsontest::nameOf(strategy));
    JsonReading json;
    corvane::testing::TestContext firstAlways({{"com.ostrandel.cv.valueSelector.selectsAlwaysFirst", "true"}},
                                              makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion::apply("2.4")));
    const auto site = makeRef<const ObjectNameValueSelectorOperator>(parser::UnknownLocation::ref(), true);
    // One name value, as a script's literal name is.
    const ValueRef wanted = LiteralReader::name("a");
    const auto answer = [&](const ValueRef& item, model::EvaluationContext& ctx) {
      const Selection selected = site->select(item, wanted, ctx);
      return selected ? selected.value()->evaluate(ctx).toString() : "miss";
    };
    for (int round = 0; round < 2; ++round) {
      std::vector<std::string> later;
      std::vector<std::string> first;
      const ValueRef document = json.read(text, strategy);
      for (auto items = document->evaluate(json.ctx()).as<model::ArraySeqRef>()->toIterator(); items->hasNext();) {
        const ValueRef item = items->next();
        later.push_back(answer(item, json.ctx()));
        first.push_back(answer(item, *firstAlways.context));
      }
      EXPECT_EQ(later, (std::vector<std::string>{"1", "3", "5", "7"})) << round;
      EXPECT_EQ(first, (std::vector<std::string>{"1", "2", "4", "6"})) << round;
    }
  }
}

// One static site over random objects without duplicate keys (names that share prefixes, case
// or escapes with the wanted one, the wanted one at any position or missing), several documents
// read one after another (a document's keys are released while the site keeps the one it
// matched), and two wanted names alternating at the site: every answer is the general lookup's.
TEST(RememberedPositionTest, AStaticSiteAnswersAsTheGeneralLookupOverRandomShapes) {
  std::mt19937 random(41);
  const std::vector<std::string> names = {"a", "b", "ab", "A", "\\u0061b", "ba", "", "a\\u0000", "aa"};
  const auto documentOf = [&](int count) { return randomObjects(random, names, count); };
  for (const Strategy strategy : {Strategy::Indexed, Strategy::InMemoryBytes}) {
    SCOPED_TRACE(module::jsontest::nameOf(strategy));
    const auto site = makeRef<const ObjectNameValueSelectorOperator>(parser::UnknownLocation::ref(), true);
    const ValueRef wantedA = LiteralReader::name("a");
    const ValueRef wantedB = LiteralReader::name("b");
    const auto general = makeRef<const ObjectNameValueSelectorOperator>(parser::UnknownLocation::ref(), false);
    const auto answer = [&](const ObjectNameValueSelectorOperator& at, const ValueRef& item, const ValueRef& wanted,
                            JsonReading& json) {
      const Selection selected = at.select(item, wanted, json.ctx());
      return selected ? selected.value()->evaluate(json.ctx()).toString() : "miss";
    };
    for (int round = 0; round < 4; ++round) {
      JsonReading json;
      const ValueRef document = json.read(documentOf(300), strategy);
      int index = 0;
      for (auto items = document->evaluate(json.ctx()).as<model::ArraySeqRef>()->toIterator(); items->hasNext(); ++index) {
        const ValueRef item = items->next();
        // Runs of one name, then the other, so both names meet each other's remembered keys.
        const ValueRef& wanted = (index / 3 + round) % 2 == 0 ? wantedA : wantedB;
        ASSERT_EQ(answer(*site, item, wanted, json), answer(*general, item, wanted, json)) << round << " " << index;
      }
    }
  }
}

// What a site answers from its remembered position without a selection is the value its
// selection answers, the very object, over objects with duplicate, missing and moved keys and
// two names alternating; and nothing at all under the setting that takes the first occurrence.
TEST(RememberedPositionTest, TheRememberedValueIsTheSelectedValue) {
  std::mt19937 random(5);
  const auto documentOf = [&](int count) { return randomObjects(random, {"a", "b", "c", "a"}, count); };
  for (const Strategy strategy : {Strategy::InMemoryText, Strategy::InMemoryBytes, Strategy::Indexed, Strategy::Streaming}) {
    SCOPED_TRACE(module::jsontest::nameOf(strategy));
    JsonReading json;
    corvane::testing::TestContext firstAlways({{"com.ostrandel.cv.valueSelector.selectsAlwaysFirst", "true"}},
                                              makeRef<model::CorvLanguageLevelService>(utils::CorvaneVersion::apply("2.4")));
    const auto site = makeRef<const ObjectNameValueSelectorOperator>(parser::UnknownLocation::ref(), true);
    const ValueRef wanted[] = {LiteralReader::name("a"), LiteralReader::name("b")};
    int hits = 0;
    for (int round = 0; round < 3; ++round) {
      const ValueRef document = json.read(documentOf(200), strategy);
      int index = 0;
      for (auto items = document->evaluate(json.ctx()).as<model::ArraySeqRef>()->toIterator(); items->hasNext(); ++index) {
        const ValueRef item = items->next();
        const model::ObjectSeqRef seq = item->evaluate(json.ctx()).as<model::ObjectSeqRef>();
        const ValueRef& name = wanted[(index / 4) % 2];
        EXPECT_EQ(site->rememberedValue(*seq, name, *firstAlways.context), nullptr);
        const ValueRef* remembered = site->rememberedValue(*seq, name, json.ctx());
        const Selection selected = site->select(item, name, json.ctx());
        if (!remembered) continue;
        ++hits;
        ASSERT_TRUE(selected) << round << " " << index;
        ASSERT_EQ(selected.value().get(), remembered->get()) << round << " " << index;
      }
    }
    // Objects that hold their members answer from the position (the indexed ones and those of a
    // document held as bytes, HeldJson.h, make theirs).
    if (strategy != Strategy::Indexed && strategy != Strategy::InMemoryBytes) EXPECT_GT(hits, 20);
    else EXPECT_EQ(hits, 0);
  }
}

}  // namespace
}  // namespace corvane::selectortest
