#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <unordered_set>
#include <vector>

#include "parser/MessageCollector.h"
#include "ts/RecursionGuards.h"
#include "ts/SelectionPath.h"
#include "ts/Types.h"

namespace corvane::ts {

class CorvTypeResolutionContext;
class LiteralRefusals;

// The type parameters a check treats as having no implicit bound (unbounded ones then fit every
// type that is not a type parameter). A per-check set: the parameters themselves never change.
// It holds a few as a rule (the parameters of the candidates under check and their per-call
// copies), so it is a list searched in order, indexed by a hash set once it grows past a few dozen.
class NoImplicitBounds {
 public:
  NoImplicitBounds() = default;
  NoImplicitBounds(std::initializer_list<const TypeParameter*> members) { insert(members.begin(), members.end()); }
  NoImplicitBounds(const NoImplicitBounds& other)
      : members_(other.members_), index_(other.index_ ? std::make_unique<Index>(*other.index_) : nullptr) {}
  NoImplicitBounds(NoImplicitBounds&&) noexcept = default;
  NoImplicitBounds& operator=(const NoImplicitBounds& other) {
    if (this != &other) *this = NoImplicitBounds(other);
    return *this;
  }
  NoImplicitBounds& operator=(NoImplicitBounds&&) noexcept = default;

  std::size_t count(const TypeParameter* parameter) const {
    if (index_) return index_->count(parameter);
    for (const TypeParameter* member : members_) {
      if (member == parameter) return 1;
    }
    return 0;
  }
  void insert(const TypeParameter* parameter) {
    if (count(parameter)) return;
    if (members_.capacity() == 0) members_.reserve(kFirstRoom);  // a call's few parameters grow once
    members_.push_back(parameter);
    if (index_) {
      index_->insert(parameter);
    } else if (members_.size() > kListed) {
      index_ = std::make_unique<Index>(members_.begin(), members_.end());
    }
  }
  template <class Iterator>
  void insert(Iterator first, Iterator last) {
    for (; first != last; ++first) insert(*first);
  }
  bool empty() const noexcept { return members_.empty(); }
  std::size_t size() const noexcept { return members_.size(); }
  std::vector<const TypeParameter*>::const_iterator begin() const noexcept { return members_.begin(); }
  std::vector<const TypeParameter*>::const_iterator end() const noexcept { return members_.end(); }

 private:
  using Index = std::unordered_set<const TypeParameter*>;
  static constexpr std::size_t kListed = 32;
  static constexpr std::size_t kFirstRoom = 4;
  std::vector<const TypeParameter*> members_;
  std::unique_ptr<Index> index_;
};

// The relations of the type algebra of one compilation: assignability (with located messages),
// structural equality, the predicates. New types and paths go into the compilation's arena;
// `progress` is the compilation's progress report (the watchdog may throw from it), called at
// every union and intersection step. Temporary state of a check lives in the call and is undone
// when a throw passes.
class TypeHelper {
 public:
  using Progress = std::function<void()>;
  explicit TypeHelper(TypeArena& arena, Progress progress = {});
  ~TypeHelper();

  TypeArena& arena() const noexcept { return arena_; }
  void progress() const {
    if (progress_) progress_();
  }

  // May a value of `actual` stand where `expected` is required? Messages go to the collector
  // (a scratch one when null).
  bool canBeAssignedTo(const CorvType& actual, const CorvType& expected, parser::MessageCollector* collector = nullptr,
                       const CorvTypeResolutionContext* context = nullptr, bool inferenceFlag = false,
                       const NoImplicitBounds* noImplicitBounds = nullptr) const;
  // Substitutability, for the solver: type parameters by their bounds.
  bool canBeSubstituted(const CorvType& actual, const CorvType& expected, parser::MessageCollector* collector = nullptr,
                        const CorvTypeResolutionContext* context = nullptr,
                        const NoImplicitBounds* noImplicitBounds = nullptr) const;
  // Substitutability with erasure (the interpreter's overload cache): one accepted union member
  // suffices, arrays fit arrays, function parameters are not compared.
  bool canBeSubstitutedWithErasure(const CorvType& actual, const CorvType& expected,
                                   parser::MessageCollector* collector = nullptr,
                                   const CorvTypeResolutionContext* context = nullptr) const;

