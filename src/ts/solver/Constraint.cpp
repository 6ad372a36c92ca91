/*
 * Turns what the solver has learned about type parameters into types. A Constraint relates a
 * declared side to an actual one, and a Substitution maps parameter objects to their solutions.
 * substitute replaces the parameters of a type and asks the context's inference for the result of
 * a dynamic return; apply, update and compose are built on it. A re-inferred result then passes
 * through replaceRecursiveDefinitionIfRequired, where placeholders of the same function nested in
 * other types become Any. Input types are left unchanged, and new ones are made in the arena of
 * the SolverContext.
 */
#include "ts/solver/Constraint.h"

#include <algorithm>
#include <functional>
#include <stdexcept>

#include "ts/CorvTypeTraverse.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeHelper.h"
#include "ts/Types.h"
#include "ts/solver/ConstraintSet.h"

namespace corvane::ts {

TypeArena& SolverContext::arena() const { return helper.arena(); }
void SolverContext::progress() const { helper.progress(); }

std::string_view Constraint::constrainKind(ConstraintKind kind) {
  switch (kind) {
    case ConstraintKind::Assignment: return " = ";
    case ConstraintKind::Top: return " < ";
    case ConstraintKind::Bottom: return " > ";
  }
  // Reached only by a value outside the three enumerators, for instance one cast from an integer.
  // The switch has no default, so a compiler can warn when a new kind lacks its text.
  throw std::logic_error("unknown constraint kind");
}

std::string Constraint::toString() const {
  return expectedType->toString(false, true) + std::string(constrainKind(constraintType)) +
         actualType->toString(false, true);
}

// The test is by address, so another parameter that merely has the same name does not count.
bool Constraint::isNestedIn(const TypeParameter& parameter, const CorvType& type) {
  return CorvTypeTraverse::exists(
      type, [&](const CorvType& t) { return &t == &parameter; }, nullptr, kindBit(TypeKind::TypeParameter));
}

// A null entry stands for a function parameter without a type and does not block: `{null, String}`
// counts as substituted.
bool Constraint::areArgumentsSubstituted(const Types& arguments) {
  for (const auto* argument : arguments) {
    if (argument && isDynamicTypeParameter(*argument)) return false;
  }
  return true;
}

// --- Substitution.

namespace {

// std::less gives a total order over pointers to unrelated objects, which the built-in `<` does
// not promise. That order can differ between runs, so it serves look-ups and must not reach any
// output.
bool beforeParameter(const Substitution::Entry& a, const Substitution::Entry& b) {
  return std::less<>()(a.first, b.first);
}

}  // namespace

Substitution::Substitution(std::vector<Entry> solutions) : solutions_(std::move(solutions)) {
  if (solutions_.size() <= kSearchedInPlace) return;
  // The copy is sorted, not the list itself, because solutions_ has to keep its insertion order
  // for printing, comparing and composing.
  std::vector<Entry> sorted = solutions_;
  // The stable sort leaves entries of one parameter in insertion order, and std::unique keeps the
  // first of them. A look-up in the index therefore finds the same entry as the scan of a short
  // list: with `T -> String, T -> Number` both give String.
  std::stable_sort(sorted.begin(), sorted.end(), beforeParameter);
  sorted.erase(std::unique(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.first == b.first; }),
               sorted.end());
  // Copies of the substitution share this one index, which works because neither the index nor
  // solutions_ changes after construction.
  byParameter_ = std::make_shared<const std::vector<Entry>>(std::move(sorted));
}

const CorvType* Substitution::solutionFor(const TypeParameter& parameter) const {
  if (byParameter_) {
    const Entry key{&parameter, nullptr};
    auto found = std::lower_bound(byParameter_->begin(), byParameter_->end(), key, beforeParameter);
    // lower_bound stops at the first entry not below the key, which may belong to another
    // parameter, so the address is checked before the solution is used.
    return found != byParameter_->end() && found->first == &parameter ? found->second : nullptr;
  }
  for (const auto& [key, value] : solutions_) {
    if (key == &parameter) return value;
  }
  return nullptr;
}

// Order counts: `T -> String, R -> Number` differs from `R -> Number, T -> String`. Parameters are
// compared by address and solutions by equalTypes.
bool operator==(const Substitution& a, const Substitution& b) {
  if (a.solutions_.size() != b.solutions_.size()) return false;
  for (std::size_t i = 0; i < a.solutions_.size(); ++i) {
    if (a.solutions_[i].first != b.solutions_[i].first ||
        !equalTypes(a.solutions_[i].second, b.solutions_[i].second)) {
      return false;
    }
  }
  return true;
}

