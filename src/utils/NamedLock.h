#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "utils/WaitForGraph.h"

namespace corvane::utils {

// Runs work under the lock of a name.
template <class Name>
class Lock {
 public:
  virtual ~Lock() = default;

  // Runs the action under the name's lock and answers its result; a failure of the action
  // passes through.
  template <class F>
  std::invoke_result_t<F&> lock(const Name& name, F&& action) {
    using R = std::invoke_result_t<F&>;
    if constexpr (std::is_void_v<R>) {
      run(name, [&] { action(); });
    } else if constexpr (std::is_reference_v<R>) {
      std::remove_reference_t<R>* result = nullptr;
      run(name, [&] { result = &action(); });
      return static_cast<R>(*result);
    } else {
      std::optional<R> result;
      run(name, [&] { result.emplace(action()); });
      return std::move(*result);
    }
  }

 protected:
  virtual void run(const Name& name, const std::function<void()>& action) = 0;
};

// Serialises work per name: threads that ask for the same name run one after the other, threads
// with different names run in parallel. A thread may take a name again while it holds it. Work is
// nested (a module's imports are loaded under its own lock), so before waiting a thread looks for
// a circular wait: a chain of threads, each waiting for a name the next one holds, that comes
// back to a name the asking thread holds. When there is one, the action runs without the name's
// lock instead of waiting forever. The name locks also take part in the process-wide
// WaitForGraph, so a circle through other locks that load under a name (the computed-once members
// of shared scope graphs) is found the same way.
template <class Name, class Hash = std::hash<Name>, class Equal = std::equal_to<Name>>
class NamedLock final : public Lock<Name> {
 public:
  NamedLock() = default;
  NamedLock(const NamedLock&) = delete;
  NamedLock& operator=(const NamedLock&) = delete;

  // Number of threads currently inside lock.
  std::size_t activeThreads() const {
    std::lock_guard guard(registryGuard_);
    return registry_.size();
  }

  // As lock, but the action learns whether it holds the name's lock (false when a circular wait
  // made it run without): work done unlocked may race with the holder, so it must not touch what
  // the holder is building.
  template <class F>
  std::invoke_result_t<F&, bool> lockReporting(const Name& name, F&& action) {
    using R = std::invoke_result_t<F&, bool>;
    if constexpr (std::is_void_v<R>) {
      runReporting(name, [&](bool locked) { action(locked); });
    } else {
      std::optional<R> result;
      runReporting(name, [&](bool locked) { result.emplace(action(locked)); });
      return std::move(*result);
    }
  }

 protected:
  void run(const Name& name, const std::function<void()>& action) override {
    runReporting(name, [&](bool) { action(); });
  }

 private:
  void runReporting(const Name& name, const std::function<void(bool)>& action) {
    std::recursive_mutex& nameLock = lockOf(name);
    bool circular;
    {
      std::lock_guard guard(registryGuard_);
      circular = isCircularDep(name);
      registry_[std::this_thread::get_id()].push_back(name);
    }
    struct Unregister {
      NamedLock& self;
      ~Unregister() {
        std::lock_guard guard(self.registryGuard_);
        auto it = self.registry_.find(std::this_thread::get_id());
        it->second.pop_back();
        if (it->second.empty()) self.registry_.erase(it);
      }
    } unregister{*this};
    WaitForGraph& graph = WaitForGraph::instance();
    if (!circular) circular = !graph.startWaiting(&nameLock, true);
    if (circular) {
      action(false);
    } else {
      std::lock_guard held(nameLock);
      graph.acquired(&nameLock);
      struct Release {
        WaitForGraph& graph;
        const void* lock;
        ~Release() { graph.released(lock); }
      } release{graph, &nameLock};
      action(true);
    }
  }

  using Names = std::vector<Name>;

  std::recursive_mutex& lockOf(const Name& name) {
    std::lock_guard guard(locksGuard_);
    auto& slot = locks_[name];
    if (!slot) slot = std::make_unique<std::recursive_mutex>();
    return *slot;
  }

  // Whether the thread holds the sought name. Another thread's last name may be one it is still
  // waiting for, so it does not count. The asking thread is running, so it holds all its names;
  // only the requested name as its own last one is the plain re-entrant case.
  bool holds(std::thread::id thread, const Names& names, const Name& sought, const Name& requested) const {
    Equal eq;
    bool current = thread == std::this_thread::get_id();
    std::size_t end = names.size() - 1;
    for (std::size_t i = 0; i < end; ++i)
      if (eq(names[i], sought)) return true;
    return current && eq(names[end], sought) && !eq(sought, requested);
  }

  // Called with the registry guard held, before the name is added to the asking thread's list.
  bool isCircularDep(const Name& requested) const {
    const std::thread::id me = std::this_thread::get_id();
    std::vector<const Name*> pending{&requested};
    std::unordered_set<std::thread::id> visited;
    while (!pending.empty()) {
      const Name& sought = *pending.back();
      pending.pop_back();
      for (const auto& [thread, names] : registry_) {
        if (visited.count(thread) || !holds(thread, names, sought, requested)) continue;
        if (thread == me) return true;
        visited.insert(thread);
        pending.push_back(&names.back());
      }
    }
    return false;
  }

  std::mutex locksGuard_;
  std::unordered_map<Name, std::unique_ptr<std::recursive_mutex>, Hash, Equal> locks_;

  mutable std::mutex registryGuard_;
  std::unordered_map<std::thread::id, Names> registry_;
};

}  // namespace corvane::utils