  // The walk's arguments besides the two types.
  // The indexes of the members of the long expected unions one check meets (defined with the check).
  class ExpectedUnions;
  struct Walk {
    const CorvTypeResolutionContext* context = nullptr;
    bool inferenceFlag = false;
    bool substitutionMode = false;
    bool erasureMode = false;
    DoubleRecursionDetector<bool>* guard = nullptr;
    const SelectionPath* path = nullptr;
    parser::MessageCollector* collector = nullptr;
    const NoImplicitBounds* noImplicitBounds = nullptr;
    ExpectedUnions* unions = nullptr;
  };
  bool checkAssignment(const CorvType& actual, const CorvType& expected, const Walk& walk) const;

  // Every error of the source that is a type message gets the trace type; then the source is
  // merged into the target.
  static parser::MessageCollector& mergeCollectorsAndTrace(parser::MessageCollector& target,
                                                           const parser::MessageCollector& source,
                                                           const CorvType& trace);

  // Whether the type (through references and every union member) is of the kind; a reference
  // cycle gives false.
  static bool isOfType(const CorvType* type, TypeKind kind);
  // A type parameter, a union with one, or a reference to one; a reference cycle gives false.
  static bool isTypeParameter(const CorvType& type);
  static bool isArrayType(const CorvType& type, TypeKind kind);
  // The item type of the array(s) a type stands for; null when none.
  const CorvType* getArrayType(const CorvType& type) const;
  const FunctionType* asFunctionType(const CorvType& type) const;
  bool isEmptyType(const CorvType& type) const;
  static bool isSingletonType(const CorvType& type);
  // The kinds without component types (String ... Null, Nothing, Any, Type values).
  static bool isSimpleKind(TypeKind kind);
  static bool hasPatternProperty(const Properties& properties);
  static Types inlineUnionTypes(const Types& types);
  static std::vector<const TypeParameter*> collectAbstractTypeParameters(const CorvType& type);

  // Structural equality through references (pairs met again are equal); lenient: Nothing on the
  // left, Any on the right, a plain type on the right of a literal, one union member.
  bool areEqualStructurally(const CorvType& left, const CorvType& right, bool lenient = false) const;
  bool areEqualStructurally(const CorvType& left, const CorvType& right, DoubleRecursionDetector<bool>& guard,
                            bool lenient) const;
  bool areUnionEqual(const Types& left, const Types& right, DoubleRecursionDetector<bool>& guard, bool lenient) const;
  static bool compatibleNames(const CorvType& a, const CorvType& b);
  // Whether no value has both types: their algebraic intersection equals Nothing (strictly).
  bool areDisjointTypes(const CorvType& a, const CorvType& b) const;
  // The later of two types that cover each other survives; Any wins; Nothing goes.
  Types dedupTypes(const Types& types) const;
  // The same on a list of the caller's, deduplicated in place.
  Types dedupTypes(Types&& types) const;

  // Whether values checked against the type must be read fully: it holds an object type with a
  // property outside arrays (references followed; a reference met again on its own path: true).
  bool requiredMaterialize(const CorvType& type) const;
  // The same over a guard kept for several types (answeringGuard(true)): a reference's target
  // answers what it answered before, which does not depend on the way to it, so the types of a
  // chain of declarations are walked once for all the types that reach them.
  bool requiredMaterialize(const CorvType& type, RecursionDetector<bool>& guard) const;

  // Unions outside function types lose their members that are listed type parameters without an
  // upper bound (directly or through references), unless no member would remain. Reference
  // targets are not rebuilt; a changed part is rebuilt as a copy, never marked in place (a changed
  // union keeps its location and label, not its metadata), and a union that loses no member and
  // whose members stay is answered as it is.
  const CorvType* cleanupUnionTypeWithParameters(const CorvType& type,
                                                 const std::vector<const TypeParameter*>& parameters) const;
  static std::vector<const TypeParameter*> collectTypeParameters(const CorvType& type);

