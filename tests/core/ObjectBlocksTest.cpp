#include "core/ObjectBlocks.h"

#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <atomic>
#include <cstdio>
#include <future>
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

// Drops the handles: on this thread (threads 0), or spread over that many threads.
void releaseOnThreads(std::vector<Ref<BlockCounted>>& made, int threads) {
  if (threads == 0) {
    made.clear();
    return;
  }
  std::vector<std::thread> workers;
  for (int t = 0; t < threads; ++t) {
    std::vector<Ref<BlockCounted>> part;
    for (std::size_t i = t; i < made.size(); i += threads) part.push_back(std::move(made[i]));
    workers.emplace_back([part = std::move(part)]() mutable { part.clear(); });
  }
  for (auto& worker : workers) worker.join();
  made.clear();
}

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

// Room taken ahead for an object made after others: the object stands in front of them, a failed
// construction or an abandoned room is given back (the blocks, and the owner they keep, go with
// their last object), and before blocks are used it is made as make makes it.
TEST(ObjectBlocksTest, RoomReservedAheadHoldsAnObjectInFrontOfWhatIsMadeMeanwhile) {
  enum class Outcome { Made, Failed, Abandoned };
  for (const bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "sized blocks" : "plain blocks");
    std::atomic<int> alive = 0;
    std::atomic<int> owners = 0;
    std::vector<Ref<BlockCounted>> made;
    int inFront = 0, reserved = 0;
    {
      ObjectBlocks blocks(2);
      if (sized) blocks.useSizedBlocks();
      blocks.keepWithEachBlock(makeRef<BlockCounted>(&owners, -1));
      for (int i = 0; i < kManyObjects; ++i) {
        if (sized) blocks.beginGroup();
        void* room = blocks.reserve<BlockCounted>();
        EXPECT_EQ(room == nullptr, !sized && i == 0) << i;  // the first objects go to the heap
        Ref<BlockCounted> inner = blocks.make<BlockCounted>(&alive, -i);
        const auto outcome = static_cast<Outcome>(i % 3);
        if (outcome == Outcome::Made) {
          Ref<BlockCounted> outer = blocks.makeIn<BlockCounted>(room, &alive, i);
          EXPECT_EQ(outer->refCount(), 1u);
          if (room) {
            ++reserved;
            const auto at = reinterpret_cast<std::uintptr_t>(outer.get());
            const auto next = reinterpret_cast<std::uintptr_t>(inner.get());
            if (at < next && next - at < 2 * sizeof(BlockCounted)) ++inFront;
          }
          made.push_back(std::move(outer));
        } else if (outcome == Outcome::Failed) {
          EXPECT_THROW(blocks.makeIn<BlockCounted>(room, &alive, i, true), std::runtime_error);
        } else {
          blocks.abandon(room);
        }
        if (i % 2 == 0) made.push_back(std::move(inner));
        if (sized) blocks.endGroup();
      }
    }
    // Right in front, but where a block ended between the two.
    EXPECT_GT(inFront, reserved * 9 / 10);
    for (const Ref<BlockCounted>& object : made) EXPECT_EQ(object->text.size(), 100u);
    made.clear();
    ObjectBlocks::flushPendingGiveBacks();
    EXPECT_EQ(alive.load(), 0);
    EXPECT_EQ(owners.load(), 0);
  }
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
      releaseOnThreads(made, threads);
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
  ObjectBlocks sized;
  sized.useSizedBlocks();
  Ref<BlockCounted> inSizedBlock = sized.make<BlockCounted>(&alive, 3);
  for (BlockCounted* object : {onHeap.get(), inBlock.get(), inSizedBlock.get()}) {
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
    last.reset(std::move(inSizedBlock));
  }
  EXPECT_EQ(alive.load(), 3);
  EXPECT_EQ(taken.front()->refCount(), 3000u);
  EXPECT_EQ(taken.back()->refCount(), 3000u);
  taken.clear();
  EXPECT_EQ(alive.load(), 0);
}

// Objects of different sizes in groups of sized blocks, with shared pointers and owners among
// them and groups that outgrow their first block: every object is destroyed once by its last
// handle, whatever the order and thread of the releases, and every block and owner goes with its
// last object (the leak check of the sanitizer build sees a block that does not).
struct SizedPayload : RefCounted {
  SizedPayload(std::atomic<int>* alive, int id, bool fail = false) : alive(alive), id(id) {
    if (fail) throw std::runtime_error("no");
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(id + static_cast<int>(i));
    ++*alive;
  }
  ~SizedPayload() override { --*alive; }
  bool intact() const {
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      if (bytes[i] != static_cast<char>(id + static_cast<int>(i))) return false;
    }
    return true;
  }
  std::atomic<int>* alive;
  int id;
  std::array<char, 200> bytes{};
};