const CorvType* Substitution::substitute(const CorvType& type, const Substitution& substitution,
                                         const SolverContext& ctx, bool resolveDR,
                                         parser::MessageCollector& collector) {
  // The rule reaches the walk's state through one pointer, so the rule object fits the function
  // wrapper's own room (no heap block per substitution).
  struct Walk {
    const Substitution& substitution;
    const SolverContext& ctx;
    bool resolveDR;
    parser::MessageCollector& collector;
  } const walk{substitution, ctx, resolveDR, collector};
  CorvTypeTraverse::Rule rule = [&walk](const CorvType& part) -> const CorvType* {
    const Substitution& substitution = walk.substitution;
    const SolverContext& ctx = walk.ctx;
    const bool resolveDR = walk.resolveDR;
    parser::MessageCollector& collector = walk.collector;
    TypeArena& arena = ctx.arena();
    if (const auto* parameter = part.as<TypeParameter>()) {
      const CorvType* solution = substitution.solutionFor(*parameter);
      if (!solution) return parameter;
      // Following a tie could go round without end: with `T -> R, R -> T`, T becomes R and stays
      // there.
      if (solution->is<TypeParameter>()) return solution;
      // A solution may hold further parameters, so it is substituted in turn: with `T -> Array<R>,
      // R -> String`, T becomes Array<String>. A solution must not hold its own parameter,
      // directly or through others, since this recursion would not end on `T -> Array<T>`.
      return substitute(*solution, substitution, ctx, resolveDR, collector);
    }
    if (const auto* dynamic = part.as<DynamicReturnType>()) {
      const std::vector<FunctionTypeParameter>& declared = dynamic->typeParameters();
      Types arguments;
      arguments.reserve(declared.size());
      for (const auto& parameter : declared) {
        // An untyped parameter keeps its place as null, so arguments and declared parameters stay
        // aligned by index.
        arguments.push_back(parameter.wtype ? substitute(*parameter.wtype, substitution, ctx, resolveDR, collector)
                                            : nullptr);
      }
      // The parameters with the substituted types, listed only for a result left dynamic.
      auto rebuilt = [&]() -> const CorvType* {
        std::vector<FunctionTypeParameter> parameters;
        parameters.reserve(declared.size());
        for (std::size_t i = 0; i < declared.size(); ++i) {
          parameters.push_back(declared[i]);
          parameters.back().wtype = arguments[i];
        }
        CorvType* copy =
            arena.make<DynamicReturnType>(std::move(parameters), dynamic->node(), dynamic->name(), dynamic->origin());
        CorvTypeCloneHelper::copyLocation(*dynamic, *copy);
        return copy;
      };
      // While an argument is still unknown, or there is no inference to ask, the return stays
      // dynamic but carries the argument types found so far. A later substitution can then
      // continue from there.
      if (!Constraint::areArgumentsSubstituted(arguments) || !ctx.inference) return rebuilt();
      auto result = ctx.inference->resolveReturnType(arguments, nullptr, *dynamic, resolveDR, collector);
      // Both an empty optional and a null type inside it mean that no result was found.
      if (!result || !*result) return rebuilt();
      return replaceRecursiveDefinitionIfRequired(dynamic->node(), **result, ctx);
    }
    return nullptr;
  };
  // A key pattern's solution is a key: one that names none (a criteria answering Any, an unresolved
  // dynamic return) makes the keys any key, as the keys of a computed object are.
  return CorvTypeTraverse::treeMap(&type, rule, ctx.arena(), true,
                                   kindBit(TypeKind::TypeParameter) | kindBit(TypeKind::DynamicReturn));
}

// Without a collector the messages of the re-inference go to a scratch one and are dropped with
// it.
const CorvType* Substitution::apply(const SolverContext& ctx, const CorvType& type,
                                    parser::MessageCollector* collector) const {
  if (collector) return substitute(type, *this, ctx, false, *collector);
  parser::MessageCollector scratch;
  return substitute(type, *this, ctx, false, scratch);
}