  // Unions: Any for none, the member for one, else the members as they are.
  const CorvType* unionWithoutSimplification(const Types& members) const;
  const CorvType* unionWithoutSimplification(Types&& members) const;
  // Nested unions flattened, covered members dropped (dedupTypes), then joined.
  const CorvType* unify(const Types& members) const;
  // The same on a list of the caller's, which becomes the union's.
  const CorvType* unify(Types&& members) const;
  // What unify answers for the members of a union unify made (or a copy of one): the union
  // itself while nothing marked it, else a new one of its members.
  const CorvType* reunified(const UnionType& unified) const;
  // Every union in the tree flattened (references not followed).
  const CorvType* simplify(const CorvType& type) const;

  // Every union in the tree joined by unify (references not followed).
  const CorvType* simplifyUnions(const CorvType& type) const;
  // Every intersection in the tree resolved (references not followed).
  const CorvType* simplifyIntersections(const CorvType& type) const;
  // Type parameters replaced by their upper bound, or Any.
  const CorvType* removeTypeParameters(const CorvType& type) const;
  // The object members of every union (references resolved one step) merged into one object,
  // placed after the other members.
  const CorvType* resolveUnion(const CorvType& type) const;
  const CorvType* resolveUnion(const CorvType& type, RecursionDetector<const CorvType*>& guard) const;
  // The object whose values are an A or a B: properties grouped by key name, a property of one
  // side only optional, the values of a group joined.
  const ObjectType* unifyProperties(const ObjectType& a, const ObjectType& b,
                                    RecursionDetector<const CorvType*>& guard) const;

  using IntersectionGuard = DoubleRecursionDetector<const CorvType*>;
  // One intersection of the two (one level flattened, repeated members dropped).
  const CorvType* intersec(const CorvType& left, const CorvType& right) const;
  // Both sides simplified, then the intersection rules with a fresh guard. The algebraic form
  // intersects objects property by property (a closed side closes the result, an object that
  // cannot hold is Nothing).
  const CorvType* resolveIntersection(const CorvType& left, const CorvType& right) const;
  const CorvType* resolveAlgebraicIntersection(const CorvType& left, const CorvType& right) const;
  // Folded from the left, a fresh guard per step (the algebraic form simplifies each step); one
  // type answers itself, no type Any.
  const CorvType* resolveIntersection(const Types& members) const;
  const CorvType* resolveAlgebraicIntersection(const Types& members) const;
  // Folded with one guard and mode; Nothing when empty.
  const CorvType* resolveIntersection(const Types& members, IntersectionGuard& guard, bool algebraic) const;
  // The rules themselves.
  const CorvType* resolveIntersection(const CorvType& left, const CorvType& right, IntersectionGuard& guard,
                                      bool algebraic = false) const;
  // A pair met again intersects as the unresolved pair.
  IntersectionGuard createDoubleRecursionIntersectionDetector() const;
  // A type met again answers a lazy reference (the name met again) to the walk's final result
  // for it.
  RecursionDetector<const CorvType*> createRecursionDetector() const;
  // A pair met again answers a lazy reference named "LazyRecursive" to the final result of the pair.
  DoubleRecursionDetector<const CorvType*> createDoubleRecursionDetector() const;
  // The properties of both lists fused by key (several into one repeated property of the unified
  // values), sorted by locale-free lower-cased key name, stable.
  Properties intersectProperties(const Properties& left, const Properties& right) const;
  // The same over several lists at once, as folding them pair by pair would fuse them.
  Properties intersectProperties(std::span<const Properties* const> lists) const;
  // The pairs of matchAllProperties, each intersected algebraically; an entry that is no property
  // makes the object empty. Inside an intersection the pairs go through its guard, so recursive
  // objects intersect once per pair (a fresh guard per pair would recurse without end).
  Types intersectPropertiesAlgebraically(const Properties& left, const Properties& right, bool leftClosed,
                                         bool rightClosed, IntersectionGuard* guard = nullptr) const;

  // The values of `from` that are not values of `what` (from itself when that cannot be told).
  // A pair met again answers `from` as handed in.
  const CorvType* subtractType(const CorvType& from, const CorvType& what,
                               const CorvTypeResolutionContext* context = nullptr) const;
  const CorvType* subtractType(const CorvType& from, const CorvType& what, const CorvTypeResolutionContext* context,
                               DoubleRecursionDetector<const CorvType*>& guard) const;
  // Literals widened to their kind and objects opened, through arrays, unions and intersections.
  const CorvType* toTopType(const CorvType& type) const;

