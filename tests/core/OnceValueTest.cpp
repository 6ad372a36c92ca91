/*
 * Races eight threads to publish into one PublishedInPlace cell, then makes a publish throw
 * part-way. The race checks that every writer ends up with the same address and that weak pointers
 * see the losing values die while the cell still lives. The throwing case checks that the cell can
 * be published to again afterwards.
 */
#include "core/OnceValue.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

namespace corvane::core {
namespace {

TEST(PublishedInPlaceTest, TheFirstWriterWinsAndEveryValueIsDestroyedOnce) {
  for (int round = 0; round < 50; ++round) {
    // Weak pointers watch each value without keeping it alive, so expired() tells whether its last
    // owner is gone.
    std::vector<std::weak_ptr<int>> made;
    std::vector<std::shared_ptr<int>> values;
    for (int i = 0; i < 8; ++i) {
      values.push_back(std::make_shared<int>(i));
      made.push_back(values.back());
    }
    {
      PublishedInPlace<std::shared_ptr<int>> cell;
      EXPECT_EQ(cell.get(), nullptr);
      // Writers spin on this flag until all eight threads exist, so that their publishes overlap
      // instead of running in creation order.
      std::atomic<bool> go{false};
      std::vector<const std::shared_ptr<int>*> seen(8, nullptr);
      std::vector<std::thread> writers;
      for (int i = 0; i < 8; ++i) {
        writers.emplace_back([&, i] {
          while (!go.load()) {
          }
          cell.publish(std::move(values[i]));
          // A writer that is not first sees the first one's value once it is done.
          while (!(seen[i] = cell.get())) {
          }
        });
      }
      go = true;
      for (std::thread& t : writers) t.join();
      const std::shared_ptr<int>* first = cell.get();
      ASSERT_NE(first, nullptr);
      for (const auto* s : seen) EXPECT_EQ(s, first);
      int alive = 0;
      for (const auto& m : made) alive += m.expired() ? 0 : 1;
      EXPECT_EQ(alive, 1);  // the losers' values are gone
    }
    for (const auto& m : made) EXPECT_TRUE(m.expired());  // the winner's went with the cell
  }
}

TEST(PublishedInPlaceTest, AWriterThatThrowsLeavesTheCellEmpty) {
  struct Fussy {
    explicit Fussy(bool fail) : fail(fail) {}
    // Declaring a move constructor removes the implicit copy, so moving Fussy(true) into the cell
    // has to run this throw.
    Fussy(Fussy&& other) : fail(other.fail) {
      if (fail) throw std::runtime_error("no");
    }
    bool fail;
  };
  PublishedInPlace<Fussy> cell;
  EXPECT_THROW(cell.publish(Fussy(true)), std::runtime_error);
  EXPECT_EQ(cell.get(), nullptr);
  cell.publish(Fussy(false));
  ASSERT_NE(cell.get(), nullptr);
  EXPECT_FALSE(cell.get()->fail);
}

}  // namespace
}  // namespace corvane::core
