/*
 * Maps handles to engine records under two kinds of lock: the map's lock covers finding, adding
 * and erasing, each record's lock its state and lease count. The two are never held together. A
 * run acquires a lease and gives it back, while destroy marks the record closing, shuts the engine
 * down, waits for the leases and only then erases it.
 */
#include "lib/EngineRegistry.h"

#include <stdexcept>

#include "lib/ScriptRuntime.h"

namespace corvane::lib {

EngineRegistry& EngineRegistry::process() {
  static EngineRegistry* registry = new EngineRegistry();  // never destroyed: hosts may run during exit
  return *registry;
}

std::int64_t EngineRegistry::add(std::shared_ptr<const ScriptRuntime> runtime) {
  // After 9223372036854775807 the atomic counter wraps to a negative value, which the check below
  // catches.
  const std::int64_t handle = counter_.fetch_add(1, std::memory_order_relaxed);
  if (handle < 1) {
    counter_.store(handle, std::memory_order_relaxed);  // stay exhausted: every later creation fails too
    throw std::runtime_error("Engine handle space exhausted");
  }
  auto record = std::make_shared<Record>(std::move(runtime));
  std::unique_lock guard(mapLock_);
  engines_.emplace(handle, std::move(record));
  return handle;
}

std::shared_ptr<EngineRegistry::Record> EngineRegistry::find(std::int64_t handle) {
  std::shared_lock guard(mapLock_);
  auto found = engines_.find(handle);
  return found == engines_.end() ? nullptr : found->second;
}

std::optional<EngineRegistry::Lease> EngineRegistry::acquire(std::int64_t handle) {
  std::shared_ptr<Record> record = find(handle);
  if (!record) return std::nullopt;
  std::lock_guard guard(record->lock);
  if (record->state != State::Live) return std::nullopt;
  ++record->leases;
  return Lease(std::move(record));
}

bool EngineRegistry::destroy(std::int64_t handle) {
  std::shared_ptr<Record> record = find(handle);
  if (!record) return false;
  {
    std::unique_lock guard(record->lock);
    if (record->state == State::Live) {
      record->state = State::Closing;
      // Runs that end during the shutdown need this lock to give back their leases.
      guard.unlock();
      record->runtime->shutdown();  // a debugged run waiting for a client would hold its lease for ever
      guard.lock();
    }
    // A second destroy of the same engine skips the shutdown and waits here too. The caller must
    // hold no lease on this engine, or it waits for itself.
    record->released.wait(guard, [&] { return record->leases < 1 || record->state == State::Destroyed; });
    record->state = State::Destroyed;
    record->released.notify_all();
  }
  std::unique_lock guard(mapLock_);
  if (auto found = engines_.find(handle); found != engines_.end() && found->second == record) engines_.erase(found);
  return true;
}

const ScriptRuntime& EngineRegistry::Lease::runtime() const { return *record_->runtime; }

void EngineRegistry::Lease::close() noexcept {
  if (!record_) return;
  // Declared before the guard, so the mutex is unlocked before its record can be freed.
  const std::shared_ptr<Record> record = std::move(record_);
  std::lock_guard guard(record->lock);
  if (--record->leases == 0) record->released.notify_all();
}

}  // namespace corvane::lib