  // The properties answering to the name, through references (a reference met again on its own
  // path selects nothing), unions, resolved intersections and type-parameter bounds.
  Properties selectPropertyPairs(const CorvType& type, const parser::QName& name) const;
  // The value of the first property with the local name, in any namespace; null when none.
  const CorvType* selectProperty(const CorvType& type, const std::string& localName) const;
  static std::optional<parser::QName> propQName(const KeyValuePairType& property);
  static std::optional<std::string> propName(const KeyValuePairType& property);

 private:
  // intersec marked as what the intersection rules could not resolve.
  const CorvType* unresolvedIntersection(const CorvType& left, const CorvType& right) const;
  // The intersection (not algebraic) of the run of object types that starts `members` at `from`
  // with `first`, made at once as the rules would make it pair by pair; `from` is moved past the
  // run. Null, with `from` left as it is, where the rules would answer otherwise: no run, or the
  // first pair met again while it is intersected.
  const CorvType* intersectObjectRun(const CorvType& first, const Types& members, std::size_t& from) const;
  // The same for the algebraic rules, over a run of at least two object types whose properties
  // are keyed by plain names (no attributes, default or pattern keys, repetition), each pair of one
  // name intersected once: a property the next member lacks meets that member's default, which
  // changes nothing of it once it met one (an open member's default) or is done at once (a closed
  // member's), so a member intersects its own properties, not all the run's so far.
  const CorvType* intersectObjectRunAlgebraically(const CorvType& first, const Types& members, std::size_t& from,
                                                  IntersectionGuard& guard) const;
  IntersectionType* joinIntersection(const CorvType& left, const CorvType& right) const;
  // The long unions the helper met, each with the index of its members by their literals and the
  // walks that answered it as it is (defined with the intersection rules).
  class LongUnions;
  LongUnions& longUnions() const;
  // What `made` makes of the type, unless it is a long union the walk answered as it is before.
  template <class Make>
  const CorvType* unlessUnchanged(const CorvType& type, std::uint8_t walk, const Make& made) const;
  // The index of a long union's members by their literals, kept with the union.
  LiteralRefusals& literalsOf(const UnionType& union_) const;
  // The positions of the members of a long union that may meet `with` in more than Nothing, in
  // order, into `offered`; false (every member to be met) where `with` is neither of literals alone
  // nor (with `objects`, an algebraic intersection's) a plain object with a required literal
  // property, or leaves no member out. The others meet it in Nothing.
  bool membersMeeting(const UnionType& union_, const CorvType& with, bool objects,
                      std::vector<std::uint32_t>& offered) const;
  // The unions of a property's values that a merge of a union's object members made, each with an
  // index of its members (defined with the merge).
  class ValueUnions;
  const ObjectType* unifyProperties(const ObjectType& a, const ObjectType& b,
                                    RecursionDetector<const CorvType*>& guard, ValueUnions* unions) const;
  // intersectProperties of a long list in ascending order of its names and a short one of other
  // names, into `merged`: the two merged in that order; false (nothing made) for any other lists.
  bool mergedInOrder(const Properties& sorted, const Properties& added, Properties& merged) const;
  // What `made` resolves the members to, made once for members of plain objects.
  template <class Make>
  const CorvType* resolvedOnce(const Types& members, bool algebraic, const Make& made) const;
  // A deduplicated list as its union (unify's end).
  const CorvType* joinDeduplicated(Types&& unique) const;
  // unify of what became of each member of the union, in order (a member, Nothing, or another type).
  const CorvType* unifyLeft(const UnionType& union_, Types&& results) const;
  bool checkTypeParameterActual(const TypeParameter& actual, const CorvType& expected, const Walk& walk) const;
  bool checkExpectedTypeParameter(const CorvType& actual, const TypeParameter& expected, const Walk& walk) const;
  bool checkIntersectionActual(const IntersectionType& actual, const CorvType& expected, const Walk& walk) const;
  bool checkIntersectionExpected(const CorvType& actual, const IntersectionType& expected, const Walk& walk) const;
  bool checkExpectedUnion(const CorvType& actual, const UnionType& expected, const Walk& walk) const;
  bool checkFunction(const CorvType& actual, const FunctionType& expected, const Walk& walk) const;
  bool canFunctionParameterByAssigned(const std::vector<FunctionTypeParameter>& actual,
                                      const std::vector<FunctionTypeParameter>& expected, const Walk& walk) const;
  bool checkObject(const CorvType& actual, const ObjectType& expected, const Walk& walk) const;
  bool checkProperty(const CorvType& actual, const KeyValuePairType& expected, const Walk& walk) const;
  bool checkKey(const CorvType& actual, const KeyType& expected, const Walk& walk) const;
  bool checkAttribute(const CorvType& actual, const NameValuePairType& expected, const Walk& walk) const;
  bool equalByKind(const CorvType& left, const CorvType& right, DoubleRecursionDetector<bool>& guard,
                   bool lenient) const;
  bool entry(const CorvType& actual, const CorvType& expected, parser::MessageCollector* collector,
             const CorvTypeResolutionContext* context, bool inferenceFlag, bool substitutionMode, bool erasureMode,
             const NoImplicitBounds* noImplicitBounds) const;

