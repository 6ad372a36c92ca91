#pragma once

// The stable natural merge sort of orderBy (runs found and extended by binary insertion to a
// minimum length, merged with galloping), written out so that its sequence of comparisons is the
// one scripts observe: the criteria runs twice per comparison and may log or fail. The comparator
// answers a negative, zero or positive int and may throw; a throw leaves the range permuted.
//
// A comparator that is not consistent (criteria values of different kinds compared by the
// receiver's coercion) cannot make the sort read or write outside the range: where a merge finds
// that the order it was promised does not hold, it ends with the remaining elements where they
// stand, so the result is always a permutation of the input in some deterministic order.

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

namespace corvane::runtime {

template <class T, class Compare>
class StableMergeSort {
 public:
  static void sort(std::vector<T>& items, Compare& compare) {
    StableMergeSort sorter(items, compare);
    sorter.run();
  }

 private:
  static constexpr std::int64_t kMinMerge = 32;
  static constexpr std::int64_t kMinGallop = 7;

  StableMergeSort(std::vector<T>& items, Compare& compare) : a_(items), compare_(compare) {}

  int cmp(const T& x, const T& y) { return compare_(x, y); }

  void run() {
    std::int64_t lo = 0;
    const std::int64_t hi = static_cast<std::int64_t>(a_.size());
    std::int64_t remaining = hi - lo;
    if (remaining < 2) return;
    if (remaining < kMinMerge) {
      const std::int64_t initial = countRunAndMakeAscending(lo, hi);
      binarySort(lo, hi, lo + initial);
      return;
    }
    const std::int64_t minRun = minRunLength(remaining);
    do {
      std::int64_t runLength = countRunAndMakeAscending(lo, hi);
      if (runLength < minRun) {
        const std::int64_t force = std::min(remaining, minRun);
        binarySort(lo, lo + force, lo + runLength);
        runLength = force;
      }
      runBase_.push_back(lo);
      runLength_.push_back(runLength);
      mergeCollapse();
      lo += runLength;
      remaining -= runLength;
    } while (remaining != 0);
    mergeForceCollapse();
  }

  static std::int64_t minRunLength(std::int64_t n) {
    std::int64_t r = 0;
    while (n >= kMinMerge) {
      r |= (n & 1);
      n >>= 1;
    }
    return n + r;
  }

  // Sorts [lo, hi) whose prefix [lo, start) is already sorted, by binary insertion.
  void binarySort(std::int64_t lo, std::int64_t hi, std::int64_t start) {
    if (start == lo) ++start;
    for (; start < hi; ++start) {
      T pivot = std::move(a_[start]);
      std::int64_t left = lo;
      std::int64_t right = start;
      while (left < right) {
        const std::int64_t mid = left + ((right - left) >> 1);
        if (cmp(pivot, a_[mid]) < 0) {
          right = mid;
        } else {
          left = mid + 1;
        }
      }
      for (std::int64_t i = start; i > left; --i) a_[i] = std::move(a_[i - 1]);
      a_[left] = std::move(pivot);
    }
  }

  // The length of the run at lo, reversed in place when it descends strictly.
  std::int64_t countRunAndMakeAscending(std::int64_t lo, std::int64_t hi) {
    std::int64_t runHi = lo + 1;
    if (runHi == hi) return 1;
    if (cmp(a_[runHi++], a_[lo]) < 0) {
      while (runHi < hi && cmp(a_[runHi], a_[runHi - 1]) < 0) ++runHi;
      std::reverse(a_.begin() + lo, a_.begin() + runHi);
    } else {
      while (runHi < hi && cmp(a_[runHi], a_[runHi - 1]) >= 0) ++runHi;
    }
    return runHi - lo;
  }

  std::int64_t stackSize() const { return static_cast<std::int64_t>(runLength_.size()); }