TEST(ObjectBlocksTest, SizedGroupsAreFreedWithTheirLastObjectInAnyOrder) {
  enum class Order { InOrder, Reversed, Shuffled };
  struct Group {
    int count;  // objects a group
    int vary;   // groups vary by up to this many objects, so that some outgrow their first block
  };
  for (const Group group : {Group{1, 0}, Group{6, 0}, Group{10, 9}, Group{60, 0}}) {
    for (const Order order : {Order::InOrder, Order::Reversed, Order::Shuffled}) {
      for (const int threads : {0, 3}) {
        SCOPED_TRACE(std::to_string(group.count) + "+" + std::to_string(group.vary) + " order " +
                     std::to_string(static_cast<int>(order)) + " on " + std::to_string(threads) + " threads");
        std::atomic<int> alive = 0;
        std::atomic<int> owners = 0;
        std::vector<Ref<BlockCounted>> small;
        std::vector<Ref<SizedPayload>> large;
        std::vector<std::shared_ptr<const std::vector<int>>> shared;
        {
          ObjectBlocks blocks;
          blocks.useSizedBlocks();
          blocks.keepWithEachBlock(makeRef<BlockCounted>(&owners, -1));
          small.push_back(blocks.make<BlockCounted>(&alive, -2));  // outside any group
          int id = 0;
          for (int g = 0; g < 300; ++g) {
            blocks.beginGroup();
            const int count = group.count + (group.vary ? g % (group.vary + 1) : 0);
            for (int i = 0; i < count; ++i, ++id) {
              if (i % 3 == 1) {
                large.push_back(blocks.make<SizedPayload>(&alive, id));
              } else {
                small.push_back(blocks.make<BlockCounted>(&alive, id));
              }
              if (i % 5 == 2) shared.push_back(blocks.makeShared<const std::vector<int>>(3, id));
              if (i == 3) {
                EXPECT_THROW(blocks.make<SizedPayload>(&alive, id, true), std::runtime_error);
              }
            }
            blocks.endGroup();
          }
        }
        EXPECT_EQ(alive.load(), static_cast<int>(small.size() + large.size()));
        for (const auto& object : large) EXPECT_TRUE(object->intact()) << object->id;
        for (const auto& object : small) EXPECT_EQ(object->refCount(), 1u);
        if (order == Order::Reversed) {
          std::reverse(small.begin(), small.end());
          std::reverse(large.begin(), large.end());
          std::reverse(shared.begin(), shared.end());
        } else if (order == Order::Shuffled) {
          for (std::size_t i = 0; i < small.size(); ++i) std::swap(small[i], small[(i * 7919) % small.size()]);
          for (std::size_t i = 0; i < large.size(); ++i) std::swap(large[i], large[(i * 104729) % large.size()]);
        }
        // The shared pointers and the large objects go first, then the rest.
        shared.clear();
        large.clear();
        releaseOnThreads(small, threads);
        EXPECT_EQ(alive.load(), 0);
        ObjectBlocks::flushPendingGiveBacks();
        EXPECT_EQ(owners.load(), 0);
      }
    }
  }
}

// A producer whose sized groups another thread drops takes their blocks back: over more groups
// than it takes holds on its returns at once, with the owner its blocks keep, the owner, the
// returned blocks and the returns go once the producer and every object are gone, whichever goes
// last (a hold or owner count lost or left over leaks, or frees too soon).
TEST(ObjectBlocksTest, SizedBlocksDroppedOnAnotherThreadComeBackAndGoWithTheLastHold) {
  for (const bool producerLast : {false, true}) {
    SCOPED_TRACE(producerLast ? "the producer goes last" : "the objects go last");
    std::atomic<int> alive = 0;
    std::atomic<int> owners = 0;
    const std::size_t before = mallinfo2().uordblks;
    std::vector<Ref<SizedPayload>> made;
    std::thread([&] {
      auto blocks = std::make_unique<ObjectBlocks>();
      blocks->useSizedBlocks();
      blocks->keepWithEachBlock(makeRef<BlockCounted>(&owners, -1));
      blocks->takeBackSizedBlocks();
      int id = 0;
      for (int round = 0; round < 3; ++round) {
        for (int g = 0; g < 1000; ++g) {
          blocks->beginGroup();
          for (int i = 0; i < 3; ++i) made.push_back(blocks->make<SizedPayload>(&alive, id++));
          blocks->endGroup();
        }
        if (round == 2 && !producerLast) blocks.reset();
        std::thread([&made] { std::vector<Ref<SizedPayload>>().swap(made); }).join();  // the blocks go back
        EXPECT_EQ(alive.load(), 0);
        EXPECT_EQ(owners.load(), producerLast || round < 2 ? 1 : 0);
      }
      blocks.reset();
    }).join();
    EXPECT_EQ(owners.load(), 0);
    EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);  // (the returned blocks are about 1 MB)
  }
}

