/*
 * Checks the string properties that `SystemProperties` keeps behind static functions: setting,
 * reading and removing, filling from an environment block, and use from several threads at once.
 */
#include "core/SystemProperties.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace corvane::core {
namespace {

TEST(SystemPropertiesTest, SetGetRemove) {
  SystemProperties::set("test.props.key", " value with blanks ");
  EXPECT_EQ(SystemProperties::get("test.props.key"), " value with blanks ");
  // An empty value is an entry like others; only `remove` makes `get` return no value.
  SystemProperties::set("test.props.key", "");
  EXPECT_EQ(SystemProperties::get("test.props.key"), "");
  SystemProperties::remove("test.props.key");
  EXPECT_FALSE(SystemProperties::get("test.props.key").has_value());
}

TEST(SystemPropertiesTest, SeedsOnlyDottedNamesAndKeepsExistingEntries) {
  SystemProperties::set("test.seed.kept", "host");
  // The name ends at the first `=`, so the second one belongs to the value: `1=2`.
  char a[] = "test.seed.added=1=2";
  char b[] = "PLAIN_VARIABLE=x";
  char c[] = "test.seed.kept=environment";
  char d[] = "malformed.entry";
  // The null pointer marks the end of the block, which is passed without a count.
  char* environment[] = {a, b, c, d, nullptr};
  SystemProperties::seed(environment);
  EXPECT_EQ(SystemProperties::get("test.seed.added"), "1=2");
  EXPECT_FALSE(SystemProperties::get("PLAIN_VARIABLE").has_value());
  EXPECT_EQ(SystemProperties::get("test.seed.kept"), "host");
  EXPECT_FALSE(SystemProperties::get("malformed.entry").has_value());
}

TEST(SystemPropertiesTest, ConcurrentReadersAndWritersSeeWholeValues) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    // `t` is captured by copy because the loop changes it while the threads run.
    threads.emplace_back([t] {
      for (int i = 0; i < 2000; ++i) SystemProperties::set("test.concurrent", t % 2 ? "odd-writer" : "even-writer");
    });
    threads.emplace_back([] {
      for (int i = 0; i < 2000; ++i) {
        auto v = SystemProperties::get("test.concurrent");
        if (v) {
          ASSERT_TRUE(*v == "odd-writer" || *v == "even-writer");
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  SystemProperties::remove("test.concurrent");
}

}  // namespace
}  // namespace corvane::core
