#pragma once

// The location caches of the indexed readers: per nesting depth, the entries of the tokens a
// reader files (token number in the high 32 bits, position of the first child's entry in the next
// depth's list in the low 32 bits), so that a container finds its children without a scan.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "core/io/TrackingClosable.h"
#include "module/core/common/TokenArray.h"
#include "module/reader/LongArray.h"

namespace corvane::model {
class EvaluationContext;
}

namespace corvane::module {

// How the index machinery reads a reader's token.
class TokenHelper {
 public:
  virtual ~TokenHelper() = default;
  virtual std::int32_t getDepth(const Token& token) const = 0;
  virtual std::int64_t getOffset(const Token& token) const = 0;
};

// The entries of one depth.
class LocationCache final : public DefaultLongArray {
 public:
  static constexpr std::uint32_t kNoChildren = 0xFFFFFFFFu;

  explicit LocationCache(model::EvaluationContext& context) : DefaultLongArray(10, context) {}

  static std::int64_t tokenIndexOf(std::int64_t entry) noexcept { return static_cast<std::int64_t>(static_cast<std::uint64_t>(entry) >> 32); }
  static std::uint32_t firstChildOf(std::int64_t entry) noexcept { return static_cast<std::uint32_t>(entry); }
  static bool hasChildren(std::int64_t entry) noexcept { return firstChildOf(entry) != kNoChildren; }
  // "[" + "token|firstChild" entries joined by ", " + "]", both halves unsigned.
  static std::string text(ILongArray& entries);
  std::string toString() { return text(*this); }
};

class LocationCaches;

// Files the offered tokens by depth. Tokens come in increasing token order, the first at depth 0,
// each at most one level deeper than the one before. An entry is written as having no children
// and given its first child when the next token filed is one level deeper; only the last entry
// written may still change, and the entries reach their list in batches. Used by the one thread
// of the reader's pass.
class LocationCacheBuilder {
 public:
  LocationCacheBuilder(const TokenHelper& tokenHelper, model::EvaluationContext& context)
      : tokenHelper_(tokenHelper), context_(context) {}

  // A token number of 2^32 or more fails with CorvIllegalArgumentException (the overflow text,
  // "\nToken index: " and the number, at the location "Offset: " and the token's offset); a
  // token deeper than the contract allows fails with std::logic_error. Neither records anything.
  void addToken(const Token& token, std::int64_t tokenIndex) { add(tokenHelper_.getDepth(token), tokenIndex, token); }
  // The same for a token whose depth the caller knows.
  void add(std::int32_t depth, std::int64_t tokenIndex, const Token& token) {
    Run run = begin();
    file(run, depth, tokenIndex, token);
    end(run);
  }
  // The same for a run of tokens numbered from firstIndex on, depths[i] being token i's depth, or
  // negative for a token not filed; the state stays in registers for the run.
  void addAll(const Token* tokens, const std::int32_t* depths, std::size_t n, std::int64_t firstIndex) {
    Run run = begin();
    for (std::size_t i = 0; i < n; ++i) {
      if (depths[i] >= 0) file(run, depths[i], firstIndex + static_cast<std::int64_t>(i), tokens[i]);
    }
    end(run);
  }
  // The same token by token in a caller's loop, the state in a local of its own: taken with
  // begin, each token filed with file (in increasing token order), given back with end before
  // any other use of the builder.
  struct Run {
    std::int64_t* last;  // the last entry written, null before the first
    std::int32_t previous;
  };
  Run begin() const noexcept { return {last_, previousDepth_}; }
  void end(const Run& run) noexcept {
    last_ = run.last;
    previousDepth_ = run.previous;
  }
  // With kBelowLimit the caller knows the token number is below 2^32 (only the depth is checked).
  template <bool kBelowLimit = false>
  [[gnu::always_inline]] void file(Run& run, std::int32_t depth, std::int64_t tokenIndex, Token token) {
    if ((!kBelowLimit && static_cast<std::uint64_t>(tokenIndex) > 0xFFFFFFFFull) || static_cast<std::uint32_t>(depth) >= levelCount_)
        [[unlikely]] {
      checkAndGrow(run.previous, depth, tokenIndex, token);
    }
    Level& level = levels_[static_cast<std::size_t>(depth)];
    // One level deeper: this entry is the first child of the last one (kNone is never below).
    if (run.previous < depth) {
      *run.last = (*run.last & kTokenBits) | static_cast<std::int64_t>(static_cast<std::uint32_t>(level.flushed + (level.at - level.base)));
    }
    std::int64_t* const entry = level.at++;
    *entry = tokenIndex << 32 | LocationCache::kNoChildren;
    run.last = entry;
    run.previous = depth;
    if (level.at == level.end) [[unlikely]] run.last = flushFull(level);
  }
  // Filing at one depth in a caller's loop, for tokens that follow, in a run, a filed token of
  // that depth with nothing shallower filed since (so that none is a first child): taken with
  // siblings, each token filed with fileSibling (its number below 2^32), given back with
  // endSiblings (which makes the last one filed the run's last, if any was) before the run files
  // anything else.
  struct Siblings {
    std::int64_t* at;
    std::int64_t* end;
  };
  Siblings siblings(std::int32_t depth) const noexcept {
    const Level& level = levels_[static_cast<std::size_t>(depth)];
    return {level.at, level.end};
  }
  // (The caller makes the token's entry: its number << 32 | LocationCache::kNoChildren.)
  [[gnu::always_inline]] void fileSibling(Siblings& siblings, std::int32_t depth, std::int64_t entry) {
    *siblings.at = entry;
    if (++siblings.at == siblings.end) [[unlikely]] siblings = flushSiblings(depth, siblings.at);
  }
  // For a caller that counts the room itself: how many more fileSiblingInRoom may follow now,
  // fileSibling without its check (those), and what makes the room larger when there is none.
  static std::ptrdiff_t siblingRoom(const Siblings& siblings) noexcept { return siblings.end - siblings.at - 1; }
  [[gnu::always_inline]] static void fileSiblingInRoom(Siblings& siblings, std::int64_t entry) noexcept { *siblings.at++ = entry; }
  void makeSiblingRoom(Siblings& siblings, std::int32_t depth) {
    if (siblingRoom(siblings) < 1) siblings = flushSiblings(depth, siblings.at);
  }
  void endSiblings(const Siblings& siblings, std::int32_t depth, Run& run, bool filed) noexcept {
    levels_[static_cast<std::size_t>(depth)].at = siblings.at;
    if (filed) {
      run.last = siblings.at - 1;
      run.previous = depth;
    }
  }
  // Hands the lists over; the builder is not used afterwards.
  Ref<LocationCaches> build();

