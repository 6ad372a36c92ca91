// Constraint collection: a declared type and an actual type walked together into a constraint
// problem. One collector (and one pair guard) per outer call.

#include <algorithm>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/Casting.h"
#include "parser/messages/TypeMessage.h"
#include "ts/TypeDiagnostics.h"
#include "ts/TypeHelper.h"
#include "ts/solver/ConstraintSet.h"

namespace corvane::ts {

namespace {

using parser::MessageCollector;
using parser::MessageEntry;
using Kind = ConstraintKind;

ConstraintSetRef one(const CorvType* expected, const CorvType* actual, Kind kind) {
  return ConstrainProblem::make({Constraint{expected, actual, kind}});
}

// The failure is placed at the actual type, with an empty selection path.
ConstraintSetRef mismatch(const CorvType& expected, const CorvType& actual) {
  return NoSolutionSet::make(
      {MessageEntry{actual.location(), TypeMismatch::make(&expected, &actual, emptySelectionPath())}});
}

// An expected object's properties in the order an actual property tries them. A property keyed by a
// name takes only an actual name of the same local name, so a long list matched by many actual
// properties is filed by local name: a named actual property tries the properties of its name and
// those not keyed by a name (defaults, patterns), in list order, not the whole list.
class ExpectedProperties {
 public:
  ExpectedProperties(const Properties& properties, std::size_t searches) : properties_(properties) {
    // Filing pays only for at least 16 expected properties and at least 4 searches; 20 properties
    // searched 3 times are scanned directly. Either way the same property is found, and only the
    // number of candidates tried differs.
    if (properties.size() < 16 || searches < 4) return;
    filed_ = true;
    byName_.reserve(properties.size());
    for (std::size_t at = 0; at < properties.size(); ++at) {
      if (const parser::QName* q = ObjectTypeHelper::nameOf(*properties[at])) {
        // The map's keys are views of the names and properties_ is a reference, so the expected
        // properties must outlive this object.
        byName_[q->name].push_back(at);
      } else {
        unnamed_.push_back(at);
      }
    }
  }

  // The first property, in list order, that `takes` the actual property; null when none does.
  template <class Takes>
  const KeyValuePairType* first(const KeyValuePairType& actual, Takes&& takes) const {
    // An actual property without a particular name may fit an expected one of any name, so it
    // tries the whole list.
    const parser::QName* q = filed_ ? ObjectTypeHelper::nameOf(actual) : nullptr;
    if (!q) {
      for (const auto* candidate : properties_) {
        if (takes(*candidate)) return candidate;
      }
      return nullptr;
    }
    static const std::vector<std::size_t> kNone;
    auto bucket = byName_.find(q->name);
    const std::vector<std::size_t>& named = bucket == byName_.end() ? kNone : bucket->second;
    // The two ascending lists merged.
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < named.size() || j < unnamed_.size()) {
      // The smaller position goes first. With named positions 2 and 7 and unnamed position 5, the
      // candidates are tried as 2, 5, 7, just as a scan of the list would meet them.
      const bool fromNamed = j == unnamed_.size() || (i < named.size() && named[i] < unnamed_[j]);
      const KeyValuePairType* candidate = properties_[fromNamed ? named[i++] : unnamed_[j++]];
      if (takes(*candidate)) return candidate;
    }
    return nullptr;
  }

 private:
  const Properties& properties_;
  bool filed_ = false;
  std::unordered_map<std::string_view, std::vector<std::size_t>> byName_;
  std::vector<std::size_t> unnamed_;
};

// Walks an expected and an actual type side by side and gathers what would make them fit. collect
// is the entry that nested parts come back to: it resolves references, then takes the actual side
// apart, and hands what is left to expectedSide. A set can be a problem with its constraints,
// several options, or a failure with messages.
class Collection {
 public:
  // The function given to the guard answers a repeated pair of recursive types with an empty
  // problem, so the repetition adds no constraint and the walk ends.
  explicit Collection(const SolverContext& ctx)
      : ctx_(ctx),
        guard_([](CorvTypePair, std::function<ConstraintSetRef()>) { return ConstrainProblem::empty(); }) {
    // The constraints found at a chain's end are mapped back to the reference the walk was handed.
    guard_.throughChains();
  }

