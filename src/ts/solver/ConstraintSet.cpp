/*
 * Builds sets of type constraints and solves them into substitutions for type parameters. A set is
 * a plain list, a choice between alternatives, or a recorded failure, and merging two sets gives
 * one of these three forms again. A plain list is solved in rounds: the constraint of lowest
 * weight is solved, other constraints may widen its solution, and the result is applied to those
 * that remain. A choice tries its alternatives in order and keeps the first that solves.
 * Alternatives are built only when read and hold a pointer to the solver context, so that context
 * has to live until solving is done. The remaining functions gather sets cheaply, group them by
 * expected type and shape error messages.
 */
#include "ts/solver/ConstraintSet.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <stdexcept>

#include "core/Casting.h"
#include "parser/messages/Diagnostics.h"
#include "parser/messages/TypeMessage.h"
#include "ts/CorvTypeTraverse.h"
#include "ts/TypeCoercer.h"
#include "ts/TypeHelper.h"
#include "ts/TypeDiagnostics.h"

namespace corvane::ts {

namespace {

using parser::MessageCollector;
using parser::MessageEntry;
using parser::MessageRef;
using Warnings = std::vector<MessageRef>;
using Parameters = std::vector<const TypeParameter*>;

// Searches the whole type, so a dynamic return nested inside another type counts too, unlike the
// plain `is<DynamicReturnType>()` test in `weight`, which sees only the outermost type.
bool hasDynamicReturn(const CorvType& type) {
  return CorvTypeTraverse::exists(
      type, [](const CorvType& t) { return t.is<DynamicReturnType>(); }, nullptr, kindBit(TypeKind::DynamicReturn));
}
bool hasNothing(const CorvType& type) {
  return CorvTypeTraverse::exists(
      type, [](const CorvType& t) { return t.is<NothingType>(); }, nullptr, kindBit(TypeKind::Nothing));
}
bool hasDynamicReturn(const Constraint& c) { return hasDynamicReturn(*c.expectedType) || hasDynamicReturn(*c.actualType); }
bool hasNothing(const Constraint& c) { return hasNothing(*c.expectedType) || hasNothing(*c.actualType); }

// A parameter bounded above by a type without parameters (a callback declared to answer Any or
// Comparable that answers its item): it decides the parameter only when nothing else does, and
// else is checked against the parameter's solution.
bool boundsAbove(const Constraint& c) {
  // `weight` derives the same condition as `upperBound`, so the two have to change together:
  // `resolve` skips these constraints while widening a solution and relies on their weight to give
  // them a later round of their own.
  return c.constraintType == ConstraintKind::Assignment && c.actualType->is<TypeParameter>() &&
         !CorvTypeTraverse::containsTypeParameter(*c.expectedType);
}

// `withoutDynamicReturn`: the caller knows neither side holds a dynamic return.
int weight(const Constraint& c, bool withoutDynamicReturn = false) {
  const bool expectedParameter = c.expectedType->is<TypeParameter>();
  const bool actualParameter = c.actualType->is<TypeParameter>();
  // Lower weights are solved first. For assignments without Nothing or dynamic returns, a
  // parameter expecting a parameter-free type weighs 1, two parameter-free types weigh 10, and a
  // parameter against another parameter weighs 10 + 2 = 12.
  int base = 10;
  bool upperBound = false;  // `boundsAbove`, read off the same test
  if (expectedParameter && !CorvTypeTraverse::containsTypeParameter(*c.actualType)) {
    base = 1;
  } else if (actualParameter && !CorvTypeTraverse::containsTypeParameter(*c.expectedType)) {
    base = 2;
    upperBound = c.constraintType == ConstraintKind::Assignment;
  }
  if (actualParameter) base += 2;
  // After every other constraint, those over dynamic returns too: whatever else binds the parameter
  // (an empty array's Nothing, the items of an unknown callback result) solves it first.
  if (upperBound) return base + 200;
  if (!withoutDynamicReturn) {
    // A dynamic return that is the whole actual side waits longest of these, at 110 at most. One
    // nested on either side adds 50. An upper bound has already returned 2 + 2 + 200 = 204, so it
    // still comes after both.
    if (c.actualType->is<DynamicReturnType>()) return base + 100;
    if (hasDynamicReturn(c)) return base + 50;
  }
  // This returns before the Nothing test, so the two surcharges never add up. A parameter on the
  // actual side of a non-assignment weighs 2 + 2 + 40 = 44, while a parameter assigned plain
  // Nothing weighs 1 + 25 = 26.
  if (c.constraintType != ConstraintKind::Assignment) return base + 40;
  if (hasNothing(c)) return base + 25;
  return base;
}

// Sizes the stack arrays of both insertion sorts, so a list may use them only after its length is
// checked against this limit.
constexpr std::size_t kSortedInPlace = 8;

// The positions of at most kSortedInPlace constraints without dynamic returns in their order by
// weight, stable (insertion).
void sortedOrder(const std::vector<Constraint>& constraints, std::size_t* order) {
  // The caller has to have checked the length: a ninth constraint would write past this array and
  // past `order`.
  int weights[kSortedInPlace];
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    // Passing true skips the search for dynamic returns. `resolveIndependent` has by then turned
    // away every list that holds one, so the weights equal those that `sortConstraints` computes.
    const int w = weight(constraints[i], true);
    std::size_t j = i;
    // Shifts only strictly heavier entries, which keeps equal weights in their given order.
    // Weights 10, 1, 10 give the positions 1, 0, 2.
    for (; j > 0 && weights[j - 1] > w; --j) {
      weights[j] = weights[j - 1];
      order[j] = order[j - 1];
    }
    weights[j] = w;
    order[j] = i;
  }
}

// By weight, stable. A call's few constraints are sorted in place (insertion, equal weights keeping
// their order); a longer list through a weighted copy.
std::vector<Constraint> sortConstraints(std::vector<Constraint> constraints) {
  if (constraints.size() < 2) return constraints;
  if (constraints.size() <= kSortedInPlace) {
    int weights[kSortedInPlace];
    for (std::size_t i = 0; i < constraints.size(); ++i) {
      const int w = weight(constraints[i]);
      // The constraint is copied out first because the shifting below overwrites its slot.
      Constraint c = constraints[i];
      std::size_t j = i;
      for (; j > 0 && weights[j - 1] > w; --j) {
        weights[j] = weights[j - 1];
        constraints[j] = constraints[j - 1];
      }
      weights[j] = w;
      constraints[j] = c;
    }
    return constraints;
  }
  // Each weight is computed once here, since `weight` walks both types and a comparator that
  // called it would repeat those walks for every comparison.
  std::vector<std::pair<int, Constraint>> weighted;
  weighted.reserve(constraints.size());
  for (const auto& c : constraints) weighted.emplace_back(weight(c), c);
  std::stable_sort(weighted.begin(), weighted.end(),
                   [](const auto& a, const auto& b) { return a.first < b.first; });
  std::vector<Constraint> sorted;
  sorted.reserve(weighted.size());
  for (auto& [w, c] : weighted) sorted.push_back(c);
  return sorted;
}

template <class List>
bool contains(const List& list, const CorvType* type) {
  // Compares pointers, so an equal type built as a separate object is not found.
  return std::find(list.begin(), list.end(), type) != list.end();
}

ConstraintResult buildSubstitution(const TypeParameter& t, const CorvType& wt, const Parameters& toResolve,
                                   const SolverContext& ctx) {
  // A parameter matched with itself says nothing new, and the empty solution keeps the parameter
  // from being bound to itself.
  if (&wt == &t) return ConstraintResult::solution({});
  // Drops the parameter from a union that contains it, because T := T | A says no more than T :=
  // A. The recursive call then puts the unified rest through the same checks, as it may itself be
  // a parameter or still hold T deeper inside.
  if (const auto* join = wt.as<UnionType>(); join && contains(join->of(), &t)) {
    Types rest;
    for (const auto* member : join->of()) {
      if (member != &t) rest.push_back(member);
    }
    if (rest.empty()) return ConstraintResult::solution({});
    return buildSubstitution(t, *ctx.helper.unify(rest), toResolve, ctx);
  }
  // A parameter inside its own solution, as in T := a type built from T, would have no finite
  // expansion, so it becomes an error at the parameter's location.
  if (Constraint::isNestedIn(t, wt)) {
    return ConstraintResult::error({MessageEntry{t.location(), NestedTypeMessage::make(&t, &wt)}});
  }
  if (const auto* other = wt.as<TypeParameter>(); other && !isDynamicTypeParameter(t) &&
                                                  contains(toResolve, other)) {
    // Links the two parameters in both directions. The other parameter is the front entry, and the
    // front entry is the one for which `resolve` looks for further solutions.
    return ConstraintResult::solution(Substitution({{other, &t}, {&t, other}}));
  }
  return ConstraintResult::solution(Substitution({{&t, &wt}}));
}

ConstraintResult resolveConstraint(bool coerce, const Warnings& warnings, const Constraint& c,
                                   const Parameters& toResolve, const SolverContext& ctx) {
  // Binds a parameter where one side is an abstract one, and otherwise checks that the actual type
  // fits the expected type. The expected side is tested first, so with abstract parameters on both
  // sides it is the expected one that gets bound.
  if (const auto* t = c.expectedType->as<TypeParameter>(); t && t->isAbstract()) {
    if (c.constraintType == ConstraintKind::Top) {
      // A Top constraint binds the parameter to the base type of the actual side, where the other
      // kinds bind it to the actual type itself.
      return buildSubstitution(*t, *c.actualType->baseType(ctx.arena()), toResolve, ctx);
    }
    return buildSubstitution(*t, *c.actualType, toResolve, ctx);
  }
  // The actual side is bound for assignments only. Under the other kinds, a parameter on that side
  // goes to the check below.
  if (const auto* t = c.actualType->as<TypeParameter>();
      t && c.constraintType == ConstraintKind::Assignment && t->isAbstract()) {
    return buildSubstitution(*t, *c.expectedType, toResolve, ctx);
  }
  MessageCollector collector;
  if (ctx.helper.canBeSubstituted(*c.actualType, *c.expectedType, &collector, ctx.context, ctx.noImplicitBounds)) {
    return ConstraintResult::solution({}, warnings);
  }
  // Coercion is tried only after the plain check has failed, so a type that already fits yields no
  // coercion message.
  if (coerce && TypeCoercer::coerce(ctx.helper, *c.expectedType, *c.actualType, ctx.context)) {
    Warnings carried = warnings;
    carried.push_back(TypeCoercedMessage::make(c.expectedType, c.actualType));
    ConstraintResult accepted = ConstraintResult::solution({}, std::move(carried));
    // The message is recorded twice on purpose: the rounds of `resolve` carry on `coercions` alone
    // and end with the warnings they were given, so a message held only in `warnings` would be
    // lost there.
    accepted.coercions.push_back(accepted.warnings.back());
    return accepted;
  }
  return ConstraintResult::error(collector.errorMessages());
}

// Whether a substitution leaves the type as it is whatever it holds: the substitution's walk meets
// no type parameter and no dynamic return in it.
bool substitutionFree(const CorvType& type, TypeArena& arena) {
  bool free = true;
  // The traversal serves as a plain visitor: the callback replaces nothing and the returned type
  // is dropped, so the flag is the whole result.
  CorvTypeTraverse::treeMap(
      &type,
      [&free](const CorvType& part) -> const CorvType* {
        if (part.is<TypeParameter>() || part.is<DynamicReturnType>()) free = false;
        return nullptr;
      },
      arena, false, kindBit(TypeKind::TypeParameter) | kindBit(TypeKind::DynamicReturn));
  return free;
}

// The rounds of `ConstrainProblem::resolve` where every constraint binds a parameter of its own:
// each expected side an abstract parameter, none twice nor known already, each actual side and each
// solution free of parameters and dynamic returns. No solution then changes another constraint, the
// order stays the first sort's, and the look for a second solution of a round's parameter finds
// none; the answer is each constraint's solution in that order, latest first, before the known
// ones. Absent when the problem is not of that form (the rounds answer it).
std::optional<ConstraintResult> resolveIndependent(const std::vector<Constraint>& constraints, bool coerce,
                                                   const Parameters& toResolve, const Substitution& known,
                                                   const Warnings& warnings, const SolverContext& ctx) {
  constexpr std::size_t kFewKeys = 16;
  if (constraints.empty()) return std::nullopt;
  TypeArena& arena = ctx.arena();
  for (const auto& c : constraints) {
    const auto* parameter = c.expectedType->as<TypeParameter>();
    // A parameter that is already known would be replaced before its constraint is solved, which
    // turns a binding into a check. That case belongs to the rounds.
    if (!parameter || !parameter->isAbstract() || known.solutionFor(*parameter)) return std::nullopt;
    // The rounds' own test for a dynamic return as well: a round that finds one re-types the pair.
    if (!substitutionFree(*c.actualType, arena) || hasDynamicReturn(c)) return std::nullopt;
  }
  // Each expected side is its parameter itself: a few are compared in place, more through a sorted list.
  if (constraints.size() <= kFewKeys) {
    // With at most 16 keys this takes no more than 16 * 15 / 2 = 120 pointer comparisons and
    // allocates nothing.
    for (std::size_t i = 1; i < constraints.size(); ++i) {
      for (std::size_t j = 0; j < i; ++j) {
        if (constraints[j].expectedType == constraints[i].expectedType) return std::nullopt;
      }
    }
  } else {
    std::vector<const CorvType*> sortedKeys;
    sortedKeys.reserve(constraints.size());
    for (const auto& c : constraints) sortedKeys.push_back(c.expectedType);
    // `std::less` gives a total order over unrelated pointers, which the built-in `<` does not
    // promise. Sorting puts equal pointers side by side for the duplicate test that follows.
    std::sort(sortedKeys.begin(), sortedKeys.end(), std::less<>());
    if (std::adjacent_find(sortedKeys.begin(), sortedKeys.end()) != sortedKeys.end()) return std::nullopt;
  }
  // The first sort's order, read in place for a few constraints (the stable order of their weights,
  // as `sortConstraints` gives), else a sorted copy.
  std::size_t few[kSortedInPlace];
  std::vector<Constraint> sorted;
  const bool inPlace = constraints.size() <= kSortedInPlace;
  if (inPlace) {
    sortedOrder(constraints, few);
  } else {
    sorted = sortConstraints(constraints);
  }
  std::vector<Substitution::Entry> solutions;
  solutions.reserve(constraints.size() + known.solutions().size());
  for (std::size_t i = 0; i < constraints.size(); ++i) {
    const Constraint& c = inPlace ? constraints[few[i]] : sorted[i];
    ctx.progress();
    ConstraintResult solved = resolveConstraint(coerce, warnings, c, toResolve, ctx);
    const auto& entries = solved.substitution.solutions();
    // On a failure or an unexpected form, everything solved so far is discarded and the rounds
    // start afresh, so errors are reported by one path only.
    if (!solved.solved || entries.size() != 1 || entries.front().first != c.expectedType ||
        !substitutionFree(*entries.front().second, arena)) {
      return std::nullopt;
    }
    solutions.push_back(entries.front());
  }
  // The rounds compose each new solution in front of the known ones. Solving T := A and then U :=
  // B must therefore list U, T and then whatever was known before.
  std::reverse(solutions.begin(), solutions.end());
  solutions.insert(solutions.end(), known.solutions().begin(), known.solutions().end());
  // No coercions need to be carried here: each expected side is an abstract parameter, and
  // `resolveConstraint` binds those before it reaches the coercion step.
  return ConstraintResult::solution(Substitution(std::move(solutions)), warnings);
}

Substitution unifyForSameParameter(const Substitution& known, const Substitution& other, const SolverContext& ctx) {
  // Requires `known` to have at least one entry and `other` to bind the parameter of that first
  // entry, since both are dereferenced without a check.
  const TypeParameter* key = known.solutions().front().first;
  const CorvType* v1 = known.solutions().front().second;
  const CorvType* v2 = other.solutionFor(*key);
  // The fallback handed to the recursion guard answers `known`, so a recursive pair of types
  // leaves the solution as it was.
  DoubleRecursionDetector<Substitution> guard(
      [known](CorvTypePair, std::function<Substitution()>) { return known; });
  TypeArena& arena = ctx.arena();
  const TypeParameter* k = key;
  const CorvType* first = v1;
  return guard.resolve(*v1, *v2, [&](const CorvType& left, const CorvType& right) -> Substitution {
    if (v2->is<DynamicReturnType>()) return Substitution({{k, left.baseType(arena)}});
    // The wider of two fitting types wins. With T := A known and T := B found, T stays A if B fits
    // A, and becomes B if A fits B.
    if (ctx.helper.canBeSubstituted(*v2, *first, nullptr, ctx.context, ctx.noImplicitBounds)) return known;
    if (ctx.helper.canBeSubstituted(*first, *v2, nullptr, ctx.context, ctx.noImplicitBounds)) return other;
    // Neither type fits the other, but their base types are assignable in at least one direction:
    // the parameter takes the union of both, A | B.
    if (ctx.helper.canBeAssignedTo(*right.baseType(arena), *left.baseType(arena), nullptr, ctx.context, false, ctx.noImplicitBounds) ||
        ctx.helper.canBeAssignedTo(*left.baseType(arena), *right.baseType(arena), nullptr, ctx.context, false, ctx.noImplicitBounds)) {
      return Substitution({{k, ctx.helper.unify({first, v2})}});
    }
    // Types that cannot be reconciled are no error at this point. The second constraint is still
    // waiting and is checked against the kept solution in its own round, where a mismatch is
    // reported.
    return known;
  });
}

const CorvType* substituteTypeParamWithDefaultValue(const CorvType& expected, const SolverContext& ctx) {
  TypeArena& arena = ctx.arena();
  return CorvTypeTraverse::treeMap(
      &expected,
      [&](const CorvType& part) -> const CorvType* {
        const auto* dynamic = part.as<DynamicReturnType>();
        if (!dynamic) return nullptr;
        // Works on a copy of the parameter list, so the dynamic return found in the original type
        // stays unchanged.
        std::vector<FunctionTypeParameter> parameters = dynamic->typeParameters();
        for (auto& parameter : parameters) {
          // Only a parameter whose type is still a type parameter and that has a default is
          // replaced, here by the top type of that default. Others keep their type.
          if (parameter.wtype && parameter.wtype->is<TypeParameter>() && parameter.defaultValueType) {
            parameter.wtype = ctx.helper.toTopType(*parameter.defaultValueType);
          }
        }
        CorvType* rebuilt = arena.make<DynamicReturnType>(std::move(parameters), dynamic->node(), dynamic->name(), dynamic->origin());
        // The rebuilt type takes over the location of the one it replaces, so that messages about
        // it point at the same source.
        CorvTypeCloneHelper::copyLocation(part, *rebuilt);
        return rebuilt;
      },
      arena);
}

std::vector<MessageEntry> wrapDynamicReturnErrors(const MessageCollector& collector) {
  std::vector<MessageEntry> wrapped;
  for (const auto& entry : collector.errorMessages()) {
    // The wrapped message keeps the location of its cause, both in the entry and inside the new
    // message.
    wrapped.push_back(MessageEntry{entry.location, parser::InvalidDynamicReturnMessage::make(entry.message, entry.location)});
  }
  return wrapped;
}

std::string joinedProblems(const std::vector<MessageEntry>& problems) {
  std::string text;
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) text += ",";
    text += problems[i].toString();
  }
  return text;
}

}  // namespace

