#include "core/Ref.h"

#include <gtest/gtest.h>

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

}  // namespace
}  // namespace corvane::core