  void mergeCollapse() {
    while (stackSize() > 1) {
      std::int64_t n = stackSize() - 2;
      if ((n > 0 && runLength_[n - 1] <= runLength_[n] + runLength_[n + 1]) ||
          (n > 1 && runLength_[n - 2] <= runLength_[n] + runLength_[n - 1])) {
        if (runLength_[n - 1] < runLength_[n + 1]) --n;
      } else if (runLength_[n] > runLength_[n + 1]) {
        break;
      }
      mergeAt(n);
    }
  }

  void mergeForceCollapse() {
    while (stackSize() > 1) {
      std::int64_t n = stackSize() - 2;
      if (n > 0 && runLength_[n - 1] < runLength_[n + 1]) --n;
      mergeAt(n);
    }
  }

  void mergeAt(std::int64_t i) {
    std::int64_t base1 = runBase_[i];
    std::int64_t len1 = runLength_[i];
    const std::int64_t base2 = runBase_[i + 1];
    std::int64_t len2 = runLength_[i + 1];
    runLength_[i] = len1 + len2;
    if (i == stackSize() - 3) {
      runBase_[i + 1] = runBase_[i + 2];
      runLength_[i + 1] = runLength_[i + 2];
    }
    runBase_.pop_back();
    runLength_.pop_back();

    const std::int64_t k = gallopRight(a_[base2], a_.data(), base1, len1, 0);
    base1 += k;
    len1 -= k;
    if (len1 == 0) return;
    len2 = gallopLeft(a_[base1 + len1 - 1], a_.data(), base2, len2, len2 - 1);
    if (len2 == 0) return;
    if (len1 <= len2) {
      mergeLo(base1, len1, base2, len2);
    } else {
      mergeHi(base1, len1, base2, len2);
    }
  }

  // The leftmost position in the sorted run [base, base + length) where key belongs.
  std::int64_t gallopLeft(const T& key, const T* run, std::int64_t base, std::int64_t length, std::int64_t hint) {
    std::int64_t lastOffset = 0;
    std::int64_t offset = 1;
    if (cmp(key, run[base + hint]) > 0) {
      const std::int64_t maxOffset = length - hint;
      while (offset < maxOffset && cmp(key, run[base + hint + offset]) > 0) {
        lastOffset = offset;
        offset = (offset << 1) + 1;
      }
      if (offset > maxOffset) offset = maxOffset;
      lastOffset += hint;
      offset += hint;
    } else {
      const std::int64_t maxOffset = hint + 1;
      while (offset < maxOffset && cmp(key, run[base + hint - offset]) <= 0) {
        lastOffset = offset;
        offset = (offset << 1) + 1;
      }
      if (offset > maxOffset) offset = maxOffset;
      const std::int64_t previous = lastOffset;
      lastOffset = hint - offset;
      offset = hint - previous;
    }
    ++lastOffset;
    while (lastOffset < offset) {
      const std::int64_t m = lastOffset + ((offset - lastOffset) >> 1);
      if (cmp(key, run[base + m]) > 0) {
        lastOffset = m + 1;
      } else {
        offset = m;
      }
    }
    return offset;
  }

  // The rightmost position in the sorted run where key belongs.
  std::int64_t gallopRight(const T& key, const T* run, std::int64_t base, std::int64_t length, std::int64_t hint) {
    std::int64_t offset = 1;
    std::int64_t lastOffset = 0;
    if (cmp(key, run[base + hint]) < 0) {
      const std::int64_t maxOffset = hint + 1;
      while (offset < maxOffset && cmp(key, run[base + hint - offset]) < 0) {
        lastOffset = offset;
        offset = (offset << 1) + 1;
      }
      if (offset > maxOffset) offset = maxOffset;
      const std::int64_t previous = lastOffset;
      lastOffset = hint - offset;
      offset = hint - previous;
    } else {
      const std::int64_t maxOffset = length - hint;
      while (offset < maxOffset && cmp(key, run[base + hint + offset]) >= 0) {
        lastOffset = offset;
        offset = (offset << 1) + 1;
      }
      if (offset > maxOffset) offset = maxOffset;
      lastOffset += hint;
      offset += hint;
    }
    ++lastOffset;
    while (lastOffset < offset) {
      const std::int64_t m = lastOffset + ((offset - lastOffset) >> 1);
      if (cmp(key, run[base + m]) < 0) {
        offset = m;
      } else {
        lastOffset = m + 1;
      }
    }
    return offset;
  }