  // The order of the cases matters. References go first so that the later tests see real shapes,
  // and an actual union is split before the expected side is looked at, so each member can choose
  // its own member of an expected union.
  ConstraintSetRef collect(const CorvType& expected, const CorvType& actual, Kind kind) {
    ctx_.progress();
    if (expected.isReference() || actual.isReference()) return throughReferences(expected, actual, kind);
    if (const auto* join = actual.as<UnionType>()) {
      // A union met by its own member list (copies of one union share a long one) of parts with
      // nothing to bind or follow: each member fits itself, with no constraint.
      constexpr TypeKinds kBinding = kindBit(TypeKind::Function) | kindBit(TypeKind::Intersection) |
                                     kindBit(TypeKind::TypeType) | kindBit(TypeKind::TypeParameter) |
                                     kindBit(TypeKind::SimpleReference) | kindBit(TypeKind::TypeSelector) |
                                     kindBit(TypeKind::DynamicReturn);
      if (const auto* own = expected.as<UnionType>(); own && &own->of() == &join->of() && !join->mayHold(kBinding)) {
        return ConstrainProblem::empty();
      }
      // Each member binds a parameter without bounds by itself, and the grouped binding is the
      // members' union: what unify makes of the union at once (a chain of `++` of arrays passes
      // its growing union to `S` at every link).
      if (bindsEachMemberPlainly(expected, *join)) return one(&expected, ctx_.helper.unify(Types{join}), kind);
      MergedSets folded(ctx_);
      for (const auto* member : join->of()) folded.add(collect(expected, *member, kind));
      // Grouping joins what the members bound to the same parameter: `Array<T>` against
      // `Array<String> | Array<Number>` collects `T = String` and `T = Number`, which become one
      // binding of T to their union.
      return groupByExpected(folded.result(), ctx_);
    }
    if (const auto* meet = actual.as<IntersectionType>()) return actualIntersection(expected, *meet, kind);
    // The type is not known yet, so the placeholder itself becomes the actual side of a
    // constraint. Substitution::update collects that constraint again after the placeholder has
    // been substituted. An upper bound of the parameter is collected against the placeholder too.
    if (actual.is<DynamicReturnType>()) {
      ConstraintSetRef own = one(&expected, &actual, kind);
      if (const auto* parameter = expected.as<TypeParameter>(); parameter && parameter->top()) {
        return collect(*parameter->top(), actual, kind)->merge(own, ctx_);
      }
      return own;
    }
    // The expected side is walked first, but its constraints come second in the merge, after those
    // from the actual parameter's bounds.
    ConstraintSetRef main = expectedSide(expected, actual, kind);
    return actualParameterBounds(expected, actual, kind)->merge(main, ctx_);
  }

  // Used when the actual type fits but has no properties of its own to walk. Each expected
  // property that accepts them is bound to a key without a name and to Any, so `{(K): V}` still
  // gets a solution for V. An expected type that is not an object, such as a function, yields no
  // constraint.
  ConstraintSetRef baseConstraints(const CorvType& expected, Kind kind) {
    const auto* object = expected.as<ObjectType>();
    if (!object) return ConstrainProblem::empty();
    TypeArena& arena = ctx_.arena();
    MergedSets folded(ctx_);
    for (const auto* property : object->properties()) {
      const CorvType* key = namelessKey();
      const CorvType* any = arena.make<AnyType>();
      if (substitutable(*key, *property->key()) && substitutable(*any, *property->value())) {
        folded.add(ConstrainProblem::make({Constraint{property->key(), key, kind}, Constraint{property->value(), any, kind}}));
      }
    }
    return groupByExpected(folded.result(), ctx_);
  }

