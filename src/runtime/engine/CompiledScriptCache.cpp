/*
 * Looks up compiled units by key, lets one thread compile a missed key while others wait, and
 * evicts from the back of a recency list. A find that misses leaves its claim in the caller's
 * Compiling; insert settles that claim with a unit, and the claim's destructor settles it with
 * null if insert never ran. One mutex guards the list, both maps and the counters.
 */
#include "runtime/engine/CompiledScriptCache.h"

#include <functional>
#include <string_view>
#include <thread>

#include "runtime/engine/CompiledCorvaneScript.h"

namespace corvane::runtime {

namespace {

void mix(std::size_t& seed, std::size_t value) noexcept { seed ^= value + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); }

}  // namespace

// Mixing depends on order, so the same inputs in another order usually hash differently.
// Collisions are harmless, since SlotEqual also compares the whole keys.
std::size_t CompiledScriptKey::hash() const noexcept {
  const std::hash<std::string_view> text;
  std::size_t seed = text(script);
  mix(seed, text(identifier));
  for (const std::string& input : inputs) mix(seed, text(input));
  mix(seed, std::hash<std::int64_t>()(maxTime));
  for (const auto& [component, level] : componentLanguageLevels) {
    mix(seed, text(component));
    mix(seed, text(level));
  }
  mix(seed, materializedValues ? 1 : 0);
  mix(seed, checkTypes ? 1 : 0);
  return seed;
}

std::size_t CompiledScriptKey::approximateBytes() const noexcept {
  std::size_t bytes = sizeof(*this) + script.size() + identifier.size();
  for (const std::string& input : inputs) bytes += sizeof(input) + input.size();
  for (const auto& [component, level] : componentLanguageLevels) bytes += 2 * sizeof(component) + component.size() + level.size();
  return bytes;
}

CompiledScriptCache::Compiling::~Compiling() {
  if (!pending_) return;
  std::lock_guard guard(cache_->lock_);
  cache_->end(*pending_, nullptr);
}

void CompiledScriptCache::end(Pending& pending, std::shared_ptr<const CompiledUnit> unit) {
  // Erasing compares keys through the slot's pointer, so the claimed key must still be intact
  // here.
  compiling_.erase(pending.slot);
  pending.unit = std::move(unit);
  pending.ended = true;
  ended_.notify_all();
}

std::shared_ptr<const CompiledUnit> CompiledScriptCache::find(const CompiledScriptKey& key, std::size_t hash,
                                                              Compiling& compiling) {
  const Slot slot{hash, &key};
  std::unique_lock guard(lock_);
  if (const auto found = index_.find(slot); found != index_.end()) {
    ++stats_.hits;
    // Splicing relinks the node without moving it, so the iterator and key pointer held in index_
    // stay valid.
    order_.splice(order_.begin(), order_, found->second);
    return found->second->unit;
  }
  const auto under = compiling_.find(slot);
  // A thread that waited for its own compilation would never wake, so it gets a miss and no claim.
  if (under != compiling_.end() && under->second->thread != std::this_thread::get_id()) {
    // This copy keeps the Pending alive after end erases it from the map.
    const std::shared_ptr<Pending> pending = under->second;
    ended_.wait(guard, [&] { return pending->ended; });
    ++(pending->unit ? stats_.hits : stats_.misses);
    return pending->unit;
  }
  ++stats_.misses;
  if (under == compiling_.end()) {
    compiling.pending_ = std::make_shared<Pending>(Pending{slot, std::this_thread::get_id(), false, nullptr});
    compiling.cache_ = this;
    compiling_.emplace(slot, compiling.pending_);
  }
  return nullptr;
}

void CompiledScriptCache::insert(CompiledScriptKey&& key, std::size_t hash, std::shared_ptr<const CompiledUnit> unit,
                                 Compiling& compiling) {
  // The source text is held again by the unit's context, as UTF-8 and UTF-16 with its line tables.
  const std::size_t bytes = key.approximateBytes() + 3 * key.script.size() + unit->approximateBytes();
  std::vector<std::shared_ptr<const CompiledUnit>> evicted;  // let go after the lock
  std::lock_guard guard(lock_);
  // Ended before the key it refers to moves: waiters read it under the lock.
  if (compiling.pending_) {
    end(*compiling.pending_, unit);
    compiling.pending_ = nullptr;
  }
  if (!enabled() || bytes > limits_.bytes || index_.contains(Slot{hash, &key})) return;
  order_.push_front(Entry{std::move(key), hash, bytes, std::move(unit)});
  // The slot must point at the key inside the list entry, as the caller's key has been moved from.
  index_.emplace(Slot{hash, &order_.front().key}, order_.begin());
  stats_.bytes += bytes;
  ++stats_.entries;
  // With a 100-byte limit, adding 50 to entries of 60 (oldest) and 30 gives 140; dropping the 60
  // leaves 80 and the loop stops. The new entry fits alone, so it is never evicted here.
  while (stats_.entries > limits_.entries || stats_.bytes > limits_.bytes) {
    Entry& last = order_.back();
    // Goes before pop_back, because the lookup reads the key stored in that entry.
    index_.erase(Slot{last.hash, &last.key});
    stats_.bytes -= last.bytes;
    --stats_.entries;
    evicted.push_back(std::move(last.unit));
    order_.pop_back();
  }
}

CompiledScriptCache::Stats CompiledScriptCache::stats() const {
  std::lock_guard guard(lock_);
  return stats_;
}

}  // namespace corvane::runtime