std::string ConstraintResult::toString() const {
  if (!solved) return "ErrorResult(List(" + joinedProblems(problems) + "))";
  std::string text = "SolutionResult(" + substitution.toString() + ",List(";
  for (std::size_t i = 0; i < warnings.size(); ++i) {
    if (i > 0) text += ",";
    text += warnings[i]->message();
  }
  return text + "))";
}

void addCoercions(std::vector<parser::MessageRef>& into, const std::vector<parser::MessageRef>& more) {
  for (const auto& message : more) {
    // Compares by content rather than by pointer, because several constraints can produce equal
    // coercion messages as separate objects.
    const bool known = std::any_of(into.begin(), into.end(), [&](const auto& m) { return m->equals(*message); });
    if (!known) into.push_back(message);
  }
}

// --- ConstrainProblem.

ConstraintSetRef ConstrainProblem::make(std::vector<Constraint> constraints) {
  return std::make_shared<const ConstrainProblem>(std::move(constraints));
}

const ConstraintSetRef& ConstrainProblem::empty() {
  static const ConstraintSetRef* instance = new ConstraintSetRef(make({}));  // shared, never destroyed
  return *instance;
}

ConstraintSetRef ConstrainProblem::map(const Mapper& mapper) const {
  std::vector<Constraint> mapped;
  mapped.reserve(constraints_.size());
  for (const auto& c : constraints_) mapped.push_back(mapper(c));
  return make(std::move(mapped));
}

