#include "model/types/TypeTable.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <thread>

#include "TypeTestSupport.h"
#include "model/types/ReferenceType.h"
#include "model/types/UnionType.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::model {
namespace {

using testing::TypeBuilders;

class TypeTableTest : public testing::ValueTest, protected TypeBuilders {
 protected:
  static ValueRef chain(int depth) {
    ValueRef value = objectOf({});
    for (int i = 0; i < depth; ++i) value = objectOf({{keyOf(u"next"), value}});
    return value;
  }
  static std::string failure(const std::function<void()>& operation) {
    try {
      operation();
    } catch (const parser::CorvRuntimeException& e) {
      return e.message();
    }
    return "no failure";
  }
};

TEST_F(TypeTableTest, RecursiveTypesAcceptValuesAndAreFreedWithTheirTable) {
  // L = {next?: L}; A = {b?: B}, B = {a?: A}; N = Null | {head: Number, tail: N}.
  auto table = TypeTable::create({"L", "A", "B", "N"});
  auto list = table->define("L", makeRef<const ObjectType>(FieldTypes{field(u"next", table->reference("L"), true)}, true));
  table->define("A", makeRef<const ObjectType>(FieldTypes{field(u"b", table->reference("B"), true)}, true));
  table->define("B", makeRef<const ObjectType>(FieldTypes{field(u"a", table->reference("A"), true)}, true));
  table->define("N", UnionType::of({NullType::instance().self(),
                                    makeRef<const ObjectType>(FieldTypes{field(u"head", number()),
                                                                         field(u"tail", table->reference("N"))},
                                                              true)}));
  const auto l = table->reference("L");
  const auto a = table->reference("A");
  const auto n = table->reference("N");
  EXPECT_TRUE(l->accepts(*chain(100), ctx()));
  EXPECT_FALSE(l->accepts(*objectOf({{keyOf(u"next"), num(1)}}), ctx()));
  EXPECT_TRUE(a->accepts(*objectOf({{keyOf(u"b"), objectOf({{keyOf(u"a"), objectOf({})}})}}), ctx()));
  EXPECT_FALSE(a->accepts(*objectOf({{keyOf(u"b"), objectOf({{keyOf(u"a"), num(1)}})}}), ctx()));
  const ValueRef two = objectOf({{keyOf(u"head"), num(1)}, {keyOf(u"tail"), objectOf({{keyOf(u"head"), num(2)},
                                                                                      {keyOf(u"tail"), null()}})}});
  EXPECT_TRUE(n->accepts(*two, ctx()));
  EXPECT_FALSE(n->accepts(*objectOf({{keyOf(u"head"), str("x")}, {keyOf(u"tail"), null()}}), ctx()));
  // Recursion over deep data still stops at the nesting bound, and the count is back afterwards.
  EXPECT_EQ(failure([&] { l->accepts(*chain(ReferenceType::kMaxNesting + 10), ctx()); }),
            "The type `L` nests deeper than 512 levels");
  EXPECT_TRUE(l->accepts(*chain(10), ctx()));

  // Only the table holds the declared types: nothing of theirs holds them back.
  EXPECT_EQ(list->refCount(), 2u);
  table.reset();
  EXPECT_EQ(list->refCount(), 1u);
  // What outlives the table fails cleanly instead of reaching freed types.
  EXPECT_EQ(failure([&] { l->accepts(*chain(1), ctx()); }), "The type `L` is no longer available: its module was released");
  EXPECT_EQ(failure([&] { list->accepts(*chain(1), ctx()); }),
            "The type `L` is no longer available: its module was released");
  EXPECT_EQ(l->name(), "L");
}

TEST_F(TypeTableTest, NamesSlotsAndFirstDefinitionWin) {
  auto table = TypeTable::create({"T", "U"});
  EXPECT_EQ(table->slotOf("U"), 1u);
  EXPECT_EQ(table->slotOf("V"), std::nullopt);
  EXPECT_EQ(table->nameAt(0), "T");
  // A reference made before its type is defined resolves once it is; undefined, it fails and
  // tries again later.
  const auto t = table->reference("T");
  EXPECT_EQ(failure([&] { t->accepts(*str("x"), ctx()); }), "The type `T` could not be resolved");
  EXPECT_EQ(table->define("T", string()), string());
  EXPECT_EQ(table->define("T", number()), string());
  EXPECT_TRUE(t->accepts(*str("x"), ctx()));
  EXPECT_EQ(t->baseType(ctx()), string());
  EXPECT_EQ(failure([&] { table->reference("V"); }), "The type `V` is not declared");
  EXPECT_EQ(failure([&] { table->define("V", string()); }), "The type `V` is not declared");
  // References compare by name, table and slot.
  EXPECT_TRUE(*t == *table->reference("T"));
  EXPECT_FALSE(*t == *table->reference("U"));
  EXPECT_FALSE(*t == *TypeTable::create({"T"})->reference("T"));
  // T = String | T: a text is found by the first member; anything else runs into the bound.
  auto loop = TypeTable::create({"T"});
  loop->define("T", UnionType::of({string(), loop->reference("T")}));
  EXPECT_TRUE(loop->reference("T")->accepts(*str("x"), ctx()));
  EXPECT_THROW(loop->reference("T")->accepts(*num(1), ctx()), parser::CorvRuntimeException);
  EXPECT_THROW(Types::normalizeType(*loop->reference("T"), ctx()), parser::CorvRuntimeException);
}

TEST_F(TypeTableTest, ConcurrentUseWhileTheTableIsDropped) {
  // Threads test values against a recursive type while the table goes: each test either
  // answers or fails with the engine error, never reaches a freed type.
  auto table = TypeTable::create({"L"});
  table->define("L", makeRef<const ObjectType>(FieldTypes{field(u"next", table->reference("L"), true)}, true));
  const auto l = table->reference("L");
  const ValueRef nested = chain(20);
  std::atomic<int> answered{0};
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&] {
      testing::TestContext local;
      for (int i = 0; i < 2000; ++i) {
        try {
          if (l->accepts(*nested, *local.context)) ++answered;
        } catch (const parser::CorvRuntimeException&) {
          ++failed;
        }
      }
    });
  }
  std::this_thread::yield();
  table.reset();
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(answered + failed, 8000);
  EXPECT_THROW(l->accepts(*nested, ctx()), parser::CorvRuntimeException);
}

}  // namespace
}  // namespace corvane::model