// A group's objects let go on another thread are destroyed on the producer's: those the other
// thread let go while the producer takes them back, with what they hold of their group (destroyed
// with them); the rest, let go after the producer stopped (those queued then included, flushed or
// not), by the thread that lets them go. Each object once, every block, owner and batch freed.
struct Linked : RefCounted {
  Linked(std::atomic<int>* alive, std::atomic<int>* onProducer, std::thread::id producer, Ref<Linked> held)
      : alive(alive), onProducer(onProducer), producer(producer), held(std::move(held)) {
    ++*alive;
  }
  ~Linked() override {
    if (std::this_thread::get_id() == producer) ++*onProducer;
    --*alive;
  }
  std::atomic<int>* alive;
  std::atomic<int>* onProducer;
  std::thread::id producer;
  Ref<Linked> held;  // the group's object made before it
};

TEST(ObjectBlocksTest, ObjectsLetGoOnAnotherThreadAreDestroyedByTheirProducerUntilItStops) {
  enum class Flush { None, Explicit, ThreadEnd };
  for (const Flush flush : {Flush::None, Flush::Explicit, Flush::ThreadEnd}) {
    SCOPED_TRACE(static_cast<int>(flush));
    std::atomic<int> alive = 0;
    std::atomic<int> onProducer = 0;
    std::atomic<int> owners = 0;
    const std::size_t before = mallinfo2().uordblks;
    constexpr int kGroups = 2000;
    constexpr int kPerGroup = 4;
    constexpr int kLateEvery = 100;  // (fewer late groups than a queued batch holds)
    constexpr int kLate = kGroups / kLateEvery;
    std::vector<Ref<Linked>> early;  // let go while the producer takes them back
    std::vector<Ref<Linked>> late;   // let go after it stopped
    std::thread([&] {
      ObjectBlocks blocks;
      blocks.useSizedBlocks();
      blocks.keepWithEachBlock(makeRef<BlockCounted>(&owners, -1));
      blocks.handBackToThisThread();
      const std::thread::id self = std::this_thread::get_id();
      for (int g = 0; g < kGroups; ++g) {
        blocks.beginGroup();
        Ref<Linked> last;
        for (int i = 0; i < kPerGroup; ++i) {
          last = blocks.make<Linked>(&alive, &onProducer, self, std::move(last));
          if (g % kLateEvery == 0 && i == 1) late.push_back(last);  // kept apart from its group's last
        }
        blocks.handBackWhenLetGo(*last);
        (g % kLateEvery == 0 ? late : early).push_back(std::move(last));
        blocks.endGroup();
      }
      // The consumers run the engine: armed, as the engine's threads are (an unarmed one destroys
      // what it lets go itself, below).
      std::thread consumer([&early] {
        ObjectBlocks::armThread();
        std::vector<Ref<Linked>>().swap(early);
        ObjectBlocks::flushHandedBack();
      });
      consumer.join();
      blocks.destroyHandedBack();
      EXPECT_EQ(alive.load(), kLate * kPerGroup);
      // Queued on a thread that stays: handed over at its flush, or destroyed there once stopped.
      std::promise<void> queued;
      std::promise<void> stopped;
      std::thread lateConsumer([&] {
        ObjectBlocks::armThread();
        std::vector<Ref<Linked>> mine;
        mine.swap(late);
        for (std::size_t i = 1; i < mine.size(); i += 2) mine[i] = nullptr;  // the groups' last, queued
        if (flush == Flush::Explicit) ObjectBlocks::flushHandedBack();
        queued.set_value();
        stopped.get_future().wait();
        if (flush == Flush::None) ObjectBlocks::flushHandedBack();
        mine.clear();  // the rest, after the stop
      });
      queued.get_future().wait();
      blocks.stopHandingBack();
      stopped.set_value();
      lateConsumer.join();
      EXPECT_EQ(alive.load(), 0);
    }).join();
    // A late group's last two go with its last on the producer when they were handed over before
    // it stopped.
    EXPECT_EQ(onProducer.load(), (kGroups - kLate) * kPerGroup + (flush == Flush::Explicit ? 2 * kLate : 0));
    EXPECT_EQ(owners.load(), 0);
    EXPECT_LT(mallinfo2().uordblks, before + 64 * 1024);
  }
}

