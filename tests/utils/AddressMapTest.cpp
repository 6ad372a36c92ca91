#include "utils/AddressMap.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <vector>

namespace corvane::utils {
namespace {

struct Keyed {
  int id = 0;
  bool operator==(const Keyed&) const = default;
};

TEST(AddressMapTest, KeysAreAddressesAndALaterValueReplaces) {
  Keyed a{1}, b{1}, c{1};
  ASSERT_EQ(a, b);
  AddressMap<const Keyed, int> map;
  EXPECT_EQ(map.get(&a), nullptr);  // empty: nothing found, nothing allocated to look
  map.update(&a, 1);
  map.update(&b, 2);
  map.update(&a, 3);
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(*map.get(&a), 3);
  EXPECT_EQ(*map.get(&b), 2);
  EXPECT_FALSE(map.contains(&c));
  EXPECT_EQ(map.getOrElse(&c, -1), -1);
  EXPECT_EQ(map.getOrElse(&b, -1), 2);
}

TEST(AddressMapTest, NullIsAKeyOfItsOwn) {
  Keyed a{1};
  AddressMap<const Keyed, const Keyed*> map;
  EXPECT_FALSE(map.contains(nullptr));
  map.update(nullptr, &a);
  map.update(&a, nullptr);  // a null value is a value
  EXPECT_EQ(map.size(), 2u);
  EXPECT_EQ(*map.get(nullptr), &a);
  ASSERT_NE(map.get(&a), nullptr);
  EXPECT_EQ(*map.get(&a), nullptr);
}

// Many keys (neighbouring addresses, which collide after masking) through every growth of the
// table, from empty and from a reserve: each keeps its last value, and a key never added is not
// found. A std::map is the oracle.
TEST(AddressMapTest, EntriesSurviveGrowthAndProbing) {
  std::vector<std::unique_ptr<Keyed>> owned;
  Keyed contiguous[300];
  std::vector<const Keyed*> keys;
  for (auto& node : contiguous) keys.push_back(&node);
  for (int i = 0; i < 3000; ++i) {
    owned.push_back(std::make_unique<Keyed>(Keyed{i}));
    keys.push_back(owned.back().get());
  }
  for (const bool reserved : {false, true}) {
    AddressMap<const Keyed, std::size_t> map;
    if (reserved) map.reserve(keys.size() / 2);  // grows past the reserve too
    std::map<const Keyed*, std::size_t> expected;
    for (std::size_t round = 0; round < 2; ++round) {
      for (std::size_t i = round; i < keys.size(); i += 1 + round) {
        map.update(keys[i], i * 10 + round);
        expected[keys[i]] = i * 10 + round;
        ASSERT_EQ(map.size(), expected.size());
      }
    }
    for (const Keyed* key : keys) {
      const std::size_t* found = map.get(key);
      ASSERT_NE(found, nullptr);
      EXPECT_EQ(*found, expected.at(key));
    }
    const Keyed absent{-1};
    EXPECT_FALSE(map.contains(&absent));
  }
}

// A value found by a mutable get is the stored one.
TEST(AddressMapTest, MutableGetChangesTheStoredValue) {
  Keyed a{1};
  AddressMap<Keyed, int> map;
  map.update(&a, 1);
  *map.get(&a) = 5;
  EXPECT_EQ(map.getOrElse(&a, 0), 5);
}

}  // namespace
}  // namespace corvane::utils
