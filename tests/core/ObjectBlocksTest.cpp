#include "core/ObjectBlocks.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdio>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace corvane::core {
namespace {

struct BlockCounted : RefCounted {
  BlockCounted(std::atomic<int>* alive, int id, bool fail = false) : alive(alive), id(id), text(100, 'x') {
    if (fail) throw std::runtime_error("no");
    ++*alive;
  }
  ~BlockCounted() override { --*alive; }
  std::atomic<int>* alive;
  int id;
  std::string text;  // owns heap memory of its own, which its destruction must free
};

// Enough objects to fill several blocks after the heap-first ones.
constexpr int kManyObjects = 5000;

TEST(ObjectBlocksTest, ObjectsOutliveTheProducerAndAreDestroyedOnceByTheirLastHandle) {
  std::atomic<int> alive = 0;
  std::vector<Ref<BlockCounted>> kept;
  {
    ObjectBlocks blocks(3);
    for (int i = 0; i < kManyObjects; ++i) {
      Ref<BlockCounted> made = blocks.make<BlockCounted>(&alive, i);
      EXPECT_EQ(made->refCount(), 1u);
      if (i % 2 == 0) kept.push_back(made);  // the others go at once, in the middle of their blocks
    }
    EXPECT_EQ(alive.load(), kManyObjects / 2);
    Ref<BlockCounted> copy = kept.back();
    EXPECT_EQ(copy->refCount(), 2u);
  }
  EXPECT_EQ(alive.load(), kManyObjects / 2);
  for (int i = 0; i < static_cast<int>(kept.size()); ++i) EXPECT_EQ(kept[i]->id, 2 * i);
  // Released on other threads, in an order unlike the making.
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    std::vector<Ref<BlockCounted>> part;
    for (std::size_t i = t; i < kept.size(); i += 3) part.push_back(std::move(kept[i]));
    threads.emplace_back([part = std::move(part)]() mutable { part.clear(); });
  }
  for (auto& thread : threads) thread.join();
  EXPECT_EQ(alive.load(), 0);
}

TEST(ObjectBlocksTest, AFailedConstructionLeavesTheBlockUsable) {
  std::atomic<int> alive = 0;
  Ref<BlockCounted> before;
  Ref<BlockCounted> after;
  {
    ObjectBlocks blocks(0);
    before = blocks.make<BlockCounted>(&alive, 1);
    EXPECT_THROW(blocks.make<BlockCounted>(&alive, 2, true), std::runtime_error);
    after = blocks.make<BlockCounted>(&alive, 3);
  }
  EXPECT_EQ(before->id, 1);
  EXPECT_EQ(after->id, 3);
  before = nullptr;
  after = nullptr;
  EXPECT_EQ(alive.load(), 0);
}

TEST(ObjectBlocksTest, SharedPointersLiveInBlocksAndOutliveTheProducer) {
  std::vector<std::shared_ptr<const std::vector<int>>> kept;
  {
    ObjectBlocks blocks(2);
    for (int i = 0; i < kManyObjects; ++i) {
      auto shared = blocks.makeShared<const std::vector<int>>(static_cast<std::size_t>(i % 7), i);
      if (i % 3 == 0) kept.push_back(shared);
    }
  }
  for (std::size_t i = 0; i < kept.size(); ++i) {
    const int made = static_cast<int>(3 * i);
    EXPECT_EQ(kept[i]->size(), static_cast<std::size_t>(made % 7));
    for (int v : *kept[i]) EXPECT_EQ(v, made);
  }
}

// A thread's give-backs to the block it last gave back to are counted there and handed to the
// block when it moves to another block or ends; every block must still be freed once emptied
// (the leak check of the sanitizer build sees one that is not).
TEST(ObjectBlocksTest, ReleasesThatAlternateBetweenBlocksAndThreadsFreeEveryBlock) {
  enum class Order { InOrder, Reversed, AlternatingProducers };
  for (const Order order : {Order::InOrder, Order::Reversed, Order::AlternatingProducers}) {
    for (const int threads : {0, 1, 3}) {
      SCOPED_TRACE(std::to_string(static_cast<int>(order)) + " on " + std::to_string(threads) + " threads");
      std::atomic<int> alive = 0;
      std::vector<Ref<BlockCounted>> made;
      {
        ObjectBlocks first(0);
        ObjectBlocks second(0);
        for (int i = 0; i < kManyObjects; ++i) {
          ObjectBlocks& blocks = order == Order::AlternatingProducers && i % 2 == 1 ? second : first;
          made.push_back(blocks.make<BlockCounted>(&alive, i));
        }
      }
      if (order == Order::Reversed) std::reverse(made.begin(), made.end());
      if (threads == 0) {
        made.clear();
      } else {
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t) {
          std::vector<Ref<BlockCounted>> part;
          for (std::size_t i = t; i < made.size(); i += threads) part.push_back(std::move(made[i]));
          workers.emplace_back([part = std::move(part)]() mutable { part.clear(); });
        }
        for (auto& worker : workers) worker.join();
      }
      EXPECT_EQ(alive.load(), 0);
    }
  }
  ObjectBlocks::flushPendingGiveBacks();  // this thread's last block too, before the leak check
}

