#pragma once

#include <span>

#include "ts/CustomTypeResolver.h"
#include "ts/RecursionGuards.h"
#include "ts/resolvers/SelectionResult.h"

namespace corvane::ts {

class TypeHelper;

// The state of one selection walk: a guard over references for each mode (selecting on a value,
// selecting on array items), carried through every step of the walk, array steps included, and
// the walk's depth. A reference met again on the current path of its mode answers Unknown; each
// guard's memo holds outcomes of one mode only. Past `kMaxDepth` nested steps the walk answers
// Unknown. One walk, one thread.
class SelectionGuard {
 public:
  static constexpr int kMaxDepth = 128;

  SelectionGuard();
  RecursionDetector<SelectionResult>& forMode(bool overArrayItems) noexcept {
    return overArrayItems ? items_ : values_;
  }

  // One nested step for the lifetime of the object; `exceeded` once the walk is too deep.
  class Step {
   public:
    explicit Step(SelectionGuard& guard) noexcept : guard_(guard) { ++guard_.depth_; }
    ~Step() { --guard_.depth_; }
    Step(const Step&) = delete;
    Step& operator=(const Step&) = delete;
    bool exceeded() const noexcept { return guard_.depth_ > kMaxDepth; }

   private:
    SelectionGuard& guard_;
  };

 private:
  RecursionDetector<SelectionResult> values_;
  RecursionDetector<SelectionResult> items_;
  int depth_ = 0;
};

// The skeleton of the selector rules that select from a left-hand type by a selector type: it
// walks arrays, intersections, unions, type parameters and references and hands every other type
// to the rule's `select`, then combines the parts' outcomes. Rules are stateless singletons; all
// state of a selection lives in its SelectionGuard. Nothing here writes a type it did not make.
class BaseValueSelectorCustomTypeResolver : public CustomTypeResolver {
 public:
  bool appliesTo(std::span<const FunctionTypeParameter> parameters,
                 CorvTypeResolutionContext& context) const override;
  // The call entry: the selection of argumentTypes[1] on argumentTypes[0]; Matched(T) gives T,
  // NoMatch(true) a Null marked as a selection miss, NoMatch(false) Any, Unknown null. The declared
  // result is not used.
  const CorvType* resolve(std::span<const CorvType* const> argumentTypes, CorvTypeResolutionContext& context,
                          TypeNode& node, const CorvType* declaredReturn) const final;

  // The Name type a selector type stands for: a String's literal as a name without namespace (any
  // name without a literal), a Name itself, a type parameter's upper bound; null otherwise.
  static const NameType* getSelectorNameType(const CorvType& selector, TypeArena& arena);

  // The selection of `selector` on `lhs`, under a new guard or the walk's own.
  SelectionResult resolve(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                          TypeNode& node, bool overArrayItems) const;
  SelectionResult resolve(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                          TypeNode& node, bool overArrayItems, SelectionGuard& guard) const;

  // The selection over the items of an array: by default the items' outcome wrapped in an array
  // (Matched(T) as Array<T>, optional when T is; NoMatch(false) as an optional Array<Any>).
  virtual SelectionResult resolveSelectionOverArray(const CorvType& selector, CorvTypeResolutionContext& context,
                                                    TypeNode& node, const CorvType& itemType,
                                                    SelectionGuard& guard) const;

  // Whether the type is, or through a union member may be, an object type (references followed;
  // one met again on its own path gives false).
  static bool isObjectType(const CorvType& type, const TypeHelper& helper);

  // The rule's own step, for a left-hand type that is no array, intersection, union, type
  // parameter or reference.
  virtual SelectionResult select(const CorvType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                                 TypeNode& node) const = 0;

 protected:
  // The array step of the rules whose item selections already answer arrays: Matched(T) stays T.
  SelectionResult resolveFlatOverArray(const CorvType& selector, CorvTypeResolutionContext& context, TypeNode& node,
                                       const CorvType& itemType, SelectionGuard& guard) const;

 private:
  SelectionResult resolveUnion(const UnionType& lhs, const CorvType& selector, CorvTypeResolutionContext& context,
                               TypeNode& node, bool overArrayItems, SelectionGuard& guard) const;
  SelectionResult resolveIntersection(const IntersectionType& lhs, const CorvType& selector,
                                      CorvTypeResolutionContext& context, TypeNode& node, bool overArrayItems,
                                      SelectionGuard& guard) const;
};

}  // namespace corvane::ts