 private:
  // Whether every member of the union, collected against `expected`, is the one constraint binding
  // it: a parameter without bounds, members that are no union, reference, intersection, dynamic
  // return or parameter (whose bounds would join).
  static bool bindsEachMemberPlainly(const CorvType& expected, const UnionType& actual) {
    const auto* parameter = expected.as<TypeParameter>();
    // An empty union has to be refused here, because none_of is true for an empty list and the
    // caller would bind the parameter to a union of nothing.
    if (!parameter || parameter->top() || parameter->bottom() || actual.of().empty()) return false;
    return std::none_of(actual.of().begin(), actual.of().end(), [](const CorvType* member) {
      return member->isReference() || member->is<UnionType>() || member->is<IntersectionType>() ||
             member->is<DynamicReturnType>() || member->is<TypeParameter>();
    });
  }

  // The actual type comes first here, the reverse of collect. Without a collector the relation's
  // messages go to a scratch one and are lost, which suits callers that only need the answer.
  bool substitutable(const CorvType& actual, const CorvType& expected, MessageCollector* collector = nullptr) const {
    MessageCollector scratch;
    return ctx_.helper.canBeSubstituted(actual, expected, collector ? collector : &scratch, ctx_.context, ctx_.noImplicitBounds);
  }

  // The name type is made without a value, so this key stands for no particular name.
  const CorvType* namelessKey() const {
    TypeArena& arena = ctx_.arena();
    return arena.make<KeyType>(arena.make<NameType>());
  }

  ConstraintSetRef throughReferences(const CorvType& expected, const CorvType& actual, Kind kind) {
    return guard_.resolve(expected, actual, [&](const CorvType& left, const CorvType& right) {
      // The mapping can run after this call has returned, when an option is read, so it needs
      // values of its own. Pointers are copied for that, since a by-value capture of the
      // references would copy the type objects and lose their identity.
      const CorvType* unresolvedExpected = &expected;
      const CorvType* unresolvedActual = &actual;
      const CorvType* leftType = &left;
      const CorvType* rightType = &right;
      return collect(left, right, kind)->map([=](const Constraint& c) {
        // A constraint on the resolved ends is put back on the types as written: T against a
        // reference `Name` to String is collected as `T = String` and answered as `T = Name`. The
        // expected side is tested first because a match there restores both sides at once.
        if (equalTypes(c.expectedType, leftType)) return Constraint{unresolvedExpected, unresolvedActual, c.constraintType};
        if (equalTypes(c.actualType, rightType)) return Constraint{c.expectedType, unresolvedActual, c.constraintType};
        return c;
      });
    });
  }

  ConstraintSetRef actualIntersection(const CorvType& expected, const IntersectionType& actual, Kind kind) {
    ResolvedIntersections resolving(walkPaths().collected);
    // When this intersection is already being resolved further up the walk, enter refuses it and
    // it is taken as it stands, which stops a recursive intersection from being resolved again and
    // again.
    const CorvType* resolved = resolving.enter(actual) ? ctx_.helper.resolveIntersection(actual.of()) : &actual;
    if (const auto* meet = resolved->as<IntersectionType>()) {
      if (const auto* expectedMeet = expected.as<IntersectionType>()) return windows(*meet, *expectedMeet, kind);
      if (meet->of().empty()) return ConstrainProblem::empty();
      // Every member must agree with the expected type, so the sets are merged and not offered as
      // options.
      ConstraintSetRef folded = collect(expected, *meet->of().front(), kind);
      for (std::size_t i = 1; i < meet->of().size(); ++i) {
        folded = folded->merge(collect(expected, *meet->of()[i], kind), ctx_);
      }
      return folded;
    }
    // As in throughReferences, the mapping holds pointers. It keeps the helper directly and not
    // through this collection, which may be gone when an option is read.
    const CorvType* whole = &actual;
    const TypeHelper* helper = &ctx_.helper;
    const CorvType* expectedType = &expected;
    // The resolved form itself equals the whole structurally (it is what the whole resolves to).
    return collect(expected, *resolved, kind)->map([=](const Constraint& c) {
      // The address test comes first, as it is cheap and spares the structural comparison in the
      // usual case.
      if (c.actualType == resolved || helper->areEqualStructurally(*c.actualType, *whole)) {
        return Constraint{expectedType, whole, c.constraintType};
      }
      return c;
    });
  }

