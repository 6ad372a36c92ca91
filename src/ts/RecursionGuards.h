#pragma once

#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ts/ReferenceTypes.h"
#include "ts/TypeSteps.h"
#include "ts/Types.h"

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
    enterTypeStep();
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
    stack_.insert(target);
    struct Pop {
      std::unordered_set<const CorvType*>& stack;
      const CorvType* target;
      ~Pop() { stack.erase(target); }
    } pop{stack_, target};
    R result = f(*target);
    results_->emplace(target, result);
    return result;
  }

  bool alreadyInStack(const CorvType* type) const { return stack_.count(type) != 0; }

 private:
  using Results = std::unordered_map<const CorvType*, R>;
  Callback onRecursion_;
  // The targets being processed, as a set: a walk down a chain of n references asks it n times.
  std::unordered_set<const CorvType*> stack_;
  std::shared_ptr<Results> results_;
};

// The same over pairs of types: one reference step on each side that is a reference (or, with
// throughChains, the whole chain of references in one step: a walk whose answer does not depend on
// the references between, so an alias of an alias costs no more than the alias); a resolved pair
// met again answers the callback with the pair as handed in.
template <class R>
class DoubleRecursionDetector {
 public:
  using Deferred = std::function<R()>;
  using Callback = std::function<R(CorvTypePair, Deferred)>;

  // The memo is made with the first pair resolved: most guards resolve none.
  explicit DoubleRecursionDetector(Callback onRecursion) : onRecursion_(std::move(onRecursion)) {}
  // The pairs in progress are kept on `path`, which the other guards of its kind on the thread
  // share: a guard made by an operation nested in another one's (a fresh guard per step) still
  // meets the pairs the outer ones are working on. The deferred result of a pair met on an outer
  // guard's part of the path finds nothing; the callback of such a guard does not force it.
  DoubleRecursionDetector(Callback onRecursion, std::vector<CorvTypePair>& path)
      : onRecursion_(std::move(onRecursion)), path_(&path) {}
  DoubleRecursionDetector(const DoubleRecursionDetector&) = delete;
  DoubleRecursionDetector& operator=(const DoubleRecursionDetector&) = delete;
  DoubleRecursionDetector(DoubleRecursionDetector&&) noexcept = default;

  DoubleRecursionDetector& throughChains() noexcept {
    throughChains_ = true;
    return *this;
  }

  template <class F>
  R resolve(const CorvType& left, const CorvType& right, F&& f) {
    enterTypeStep();
    const CorvTypePair resolved{step(left), step(right)};
    if (!results_) results_ = std::make_shared<Results>();
    if (auto found = results_->find(resolved); found != results_->end()) return found->second;
    std::vector<CorvTypePair>& stack = path_ ? *path_ : stack_;
    for (const auto& entry : stack) {
      if (entry == resolved) {
        return onRecursion_(CorvTypePair{&left, &right}, [results = results_, resolved]() -> R {
          auto found = results->find(resolved);
          if (found == results->end()) throw std::logic_error("Unable to find result for : " + resolved.toString());
          return found->second;
        });
      }
    }
    stack.push_back(resolved);
    struct Pop {
      std::vector<CorvTypePair>& stack;
      ~Pop() { stack.pop_back(); }
    } pop{stack};
    R result = f(*resolved.left, *resolved.right);
    results_->emplace(resolved, result);
    return result;
  }

 private:
  const CorvType* step(const CorvType& type) const {
    if (!type.isReference()) return &type;
    if (throughChains_) {
      if (const CorvType* end = chainEnd(type)) return end;
    }
    return static_cast<const ReferenceType&>(type).resolveType();
  }

  using Results = std::unordered_map<CorvTypePair, R, CorvTypePairHash>;
  Callback onRecursion_;
  std::vector<CorvTypePair> stack_;
  std::vector<CorvTypePair>* path_ = nullptr;
  std::shared_ptr<Results> results_;
  bool throughChains_ = false;
};

// What the walks of the algebra on the calling thread are in the middle of, made with the
// thread's first walk that needs it (behind one thread-local pointer: the library's static TLS is
// small). Only walks nested in one another on one thread see each other's entries.
struct WalkPaths {
  // The pairs the intersections are resolving, shared by their guards.
  std::vector<CorvTypePair> intersections;
  // The pairs of object types the intersections are intersecting.
  std::vector<CorvTypePair> objects;
  // The members of the intersections whose resolved forms the structural comparisons, the
  // assignability checks and the constraint collections are working on, one path each.
  std::vector<const Types*> compared;
  std::vector<const Types*> checked;
  std::vector<const Types*> collected;
};
WalkPaths& walkPaths();

// Marks, for the length of one step of a comparison, an assignability check or a constraint
// collection, the intersections it resolves, on the path of its kind of walk. Resolving an
// intersection of recursive types gives a type that can hold an intersection of the same members
// again (the declared one, or the unresolved pair of a recursion, a new object each time), and
// going on by resolving that again would descend for ever: one met again on the path is taken as
// it is.
class ResolvedIntersections {
 public:
  explicit ResolvedIntersections(std::vector<const Types*>& path) : path_(path) {}
  ResolvedIntersections(const ResolvedIntersections&) = delete;
  ResolvedIntersections& operator=(const ResolvedIntersections&) = delete;
  ~ResolvedIntersections() { path_.resize(path_.size() - entered_); }

  // False when an intersection of the same members is being resolved further up the path.
  bool enter(const IntersectionType& intersection) {
    const Types& members = intersection.of();
    for (const Types* entry : path_) {
      if (*entry == members) return false;
    }
    path_.push_back(&members);
    ++entered_;
    return true;
  }

 private:
  std::vector<const Types*>& path_;
  std::size_t entered_ = 0;
};

// Guards answering a fixed result for a recursive occurrence.
inline RecursionDetector<bool> answeringGuard(bool answer) {
  return RecursionDetector<bool>([answer](const parser::NameIdentifier*, std::function<bool()>) { return answer; });
}
inline DoubleRecursionDetector<bool> answeringPairGuard(bool answer) {
  return DoubleRecursionDetector<bool>([answer](CorvTypePair, std::function<bool()>) { return answer; });
}
// The same following whole chains of references: for the checks that answer yes or no.
inline DoubleRecursionDetector<bool> answeringChainGuard(bool answer) {
  DoubleRecursionDetector<bool> guard([answer](CorvTypePair, std::function<bool()>) { return answer; });
  guard.throughChains();
  return guard;
}

}  // namespace corvane::ts