  TypeArena& arena_;
  Progress progress_;
  // The indexes outlive each intersection (the cases of a match meet one union each): the types a
  // helper meets outlive it, and no arena of them is rewound while it lives. So a helper is used by
  // one thread at a time, as a compilation's is.
  mutable std::unique_ptr<LongUnions> longUnions_;
};

// Selection and matching of object properties by key.
class ObjectTypeHelper {
 public:
  // The first named property answering to the name; a copy carrying the requested name when the
  // found one matches every namespace.
  static const KeyValuePairType* selectProperty(TypeArena& arena, const parser::QName& name,
                                                const Properties& properties);
  static const NameValuePairType* selectAttribute(const parser::QName& name,
                                                  const std::vector<const NameValuePairType*>& attributes);
  static const KeyValuePairType* selectDefaultProperty(const Properties& properties);
  // The default property an object type without one of its own stands with: optional, of any key,
  // holding Nothing when the object is closed and Any when it is open.
  static const KeyValuePairType* implicitDefaultProperty(TypeArena& arena, bool closed);
  // Pairs of an expected (left) and an actual (right) property, either possibly null.
  using PropertyPair = std::pair<const KeyValuePairType*, const KeyValuePairType*>;
  static std::vector<PropertyPair> matchLeftProperties(const TypeHelper& helper, const Properties& left,
                                                       const Properties& right, bool substitutionMode);
  static const CorvType* selectPropertyValue(TypeArena& arena, const parser::QName& name, const ObjectType& object);
  // Pairs of a left and a right type, both present: every property of either side meets the
  // other side's property of that name or its default (a new one when the side has none: Nothing
  // when closed, Any when open); the defaults, when either side has one of its own; the groups of
  // pattern properties with equal keys. A default that stood for a required property is paired
  // as an optional copy; the argument's property is never changed.
  using TypePair = std::pair<const CorvType*, const CorvType*>;
  static std::vector<TypePair> matchAllProperties(const TypeHelper& helper, const Properties& left,
                                                  const Properties& right, bool leftClosed, bool rightClosed);
  // What remains of `from` without the values of `toRemove`: Nothing when from fits it; with a
  // single plain named property to remove, from's properties of that name lose its values. A
  // guard carries the enclosing subtraction's pairs (recursive objects subtract once per pair).
  static const CorvType* subtractObjects(const ObjectType& from, const ObjectType& toRemove,
                                         const CorvTypeResolutionContext* context, const TypeHelper& helper,
                                         DoubleRecursionDetector<const CorvType*>* guard = nullptr);
  static bool isNamedProperty(const KeyValuePairType& property) { return nameOf(property) != nullptr; }
  static bool isNameKeyed(const KeyValuePairType& property);
  // The qualified name of a named property, else null.
  static const parser::QName* nameOf(const KeyValuePairType& property);
  static bool isDefaultProperty(const KeyValuePairType& property);
};

}  // namespace corvane::ts