  // Each run of n consecutive (actual member, expected member) pairs, A varying slowest, is one
  // option; an option is collected when it is first read.
  ConstraintSetRef windows(const IntersectionType& actual, const IntersectionType& expected, Kind kind) {
    using Pair = std::pair<const CorvType*, const CorvType*>;
    // The pairs are shared by all options and are read only when an option is collected, so they
    // cannot live on this call's stack.
    auto pairs = std::make_shared<std::vector<Pair>>();
    for (const auto* a : actual.of()) {
      for (const auto* e : expected.of()) pairs->emplace_back(a, e);
    }
    const std::size_t n = actual.of().size();
    if (n == 0 || pairs->empty()) return MultiOptionConstrainProblem::make({});
    // For an actual `A & B` and an expected `X & Y` the pairs are AX, AY, BX, BY. With n = 2 that
    // makes 4 - 2 + 1 = 3 options: AX with AY, AY with BX, and BX with BY.
    const std::size_t count = pairs->size() >= n ? pairs->size() - n + 1 : 1;
    // Past the limit the answer is a failure without messages, and no option is built.
    if (count > ConstraintSet::kMaxOptions) return NoSolutionSet::make({});
    const std::size_t size = std::min(n, pairs->size());
    // The options outlive this call: they hold the collection (and its guard) they continue.
    auto self = std::make_shared<Collection>(ctx_);
    std::vector<MultiOptionConstrainProblem::OptionRef> options;
    for (std::size_t start = 0; start < count; ++start) {
      options.push_back(std::make_shared<const MultiOptionConstrainProblem::Option>([self, pairs, start, size, kind] {
        ConstraintSetRef folded;
        for (std::size_t i = start; i < start + size; ++i) {
          ConstraintSetRef set = self->collect(*(*pairs)[i].second, *(*pairs)[i].first, kind);
          // The size is at least 1 here, as empty inputs returned above, so the first round sets
          // `folded` and a null set is not returned.
          folded = folded ? folded->merge(set, self->ctx_) : set;
        }
        return folded;
      }));
    }
    return MultiOptionConstrainProblem::make(std::move(options));
  }

