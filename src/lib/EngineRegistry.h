#pragma once

// Engines behind 64-bit handles. A handle is 1 or above, handed out once and never reused. Every
// run holds a lease on its engine; destroying an engine refuses new leases at once and waits until
// the held ones are given back.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <unordered_map>

namespace corvane::lib {

class ScriptRuntime;

class EngineRegistry final {
  struct Record;

 public:
  // One call's hold on an engine, given back when closed or dropped.
  class Lease final {
   public:
    Lease(Lease&& other) noexcept : record_(std::move(other.record_)) {}
    Lease& operator=(Lease&&) = delete;
    ~Lease() { close(); }
    const ScriptRuntime& runtime() const;
    void close() noexcept;

   private:
    friend class EngineRegistry;
    explicit Lease(std::shared_ptr<Record> record) : record_(std::move(record)) {}
    std::shared_ptr<Record> record_;
  };

  // The registry of the process, which the C functions use.
  static EngineRegistry& process();

  explicit EngineRegistry(std::int64_t firstHandle = 1) : counter_(firstHandle) {}

  // Fails with "Engine handle space exhausted" once the handles have run past the largest value.
  std::int64_t add(std::shared_ptr<const ScriptRuntime> runtime);
  // A lease when the engine exists and is not being destroyed.
  std::optional<Lease> acquire(std::int64_t handle);
  // Closes the engine, waits for its leases and forgets it; false when no engine has the handle.
  bool destroy(std::int64_t handle);

 private:
  enum class State { Live, Closing, Destroyed };
  struct Record {
    explicit Record(std::shared_ptr<const ScriptRuntime> r) : runtime(std::move(r)) {}
    std::shared_ptr<const ScriptRuntime> runtime;
    std::mutex lock;
    std::condition_variable released;
    State state = State::Live;
    std::int32_t leases = 0;
  };

  std::shared_ptr<Record> find(std::int64_t handle);

  std::atomic<std::int64_t> counter_;
  std::shared_mutex mapLock_;  // readers share it; only adding and forgetting take it alone
  std::unordered_map<std::int64_t, std::shared_ptr<Record>> engines_;
};

}  // namespace corvane::lib
