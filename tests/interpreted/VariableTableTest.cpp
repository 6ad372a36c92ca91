#include "interpreted/VariableTable.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace corvane::interpreted {
namespace {

// Names of every shape a unit declares: short and long, alike but for one character or their
// length, empty, not ASCII, pairs of one 32-bit FNV-1a hash; and enough of them for the index to
// grow several times.
std::vector<std::string> names() {
  std::vector<std::string> all = {"x", "y", "", "a", "aa", "aaa", "ab", "ba", "f0", "f1", "f10", "é", "名前",
                                  std::string(40, 'q'), std::string(41, 'q'), "$", "$$",
                                  "costarring", "liquid", "declinate", "macallums", "altarage", "zinke"};
  for (int i = 0; i < 3000; ++i) all.push_back((i % 2 ? "v" : "w") + std::to_string(i));
  return all;
}

TEST(VariableTableTest, EachNameKeepsTheSlotOfItsFirstUseAndLooksUpExactly) {
  const std::vector<std::string> all = names();
  VariableTable table;
  for (std::size_t i = 0; i < all.size(); ++i) {
    const NameSlot made = table.createVariable(all[i]);
    EXPECT_EQ(made.name, all[i]);
    EXPECT_EQ(made.slot, static_cast<std::int32_t>(i));
    EXPECT_FALSE(made.moduleSlot);
    // Every name made so far answers its slot again, the table growing in between.
    const std::size_t earlier = (i * 7919) % (i + 1);
    EXPECT_EQ(table.createVariable(all[earlier]).slot, static_cast<std::int32_t>(earlier)) << all[earlier];
  }
  ASSERT_EQ(table.size(), static_cast<std::int32_t>(all.size()));
  const VariableTable copy = table;
  for (const VariableTable* each : std::vector<const VariableTable*>{&table, &copy}) {
    for (std::size_t i = 0; i < all.size(); ++i) {
      EXPECT_EQ(each->indexOf(all[i]), static_cast<std::int32_t>(i)) << all[i];
      EXPECT_EQ(each->variables()[i].name, all[i]);
    }
    for (const char* absent : {"z", "aaaa", "v0", "w1", "f2", "X", " x"}) EXPECT_EQ(each->indexOf(absent), -1) << absent;
  }
  EXPECT_EQ(VariableTable().indexOf("x"), -1);
  EXPECT_EQ(VariableTable::empty().size(), 0);
}

}  // namespace
}  // namespace corvane::interpreted
