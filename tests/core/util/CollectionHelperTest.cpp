/*
 * Checks the composed map, which lays one immutable map over another, and the view that presents a
 * shared mutable map through the immutable interface. Both must leave their sources untouched when
 * plus or minus is called. The composed map resolves a lookup in favour of its second side, while
 * iteration still shows both sides.
 */
#include "core/util/CollectionHelper.h"

#include <gtest/gtest.h>

namespace corvane::core {
namespace {

using Map = ImmutableMap<std::string, int>;
using Listed = ListedImmutableMap<std::string, int>;
using Composed = ComposedMap<std::string, int>;

TEST(ComposedMapTest, ApplyReturnsANonEmptySideItself) {
  Ref<Map> empty = makeRef<Listed>();
  Ref<Map> some = makeRef<Listed>(std::vector<std::pair<std::string, int>>{{"a", 1}});
  // Pointers are compared, not contents: with one side empty no composed map is built. If both are
  // empty, the second is returned.
  EXPECT_EQ(Composed::apply(empty, some).get(), some.get());
  EXPECT_EQ(Composed::apply(some, empty).get(), some.get());
  Ref<Map> otherEmpty = makeRef<Listed>();
  EXPECT_EQ(Composed::apply(empty, otherEmpty).get(), otherEmpty.get());
}

TEST(ComposedMapTest, SecondShadowsFirstAndBothIterate) {
  Ref<Map> first = makeRef<Listed>(std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}});
  Ref<Map> second = makeRef<Listed>(std::vector<std::pair<std::string, int>>{{"b", 3}});
  Ref<Map> composed = Composed::apply(first, second);
  EXPECT_EQ(composed->get("b"), 3);
  EXPECT_EQ(composed->get("a"), 1);
  EXPECT_FALSE(composed->get("c").has_value());
  // The shadowed entry stays in the listing, so b appears twice and the size is 3, though get
  // answers only with the later value.
  EXPECT_EQ(composed->entries(), (std::vector<std::pair<std::string, int>>{{"a", 1}, {"b", 2}, {"b", 3}}));
  EXPECT_EQ(composed->size(), 3u);
  EXPECT_EQ(composed->keys(), (std::vector<std::string>{"a", "b", "b"}));
  EXPECT_EQ(composed->toString(), "Map(a -> 1, b -> 2, b -> 3)");
  try {
    composed->apply("c");
    FAIL();
  } catch (const std::out_of_range& e) {
    EXPECT_STREQ(e.what(), "key not found: c");
  }
  EXPECT_EQ(composed->getOrElse("c", 7), 7);

  auto added = composed->plus("a", 9);
  EXPECT_EQ(added->get("a"), 9);
  EXPECT_EQ(first->get("a"), 1);
  auto removed = composed->minus("b");
  // Removal has to reach both sides; taking b from the second alone would uncover the 2 in the
  // first.
  EXPECT_FALSE(removed->get("b").has_value());
  EXPECT_EQ(removed->get("a"), 1);
}

TEST(WrappedMutableMapTest, ReadsTheWrappedMapLive) {
  auto options = std::make_shared<std::unordered_map<std::string, int>>();
  CollectionHelper::WrappedMutableMap<std::string, int> view(options);
  EXPECT_EQ(view.size(), 0u);
  EXPECT_TRUE(view.isEmpty());
  (*options)["indent"] = 2;
  EXPECT_EQ(view.size(), 1u);
  EXPECT_EQ(view.get("indent"), 2);

  auto added = view.plus("encoding", 8);
  // The addition went into a new map, and the wrapped one still has its single entry.
  EXPECT_EQ(options->size(), 1u);
  EXPECT_EQ(added->size(), 2u);
  EXPECT_EQ(view.plus("indent", 4)->size(), 1u);
  EXPECT_EQ(view.plus("indent", 4)->get("indent"), 4);
  EXPECT_TRUE(view.minus("indent")->isEmpty());
  EXPECT_TRUE(view.equals(*makeRef<Listed>(std::vector<std::pair<std::string, int>>{{"indent", 2}})));
  EXPECT_FALSE(view.equals(*added));
}

}  // namespace
}  // namespace corvane::core