 private:
  static constexpr std::int32_t kNone = 2147483647;
  static constexpr std::size_t kBatch = 128;
  static constexpr std::int64_t kTokenBits = static_cast<std::int64_t>(0xFFFFFFFF00000000ull);
  struct Level {
    std::int64_t* base = nullptr;  // the batch: entries written, not yet in the list
    std::int64_t* at = nullptr;    // where the next entry goes
    std::int64_t* end = nullptr;
    std::int64_t flushed = 0;      // entries in the list
    Ref<LocationCache> cache;
    std::unique_ptr<std::int64_t[]> batch;
  };

  // The unlikely cases of file: fails for a token number or depth out of bounds (nothing recorded),
  // adds the level of a token one deeper than any before.
  // (The run's fields by value, so that the caller's run stays in registers.)
  [[gnu::noinline]] void checkAndGrow(std::int32_t previous, std::int32_t depth, std::int64_t tokenIndex, Token token);
  // Hands all entries of the full batch but the last (which may still change) to the list; the
  // new place of the last.
  static std::int64_t* flushFull(Level& level);
  // flushFull for a siblings run whose batch is full at at (by value, so that the caller's run
  // stays in registers).
  [[gnu::noinline]] Siblings flushSiblings(std::int32_t depth, std::int64_t* at);
  static void flush(Level& level);
  void addLevel();
  [[noreturn]] void overflow(std::int64_t tokenIndex, const Token& token) const;
  [[noreturn]] void brokenContract(std::int32_t depth, std::int32_t previous) const;

  const TokenHelper& tokenHelper_;
  model::EvaluationContext& context_;
  std::vector<Level> levels_;
  std::uint32_t levelCount_ = 0;  // levels_.size()
  std::int64_t* last_ = nullptr;
  std::int32_t previousDepth_ = kNone;
};

// The finished caches of one document, list d holding the entries of depth d. A close-once
// resource: after close every query fails with the resource-closed error. Read by the values of
// one execution on its thread.
class LocationCaches final : public core::Closeable, public core::TrackingClosable {
 public:
  explicit LocationCaches(std::vector<Ref<ILongArray>> caches) : caches_(std::move(caches)) {}

  std::int32_t size() const { return static_cast<std::int32_t>(caches_.size()); }
  // The list of the depth; an empty list (shared, never written) for a depth not less than size.
  // A negative depth fails with std::out_of_range.
  ILongArray& apply(std::int32_t depth);
  // Fail with std::out_of_range for a depth or position outside the lists.
  std::int64_t get(std::int64_t index, std::int32_t depth);
  // The children of the entry at that position of the depth: (first, last) positions in the list
  // of depth + 1, both included; (-1, -1) without children.
  std::pair<std::int64_t, std::int64_t> getFirstAndLastChildren(std::int64_t index, std::int32_t depth);
  // The position of the first entry of the depth whose token number is tokenIndex, or -1: a scan.
  std::int64_t indexOf(std::int64_t tokenIndex, std::int32_t depth);
  // The first entry after the position that has children.
  std::optional<std::int64_t> getNextNonEmpty(ILongArray& list, std::int64_t index);
  void close() override;
  // Takes the caches out of the resources their execution closes at the end: whoever holds them
  // then closes them.
  void leaveExecution() noexcept { (void)leaveRegistry(); }

 private:
  ILongArray& list(std::int32_t depth);

  std::vector<Ref<ILongArray>> caches_;
};

}  // namespace corvane::module
