#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ts/ReferenceTypes.h"

namespace corvane::ts {

// Two types compared by identity (the pair guard's key).
struct CorvTypePair {
  const CorvType* left;
  const CorvType* right;
  friend bool operator==(const CorvTypePair&, const CorvTypePair&) = default;
  std::string toString() const;
};

struct CorvTypePairHash {
  std::size_t operator()(const CorvTypePair& pair) const noexcept {
    return 31 * std::hash<const void*>{}(pair.left) + std::hash<const void*>{}(pair.right);
  }
};

// Follows references for a walk over one type: a resolved target met again while it is being
// processed answers the callback (given the name met again and a deferred result); a finished
// target answers its recorded result. The stack entry is removed also when the guarded function
// throws (the watchdog's time-out), and then records nothing. One operation, one thread.
template <class R>
class RecursionDetector {
 public:
  using Deferred = std::function<R()>;
  using Callback = std::function<R(const parser::NameIdentifier*, Deferred)>;

  // The memo is made with the first reference followed: most guards follow none.
  explicit RecursionDetector(Callback onRecursion) : onRecursion_(std::move(onRecursion)) {}
  RecursionDetector(const RecursionDetector&) = delete;
  RecursionDetector& operator=(const RecursionDetector&) = delete;
  RecursionDetector(RecursionDetector&&) noexcept = default;

  template <class F>
  R resolve(const ReferenceType& reference, F&& f) {
    const CorvType* target = reference.resolveType();
    if (!results_) results_ = std::make_shared<Results>();
    if (auto found = results_->find(target); found != results_->end()) return found->second;
    if (alreadyInStack(target)) {
      const parser::NameIdentifier* name = nullptr;
      if (const auto* simple = reference.as<SimpleReferenceType>()) name = simple->refName();
      // The deferred result shares the memo, so it may be forced after the guard is gone.
      return onRecursion_(name, [results = results_, target]() -> R {
        auto found = results->find(target);
        if (found == results->end()) throw std::logic_error("Unable to find result for : " + target->toString());
        return found->second;
      });
    }
    stack_.push_back(target);
    struct Pop {
      std::vector<const CorvType*>& stack;
      ~Pop() { stack.pop_back(); }
    } pop{stack_};
    R result = f(*target);
    results_->emplace(target, result);
    return result;
  }

  bool alreadyInStack(const CorvType* type) const {
    for (const auto* entry : stack_) {
      if (entry == type) return true;
    }
    return false;
  }

 private:
  using Results = std::unordered_map<const CorvType*, R>;
  Callback onRecursion_;
  std::vector<const CorvType*> stack_;
  std::shared_ptr<Results> results_;
};

// The same over pairs of types: one reference step on each side that is a reference; a resolved
// pair met again answers the callback with the pair as handed in.
template <class R>
class DoubleRecursionDetector {
 public:
  using Deferred = std::function<R()>;
  using Callback = std::function<R(CorvTypePair, Deferred)>;

  // The memo is made with the first pair resolved: most guards resolve none.
  explicit DoubleRecursionDetector(Callback onRecursion) : onRecursion_(std::move(onRecursion)) {}
  DoubleRecursionDetector(const DoubleRecursionDetector&) = delete;
  DoubleRecursionDetector& operator=(const DoubleRecursionDetector&) = delete;
  DoubleRecursionDetector(DoubleRecursionDetector&&) noexcept = default;

  template <class F>
  R resolve(const CorvType& left, const CorvType& right, F&& f) {
    const CorvTypePair resolved{step(left), step(right)};
    if (!results_) results_ = std::make_shared<Results>();
    if (auto found = results_->find(resolved); found != results_->end()) return found->second;
    for (const auto& entry : stack_) {
      if (entry == resolved) {
        return onRecursion_(CorvTypePair{&left, &right}, [results = results_, resolved]() -> R {
          auto found = results->find(resolved);
          if (found == results->end()) throw std::logic_error("Unable to find result for : " + resolved.toString());
          return found->second;
        });
      }
    }
    stack_.push_back(resolved);
    struct Pop {
      std::vector<CorvTypePair>& stack;
      ~Pop() { stack.pop_back(); }
    } pop{stack_};
    R result = f(*resolved.left, *resolved.right);
    results_->emplace(resolved, result);
    return result;
  }

 private:
  static const CorvType* step(const CorvType& type) {
    return type.isReference() ? static_cast<const ReferenceType&>(type).resolveType() : &type;
  }

  using Results = std::unordered_map<CorvTypePair, R, CorvTypePairHash>;
  Callback onRecursion_;
  std::vector<CorvTypePair> stack_;
  std::shared_ptr<Results> results_;
};

// Guards answering a fixed result for a recursive occurrence.
inline RecursionDetector<bool> answeringGuard(bool answer) {
  return RecursionDetector<bool>([answer](const parser::NameIdentifier*, std::function<bool()>) { return answer; });
}
inline DoubleRecursionDetector<bool> answeringPairGuard(bool answer) {
  return DoubleRecursionDetector<bool>([answer](CorvTypePair, std::function<bool()>) { return answer; });
}

}  // namespace corvane::ts