  // A collector is made only where a relation reports to it.
  ConstraintSetRef expectedSide(const CorvType& expected, const CorvType& actual, Kind kind) {
    switch (expected.kind()) {
      case TypeKind::Array: {
        if (const auto* array = actual.as<ArrayType>()) {
          // Only the item types are related. An actual type that is no array but still fits the
          // expected one, as the relation below decides, gives no constraint.
          return collect(*expected.as<ArrayType>()->of(), *array->of(), kind);
        }
        MessageCollector collector;
        if (substitutable(actual, expected, &collector)) return ConstrainProblem::empty();
        return noSolutionTypeMismatch(expected, actual, collector.errorMessages());
      }
      case TypeKind::Object: {
        MessageCollector collector;
        return expectedObject(*expected.as<ObjectType>(), actual, kind, collector);
      }
      case TypeKind::Key: {
        MessageCollector collector;
        return expectedKey(*expected.as<KeyType>(), actual, kind, collector);
      }
      case TypeKind::Intersection: {
        const auto& intersection = *expected.as<IntersectionType>();
        // The same protection as for an actual intersection: one that is already being resolved is
        // not resolved again.
        ResolvedIntersections resolving(walkPaths().collected);
        const CorvType* resolved =
            resolving.enter(intersection) ? ctx_.helper.resolveIntersection(intersection.of()) : &expected;
        // What remains an intersection is not split; the whole of it is bound to the actual type
        // in one constraint.
        if (resolved->is<IntersectionType>()) return one(resolved, &actual, kind);
        return collect(*resolved, actual, kind);
      }
      case TypeKind::Union: return expectedUnion(*expected.as<UnionType>(), actual, kind);
      case TypeKind::TypeParameter: {
        const auto& parameter = *expected.as<TypeParameter>();
        // The parameter takes the actual type, and the type is then checked against the bounds as
        // well. For T bounded above by Number, an actual String gives `T = String` merged with the
        // failure of String against Number, so the result has no solution.
        ConstraintSetRef set = one(&expected, &actual, kind);
        if (parameter.top()) set = set->merge(collect(*parameter.top(), actual, Kind::Top), ctx_);
        if (parameter.bottom()) {
          // The lower bound is widened before the check, and both bound checks use Top whatever
          // kind the caller passed.
          set = set->merge(collect(*ctx_.helper.toTopType(*parameter.bottom()), actual, Kind::Top), ctx_);
        }
        if (const auto* failed = set->asNoSolution()) {
          for (const auto& entry : failed->problems()) {
            if (auto* message = core::dynCast<parser::TypeMessage>(entry.message.get())) {
              const CorvType* traced = &expected;
              // The text of the parameter is built only when the trace is read, so the lambda
              // keeps a pointer to the type, which must still be alive by then.
              message->addTrace([traced] { return diag::typeToString(traced); });
            }
          }
        }
        return set;
      }
      case TypeKind::TypeType: {
        if (const auto* value = actual.as<TypeType>()) {
          return collect(*expected.as<TypeType>()->denotedType(), *value->denotedType(), kind);
        }
        MessageCollector collector;
        if (substitutable(actual, expected, &collector)) return ConstrainProblem::empty();
        return mismatch(expected, actual);
      }
      case TypeKind::Function: return expectedFunction(*expected.as<FunctionType>(), actual, kind);
      // The remaining kinds have no parts to bind here, so the relation alone decides between no
      // constraint and a mismatch with its messages.
      default: {
        MessageCollector collector;
        if (substitutable(actual, expected, &collector)) return ConstrainProblem::empty();
        return noSolutionTypeMismatch(expected, actual, collector.errorMessages());
      }
    }
  }

  ConstraintSetRef expectedUnion(const UnionType& expected, const CorvType& actual, Kind kind) {
    // Short unions go straight to the full walk, as does any union when the context carries no
    // index or the index has not been built yet.
    if (ctx_.unions && expected.of().size() > kComparedPairwise) {
      const auto offered = ctx_.unions->members(expected, actual);
      if (offered && offered->mayTake) {
        // A null answer is not yet a failure. The full walk below still has to run, because it
        // gathers the messages of all members.
        if (ConstraintSetRef found = firstValid(*offered->members, *offered->mayTake, actual, kind)) return found;
      }
    }
    std::vector<ConstraintSetRef> valid;
    std::vector<MessageEntry> problems;
    // Nested unions are flattened first, so each member can become an option of its own.
    for (const auto* member : TypeHelper::inlineUnionTypes(expected.of())) {
      ConstraintSetRef set = collect(*member, actual, kind);
      if (const auto* failed = set->asNoSolution()) {
        // A failure against Null adds no message: for `String | Null` and an actual Number only
        // the mismatch with String is told.
        if (member->is<NullType>()) continue;
        applyTrace(failed->problems(), {&expected});
        problems.insert(problems.end(), failed->problems().begin(), failed->problems().end());
      } else {
        valid.push_back(set);
      }
    }
    if (valid.empty()) return NoSolutionSet::make(std::move(problems));
    // A single fitting member is the answer itself. With more, the solver has a choice: `T |
    // String` against String offers `T = String` and a set without constraints.
    if (valid.size() == 1) return valid.front();
    return MultiOptionConstrainProblem::of(valid);
  }

  // What the walk over every member answers when one of the members that may take the value (the
  // others surely give no solution) gives a solution: the solutions in order up to the first
  // without constraints, after which none is read. Null when none gives one: the walk over every
  // member then gathers the problems.
  ConstraintSetRef firstValid(const Types& members, const std::vector<std::uint32_t>& mayTake, const CorvType& actual,
                              Kind kind) {
    std::vector<ConstraintSetRef> valid;
    // The numbers are positions in `members`, so both must come from the same flattened list, as
    // ExpectedUnionLiterals::members hands them out.
    for (std::uint32_t at : mayTake) {
      ConstraintSetRef set = collect(*members[at], actual, kind);
      if (set->asNoSolution()) continue;
      valid.push_back(set);
      if (const auto* problem = set->asProblem(); problem && problem->constraints().empty()) break;
    }
    if (valid.empty()) return nullptr;
    return valid.size() == 1 ? valid.front() : MultiOptionConstrainProblem::of(valid);
  }