// A thread that has not armed its ends registers nothing when it lets an object go: it destroys a
// handed-back object itself and gives its room back to the block at once.
TEST(ObjectBlocksTest, AnUnarmedThreadDestroysWhatItLetsGoItself) {
  std::atomic<int> alive = 0;
  std::atomic<int> onProducer = 0;
  std::vector<Ref<Linked>> made;
  std::thread([&] {
    ObjectBlocks blocks;
    blocks.useSizedBlocks();
    blocks.handBackToThisThread();
    const std::thread::id self = std::this_thread::get_id();
    for (int g = 0; g < 50; ++g) {
      blocks.beginGroup();
      Ref<Linked> last;
      for (int i = 0; i < 4; ++i) last = blocks.make<Linked>(&alive, &onProducer, self, std::move(last));
      blocks.handBackWhenLetGo(*last);
      made.push_back(std::move(last));
      blocks.endGroup();
    }
    std::thread([&made] { std::vector<Ref<Linked>>().swap(made); }).join();
    blocks.destroyHandedBack();
    EXPECT_EQ(alive.load(), 0);
    blocks.stopHandingBack();
  }).join();
  EXPECT_EQ(onProducer.load(), 0);
}

// A group kept by one of its objects holds its own blocks, sized to about what the group takes,
// and nothing of the groups around it: a few objects kept from groups scattered through many
// hold about their groups' size, not a 64 KB block each.
TEST(ObjectBlocksTest, AnObjectKeptFromASizedGroupHoldsAboutItsGroup) {
  struct Case {
    int groups;
    int every;  // groups of which one object is kept
    int perGroup;
  };
  // Small groups, and groups far larger than the largest block.
  for (const Case c : {Case{4000, 100, 4}, Case{400, 20, 400}}) {
    SCOPED_TRACE(c.perGroup);
    std::atomic<int> alive = 0;
    std::vector<Ref<SizedPayload>> kept;
    kept.reserve(static_cast<std::size_t>(c.groups / c.every));
    const std::size_t before = mallinfo2().uordblks;
    {
      ObjectBlocks blocks;
      blocks.useSizedBlocks();
      for (int g = 0; g < c.groups; ++g) {
        blocks.beginGroup();
        for (int i = 0; i < c.perGroup; ++i) {
          Ref<SizedPayload> made = blocks.make<SizedPayload>(&alive, g * c.perGroup + i);
          if (g % c.every == 0 && i == c.perGroup / 2) kept.push_back(made);
        }
        blocks.endGroup();
      }
    }
    ObjectBlocks::flushPendingGiveBacks();
    const std::size_t held = mallinfo2().uordblks - before;
    const std::size_t groupSize = static_cast<std::size_t>(c.perGroup) * sizeof(SizedPayload);
    EXPECT_EQ(alive.load(), c.groups / c.every);
    EXPECT_LT(held, kept.capacity() * sizeof(void*) + kept.size() * 2 * groupSize) << held;
    for (const auto& object : kept) EXPECT_TRUE(object->intact());
    kept.clear();
    EXPECT_EQ(alive.load(), 0);
  }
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

// Holds handles and lets them go as the containers of a read do (BlockRelease).
struct BlockHolder final : RefCounted {
  BlockHolder(std::atomic<int>* alive, int id) : alive(alive), id(id) { ++*alive; }
  ~BlockHolder() override {
    BlockRelease release(*this, this);
    for (Ref<const RefCounted>& held : holds) release.release(held);
    --*alive;
  }
  std::atomic<int>* alive;
  int id;
  std::vector<Ref<const RefCounted>> holds;
};

// A holder destroys at once what it alone holds in its own block; what another handle holds, what
// stands in another block or on the heap, goes with its own last handle, and reads right until
// then. Every block goes with its last object (the owner they keep then goes), on this thread or
// others.
TEST(ObjectBlocksTest, AHolderDestroysItsBlocksObjectsItAloneHoldsAndLeavesTheRest) {
  for (const bool sized : {false, true}) {
    for (const int threads : {0, 3}) {
      SCOPED_TRACE(std::string(sized ? "sized" : "plain") + " blocks on " + std::to_string(threads) + " threads");
      std::atomic<int> alive = 0;
      std::atomic<int> owners = 0;
      std::vector<Ref<BlockHolder>> records;
      std::vector<Ref<BlockCounted>> kept;
      {
        ObjectBlocks blocks(0);
        if (sized) blocks.useSizedBlocks();
        blocks.keepWithEachBlock(makeRef<BlockCounted>(&owners, -1));
        ObjectBlocks elsewhere(0);
        for (int r = 0; r < 400; ++r) {
          if (sized) blocks.beginGroup();
          Ref<BlockHolder> record = blocks.make<BlockHolder>(&alive, r);
          for (int i = 0; i < 4; ++i) record->holds.push_back(blocks.make<BlockCounted>(&alive, r * 10 + i));
          Ref<BlockCounted> shared = blocks.make<BlockCounted>(&alive, r * 10 + 4);
          record->holds.push_back(shared);
          if (r % 2 == 0) kept.push_back(std::move(shared));
          record->holds.push_back(makeRef<BlockCounted>(&alive, r * 10 + 5));
          record->holds.push_back(elsewhere.make<BlockCounted>(&alive, r * 10 + 6));
          Ref<BlockHolder> inner = blocks.make<BlockHolder>(&alive, -r);
          inner->holds.push_back(blocks.make<BlockCounted>(&alive, r * 10 + 7));
          record->holds.push_back(std::move(inner));
          record->holds.push_back(nullptr);
          if (sized) blocks.endGroup();
          records.push_back(std::move(record));
        }
      }
      std::vector<std::thread> workers;
      for (int t = 0; t < threads; ++t) {
        std::vector<Ref<BlockHolder>> part;
        for (std::size_t i = t; i < records.size(); i += threads) part.push_back(std::move(records[i]));
        workers.emplace_back([part = std::move(part)]() mutable { part.clear(); });
      }
      for (auto& worker : workers) worker.join();
      records.clear();
      EXPECT_EQ(alive.load(), static_cast<int>(kept.size()));
      for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i]->id, static_cast<int>(i) * 20 + 4);
        EXPECT_EQ(kept[i]->text, std::string(100, 'x'));
        EXPECT_EQ(kept[i]->refCount(), 1u);
      }
      ObjectBlocks::flushPendingGiveBacks();
      EXPECT_EQ(owners.load(), 1);  // the kept objects' blocks stay
      kept.clear();
      EXPECT_EQ(alive.load(), 0);
      ObjectBlocks::flushPendingGiveBacks();
      EXPECT_EQ(owners.load(), 0);
    }
  }
}