  // Moves count elements; overlapping ranges of one array are moved in the safe direction.
  static void moveRange(T* from, std::int64_t fromIndex, T* to, std::int64_t toIndex, std::int64_t count) {
    if (count <= 0) return;
    if (from == to && fromIndex < toIndex) {
      for (std::int64_t i = count - 1; i >= 0; --i) to[toIndex + i] = std::move(from[fromIndex + i]);
    } else {
      for (std::int64_t i = 0; i < count; ++i) to[toIndex + i] = std::move(from[fromIndex + i]);
    }
  }

  // The elements of a run moved into a buffer of exactly their number.
  std::vector<T> takeRun(std::int64_t base, std::int64_t length) {
    std::vector<T> run;
    run.reserve(static_cast<std::size_t>(length));
    for (std::int64_t i = 0; i < length; ++i) run.push_back(std::move(a_[base + i]));
    return run;
  }

  // Merges two adjacent runs, the first the shorter, through a copy of the first.
  void mergeLo(std::int64_t base1, std::int64_t len1, std::int64_t base2, std::int64_t len2) {
    std::vector<T> tmp = takeRun(base1, len1);
    T* a = a_.data();
    std::int64_t cursor1 = 0;
    std::int64_t cursor2 = base2;
    std::int64_t dest = base1;
    a[dest++] = std::move(a[cursor2++]);
    if (--len2 == 0) {
      moveRange(tmp.data(), cursor1, a, dest, len1);
      return;
    }
    if (len1 == 1) {
      moveRange(a, cursor2, a, dest, len2);
      a[dest + len2] = std::move(tmp[cursor1]);
      return;
    }
    std::int64_t minGallop = minGallop_;
    while (true) {
      std::int64_t count1 = 0;
      std::int64_t count2 = 0;
      bool done = false;
      do {
        if (cmp(a[cursor2], tmp[cursor1]) < 0) {
          a[dest++] = std::move(a[cursor2++]);
          ++count2;
          count1 = 0;
          if (--len2 == 0) done = true;
        } else {
          a[dest++] = std::move(tmp[cursor1++]);
          ++count1;
          count2 = 0;
          if (--len1 == 1) done = true;
        }
      } while (!done && (count1 | count2) < minGallop);
      if (done) break;
      do {
        count1 = gallopRight(a[cursor2], tmp.data(), cursor1, len1, 0);
        if (count1 != 0) {
          moveRange(tmp.data(), cursor1, a, dest, count1);
          dest += count1;
          cursor1 += count1;
          len1 -= count1;
          if (len1 <= 1) {
            done = true;
            break;
          }
        }
        a[dest++] = std::move(a[cursor2++]);
        if (--len2 == 0) {
          done = true;
          break;
        }
        count2 = gallopLeft(tmp[cursor1], a, cursor2, len2, 0);
        if (count2 != 0) {
          moveRange(a, cursor2, a, dest, count2);
          dest += count2;
          cursor2 += count2;
          len2 -= count2;
          if (len2 == 0) {
            done = true;
            break;
          }
        }
        a[dest++] = std::move(tmp[cursor1++]);
        if (--len1 == 1) {
          done = true;
          break;
        }
        --minGallop;
      } while (count1 >= kMinGallop || count2 >= kMinGallop);
      if (done) break;
      if (minGallop < 0) minGallop = 0;
      minGallop += 2;
    }
    minGallop_ = minGallop < 1 ? 1 : minGallop;
    if (len1 == 1) {
      moveRange(a, cursor2, a, dest, len2);
      a[dest + len2] = std::move(tmp[cursor1]);
    } else if (len1 > 1) {
      moveRange(tmp.data(), cursor1, a, dest, len1);
    }
    // len1 == 0 only when the order is inconsistent: the rest of the second run is in place.
  }