  ConstraintSetRef actualParameterBounds(const CorvType& expected, const CorvType& actual, Kind kind) {
    const auto* parameter = actual.as<TypeParameter>();
    // For an expected union each member is walked through collect, which comes back here with that
    // member, so adding the bounds now would repeat them.
    if (!parameter || expected.is<UnionType>() || expected.is<IntersectionType>()) return ConstrainProblem::empty();
    // Against another parameter, expectedSide has already made the constraint between the two.
    // Otherwise the expected type is tied to the parameter here: String against a T bounded above
    // by Number gives `String = T` and `Number < T`.
    ConstraintSetRef set = expected.is<TypeParameter>() ? ConstrainProblem::empty() : one(&expected, &actual, kind);
    if (parameter->bottom()) set = set->merge(one(ctx_.helper.toTopType(*parameter->bottom()), &actual, Kind::Bottom), ctx_);
    if (parameter->top()) set = set->merge(one(parameter->top(), &actual, Kind::Top), ctx_);
    return set;
  }

  ConstraintSetRef expectedObject(const ObjectType& expected, const CorvType& actual, Kind kind,
                                  MessageCollector& collector) {
    // The whole objects are related first. A failure thus ends here with the relation's messages,
    // and the loop below meets only objects known to fit.
    const bool ok = substitutable(actual, expected, &collector);
    const auto* object = actual.as<ObjectType>();
    if (!object || !ok) {
      // The actual type fits without being an object, so there are no properties to pair and the
      // expected ones get their general binding.
      if (ok) return baseConstraints(expected, kind);
      return noSolutionTypeMismatch(expected, actual, collector.errorMessages());
    }
    TypeArena& arena = ctx_.arena();
    MergedSets folded(ctx_);
    const ExpectedProperties candidates(expected.properties(), object->properties().size());
    for (const auto* property : object->properties()) {
      const KeyValuePairType* found =
          candidates.first(*property, [&](const KeyValuePairType& candidate) { return substitutable(*property, candidate); });
      // An actual property that no expected one takes adds nothing; the relation has already
      // accepted the object with it.
      if (!found) continue;
      ConstraintSetRef keys = collect(*found->key(), *property->key(), kind);
      // A key pattern of Nothing names no key: the property is never present, and no value comes of it.
      const CorvType* value = property->value();
      if (property->key()->is<NothingType>()) value = property->key();
      folded.add(keys->merge(collect(*found->value(), *value, kind), ctx_));
    }
    // Only an actual object without properties leaves expected ones to fill, none of them matched.
    if (!object->properties().empty()) return groupByExpected(folded.result(), ctx_);
    CorvType* key = arena.make<KeyType>(arena.make<NameType>());
    // A closed object without properties surely has no value to offer, so its fill is Nothing. An
    // open one may hold anything, so its fill is Any: `{(K): V}` binds V to Nothing in the first
    // case and to Any in the second.
    CorvType* fill = object->close() ? static_cast<CorvType*>(arena.make<NothingType>()) : arena.make<AnyType>();
    // The made types borrow the location of the actual object, so messages about them can point
    // there.
    CorvTypeCloneHelper::copyLocation(actual, *key);
    CorvTypeCloneHelper::copyLocation(actual, *fill);
    for (const auto* property : expected.properties()) {
      if (substitutable(*key, *property->key()) && substitutable(*fill, *property->value())) {
        folded.add(ConstrainProblem::make({Constraint{property->key(), key, kind}, Constraint{property->value(), fill, kind}}));
      }
    }
    return groupByExpected(folded.result(), ctx_);
  }