// An emptied block and the owner it keeps go with the block's last object, on a thread that
// releases nothing afterwards (a host's calling thread between runs).
TEST(ObjectBlocksTest, TheOwnerKeptByTheBlocksGoesWithTheirLastObject) {
  std::atomic<int> alive = 0;
  std::atomic<int> owners = 0;
  std::vector<Ref<BlockCounted>> made;
  {
    ObjectBlocks blocks(0);
    blocks.keepWithEachBlock(makeRef<BlockCounted>(&owners, -1));
    for (int i = 0; i < kManyObjects; ++i) made.push_back(blocks.make<BlockCounted>(&alive, i));
  }
  EXPECT_EQ(owners.load(), 1);
  std::thread([&made] { made.clear(); }).join();  // counted on a thread that then ends
  EXPECT_EQ(owners.load(), 0);
  {
    ObjectBlocks blocks(0);
    blocks.keepWithEachBlock(makeRef<BlockCounted>(&owners, -1));
    for (int i = 0; i < kManyObjects; ++i) made.push_back(blocks.make<BlockCounted>(&alive, i));
  }
  made.clear();  // on this thread, which lives on
  EXPECT_EQ(alive.load(), 0);
  EXPECT_EQ(owners.load(), 0);
}

TEST(ObjectBlocksTest, ABankHandsOutCountedHandlesAndGivesBackTheRest) {
  std::atomic<int> alive = 0;
  std::vector<Ref<BlockCounted>> taken;
  ObjectBlocks blocks(1);
  Ref<BlockCounted> onHeap = blocks.make<BlockCounted>(&alive, 1);
  Ref<BlockCounted> inBlock = blocks.make<BlockCounted>(&alive, 2);
  for (BlockCounted* object : {onHeap.get(), inBlock.get()}) {
    HandleBank<BlockCounted> bank;
    bank.reset(Ref<BlockCounted>(object));
    for (int i = 0; i < 3000; ++i) taken.push_back(bank.take());  // more than one step of counts
    EXPECT_GT(object->refCount(), 3001u);  // counts banked
  }
  // The banks gave back what they had not handed out.
  EXPECT_EQ(onHeap->refCount(), 3001u);
  {
    HandleBank<BlockCounted> last;
    last.reset(std::move(onHeap));
    last.reset(std::move(inBlock));  // gives back what it banked for the first
  }
  EXPECT_EQ(alive.load(), 2);
  EXPECT_EQ(taken.front()->refCount(), 3000u);
  EXPECT_EQ(taken.back()->refCount(), 3000u);
  taken.clear();
  EXPECT_EQ(alive.load(), 0);
}

// Blocks carved from regions: a freed block's memory goes back to the kernel (which clears it) while
// its neighbours live on, and each region goes with its last block, on whatever thread.
TEST(ObjectBlocksTest, BlocksFromRegionsKeepTheirObjectsWhileTheirNeighboursGoBack) {
  struct Payload : RefCounted {
    explicit Payload(int id) : id(id) {
      for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(id * 31 + static_cast<int>(i));
    }
    bool intact() const {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        if (bytes[i] != static_cast<char>(id * 31 + static_cast<int>(i))) return false;
      }
      return true;
    }
    int id;
    std::array<char, 1000> bytes;
  };
  // About a dozen regions' worth of blocks (64 objects a block).
  constexpr int kObjects = 25000;
  struct Case {
    const char* name;
    int keepEvery;  // 0: none kept past the making
    int threads;
  };
  const Case cases[] = {{"none kept", 0, 0}, {"every 7th", 7, 0}, {"every 997th on threads", 997, 3}, {"all on threads", 1, 3}};
  const std::size_t regionsBefore = ObjectBlocks::regionsInUse();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<Ref<Payload>> kept;
    {
      ObjectBlocks blocks(0);
      blocks.takeBlocksFromRegions();
      for (int i = 0; i < kObjects; ++i) {
        Ref<Payload> made = blocks.make<Payload>(i);
        if (c.keepEvery != 0 && i % c.keepEvery == 0) kept.push_back(std::move(made));
      }
      if (c.keepEvery != 0) {
        EXPECT_GT(ObjectBlocks::regionsInUse(), regionsBefore);
      }
    }
    for (const Ref<Payload>& object : kept) {
      ASSERT_TRUE(object->intact()) << object->id;
    }
    if (c.threads == 0) {
      kept.clear();
    } else {
      std::vector<std::thread> workers;
      for (int t = 0; t < c.threads; ++t) {
        std::vector<Ref<Payload>> part;
        for (std::size_t i = t; i < kept.size(); i += c.threads) part.push_back(std::move(kept[i]));
        workers.emplace_back([part = std::move(part)]() mutable {
          for (const Ref<Payload>& object : part) EXPECT_TRUE(object->intact());
          while (!part.empty()) part.pop_back();  // in an order unlike the making
        });
      }
      for (auto& worker : workers) worker.join();
    }
    ObjectBlocks::flushPendingGiveBacks();
    EXPECT_EQ(ObjectBlocks::regionsInUse(), regionsBefore);
  }
}

#if defined(__SANITIZE_ADDRESS__)
// Under the address sanitizer a destroyed object's room is poisoned, so a dangling use is caught
// though the block lives on.
TEST(ObjectBlocksDeathTest, AUseAfterDestructionIsReported) {
  std::atomic<int> alive = 0;
  ObjectBlocks blocks(0);
  Ref<BlockCounted> kept = blocks.make<BlockCounted>(&alive, 1);  // keeps the block
  Ref<BlockCounted> dropped = blocks.make<BlockCounted>(&alive, 2);
  const BlockCounted* dangling = dropped.get();
  dropped = nullptr;
  EXPECT_DEATH(std::printf("%d\n", static_cast<const volatile int&>(dangling->id)), "use-after-poison");
  EXPECT_EQ(kept->id, 1);
}
#endif

}  // namespace
}  // namespace corvane::core