  // Merges two adjacent runs, the second the shorter, from the right through a copy of the second.
  void mergeHi(std::int64_t base1, std::int64_t len1, std::int64_t base2, std::int64_t len2) {
    std::vector<T> tmp = takeRun(base2, len2);
    T* a = a_.data();
    std::int64_t cursor1 = base1 + len1 - 1;
    std::int64_t cursor2 = len2 - 1;
    std::int64_t dest = base2 + len2 - 1;
    a[dest--] = std::move(a[cursor1--]);
    if (--len1 == 0) {
      moveRange(tmp.data(), 0, a, dest - (len2 - 1), len2);
      return;
    }
    if (len2 == 1) {
      dest -= len1;
      cursor1 -= len1;
      moveRange(a, cursor1 + 1, a, dest + 1, len1);
      a[dest] = std::move(tmp[cursor2]);
      return;
    }
    std::int64_t minGallop = minGallop_;
    while (true) {
      std::int64_t count1 = 0;
      std::int64_t count2 = 0;
      bool done = false;
      do {
        if (cmp(tmp[cursor2], a[cursor1]) < 0) {
          a[dest--] = std::move(a[cursor1--]);
          ++count1;
          count2 = 0;
          if (--len1 == 0) done = true;
        } else {
          a[dest--] = std::move(tmp[cursor2--]);
          ++count2;
          count1 = 0;
          if (--len2 == 1) done = true;
        }
      } while (!done && (count1 | count2) < minGallop);
      if (done) break;
      do {
        count1 = len1 - gallopRight(tmp[cursor2], a, base1, len1, len1 - 1);
        if (count1 != 0) {
          dest -= count1;
          cursor1 -= count1;
          len1 -= count1;
          moveRange(a, cursor1 + 1, a, dest + 1, count1);
          if (len1 == 0) {
            done = true;
            break;
          }
        }
        a[dest--] = std::move(tmp[cursor2--]);
        if (--len2 == 1) {
          done = true;
          break;
        }
        count2 = len2 - gallopLeft(a[cursor1], tmp.data(), 0, len2, len2 - 1);
        if (count2 != 0) {
          dest -= count2;
          cursor2 -= count2;
          len2 -= count2;
          moveRange(tmp.data(), cursor2 + 1, a, dest + 1, count2);
          if (len2 <= 1) {
            done = true;
            break;
          }
        }
        a[dest--] = std::move(a[cursor1--]);
        if (--len1 == 0) {
          done = true;
          break;
        }
        --minGallop;
      } while (count1 >= kMinGallop || count2 >= kMinGallop);
      if (done) break;
      if (minGallop < 0) minGallop = 0;
      minGallop += 2;
    }
    minGallop_ = minGallop < 1 ? 1 : minGallop;
    if (len2 == 1) {
      dest -= len1;
      cursor1 -= len1;
      moveRange(a, cursor1 + 1, a, dest + 1, len1);
      a[dest] = std::move(tmp[cursor2]);
    } else if (len2 > 1) {
      moveRange(tmp.data(), 0, a, dest - (len2 - 1), len2);
    }
    // len2 == 0 only when the order is inconsistent: the rest of the first run is in place.
  }

  std::vector<T>& a_;
  Compare& compare_;
  std::int64_t minGallop_ = kMinGallop;
  std::vector<std::int64_t> runBase_;
  std::vector<std::int64_t> runLength_;
};

// Sorts items stably with a comparator answering negative, zero or positive.
template <class T, class Compare>
void stableMergeSort(std::vector<T>& items, Compare compare) {
  StableMergeSort<T, Compare>::sort(items, compare);
}

}  // namespace corvane::runtime
