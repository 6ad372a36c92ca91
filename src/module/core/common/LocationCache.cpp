/*
 * Files one 64-bit entry per token under its nesting depth and answers child queries from the
 * resulting lists. The builder writes to a small batch per depth and holds back the newest entry
 * when a batch fills, because a deeper token may still give it a first child. build flushes the
 * rest and passes the lists to LocationCaches, which finds where a container's children end by
 * looking at the next container that has some.
 */
#include "module/core/common/LocationCache.h"

#include <stdexcept>

#include "core/Immortal.h"
#include "core/exception/ValueContentExceptions.h"
#include "parser/location/Location.h"

namespace corvane::module {

std::string LocationCache::text(ILongArray& entries) {
  std::string text = "[";
  for (std::int64_t i = 0; i < entries.size(); ++i) {
    const std::int64_t entry = entries.apply(i);
    if (i > 0) text += ", ";
    text += std::to_string(tokenIndexOf(entry)) + "|" + std::to_string(firstChildOf(entry));
  }
  return text + "]";
}

// ---- LocationCacheBuilder ----

void LocationCacheBuilder::flush(Level& level) {
  const auto n = static_cast<std::size_t>(level.at - level.base);
  if (n == 0) return;
  level.cache->appendAll(std::span<const std::int64_t>(level.base, n));
  level.flushed += static_cast<std::int64_t>(n);
  level.at = level.base;
}

std::int64_t* LocationCacheBuilder::flushFull(Level& level) {
  // The batch must hold at least one entry. With 128 written, 127 reach the list and the last
  // moves to slot 0, so the next position is still 127 + 1 = 128. Pointers to the old slot are
  // stale, hence the returned one.
  const std::int64_t last = level.at[-1];
  --level.at;
  flush(level);
  *level.at++ = last;
  return level.base;
}

LocationCacheBuilder::Siblings LocationCacheBuilder::flushSiblings(std::int32_t depth, std::int64_t* at) {
  Level& level = levels_[static_cast<std::size_t>(depth)];
  // The caller's run advanced its own cursor, so the level's at is behind until set here; flushing
  // first would lose the run's entries.
  level.at = at;
  flushFull(level);
  return {level.at, level.end};
}

void LocationCacheBuilder::addLevel() {
  Level level;
  level.cache = makeRef<LocationCache>(context_);
  level.batch = std::make_unique<std::int64_t[]>(kBatch);
  // These point into the heap block that batch owns, so they stay valid when the level is moved or
  // levels_ reallocates.
  level.base = level.at = level.batch.get();
  level.end = level.base + kBatch;
  levels_.push_back(std::move(level));
  ++levelCount_;
}

void LocationCacheBuilder::checkAndGrow(std::int32_t previous, std::int32_t depth, std::int64_t tokenIndex, Token token) {
  // Compared unsigned, so a negative number fails too.
  if (static_cast<std::uint64_t>(tokenIndex) > 0xFFFFFFFFull) overflow(tokenIndex, token);
  if (static_cast<std::uint32_t>(depth) >= levelCount_) {
    // With two levels, depth 2 opens the third and depth 3 fails.
    if (depth < 0 || static_cast<std::uint32_t>(depth) > levelCount_) brokenContract(depth, previous);
    addLevel();
  }
}

void LocationCacheBuilder::overflow(std::int64_t tokenIndex, const Token& token) const {
  throw core::CorvIllegalArgumentException(std::string(kIndexOverflowMessage) + "\nToken index: " + std::to_string(tokenIndex),
                                           parser::SimpleLocation::make("Offset: " + std::to_string(tokenHelper_.getOffset(token))));
}

void LocationCacheBuilder::brokenContract(std::int32_t depth, std::int32_t previous) const {
  throw std::logic_error("A token of depth " + std::to_string(depth) + " cannot follow one of depth " +
                         (previous == kNone ? std::string("none") : std::to_string(previous)));
}

Ref<LocationCaches> LocationCacheBuilder::build() {
  // last_ points into a batch that levels_.clear() frees below.
  last_ = nullptr;
  previousDepth_ = kNone;
  std::vector<Ref<ILongArray>> caches;
  caches.reserve(levels_.size());
  for (Level& level : levels_) {
    flush(level);
    caches.push_back(level.cache);
  }
  levels_.clear();
  levelCount_ = 0;
  return makeRef<LocationCaches>(std::move(caches));
}

// ---- LocationCaches ----

ILongArray& LocationCaches::apply(std::int32_t depth) {
  assertNotClosed();
  if (depth < 0) throw std::out_of_range("Negative depth: " + std::to_string(depth));
  if (depth >= size()) {
    static LongArray* const empty = [] {
      auto* array = new LongArray(10);
      array->makeImmortal();
      return array;
    }();
    return *empty;
  }
  return *caches_[static_cast<std::size_t>(depth)];
}

ILongArray& LocationCaches::list(std::int32_t depth) {
  assertNotClosed();
  if (depth < 0 || depth >= size()) {
    throw std::out_of_range("Depth " + std::to_string(depth) + " outside 0 to " + std::to_string(size() - 1));
  }
  return *caches_[static_cast<std::size_t>(depth)];
}

std::int64_t LocationCaches::get(std::int64_t index, std::int32_t depth) { return list(depth).apply(index); }

std::optional<std::int64_t> LocationCaches::getNextNonEmpty(ILongArray& list, std::int64_t index) {
  for (std::int64_t i = index + 1; i < list.size(); ++i) {
    assertNotClosed();
    const std::int64_t entry = list.apply(i);
    if (LocationCache::hasChildren(entry)) return entry;
  }
  return std::nullopt;
}

// Children of successive containers lie one after another in the next depth, so the last child
// sits just before the first child of the next container that has any, or at the list's end. With
// first children 0, none, 3 and five entries below, index 0 gives (0, 2) and index 2 gives (3, 4).
std::pair<std::int64_t, std::int64_t> LocationCaches::getFirstAndLastChildren(std::int64_t index, std::int32_t depth) {
  ILongArray& entries = list(depth);
  const std::int64_t entry = entries.apply(index);
  if (!LocationCache::hasChildren(entry)) return {-1, -1};
  const std::int64_t first = LocationCache::firstChildOf(entry);
  if (const auto next = getNextNonEmpty(entries, index)) return {first, static_cast<std::int64_t>(LocationCache::firstChildOf(*next)) - 1};
  return {first, apply(depth + 1).size() - 1};
}

std::int64_t LocationCaches::indexOf(std::int64_t tokenIndex, std::int32_t depth) {
  ILongArray& entries = list(depth);
  for (std::int64_t i = 0; i < entries.size(); ++i) {
    if (LocationCache::tokenIndexOf(entries.apply(i)) == tokenIndex) return i;
  }
  return -1;
}

void LocationCaches::close() {
  // Later calls stop here, so the lists are closed once.
  if (!claimClose()) return;
  trackClose();
  for (const auto& cache : caches_) cache->close();
}

}  // namespace corvane::module
