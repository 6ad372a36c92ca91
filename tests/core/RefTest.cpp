#include "core/Ref.h"

#include <alloca.h>
#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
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

// A node that leads on to further nodes and notes the deepest stack address its destructor ran at;
// its destructor's frame holds `frame` bytes more, as one that keeps a buffer does.
struct ReleaseLink : RefCounted {
  ReleaseLink(std::vector<Ref<ReleaseLink>> next, int* alive, std::size_t frame = 0)
      : next(std::move(next)), alive(alive), frame(frame) {
    ++*alive;
  }
  ~ReleaseLink() override {
    --*alive;
    auto* room = static_cast<volatile char*>(alloca(frame + 1));
    room[0] = 0;
    deepest = std::min(deepest, reinterpret_cast<std::uintptr_t>(room));
  }
  std::vector<Ref<ReleaseLink>> next;
  int* alive;
  std::size_t frame;
  static inline thread_local std::uintptr_t deepest = UINTPTR_MAX;
};

// Runs the body on a thread with a stack of the given size and answers how far below the body's
// start the destructors of ReleaseLink ran there.
std::uintptr_t stackUsedOnSmallThread(std::size_t stackBytes, const std::function<void()>& body) {
  struct Job {
    const std::function<void()>* body;
    std::uintptr_t used;
  } job{&body, 0};
  pthread_attr_t attributes;
  pthread_attr_init(&attributes);
  pthread_attr_setstacksize(&attributes, stackBytes);
  pthread_t thread;
  auto run = [](void* argument) -> void* {
    auto* job = static_cast<Job*>(argument);
    const auto start = reinterpret_cast<std::uintptr_t>(__builtin_frame_address(0));
    (*job->body)();
    job->used = start - std::min(start, ReleaseLink::deepest);
    return nullptr;
  };
  EXPECT_EQ(pthread_create(&thread, &attributes, run, &job), 0);
  pthread_attr_destroy(&attributes);
  pthread_join(thread, nullptr);
  return job.used;
}

// Letting go of the head of a chain, or of a tree deep on every branch, destroys everything before
// the release returns, within a small stack, however deep the objects nest; objects whose
// destruction takes large frames (256 of them nested would not fit) are queued once the stack
// runs low.
TEST(RefTest, ReleasingObjectsNestedToAnyDepthUsesBoundedStack) {
  struct Case {
    const char* shape;
    int depth;
    int width;  // links per level; the first one leads on
    std::size_t frame;
    std::size_t most;  // of the thread's 256 KiB
  };
  const Case cases[] = {{"chain", 100'000, 1, 0, 128 * 1024},
                        {"wide levels", 10'000, 8, 0, 128 * 1024},
                        {"chain of large frames", 2'000, 1, 8 * 1024, 200 * 1024}};
  for (const Case& c : cases) {
    int alive = 0;
    const std::uintptr_t used = stackUsedOnSmallThread(256 * 1024, [&] {
      Ref<ReleaseLink> head;
      for (int level = 0; level < c.depth; ++level) {
        std::vector<Ref<ReleaseLink>> next;
        if (head) next.push_back(std::move(head));
        for (int extra = 1; extra < c.width; ++extra) next.push_back(makeRef<ReleaseLink>(std::vector<Ref<ReleaseLink>>(), &alive));
        head = makeRef<ReleaseLink>(std::move(next), &alive, c.frame);
      }
      EXPECT_EQ(alive, c.depth * c.width) << c.shape;
      head = nullptr;
      EXPECT_EQ(alive, 0) << c.shape;
    });
    EXPECT_LT(used, c.most) << c.shape;
  }
}

}  // namespace
}  // namespace corvane::core