std::vector<Constraint> Substitution::update(const SolverContext& ctx,
                                             const std::vector<Constraint>& constraints) const {
  std::vector<Constraint> result;
  for (const auto& constraint : constraints) {
    ctx.progress();
    Constraint substituted{apply(ctx, *constraint.expectedType), apply(ctx, *constraint.actualType),
                           constraint.constraintType};
    result.push_back(substituted);
    // The test looks at the actual type before substitution. Once a dynamic return is resolved it
    // can have parts to bind, so it is collected again: `Array<T> = <dynamic>` that resolves to
    // Array<String> also yields `T = String`.
    if (!constraint.actualType->is<DynamicReturnType>()) continue;
    ConstraintSetRef again =
        collectConstrains(*substituted.expectedType, *substituted.actualType, ctx, ConstraintKind::Assignment);
    // Only a plain problem adds constraints. For a set of options or a failure, the substituted
    // constraint above stands alone.
    if (const auto* problem = again->asProblem()) {
      for (const auto& c : problem->constraints()) {
        // A return that is still dynamic is collected into the very constraint just added, which
        // must not be listed twice.
        if (!(c == substituted)) result.push_back(c);
      }
    }
  }
  return result;
}

// For example, `T -> Array<R>` composed with `R -> String` gives `T -> Array<String>, R ->
// String`.
Substitution Substitution::compose(const SolverContext& ctx, const Substitution& other) const {
  // A parameter that `other` ties to another parameter alone (the pair `T -> R, R -> T` of a
  // constraint between two parameters) is not solved yet: this one's solution of it, a type that is
  // no parameter, replaces the tie, and reaches the parameters `other` ties to it.
  auto solves = [](const CorvType* solution) { return solution && !solution->is<TypeParameter>(); };
  std::vector<Entry> merged;
  for (const auto& [key, value] : solutions_) {
    const CorvType* known = other.solutionFor(*key);
    if (known && (solves(known) || !solves(value))) continue;  // other's entry replaces this one
    merged.emplace_back(key, other.apply(ctx, *value));
  }
  for (const auto& entry : other.solutions_) {
    const auto* tie = entry.second->as<TypeParameter>();
    if (!tie) {
      merged.push_back(entry);
      continue;
    }
    // The first loop has already added this parameter with its real solution, so the tie would be
    // a second entry for it.
    if (solves(solutionFor(*entry.first))) continue;  // solved above
    const CorvType* solution = solutionFor(*tie);
    // With `T -> String` here and `T -> R, R -> T` in `other`, the first loop keeps `T -> String`,
    // the tie of T is skipped, and R takes T's solution: `T -> String, R -> String`.
    merged.emplace_back(entry.first, solves(solution) ? other.apply(ctx, *solution) : entry.second);
  }
  return Substitution(std::move(merged));
}

std::string Substitution::toString() const {
  std::string text = "Substitution(Map(";
  for (std::size_t i = 0; i < solutions_.size(); ++i) {
    if (i > 0) text += ", ";
    text += solutions_[i].first->toString() + " -> " + solutions_[i].second->toString();
  }
  return text + "))";
}

// --- Recursive definitions and widening.

const CorvType* replaceRecursiveDefinitionIfRequired(const parser::AstNode* functionNode, const CorvType& value,
                                                     const SolverContext& ctx) {
  // A result that is the function's own placeholder stays, and the union branch applies the same
  // rule to each member. So `String | <own> | Array<<own>>` becomes `String | <own> | Array<Any>`.
  if (const auto* dynamic = value.as<DynamicReturnType>(); dynamic && dynamic->node() == functionNode) return &value;
  if (const auto* join = value.as<UnionType>()) {
    const Types& of = join->of();
    // The replaced members, listed from the first change on (no list while they all stay).
    Types members;
    bool changed = false;
    for (std::size_t i = 0; i < of.size(); ++i) {
      const CorvType* replaced = replaceRecursiveDefinitionIfRequired(functionNode, *of[i], ctx);
      if (!changed && replaced != of[i]) {
        changed = true;
        members.reserve(of.size());
        // The members before this one were unchanged and not yet listed, so they are copied in now
        // to keep the order.
        members.assign(of.begin(), of.begin() + static_cast<std::ptrdiff_t>(i));
      }
      if (changed) members.push_back(replaced);
    }
    // The members of a union unify made, unchanged, unify as they are.
    if (!changed && join->unified()) return ctx.helper.reunified(*join);
    return changed ? ctx.helper.unify(std::move(members)) : ctx.helper.unify(of);
  }
  return replaceRecursiveDefinition(value, functionNode, ctx);
}