ConstraintSetRef ConstrainProblem::merge(const ConstraintSetRef& other, const SolverContext& ctx) const {
  ctx.progress();
  // A failure absorbs whatever it is merged with, so these constraints are dropped and the
  // recorded problems survive.
  if (other->asNoSolution()) return other;
  if (const auto* problem = other->asProblem()) {
    if (problem->constraints_.empty()) return self();
    if (constraints_.empty()) return other;
    std::vector<Constraint> joined;
    joined.reserve(constraints_.size() + problem->constraints_.size());
    // Own constraints go first. The order matters later, because the sort is stable and equal
    // weights are solved in list order.
    joined.insert(joined.end(), constraints_.begin(), constraints_.end());
    joined.insert(joined.end(), problem->constraints_.begin(), problem->constraints_.end());
    return make(std::move(joined));
  }
  // The choice does the distributing, and each alternative puts its own constraints first: merging
  // {a} with the choice {b} or {c} gives {b, a} or {c, a}.
  if (other->asMultiOption()) return other->merge(self(), ctx);
  throw std::logic_error("unknown constraint set");
}

ConstraintResult ConstrainProblem::resolve(const SolverContext& ctx, bool coerce, const Parameters& toResolve,
                                           const Substitution& theSubstitution, const Warnings& warnings) const {
  if (auto independent = resolveIndependent(constraints_, coerce, toResolve, theSubstitution, warnings, ctx)) {
    return std::move(*independent);
  }
  // Each round solves the constraint that sorts first once the known solutions are applied; the
  // first round reads the problem's own list.
  std::vector<Constraint> remaining;
  // A pointer spares copying the list for the first round. It moves to `remaining` only after
  // `rest` has been built as a separate list, so the list being read is never overwritten.
  const std::vector<Constraint>* current = &constraints_;
  Substitution known = theSubstitution;
  Warnings coercions;
  while (!current->empty()) {
    ctx.progress();
    std::vector<Constraint> rest = sortConstraints(known.update(ctx, *current));
    // Copied by value because the erase below would leave a reference pointing at the next
    // constraint. Each round removes exactly one constraint, so the loop ends.
    const Constraint head = rest.front();
    rest.erase(rest.begin());
    Constraint chosen = head;
    if (hasDynamicReturn(head)) {
      MessageCollector expectedErrors;
      MessageCollector actualErrors;
      const CorvType* e =
          known.apply(ctx, *substituteTypeParamWithDefaultValue(*head.expectedType, ctx), &expectedErrors);
      const CorvType* a = known.apply(ctx, *substituteTypeParamWithDefaultValue(*head.actualType, ctx), &actualErrors);
      // The two sides have separate collectors so that problems of the actual side can be listed
      // first, although the expected side is typed first.
      if (actualErrors.hasErrors() || expectedErrors.hasErrors()) {
        std::vector<MessageEntry> problems = wrapDynamicReturnErrors(actualErrors);
        for (auto& entry : wrapDynamicReturnErrors(expectedErrors)) problems.push_back(std::move(entry));
        return ConstraintResult::error(std::move(problems));
      }
      // The pair is now typed concretely and solved as an assignment, whatever kind the original
      // constraint had.
      chosen = Constraint{e, a, ConstraintKind::Assignment};
    }
    ConstraintResult first = resolveConstraint(coerce, warnings, chosen, toResolve, ctx);
    // The first constraint that fails ends the whole resolution, so only its problems are returned
    // and coercions collected so far are dropped.
    if (!first.solved) return first;
    addCoercions(coercions, first.coercions);
    Substitution accumulated = first.substitution;
    for (const auto& d : rest) {
      ctx.progress();
      // A mere check binds nothing, so there is nothing to widen, and the `front()` call below
      // needs at least one entry.
      if (first.substitution.empty()) break;
      if (boundsAbove(d)) continue;  // widens no solution: its own round checks it
      ConstraintResult r = resolveConstraint(coerce, warnings, d, toResolve, ctx);
      // A constraint that fails or binds another parameter is passed over without an error here.
      // It stays in `rest` and is judged in its own round, against the widened solution.
      if (r.solved && r.substitution.solutionFor(*first.substitution.solutions().front().first)) {
        accumulated = unifyForSameParameter(accumulated, r.substitution, ctx);
      }
    }
    // Composing makes the new solutions part of `known`, which the next round applies to the
    // constraints that remain before it sorts them again.
    known = accumulated.compose(ctx, known);
    remaining = std::move(rest);
    current = &remaining;
  }
  ConstraintResult solved = ConstraintResult::solution(std::move(known), warnings);
  solved.coercions = std::move(coercions);
  return solved;
}

