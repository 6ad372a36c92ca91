#pragma once

#include <cstddef>
#include <span>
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

  void push(V&& value) { values_.push_back(std::move(value)); }
  void push(const V& value) { values_.push_back(value); }

  template <class... Args>
  V& emplace(Args&&... args) {
    return values_.emplace_back(std::forward<Args>(args)...);
  }

  V pop() {
    if (values_.empty()) throw GrammarDefect("pop from an empty value stack");
    V value = std::move(values_.back());
    values_.pop_back();
    noteSize();
    return value;
  }

  // Pops the top value as one alternative of a variant value type.
  template <class T>
  T popAs()
    requires detail::IsVariant<V>::value
  {
    if (values_.empty()) throw GrammarDefect("pop from an empty value stack");
    T* held = std::get_if<T>(&values_.back());
    if (!held) throw GrammarDefect("unexpected kind of value on the value stack");
    T value = std::move(*held);
    values_.pop_back();
    noteSize();
    return value;
  }

  V& top() {
    if (values_.empty()) throw GrammarDefect("no value on the value stack");
    return values_.back();
  }

  // The value `depth` places below the top (0 is the top).
  V& peek(std::size_t depth) {
    if (depth >= values_.size()) throw GrammarDefect("value stack holds fewer values than asked for");
    return values_[values_.size() - 1 - depth];
  }

  std::size_t size() const { return values_.size(); }
  bool empty() const { return values_.empty(); }

  std::size_t mark() const { return values_.size(); }
  void rollback(std::size_t mark) {
    if (mark < values_.size()) {
      values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(mark), values_.end());
      noteSize();
    }
  }

  // Replaces the values from `mark` on by `value` (what a reduction leaves), in place.
  void replaceFrom(std::size_t mark, V&& value) {
    if (mark >= values_.size()) throw GrammarDefect("value stack is below the mark");
    values_[mark] = std::move(value);
    values_.erase(values_.begin() + static_cast<std::ptrdiff_t>(mark) + 1, values_.end());
    if (mark < lowWater_) lowWater_ = mark;
  }

  // The values pushed since `mark`, deepest first.
  std::span<V> since(std::size_t mark) {
    if (mark > values_.size()) throw GrammarDefect("value stack is below the mark");
    return std::span<V>(values_).subspan(mark);
  }

  void clear() {
    values_.clear();
    lowWater_ = 0;
  }

  // The smallest size the stack had since the low-water mark was last reset (the memo table uses
  // it to check that a memoised rule only adds values).
  std::size_t lowWater() const { return lowWater_; }
  std::size_t resetLowWater() { return std::exchange(lowWater_, values_.size()); }
  void restoreLowWater(std::size_t outer) {
    if (outer < lowWater_) lowWater_ = outer;
  }

 private:
  void noteSize() {
    if (values_.size() < lowWater_) lowWater_ = values_.size();
  }

  std::vector<V> values_;
  std::size_t lowWater_ = 0;
};

}  // namespace corvane::grammar
