#include "core/Ref.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace corvane::core {
namespace {

struct Counted : RefCounted {
  explicit Counted(int* alive) : alive(alive) { ++*alive; }
  ~Counted() override { --*alive; }
  int* alive;
};

struct Derived final : Counted {
  using Counted::Counted;
};

TEST(RefTest, HandlesShareOneObjectAndDeleteItWithTheLast) {
  int alive = 0;
  Ref<Counted> a = makeRef<Counted>(&alive);
  EXPECT_EQ(a->refCount(), 1u);
  {
    Ref<Counted> b = a;
    Ref<Counted> c(a.get());  // rebuilt from the plain pointer
    EXPECT_EQ(a->refCount(), 3u);
    Ref<Counted> moved = std::move(b);
    EXPECT_EQ(b, nullptr);
    EXPECT_EQ(a->refCount(), 3u);
  }
  EXPECT_EQ(a->refCount(), 1u);
  a = nullptr;
  EXPECT_EQ(alive, 0);
}

TEST(RefTest, ConvertsToBaseAndCastsBack) {
  int alive = 0;
  Ref<Derived> d = makeRef<Derived>(&alive);
  Ref<Counted> base = d;
  EXPECT_EQ(refCast<Derived>(base), d);
  struct Other final : RefCounted {};
  Ref<RefCounted> other = makeRef<Other>();
  EXPECT_EQ(refCast<Derived>(other), nullptr);
  d.reset();
  base.reset();
  EXPECT_EQ(alive, 0);
}

TEST(RefTest, ImmortalObjectsAreNeverDeleted) {
  int alive = 0;
  static Counted* constant = nullptr;
  constant = new Counted(&alive);
  constant->makeImmortal();
  { Ref<Counted> a(constant), b(constant); }
  EXPECT_EQ(alive, 1);
  delete constant;  // allowed only because nothing holds it any more
}

TEST(RefTest, CountingIsSafeAcrossThreads) {
  int alive = 0;
  Ref<Counted> shared = makeRef<Counted>(&alive);
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([shared] {
      for (int i = 0; i < 20000; ++i) {
        Ref<Counted> copy = shared;
        Ref<Counted> other = std::move(copy);
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(shared->refCount(), 1u);
  shared.reset();
  EXPECT_EQ(alive, 0);
}

// The last handles dropped on several threads at once: the object goes exactly once, after every
// thread's writes to it.
TEST(RefTest, TheLastOfConcurrentReleasesDeletesOnceAndSeesTheOthersWrites) {
  constexpr int kThreads = 4;
  struct Noted : RefCounted {
    explicit Noted(std::atomic<int>* deleted, std::atomic<int>* complete) : deleted(deleted), complete(complete) {}
    ~Noted() override {
      deleted->fetch_add(1);
      bool all = true;
      for (const int mark : marks) all = all && mark == 1;
      if (all) complete->fetch_add(1);
    }
    std::atomic<int>* deleted;
    std::atomic<int>* complete;
    int marks[kThreads] = {};
  };
  std::atomic<int> deleted = 0;
  std::atomic<int> complete = 0;
  constexpr int kRounds = 2000;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<Ref<Noted>> handles(kThreads, makeRef<Noted>(&deleted, &complete));
    std::atomic<bool> go = false;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t, handle = std::move(handles[t])]() mutable {
        while (!go.load()) {
        }
        handle->marks[t] = 1;
        handle.reset();
      });
    }
    go.store(true);
    for (auto& thread : threads) thread.join();
  }
  EXPECT_EQ(deleted.load(), kRounds);
  EXPECT_EQ(complete.load(), kRounds);
}

}  // namespace
}  // namespace corvane::core