std::string ConstrainProblem::toString() const {
  std::string text = "ConstrainProblem{\n\t";
  for (std::size_t i = 0; i < constraints_.size(); ++i) {
    if (i > 0) text += ",\n\t";
    text += constraints_[i].toString();
  }
  return text + "\n})";
}

// --- MultiOptionConstrainProblem.

const ConstraintSetRef& MultiOptionConstrainProblem::Option::get() const {
  // Builds the set on first use and keeps it. Clearing the builder afterwards releases the sets it
  // captured. If the builder throws, nothing is stored and the next call runs it again.
  if (!value_) {
    value_ = make_();
    make_ = nullptr;
  }
  return value_;
}

ConstraintSetRef MultiOptionConstrainProblem::make(std::vector<OptionRef> options) {
  // Beyond the limit the choice collapses into a failure without any problems, which keeps
  // repeated merges from multiplying the options without bound.
  if (options.size() > kMaxOptions) return NoSolutionSet::make({});
  return std::make_shared<const MultiOptionConstrainProblem>(std::move(options));
}

ConstraintSetRef MultiOptionConstrainProblem::of(const std::vector<ConstraintSetRef>& options) {
  // An empty list gives a choice without options, and resolving that returns an error with no
  // problems.
  std::vector<OptionRef> refs;
  refs.reserve(options.size());
  for (const auto& option : options) {
    // An alternative without constraints always holds: those after it are never tried, and as the
    // first it leaves no choice. Alternatives of a walk that binds no parameter multiply no options.
    const ConstrainProblem* problem = option->asProblem();
    if (problem && problem->constraints().empty()) {
      if (refs.empty()) return option;
      refs.push_back(std::make_shared<const Option>(option));
      break;
    }
    refs.push_back(std::make_shared<const Option>(option));
  }
  return make(std::move(refs));
}

