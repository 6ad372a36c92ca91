#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "core/Closeable.h"
#include "core/Ref.h"
#include "parser/location/Location.h"

namespace corvane::model {

class ServiceManager;

// The context every evaluation runs under: its service manager, the resources to close when the
// execution ends, and a count of the context's holders so that registered resources stay open
// until the last holder has closed the context. Contexts are counted objects, always made with
// makeRef (or immortal): an object that keeps a context past the call that handed it over holds
// it as a CapturedContext (docs/design/lifetimes.md).
class EvaluationContext : public core::Closeable {
 public:
  // The context classes a test names (core::isa, cast and dynCast): the run's own context, or
  // another.
  enum class ContextKind : std::uint8_t { Other, Execution };
  std::uint8_t classTag() const noexcept { return static_cast<std::uint8_t>(kind_); }

  // A context over a new manager (default logging, new resource manager, the service lists).
  static Ref<EvaluationContext> create();
  static Ref<EvaluationContext> create(Ref<ServiceManager> serviceManager);

  virtual ServiceManager& serviceManager() = 0;
  virtual std::int32_t initialNestedExecutionCount() const = 0;
  // The place in the script of the innermost call the run is making (where the called function is
  // named; a call within the standard library stands for none), for a built-in that names its call;
  // null where the context runs no script.
  virtual parser::LocationRef callLocation() const { return nullptr; }

  // Registers a resource the execution closes when it ends, and hands it back.
  template <class T>
  Ref<T> registerCloseable(Ref<T> resource) {
    registerCloseableResource(Ref<core::Closeable>(resource));
    return resource;
  }
  virtual void registerCloseableResource(const Ref<core::Closeable>& resource);

  // Announces one more holder of the context.
  virtual void newAsyncExecution();
  // Releases one holder; the release that takes the count below zero marks the context closed and
  // closes every registered resource. A context that replaces close calls this one.
  void close() override;
  // Whether a release took the count below zero: the execution has ended. The context itself stays
  // usable, but what the execution left behind (CapturedContext) refuses to run on it.
  virtual bool isClosed() const noexcept { return closed_.load(std::memory_order_acquire); }

  // A counted handle on a context that a Ref owns (or that is immortal); one on the stack is refused
  // with std::logic_error, since counting it would delete it. Objects that must refuse a closed
  // context keep a CapturedContext instead.
  static Ref<EvaluationContext> keep(EvaluationContext& ctx);

  // The setting valueSelector.selectsAlwaysFirst of this context's services, read on the first
  // call and kept: the manager, its settings service and the flag's value are fixed once read.
  [[gnu::always_inline]] bool selectsAlwaysFirst() {
    const std::int8_t known = selectsAlwaysFirst_.load(std::memory_order_relaxed);
    return known >= 0 ? known != 0 : readSelectsAlwaysFirst();
  }

 protected:
  explicit EvaluationContext(std::int32_t initialNestedExecutionCount, ContextKind kind = ContextKind::Other)
      : asyncExecutionCount_(initialNestedExecutionCount), kind_(kind) {}

 private:
  bool readSelectsAlwaysFirst();

  std::atomic<std::int32_t> asyncExecutionCount_;
  std::atomic<bool> closed_{false};
  // -1 until read, then 0 or 1.
  std::atomic<std::int8_t> selectsAlwaysFirst_{-1};
  const ContextKind kind_;
};

class DefaultEvaluationContext final : public EvaluationContext {
 public:
  explicit DefaultEvaluationContext(Ref<ServiceManager> serviceManager, std::int32_t initialNestedExecutionCount = 0);
  ~DefaultEvaluationContext() override;

  ServiceManager& serviceManager() override { return *serviceManager_; }
  std::int32_t initialNestedExecutionCount() const override { return initialNestedExecutionCount_; }

  // Equal over the same manager object and the same count.
  friend bool operator==(const DefaultEvaluationContext& a, const DefaultEvaluationContext& b) noexcept {
    return a.serviceManager_ == b.serviceManager_ && a.initialNestedExecutionCount_ == b.initialNestedExecutionCount_;
  }
  std::size_t hash() const noexcept;
  std::string toString() const;

 private:
  Ref<ServiceManager> serviceManager_;
  std::int32_t initialNestedExecutionCount_;
};

// The process-wide context for code that runs outside any execution (error messages, type texts):
// over ServiceManager::EmptyServiceManager, never closed.
class DummyEvaluationContext {
 public:
  static DefaultEvaluationContext& instance();
};

}  // namespace corvane::model
