#pragma once

// The compiled units an engine keeps for requests it sees again: keyed by everything of a request
// that changes what its compilation makes, least recently used first out once the cache holds more
// entries or more bytes (roughly counted) than its limits. Compilations that fail are not kept.
// Guarded by its own lock, held only to find, insert and count; compiling happens outside it. A
// caller that misses a key another is compiling waits for that compilation and takes its unit, so
// requests that come together share one compilation (and its warnings).

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <utility>
#include <vector>

namespace corvane::runtime {

class CompiledUnit;

// What a compilation depends on beyond the engine's own fixed configuration (its parser
// configuration, switches and module components): the text, the name it compiles under, the
// implicit inputs in order, the time limit (the executable keeps it), the component language
// levels the checks read, whether runs materialise their values and whether types are checked.
struct CompiledScriptKey {
  std::string script;
  std::string identifier;
  std::vector<std::string> inputs;
  std::int64_t maxTime = -1;
  std::vector<std::pair<std::string, std::string>> componentLanguageLevels;
  bool materializedValues = false;
  bool checkTypes = true;

  friend bool operator==(const CompiledScriptKey&, const CompiledScriptKey&) = default;
  std::size_t hash() const noexcept;
  // The bytes the key holds, roughly (the text once).
  std::size_t approximateBytes() const noexcept;
};

// Limits of a cache; an entry count of 0 keeps nothing.
struct CompiledScriptCacheLimits {
  std::size_t entries = 64;
  std::size_t bytes = std::size_t{64} << 20;
};

class CompiledScriptCache final {
  struct Pending;

 public:
  explicit CompiledScriptCache(CompiledScriptCacheLimits limits) : limits_(limits) {}
  CompiledScriptCache(const CompiledScriptCache&) = delete;
  CompiledScriptCache& operator=(const CompiledScriptCache&) = delete;

  bool enabled() const noexcept { return limits_.entries > 0 && limits_.bytes > 0; }
  // Whether a request whose text has this many bytes may be kept at all.
  bool admits(std::size_t scriptBytes) const noexcept { return enabled() && scriptBytes * 4 < limits_.bytes; }

  // The compilation of a key that a find missed, taken by the caller: until insert ends it, or it goes
  // (the compilation failed, and each caller waiting for it compiles on its own), callers missing the
  // key wait for it. The key it was taken for must outlive it unchanged.
  class Compiling final {
   public:
    Compiling() = default;
    Compiling(const Compiling&) = delete;
    Compiling& operator=(const Compiling&) = delete;
    ~Compiling();

   private:
    friend class CompiledScriptCache;
    CompiledScriptCache* cache_ = nullptr;
    std::shared_ptr<Pending> pending_;
  };

  // The unit kept for the key, made the most recently used; else, while another caller compiles the
  // key, the unit that compilation makes, once it is made. Null (a miss) when there is neither: then
  // `compiling` is taken for the key, unless the key's compilation failed (it was waited for) or runs
  // further up this thread. `hash` is key.hash(), worked out once for a find and the insert after
  // its miss.
  std::shared_ptr<const CompiledUnit> find(const CompiledScriptKey& key, std::size_t hash, Compiling& compiling);
  // Keeps the unit for the key (moved from only once `compiling` has ended) unless one is kept already
  // or it alone is over the byte limit; then lets the least recently used entries go until both limits
  // hold. Ends `compiling`, when it was taken, handing the unit to the callers waiting for it.
  void insert(CompiledScriptKey&& key, std::size_t hash, std::shared_ptr<const CompiledUnit> unit, Compiling& compiling);

  struct Stats {
    std::size_t hits = 0;
    std::size_t misses = 0;
    std::size_t entries = 0;
    std::size_t bytes = 0;
  };
  Stats stats() const;

 private:
  struct Entry {
    CompiledScriptKey key;
    std::size_t hash;
    std::size_t bytes;
    std::shared_ptr<const CompiledUnit> unit;
  };
  using Order = std::list<Entry>;  // the most recently used first
  // A key by its hash, computed once; the key lies in its entry, which a list never moves.
  struct Slot {
    std::size_t hash;
    const CompiledScriptKey* key;
  };
  struct SlotHash {
    std::size_t operator()(const Slot& slot) const noexcept { return slot.hash; }
  };
  struct SlotEqual {
    bool operator()(const Slot& a, const Slot& b) const noexcept { return a.hash == b.hash && *a.key == *b.key; }
  };

  // A compilation under way: its key (the compiling caller's), the thread that compiles, and its
  // unit once it has ended (null: it failed).
  struct Pending {
    Slot slot;
    std::thread::id thread;
    bool ended = false;
    std::shared_ptr<const CompiledUnit> unit;
  };
  // Under the lock: the compilation leaves the keys being compiled and tells its waiters.
  void end(Pending& pending, std::shared_ptr<const CompiledUnit> unit);

  CompiledScriptCacheLimits limits_;
  mutable std::mutex lock_;
  Order order_;
  std::unordered_map<Slot, Order::iterator, SlotHash, SlotEqual> index_;
  std::unordered_map<Slot, std::shared_ptr<Pending>, SlotHash, SlotEqual> compiling_;
  std::condition_variable ended_;
  Stats stats_;
};

}  // namespace corvane::runtime