// A chain of holders in one block, each the last holder of the next, goes in bounded stack: only a
// few links are destroyed inside one another's destruction, the next is disposed of as usual, and
// past the bound on nested disposals the links are queued.
TEST(ObjectBlocksTest, AChainOfHoldersInABlockGoesInBoundedStack) {
  for (const bool sized : {false, true}) {
    SCOPED_TRACE(sized ? "sized blocks" : "plain blocks");
    std::atomic<int> alive = 0;
    constexpr int kLinks = 200000;
    Ref<BlockHolder> top;
    {
      ObjectBlocks blocks(0);
      if (sized) blocks.useSizedBlocks();
      for (int i = 0; i < kLinks; ++i) {
        Ref<BlockHolder> link = blocks.make<BlockHolder>(&alive, i);
        if (top) link->holds.push_back(std::move(top));
        top = std::move(link);
      }
    }
    EXPECT_EQ(alive.load(), kLinks);
    top = nullptr;
    EXPECT_EQ(alive.load(), 0);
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

TEST(ObjectBlocksDeathTest, AUseAfterDestructionInASizedBlockIsReported) {
  std::atomic<int> alive = 0;
  ObjectBlocks blocks;
  blocks.useSizedBlocks();
  blocks.beginGroup();
  Ref<BlockCounted> kept = blocks.make<BlockCounted>(&alive, 1);  // keeps the block
  Ref<BlockCounted> dropped = blocks.make<BlockCounted>(&alive, 2);
  blocks.endGroup();
  const BlockCounted* dangling = dropped.get();
  dropped = nullptr;
  EXPECT_DEATH(std::printf("%d\n", static_cast<const volatile int&>(dangling->id)), "use-after-poison");
  EXPECT_EQ(kept->id, 1);
}
#endif

}  // namespace
}  // namespace corvane::core