ConstraintSetRef MultiOptionConstrainProblem::map(const Mapper& mapper) const {
  std::vector<OptionRef> mapped;
  mapped.reserve(options_.size());
  for (const auto& option : options_) {
    OptionRef source = option;
    // The mapper is copied into the closure and runs only if the option is read, so whatever it
    // refers to has to live until then.
    mapped.push_back(std::make_shared<const Option>([source, mapper] { return source->get()->map(mapper); }));
  }
  return make(std::move(mapped));
}

ConstraintSetRef MultiOptionConstrainProblem::merge(const ConstraintSetRef& other, const SolverContext& ctx) const {
  ctx.progress();
  if (other->asNoSolution()) return other;
  std::vector<OptionRef> merged;
  // The merges of the options run when the option is read: the context must outlive the problem's
  // resolution (one inference run).
  const SolverContext* context = &ctx;
  if (other->asProblem()) {
    merged.reserve(options_.size());
    for (const auto& option : options_) {
      OptionRef source = option;
      merged.push_back(std::make_shared<const Option>(
          [source, other, context] { return source->get()->merge(other, *context); }));
    }
    return make(std::move(merged));
  }
  if (const auto* multi = other->asMultiOption()) {
    // Dividing avoids an overflowing product, and the empty test avoids dividing by zero. With a
    // limit of 10, three options here admit 10 / 3 = 3 on the other side, nine in all; a fourth
    // would make twelve.
    if (!options_.empty() && multi->options_.size() > kMaxOptions / options_.size()) return NoSolutionSet::make({});
    merged.reserve(options_.size() * multi->options_.size());
    // Pairs every option with every other one, this side varying slowest: a1b1, a1b2, a2b1, a2b2.
    // As the first pair that solves wins, this order sets the preference.
    for (const auto& a : options_) {
      for (const auto& b : multi->options_) {
        OptionRef left = a;
        OptionRef right = b;
        merged.push_back(std::make_shared<const Option>(
            [left, right, context] { return left->get()->merge(right->get(), *context); }));
      }
    }
    return make(std::move(merged));
  }
  throw std::logic_error("unknown constraint set");
}