namespace {

// Whether the type map below may meet a dynamic return: the parts it walks (a reference's type
// arguments, not its target; a function's parameters, defaults, result and overloads). Without
// one, its rule answers nothing anywhere and the map gives the type itself.
bool reachesDynamicReturn(const CorvType* type) {
  // Callers pass optional parts, such as the type or the default of a parameter, without testing
  // them for null.
  if (!type) return false;
  auto any = [](const auto& parts) {
    return std::any_of(parts.begin(), parts.end(), [](const auto* part) { return reachesDynamicReturn(part); });
  };
  switch (type->kind()) {
    // Any function's placeholder counts, not only the one searched for. A needless yes merely
    // costs a walk that changes nothing.
    case TypeKind::DynamicReturn: return true;
    case TypeKind::Array: return reachesDynamicReturn(type->as<ArrayType>()->of());
    case TypeKind::TypeType: return reachesDynamicReturn(type->as<TypeType>()->denotedType());
    case TypeKind::Union: return any(type->as<UnionType>()->of());
    case TypeKind::Intersection: return any(type->as<IntersectionType>()->of());
    case TypeKind::Object: return any(type->as<ObjectType>()->properties());
    case TypeKind::KeyValuePair: {
      const auto& pair = *type->as<KeyValuePairType>();
      return reachesDynamicReturn(pair.key()) || reachesDynamicReturn(pair.value());
    }
    case TypeKind::Key: {
      const auto& key = *type->as<KeyType>();
      return reachesDynamicReturn(key.name()) || any(key.attrs());
    }
    case TypeKind::NameValuePair: {
      const auto& pair = *type->as<NameValuePairType>();
      return reachesDynamicReturn(pair.name()) || reachesDynamicReturn(pair.value());
    }
    case TypeKind::Function: {
      const auto& function = *type->as<FunctionType>();
      for (const auto& parameter : function.params()) {
        if (reachesDynamicReturn(parameter.wtype) || reachesDynamicReturn(parameter.defaultValueType)) return true;
      }
      return reachesDynamicReturn(function.returnType()) || any(function.overloads());
    }
    case TypeKind::SimpleReference: {
      const auto& reference = *type->as<SimpleReferenceType>();
      return reference.typeParams() && any(*reference.typeParams());
    }
    case TypeKind::TypeSelector: return reachesDynamicReturn(type->as<TypeSelectorType>()->referencedType());
    // This switch has to keep up with the parts treeMap walks. If the map entered a kind that is
    // missing here, placeholders below it would be left in place.
    default: return false;
  }
}

}  // namespace

const CorvType* replaceRecursiveDefinition(const CorvType& value, const parser::AstNode* functionNode,
                                           const SolverContext& ctx) {
  // Most results hold no placeholder: the map would rebuild nothing.
  if (!reachesDynamicReturn(&value)) return &value;
  // The rule reaches its state through one pointer, so the function wrapper holds it in place.
  struct Walk {
    TypeArena& arena;
    const parser::AstNode* functionNode;
    const CorvTypeTraverse::Rule* rule;
  };
  // The rule is declared before the walk that holds its address and is assigned afterwards,
  // because it calls treeMap with itself for the parameters of other placeholders. Both locals
  // must stay alive until the final treeMap returns.
  CorvTypeTraverse::Rule rule;
  const Walk walk{ctx.arena(), functionNode, &rule};
  rule = [&walk](const CorvType& part) -> const CorvType* {
    TypeArena& arena = walk.arena;
    const auto* dynamic = part.as<DynamicReturnType>();
    if (!dynamic) return nullptr;
    if (dynamic->node() == walk.functionNode) {
      // Any takes over the location, optional mark, parent key and metadata of the placeholder, so
      // what surrounds the replaced part still reads the same details from it.
      CorvType* any = arena.make<AnyType>();
      CorvTypeCloneHelper::copyLocation(part, *any);
      any->withOptional(part.isOptional());
      any->parentKey(part.parentKey());
      part.copyMetadataTo(*any);
      return any;
    }
    // Another function's placeholder: its parameter types are searched as well.
    std::vector<FunctionTypeParameter> parameters = dynamic->typeParameters();
    bool changed = false;
    for (auto& parameter : parameters) {
      if (!parameter.wtype) continue;
      const CorvType* mapped = CorvTypeTraverse::treeMap(parameter.wtype, *walk.rule, arena);
      changed = changed || mapped != parameter.wtype;
      parameter.wtype = mapped;
    }
    // The part itself is the answer here, not null, which keeps the original object when none of
    // its parameter types changed.
    if (!changed) return &part;
    CorvType* rebuilt = arena.make<DynamicReturnType>(std::move(parameters), dynamic->node(), dynamic->name(), dynamic->origin());
    CorvTypeCloneHelper::copyLocation(part, *rebuilt);
    return rebuilt;
  };
  return CorvTypeTraverse::treeMap(&value, rule, ctx.arena());
}

}  // namespace corvane::ts
