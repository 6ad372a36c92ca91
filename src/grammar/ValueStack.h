#pragma once

#include <cstddef>
#include <span>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "grammar/GrammarDefect.h"

namespace corvane::grammar {

namespace detail {
template <class T>
struct IsVariant : std::false_type {};
template <class... Ts>
struct IsVariant<std::variant<Ts...>> : std::true_type {};
}  // namespace detail

// The stack on which rules hand built values to the rules that called them. A mark is the
// stack's size; rolling back to a mark drops what was pushed after it. The harness takes a mark
// around every rule and rolls back when the rule fails, so a failed alternative never leaves
// values behind.
template <class V>
class ValueStack {
 public:
  using Value = V;

  [[gnu::always_inline]] void push(const V& value) {
    if (size_ == slots_.size()) [[unlikely]] grow();
    slots_[size_++] = value;
  }

  template <class... Args>
  V& emplace(Args&&... args) {
    if (size_ == slots_.size()) [[unlikely]] grow();
    return slots_[size_++] = V(std::forward<Args>(args)...);
  }

  V pop() {
    if (size_ == 0) throw GrammarDefect("pop from an empty value stack");
    V value = std::move(slots_[size_ - 1]);
    drop(size_ - 1);
    return value;
  }

  // Pops the top value as one alternative of a variant value type.
  template <class T>
  T popAs()
    requires detail::IsVariant<V>::value
  {
    if (size_ == 0) throw GrammarDefect("pop from an empty value stack");
    T* held = std::get_if<T>(&slots_[size_ - 1]);
    if (!held) throw GrammarDefect("unexpected kind of value on the value stack");
    T value = std::move(*held);
    drop(size_ - 1);
    return value;
  }

  V& top() {
    if (size_ == 0) throw GrammarDefect("no value on the value stack");
    return slots_[size_ - 1];
  }

  // The value `depth` places below the top (0 is the top).
  V& peek(std::size_t depth) {
    if (depth >= size_) throw GrammarDefect("value stack holds fewer values than asked for");
    return slots_[size_ - 1 - depth];
  }

  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  std::size_t mark() const { return size_; }
  [[gnu::always_inline]] void rollback(std::size_t mark) {
    if (mark < size_) drop(mark);
  }

  // Replaces the values from `mark` on by `value` (what a reduction leaves), in place.
  [[gnu::always_inline]] void replaceFrom(std::size_t mark, const V& value) {
    if (mark >= size_) [[unlikely]] throw GrammarDefect("value stack is below the mark");
    slots_[mark] = value;
    drop(mark + 1);
    if (mark < lowWater_) lowWater_ = mark;
  }

  // The values pushed since `mark`, deepest first.
  [[gnu::always_inline]] std::span<V> since(std::size_t mark) {
    if (mark > size_) [[unlikely]] throw GrammarDefect("value stack is below the mark");
    return std::span<V>(slots_.data() + mark, size_ - mark);
  }

  void clear() {
    drop(0);
    lowWater_ = 0;
  }

  // Gives back the room above the values (the stack of a parse whose root is built).
  void shrink() {
    slots_.resize(size_);
    slots_.shrink_to_fit();
  }

  // The smallest size the stack had since the low-water mark was last reset (the memo table uses
  // it to check that a memoised rule only adds values).
  std::size_t lowWater() const { return lowWater_; }
  std::size_t resetLowWater() { return std::exchange(lowWater_, size_); }
  void restoreLowWater(std::size_t outer) {
    if (outer < lowWater_) lowWater_ = outer;
  }

 private:
  // Shrinks the stack to `size` values. Values that own something are released at once; trivially
  // copied ones (what grammars use) stay in their slots until overwritten.
  [[gnu::always_inline]] void drop(std::size_t size) {
    if constexpr (!std::is_trivially_destructible_v<V>) {
      for (std::size_t i = size; i < size_; ++i) slots_[i] = V{};
    }
    size_ = size;
    if (size_ < lowWater_) lowWater_ = size_;
  }
  // From 64 slots (a small script's parse holds a few dozen values at most), doubling up to 4 096,
  // then by half: the deepest stacks (the members of a long object, at the end of its parse) hold
  // less room unused.
  [[gnu::noinline]] void grow() {
    const std::size_t size = slots_.size();
    const std::size_t grown = size < 64 ? 64 : size < 4096 ? size * 2 : size + size / 2;
    slots_.reserve(grown);  // resize alone would take at least twice the room
    slots_.resize(grown);
  }

  // slots_[0, size_) are the values; the slots above are spare.
  std::vector<V> slots_;
  std::size_t size_ = 0;
  std::size_t lowWater_ = 0;
};

}  // namespace corvane::grammar