  ConstraintSetRef expectedKey(const KeyType& expected, const CorvType& actual, Kind kind,
                               MessageCollector& collector) {
    const auto* key = actual.as<KeyType>();
    if (!key) {
      if (substitutable(actual, expected, &collector)) return ConstrainProblem::empty();
      return mismatch(expected, actual);
    }
    std::vector<ConstraintSetRef> attributes;
    for (const auto* attribute : key->attrs()) {
      const NameValuePairType* found = nullptr;
      for (const auto* candidate : expected.attrs()) {
        // The first expected attribute that accepts this one is used, in list order.
        if (substitutable(*attribute, *candidate)) {
          found = candidate;
          break;
        }
      }
      if (!found) {
        // The failure is kept in the list and takes part in the merges below, so the other
        // attributes are still walked.
        attributes.push_back(mismatch(expected, actual));
        continue;
      }
      attributes.push_back(
          collect(*found->name(), *attribute->name(), kind)->merge(collect(*found->value(), *attribute->value(), kind), ctx_));
    }
    // The name's constraints lead and those of the attributes follow in their own order.
    ConstraintSetRef result = collect(*expected.name(), *key->name(), kind);
    for (const auto& set : attributes) result = result->merge(set, ctx_);
    return result;
  }

  // The parameter type, or for a type parameter with a default value a copy bounded above by the
  // widened default.
  const CorvType* parameterType(const FunctionTypeParameter& parameter) const {
    const auto* typeParameter = parameter.wtype->as<TypeParameter>();
    if (!typeParameter || !parameter.defaultValueType) return parameter.wtype;
    // The widened default takes the place of the declared upper bound, while the lower bound, the
    // name and the instance id are carried over.
    return ctx_.arena().make<TypeParameter>(typeParameter->name(), ctx_.helper.toTopType(*parameter.defaultValueType),
                                            typeParameter->bottom(), typeParameter->instanceId());
  }

  static Types parameterTypes(const FunctionType& function) {
    Types types;
    for (const auto& parameter : function.params()) types.push_back(parameter.wtype);
    return types;
  }

  ConstraintSetRef expectedFunction(const FunctionType& expected, const CorvType& actual, Kind kind) {
    const auto* function = actual.as<FunctionType>();
    if (!function) {
      if (substitutable(actual, expected)) return baseConstraints(expected, kind);
      return mismatch(expected, actual);
    }
    if (!function->overloads().empty()) {
      std::vector<ConstraintSetRef> options;
      std::vector<ConstraintSetRef> valid;
      // Each overload is tried against the same expected function. Only those that give a plain
      // problem compete; when none does, the set of the first overload is the answer.
      for (const auto* overload : function->overloads()) {
        options.push_back(collect(expected, *overload, kind));
        if (options.back()->asProblem()) valid.push_back(options.back());
      }
      if (valid.empty()) return options.empty() ? ConstrainProblem::empty() : options.front();
      if (valid.size() == 1) return valid.front();
      return MultiOptionConstrainProblem::of(valid);
    }
    const auto& actualParams = function->params();
    const auto& expectedParams = expected.params();
    std::vector<ConstraintSetRef> parameterSets;
    // Parameters are paired by position up to the shorter list; the difference in length is judged
    // afterwards.
    for (std::size_t i = 0; i < std::min(actualParams.size(), expectedParams.size()); ++i) {
      const CorvType* ta = parameterType(actualParams[i]);
      const CorvType* te = parameterType(expectedParams[i]);
      // The sides are swapped on purpose: the expected function's parameter types are what the
      // actual function will be given. For an actual `(T) -> T` and an expected `(String) -> R`,
      // this gives `T = String`.
      ConstraintSetRef set = collect(*ta, *te, kind);
      // The swapped walk would report the two types the wrong way round, so its failure is
      // replaced by one with the expected parameter as expected.
      if (set->asNoSolution()) set = mismatch(*te, *ta);
      parameterSets.push_back(set);
    }
    std::vector<MessageEntry> arity;
    if (actualParams.size() > expectedParams.size()) {
      const std::size_t surplus = actualParams.size() - expectedParams.size();
      const bool firstOptional = actualParams.front().optional;
      bool required = false;
      for (std::size_t i = 0; i < actualParams.size(); ++i) {
        // Optional parameters may stand at the front or at the end, and the surplus is counted
        // from that side. With two expected parameters, `(a?, b, c)` has `a` as its surplus and is
        // accepted, while `(a, b, c)` has the required `c` and is refused.
        const bool isSurplus = firstOptional ? i < surplus : i >= expectedParams.size();
        if (isSurplus && !actualParams[i].optional) required = true;
      }
      if (required) {
        arity.push_back(MessageEntry{actual.location(), TooManyArgumentMessage::make(parameterTypes(expected),
                                                                                     parameterTypes(*function),
                                                                                     &expected, &actual)});
      }
    } else if (actualParams.empty() && !expectedParams.empty()) {
      // Only a function without parameters refuses arguments: a call drops those past the last one.
      arity.push_back(MessageEntry{actual.location(), NotEnoughArgumentMessage::make(parameterTypes(expected),
                                                                                     parameterTypes(*function),
                                                                                     &expected, &actual)});
    }
    // A wrong number of parameters outweighs the collected parameter sets, which are dropped
    // unmerged.
    if (!arity.empty()) return noSolutionTypeMismatch(expected, actual, std::move(arity));
    // Results keep the usual direction, unlike the parameters, and their constraints come first in
    // the merged set.
    ConstraintSetRef result = collect(*expected.returnType(), *function->returnType(), kind);
    for (const auto& set : parameterSets) result = result->merge(set, ctx_);
    return result;
  }

