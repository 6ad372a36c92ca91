#pragma once

#include <functional>
#include <optional>

#include "ts/CorvType.h"
#include "ts/RecursionGuards.h"

namespace corvane::ts {

class TypeHelper;

// Walks over the component tree of a type. A reference without type arguments whose target is a
// type parameter counts as that parameter; other reference targets are not entered.
class CorvTypeTraverse {
 public:
  // Offers each part top-down to `rule`; a part it replaces (non-null answer) is not entered.
  // Parts are rebuilt bottom-up with the original's common state; an unchanged subtree is shared
  // (the very object is answered). With `mappedKeysAsKeys`, a property's key that the walk changed
  // becomes the key it stands for (`KeyType::ofPattern`: any key when it names none). `replaced`:
  // the kinds of the parts the rule may replace (a plain reference to a type parameter counts as
  // one); a part that holds none of them is answered as it is, unwalked.
  using Rule = std::function<const CorvType*(const CorvType&)>;
  static const CorvType* treeMap(const CorvType* type, const Rule& rule, TypeArena& arena,
                                 bool mappedKeysAsKeys = false, TypeKinds replaced = kAllTypeKinds);

  // Every part, depth first in field order, offered to `collect`; with `sought`, the kinds of the
  // parts it keeps (a plain reference to a type parameter counts as one), only the parts that hold
  // some of them.
  static void shallowCollectAll(const CorvType* type, const std::function<void(const CorvType&)>& collect,
                                TypeKinds sought = kAllTypeKinds);

  // Whether some part satisfies the predicate, references followed into their targets (a target met
  // again on its own path answers the guard's answer, false by default). `sought`: the kinds of the
  // parts the predicate may accept; a part that holds none of them and no reference is not searched.
  static bool exists(const CorvType& type, const std::function<bool(const CorvType&)>& predicate,
                     RecursionDetector<bool>* guard = nullptr, TypeKinds sought = kAllTypeKinds);
  static bool containsTypeParameter(const CorvType& type);
  // The same with a rule that may settle a part and its subtree at once (an empty answer searches
  // on); type parameters' bounds are searched, dynamic return types are not.
  static bool treeExists(const CorvType& type, const std::function<std::optional<bool>(const CorvType&)>& rule,
                         RecursionDetector<bool>& guard);
  // How equalsWith compares two type parameters: by their lower bounds alone (the change test), or
  // also by name and upper bound (the sub-graph cache: a body typed for one parameter answers for
  // another only where it would be typed alike).
  enum class Parameters : bool { LowerBound, Whole };
  // The type graph's change test: structural, order-sensitive, references resolved (the right side
  // under the guard, a chain of left-side aliases closing on itself compares equal).
  static bool equalsWith(const CorvType& left, const CorvType& right, RecursionDetector<bool>& guard,
                         const TypeHelper& helper, Parameters parameters = Parameters::LowerBound);
  static bool compareSeq(const Types& left, const Types& right, RecursionDetector<bool>& guard,
                         const TypeHelper& helper, Parameters parameters = Parameters::LowerBound);

  // The type parameter a part stands for (itself or the target of a plain reference), or null.
  static const CorvType* asTypeParameter(const CorvType& type);
};

}  // namespace corvane::ts