ConstraintResult MultiOptionConstrainProblem::resolve(const SolverContext& ctx, bool coerce,
                                                      const Parameters& toResolve,
                                                      const Substitution& theSubstitution,
                                                      const Warnings& warnings) const {
  std::vector<MessageEntry> problems;
  for (const auto& option : options_) {
    ctx.progress();
    ConstraintResult result = option->get()->resolve(ctx, coerce, toResolve, theSubstitution, warnings);
    // Later options are not read after a success, so their delayed merges never run, and problems
    // of earlier options are dropped.
    if (result.solved) return result;
    for (auto& entry : result.problems) {
      // Alternatives often share constraints and fail alike, so an equal problem is listed once.
      if (std::find(problems.begin(), problems.end(), entry) == problems.end()) problems.push_back(std::move(entry));
    }
  }
  return ConstraintResult::error(std::move(problems));
}

std::string MultiOptionConstrainProblem::toString() const {
  std::string text = "MultiOptionConstrainProblem(\n\t- ";
  for (std::size_t i = 0; i < options_.size(); ++i) {
    if (i > 0) text += "\n\t- ";
    text += options_[i]->get()->toString();
  }
  return text + "\n)";
}

// --- NoSolutionSet.

ConstraintSetRef NoSolutionSet::make(std::vector<MessageEntry> problems) {
  return std::make_shared<const NoSolutionSet>(std::move(problems));
}

