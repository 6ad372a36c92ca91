#pragma once

// The engines that run and eval of cv::Runtime compile nested scripts with. One set belongs to
// each host engine (its module components carry it), so tenants of different engines never share
// a resolver; within an engine the set is made on first use and then shared by every thread.

#include <array>
#include <memory>
#include <mutex>

#include "core/Ref.h"
#include "sdk/CorvResourceResolver.h"

namespace corvane::runtime {

class DefaultCorvaneScriptingEngine;

class NestedEngines final {
 public:
  // The two users, each with an engine of its own.
  enum class Kind { Run = 0, Eval = 1 };

  // hostResolver: the host engine's module resolver, asked before the calling thread's.
  explicit NestedEngines(sdk::ResolverRef hostResolver);
  ~NestedEngines();

  // The engine of the kind, made on first use: its module lookups ask the host engine's resolver
  // first and only then the resolver installed on the calling thread (ThreadResolverScope).
  const DefaultCorvaneScriptingEngine& engine(Kind kind);

  // The resolver of the nested compilation running on this thread, or null.
  static const sdk::ResolverRef& threadResolver() noexcept;

  // Installs a resolver on this thread and puts back the one it replaced when it ends, so a
  // nested run inside a nested run leaves the outer one's resolver in place.
  class ThreadResolverScope final {
   public:
    explicit ThreadResolverScope(sdk::ResolverRef resolver);
    ~ThreadResolverScope();
    ThreadResolverScope(const ThreadResolverScope&) = delete;
    ThreadResolverScope& operator=(const ThreadResolverScope&) = delete;

   private:
    sdk::ResolverRef previous_;
  };

 private:
  sdk::ResolverRef hostResolver_;
  std::mutex lock_;
  std::array<std::shared_ptr<const DefaultCorvaneScriptingEngine>, 2> engines_;
};

// The nested engines of the run's host engine, as a service of the run. Held weakly: the modules
// the nested engines compile keep the services of the runs that loaded them.
class NestedEnginesService final : public RefCounted {
 public:
  explicit NestedEnginesService(std::weak_ptr<NestedEngines> engines) : engines_(std::move(engines)) {}
  // Null once the host engine is gone.
  std::shared_ptr<NestedEngines> engines() const noexcept { return engines_.lock(); }

 private:
  std::weak_ptr<NestedEngines> engines_;
};

}  // namespace corvane::runtime
