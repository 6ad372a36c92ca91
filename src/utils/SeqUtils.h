#pragma once

#include <cstddef>
#include <functional>
#include <iterator>
#include <unordered_set>
#include <utility>
#include <vector>

namespace corvane::utils {

// All combinations (e1, ..., en) with ei taken from the i-th list, the last list varying fastest.
// Produced lazily as the range is walked; no lists give one empty combination, an empty list
// gives none.
template <class T>
class Combinations {
 public:
  explicit Combinations(std::vector<std::vector<T>> lists) : lists_(std::move(lists)) {}

  class iterator {
   public:
    using iterator_category = std::input_iterator_tag;
    using value_type = std::vector<T>;
    using difference_type = std::ptrdiff_t;
    using pointer = const value_type*;
    using reference = const value_type&;

    iterator() = default;
    reference operator*() const { return current_; }
    pointer operator->() const { return &current_; }
    iterator& operator++() {
      advance();
      return *this;
    }
    void operator++(int) { advance(); }
    friend bool operator==(const iterator& a, const iterator& b) { return a.done_ == b.done_; }

   private:
    friend class Combinations;
    explicit iterator(const std::vector<std::vector<T>>* lists) : lists_(lists), positions_(lists->size(), 0) {
      for (const auto& list : *lists_)
        if (list.empty()) return;
      done_ = false;
      fill();
    }
    void fill() {
      current_.clear();
      for (std::size_t i = 0; i < positions_.size(); ++i) current_.push_back((*lists_)[i][positions_[i]]);
    }
    void advance() {
      for (std::size_t i = positions_.size(); i-- > 0;) {
        if (++positions_[i] < (*lists_)[i].size()) {
          fill();
          return;
        }
        positions_[i] = 0;
      }
      done_ = true;
    }
    const std::vector<std::vector<T>>* lists_ = nullptr;
    std::vector<std::size_t> positions_;
    std::vector<T> current_;
    bool done_ = true;
  };

  iterator begin() const { return iterator(&lists_); }
  iterator end() const { return iterator(); }

 private:
  std::vector<std::vector<T>> lists_;
};

class SeqUtils {
 public:
  template <class T>
  static Combinations<T> combine(std::vector<std::vector<T>> lists) {
    return Combinations<T>(std::move(lists));
  }

  // The elements whose key was not seen before, in order; the key function runs once per element.
  template <class T, class KeyFn, class Hash = std::hash<std::decay_t<std::invoke_result_t<KeyFn&, const T&>>>>
  static std::vector<T> distinctBy(const std::vector<T>& elements, KeyFn&& key) {
    std::unordered_set<std::decay_t<std::invoke_result_t<KeyFn&, const T&>>, Hash> seen;
    std::vector<T> result;
    for (const T& element : elements)
      if (seen.insert(key(element)).second) result.push_back(element);
    return result;
  }
};

}  // namespace corvane::utils
