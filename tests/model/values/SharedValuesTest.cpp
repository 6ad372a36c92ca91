#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

#include "model/structure/ObjectSeq.h"
#include "model/values/KeyValue.h"
#include "model/values/TypeValue.h"
#include "model/values/wrappers/DelegateValues.h"
#include "support/ValueFixtures.h"

namespace corvane::model {
namespace {

class SharedValuesTest : public testing::ValueTest {};

// Compiled constants are shared by every run: eight threads read, hash, compare and extend the
// same values at once and must all see the same answers.
TEST_F(SharedValuesTest, EightThreadsReadAndExtendSharedConstants) {
  const ValueRef text = str("shared text");
  const ValueRef slice = StringValue::concat(*str("left "), *str("right"), ctx());
  const ValueRef big = dec("123456789012345678901234567890.5");
  const ValueRef list = ArrayValues::of(ArraySeqs::of({num(1), str("two"), dec("3.0")}, true));
  const ValueRef record = object({{"a", num(1)}, {"b", list}});
  std::atomic<int> supplied{0};
  const ValueRef lazy = LazyValue::apply(
      [&] {
        ++supplied;
        return str("lazy");
      },
      {});
  const ValueRef regex = RegexValue::apply(u"[a-z]+ text");
  const ValueRef type = makeRef<const DefaultTypeValue>(RuntimeTypes::ref(TypeKind::Number));
  const std::int32_t expected[] = {text->hashCode(ctx()), StringValue::apply(u"left right")->hashCode(ctx()),
                                   big->hashCode(ctx()), list->hashCode(ctx()), record->hashCode(ctx())};

  std::atomic<int> failures{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&, t] {
      testing::TestContext own;
      EvaluationContext& c = *own.context;
      for (int i = 0; i < 200; ++i) {
        const std::int32_t got[] = {text->hashCode(c), slice->hashCode(c), big->hashCode(c), list->hashCode(c),
                                    record->hashCode(c)};
        for (int k = 0; k < 5; ++k) {
          if (got[k] != expected[k]) ++failures;
        }
        if (!record->equals(*record->materialize(c), c)) ++failures;
        if (lazy->evaluate(c).asText()->toUtf8() != "lazy") ++failures;
        if (!regex->evaluate(c).as<platform::RegexRef>()->matches(text->evaluate(c).asText()->text())) ++failures;
        if (!type->equals(*type, c)) ++failures;
        // Every thread extends the same slice: one claims the buffer's tail, the others copy.
        const std::string suffix = std::to_string(t) + "-" + std::to_string(i);
        const ValueRef extended = StringValue::concat(*slice, *str(suffix.c_str()), c);
        if (extended->evaluate(c).asText()->toUtf8() != "left right" + suffix) ++failures;
        if (slice->evaluate(c).asText()->toUtf8() != "left right") ++failures;
      }
    });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(supplied, 1);
}

// A reader's key of a short name is one object for the whole process, whichever thread asks;
// a longer name gets a counted key of its own each time.
TEST_F(SharedValuesTest, ShortNamesHaveOneKeyForTheWholeProcess) {
  const std::u16string longName(MaterializedKeyValue::kSharedUnits + 1, u'k');
  std::vector<const Value*> keys(8);
  std::vector<std::thread> threads;
  for (std::size_t t = 0; t < keys.size(); ++t) {
    threads.emplace_back([&keys, t] { keys[t] = MaterializedKeyValue::shared(u"shared-name").get(); });
  }
  for (std::thread& thread : threads) thread.join();
  const ValueRef key = MaterializedKeyValue::shared(u"shared-name");
  for (const Value* made : keys) EXPECT_EQ(made, key.get());
  EXPECT_TRUE(key->isImmortal());
  EXPECT_EQ(ObjectSeq::nameOf(*key, ctx()).name(), u"shared-name");
  const ValueRef own = MaterializedKeyValue::shared(longName);
  EXPECT_NE(own.get(), MaterializedKeyValue::shared(longName).get());
  EXPECT_FALSE(own->isImmortal());
}

}  // namespace
}  // namespace corvane::model