ConstraintSetRef NoSolutionSet::merge(const ConstraintSetRef& other, const SolverContext& ctx) const {
  ctx.progress();
  const auto* failed = other->asNoSolution();
  // Only another failure adds anything, its problems following the own ones. Other sets leave this
  // one as it is.
  if (!failed) return self();
  std::vector<MessageEntry> joined = problems_;
  joined.insert(joined.end(), failed->problems_.begin(), failed->problems_.end());
  return make(std::move(joined));
}

std::string NoSolutionSet::toString() const {
  return "NoSolutionSet - " + (problems_.empty() ? std::string() : problems_.front().message->message());
}

// --- Merges of many sets.

void MergedSets::add(const ConstraintSetRef& set) {
  // Plain lists are gathered and joined once. Merging a hundred single constraints one by one
  // would copy about 5,000 of them, since each merge copies the whole list again.
  if (const auto* plain = set->asProblem(); plain && folded_->asProblem()) {
    ctx_.progress();
    gathered_.insert(gathered_.end(), plain->constraints().begin(), plain->constraints().end());
    return;
  }
  // Gathered constraints have to be folded in before the new set, or they would lose their place
  // in the order.
  if (!gathered_.empty()) folded_ = folded_->merge(ConstrainProblem::make(std::move(gathered_)), ctx_);
  gathered_.clear();
  folded_ = folded_->merge(set, ctx_);
}