  const SolverContext& ctx_;
  // One guard serves the whole walk, so a recursive pair is recognised however deep it is met
  // again.
  DoubleRecursionDetector<ConstraintSetRef> guard_;
};

}  // namespace

std::optional<ExpectedUnionLiterals::Members> ExpectedUnionLiterals::members(const UnionType& expected,
                                                                            const CorvType& actual) {
  Met& met = unions_[&expected];
  // A union met for the first time is only counted. The list and the index are built at the second
  // meeting, so a union checked once does not pay for them.
  if (++met.times < 2) return std::nullopt;
  if (!met.index) {
    // This is the same flattening the full walk in expectedUnion uses, so both see the members in
    // the same order.
    met.members = TypeHelper::inlineUnionTypes(expected.of());
    met.index.emplace(met.members);
  }
  // The answer points to the stored list and does not copy it, so it must not be kept longer than
  // this entry.
  return Members{&met.members, met.index->mayTake(actual)};
}

ConstraintSetRef collectConstrains(const CorvType& expected, const CorvType& actual, const SolverContext& ctx,
                                   ConstraintKind kind) {
  Collection collection(ctx);
  return collection.collect(expected, actual, kind);
}

// A shortcut for the commonest case, with the result the full walk would give: an unbounded T
// against String is just `T = String`. Nullopt means that collectConstrains is needed, because the
// actual type would be resolved, split or bring bounds of its own. A change to how collect treats
// a bare parameter must be repeated here.
std::optional<Constraint> plainParameterConstraint(const CorvType& expected, const CorvType& actual,
                                                   const SolverContext& ctx) {
  const auto* parameter = expected.as<TypeParameter>();
  if (!parameter || parameter->top() || parameter->bottom() || actual.isReference() || actual.is<UnionType>() ||
      actual.is<IntersectionType>() || actual.is<DynamicReturnType>() || actual.is<TypeParameter>()) {
    return std::nullopt;
  }
  // The two calls count the same steps as the full walk, so taking the shortcut does not alter the
  // progress count.
  ctx.progress();  // the walk's step
  ctx.progress();  // the merge with the actual side's bounds (none)
  return Constraint{&expected, &actual, ConstraintKind::Assignment};
}

ConstraintSetRef collectBaseConstraints(const CorvType& expected, const SolverContext& ctx, ConstraintKind kind) {
  Collection collection(ctx);
  return collection.baseConstraints(expected, kind);
}

}  // namespace corvane::ts