ConstraintSetRef MergedSets::result() {
  // Folds in whatever is still waiting. The object stays usable, so more sets can be added and the
  // result read again.
  if (!gathered_.empty()) folded_ = folded_->merge(ConstrainProblem::make(std::move(gathered_)), ctx_);
  gathered_.clear();
  return folded_;
}

// --- Grouping and failures.

const SelectionPath* emptySelectionPath() {
  static const ObjectSelectionPath* path = new ObjectSelectionPath();  // shared, never destroyed
  return path;
}

ConstraintSetRef groupByExpected(const ConstraintSetRef& set, const SolverContext& ctx) {
  if (const auto* problem = set->asProblem()) {
    struct Group {
      const CorvType* expected;
      ConstraintKind kind;
      Types actuals;
    };
    std::vector<Group> groups;
    for (const auto& c : problem->constraints()) {
      auto found = std::find_if(groups.begin(), groups.end(), [&](const Group& g) {
        // Expected types are matched by pointer and in order of first appearance. T with A, U with
        // B and T with C become T with A | C, then U with B, provided the kinds agree.
        return g.expected == c.expectedType && g.kind == c.constraintType;
      });
      if (found != groups.end()) {
        found->actuals.push_back(c.actualType);
      } else {
        groups.push_back(Group{c.expectedType, c.constraintType, {c.actualType}});
      }
    }
    std::vector<Constraint> grouped;
    grouped.reserve(groups.size());
    for (const auto& g : groups) grouped.push_back(Constraint{g.expected, ctx.helper.unify(g.actuals), g.kind});
    return ConstrainProblem::make(std::move(grouped));
  }
  if (const auto* multi = set->asMultiOption()) {
    std::vector<MultiOptionConstrainProblem::OptionRef> options;
    const SolverContext* context = &ctx;
    for (const auto& option : multi->options()) {
      auto source = option;
      options.push_back(std::make_shared<const MultiOptionConstrainProblem::Option>(
          [source, context] { return groupByExpected(source->get(), *context); }));
    }
    return MultiOptionConstrainProblem::make(std::move(options));
  }
  return set;
}

const std::vector<MessageEntry>& applyTrace(const std::vector<MessageEntry>& problems, const Types& traces) {
  for (const auto& entry : problems) {
    auto* message = core::dynCast<parser::TypeMessage>(entry.message.get());
    if (!message) continue;
    // Changes the message objects themselves, so everyone who holds the same message sees the
    // trace. The type is captured by pointer and has to outlive the message.
    for (const CorvType* traced : traces) message->addTrace([traced] { return diag::typeToString(traced); });
  }
  return problems;
}

ConstraintSetRef noSolutionTypeMismatch(const CorvType& expected, const CorvType& actual,
                                        std::vector<MessageEntry> errors) {
  // Without specific errors a general mismatch is reported at the actual type. Otherwise the given
  // errors are kept, with the expected type added as a trace.
  if (errors.empty()) {
    return NoSolutionSet::make(
        {MessageEntry{actual.location(), TypeMismatch::make(&expected, &actual, emptySelectionPath())}});
  }
  applyTrace(errors, {&expected});
  return NoSolutionSet::make(std::move(errors));
}

}  // namespace corvane::ts
