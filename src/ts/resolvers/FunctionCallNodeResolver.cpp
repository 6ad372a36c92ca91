#include "ts/resolvers/FunctionCallNodeResolver.h"

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <stdexcept>
#include <unordered_set>

#include "core/Casting.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "ts/CorvTypeTraverse.h"
#include "ts/CustomTypeResolver.h"
#include "ts/MemberCoverIndex.h"
#include "ts/ReferenceTypes.h"
#include "ts/TypeCoercer.h"
#include "ts/TypeDiagnostics.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CryptoTaintAnalyzer.h"
#include "ts/graph/FunctionTypeHelper.h"
#include "ts/graph/TypeNode.h"
#include "ts/resolvers/SelectorRules.h"
#include "ts/resolvers/UnionSelections.h"
#include "ts/solver/ConstraintSet.h"

namespace corvane::ts {

namespace {

using parser::CandidateProblem;
using parser::MessageEntry;

// A copy of an upstream type placed at `location` (type parameters keep their identity and place).
// A type already at that very location (an argument whose node located its own result there) is
// answered as it is: its copy would be equal to it.
const CorvType* relocated(TypeArena& arena, const CorvType& type, const parser::CorvLocationRef& location) {
  if (type.location().get() == location.get()) return &type;
  CorvType* copy = CorvTypeCloneHelper::copy(arena, type);
  if (copy == &type) return &type;
  copy->withLocation(location);
  return copy;
}

// Adds the type parameters of a candidate's declared parameter types: the ones its check treats as
// having no implicit bound. A set of the check, never a mark on the shared signature.
void addNoImplicitBoundsOf(const FunctionType& candidate, NoImplicitBounds& bounds) {
  for (const auto& parameter : candidate.params()) {
    if (!parameter.wtype) continue;
    CorvTypeTraverse::shallowCollectAll(parameter.wtype, [&](const CorvType& part) {
      if (const auto* typeParameter = part.as<TypeParameter>()) bounds.insert(typeParameter);
    });
  }
}

// The union a type is, or stands for through plain aliases (`type T = A | B`); null for any other.
// A generic alias's union, or one over type parameters, is left whole: its alternatives are solved
// together.
const UnionType* unionBehind(const CorvType* type) {
  if (!type->isReference()) return type->as<UnionType>();
  if (const ChainEnd chain = followChain(*type); chain.end) {
    if (!chain.plain) return nullptr;
    type = chain.end;
  }
  std::unordered_set<const CorvType*> seen;
  while (type && type->isReference()) {
    const auto* reference = type->as<SimpleReferenceType>();
    if (!reference || reference->typeParams() || !seen.insert(type).second) return nullptr;
    type = reference->resolveType();
  }
  const auto* union_ = type ? type->as<UnionType>() : nullptr;
  if (!union_) return nullptr;
  bool overParameters = false;
  CorvTypeTraverse::shallowCollectAll(
      union_, [&](const CorvType& part) { overParameters |= part.is<TypeParameter>(); }, kindBit(TypeKind::TypeParameter));
  return overParameters ? nullptr : union_;
}

std::string traceText(const std::string& name, const FunctionType* candidate) {
  return name + diag::typeText(candidate);
}

void addTrace(parser::Message& message, const std::string& name, const FunctionType* candidate) {
  if (auto* typed = core::dynCast<parser::TypeMessage>(&message)) {
    typed->addTrace([name, candidate] { return traceText(name, candidate); });
  }
}

// Calls `each` with every combination of one alternative per argument, the first argument varying
// slowest, one combination at a time (their number is the product of the unions' widths), with the
// places of its alternatives, until `each` answers false.
template <class Each>
void forEachCombination(const std::vector<Types>& alternatives, Each&& each) {
  for (const Types& choices : alternatives) {
    if (choices.empty()) return;
  }
  std::vector<std::size_t> at(alternatives.size(), 0);
  Types combination;
  combination.reserve(alternatives.size());
  for (const Types& choices : alternatives) combination.push_back(choices.front());
  for (;;) {
    if (!each(static_cast<const Types&>(combination), static_cast<const std::vector<std::size_t>&>(at))) return;
    // The next combination: the last argument that has a next alternative takes it, the ones after
    // it start again; none left, all were made.
    std::size_t i = alternatives.size();
    for (;;) {
      if (i == 0) return;
      --i;
      if (++at[i] < alternatives[i].size()) break;
      at[i] = 0;
      combination[i] = alternatives[i].front();
    }
    combination[i] = alternatives[i][at[i]];
  }
}

}  // namespace

// What the report of a refused call reads of its failed records, gathered as they come: the two
// problems it can show (the fewest messages first, else the earlier), how many problems there are
// and the span from the earliest start to the latest end of their messages' locations. The others
// are counted, not kept: a refusal of many combinations holds two problems, not each one's.
class FunctionCallNodeResolver::Refusals {
 public:
  // Adds the problems of a failed record (those of an unsatisfied type argument wrapped, the
  // irrelevant dropped), each standing for `times` equal ones; `first`, when given, keeps the first
  // of the fewest messages it and this record hold.
  void add(ResolutionResult record, std::size_t times = 1, std::optional<CandidateProblem>* first = nullptr) {
    refused_ = true;
    std::vector<CandidateProblem> problems;
    problems.reserve(record.problems.size());
    for (auto& problem : record.problems) {
      if (record.typeArgumentsSatisfied) {
        problems.push_back(std::move(problem));
        continue;
      }
      CandidateProblem wrapped{problem.signature, {}};
      for (const auto& entry : problem.messages) {
        auto* typed = core::dynCast<parser::TypeMessage>(entry.message.get());
        if (!typed) {
          wrapped.messages.push_back(entry);
          continue;
        }
        wrapped.messages.push_back(MessageEntry{entry.location, UnfulfilledConstraint::make(Ref<parser::TypeMessage>(typed))});
      }
      problems.push_back(std::move(wrapped));
    }
    for (auto& problem : FunctionCallNodeResolver::filterIrrelevantProblems(std::move(problems))) {
      count_ += times;
      for (const auto& entry : problem.messages) {
        if (!entry.location) continue;
        if (!first_ || entry.location->startPosition()->index() < first_->startPosition()->index()) {
          first_ = entry.location;
        }
        if (!last_ || entry.location->endPosition()->index() > last_->endPosition()->index()) last_ = entry.location;
      }
      if (first && (!*first || problem.messages.size() < (*first)->messages.size())) *first = problem;
      offer(std::move(problem));
    }
  }

  // Offers a problem that comes next in order for the shown two alone: a repeat of one added,
  // which the count already holds.
  void offer(CandidateProblem problem) {
    const auto later = std::upper_bound(shown_.begin(), shown_.end(), problem.messages.size(),
                                        [](std::size_t size, const CandidateProblem& p) { return size < p.messages.size(); });
    if (later == shown_.end() && shown_.size() == 2) return;
    shown_.insert(later, std::move(problem));
    if (shown_.size() > 2) shown_.pop_back();
  }

  bool any() const { return refused_; }
  const std::vector<CandidateProblem>& shown() const { return shown_; }
  std::size_t count() const { return count_; }

  parser::CorvLocationRef span() const {
    if (!first_) {
      const auto& unknown = parser::UnknownLocation::ref();
      return parser::CorvLocation::make(unknown->startPosition(), unknown->endPosition(), unknown->resourceName());
    }
    return parser::CorvLocation::make(first_->startPosition(), last_->endPosition(), first_->resourceName());
  }

 private:
  std::vector<CandidateProblem> shown_;
  std::size_t count_ = 0;
  parser::CorvLocationRef first_;
  parser::CorvLocationRef last_;
  bool refused_ = false;
};

namespace {

using Refusals = FunctionCallNodeResolver::Refusals;

void reportFailure(const FunctionType& functionType, const Types& argumentTypes, const Refusals& refusals,
                   TypeNode& node, CorvTypeResolutionContext& context) {
  const std::string name = functionType.name() ? *functionType.name() : FunctionCallNodeResolver::calculateFunctionName(node);
  const std::vector<CandidateProblem>& problems = refusals.shown();
  const std::size_t more = refusals.count() - problems.size();
  if (refusals.count() == 1 && problems.front().messages.size() == 1) {
    const MessageEntry& only = problems.front().messages.front();
    const FunctionType* candidate = problems.front().signature;
    if (const auto* dynamic = core::dynCast<parser::InvalidDynamicReturnMessage>(only.message.get())) {
      context.error(dynamic->reason(), node, dynamic->messageLocation());
      return;
    }
    if (core::dynCast<parser::TypeMessage>(only.message.get())) {
      addTrace(*only.message, name, candidate);
      context.error(only.message, node, only.location);
      return;
    }
    auto message = InvalidMethodTypesMessage::make(name, argumentTypes, problems, more);
    addTrace(*message, name, candidate);
    context.error(message, node, only.location);
    return;
  }
  context.error(InvalidMethodTypesMessage::make(name, argumentTypes, problems, more), node, refusals.span());
}

void addCardinalityErrors(const Types& argumentTypes, const Types& typeArguments,
                          std::span<const FunctionType* const> candidates, const FunctionType& functionType,
                          TypeNode& node, CorvTypeResolutionContext& context) {
  // The callee's type is the function edge's; a rule typing an operator or a case as a call has no
  // such edge, and the signature stands for it.
  const CorvType* callee = &functionType;
  if (Edge* edge = node.incomingEdge(EdgeLabels::FUNCTION_LABEL); edge && edge->incomingTypeDefined()) {
    callee = edge->incomingType();
  }
  for (const FunctionType* candidate : candidates) {
    Types all;
    Types required;
    for (const auto& parameter : candidate->params()) {
      all.push_back(parameter.wtype);
      if (!parameter.optional) required.push_back(parameter.wtype);
    }
    if (argumentTypes.size() > all.size()) {
      context.error(TooManyArgumentMessage::make(all, argumentTypes, candidate, callee), node);
    } else if (argumentTypes.size() < required.size()) {
      context.error(NotEnoughArgumentMessage::make(required, argumentTypes, candidate, callee), node);
    } else if (!typeArguments.empty() && typeArguments.size() != candidate->typeParams().size()) {
      context.error(InvalidAmountTypeParametersMessage::make(static_cast<std::int32_t>(candidate->typeParams().size()),
                                                             static_cast<std::int32_t>(typeArguments.size()),
                                                             candidate, callee),
                    node);
    }
  }
}

// Each argument's abstract type parameters (but the untyped functions' own) replaced by copies
// numbered for this call. A copy of a parameter without implicit bound has none either.
Types freshTypeParameters(const Types& argumentTypes, CorvTypeResolutionContext& context) {
  const SolverContext& solver = context.solverContext();
  Types result;
  for (const CorvType* argument : argumentTypes) {
    std::vector<Substitution::Entry> copies;
    for (const TypeParameter* parameter : TypeHelper::collectAbstractTypeParameters(*argument)) {
      if (FunctionTypeHelper::isDynamicTypeParameter(*parameter)) continue;
      const auto* copy = solver.arena().make<TypeParameter>(parameter->name(), parameter->top(), parameter->bottom(),
                                                            ConcreteTypeParamInstanceCounter::nextId());
      context.copyNoImplicitBound(*parameter, *copy);
      copies.emplace_back(parameter, copy);
    }
    result.push_back(copies.empty() ? argument : Substitution(std::move(copies)).apply(solver, *argument));
  }
  return result;
}

// A leaf argument type with nothing on it that a parameter check or the taint checks would read.
bool plainLeaf(const CorvType& type) {
  if (!type.is<NumberType>() && !type.is<StringType>() && !type.is<BooleanType>()) return false;
  if (type.isOptional()) return false;
  const auto& metadata = type.storedMetadata();
  const auto& constraints = type.storedMetadataConstraints();
  return (!metadata || metadata->empty()) && (!constraints || constraints->empty());
}

// A return type with no parameters in it for a solution to bind.
bool plainLeafOrAny(const CorvType& type) {
  return type.is<AnyType>() || type.is<NumberType>() || type.is<StringType>() || type.is<BooleanType>();
}

// Whether a parameter of type `parameter` takes an argument of the plain leaf type `argument` as
// it is, with nothing to solve: Any, or the same kind without a literal.
bool takesAsIs(const CorvType& parameter, const CorvType& argument) {
  if (parameter.storedMetadata() || parameter.storedMetadataConstraints() || parameter.isOptional()) return false;
  if (parameter.is<AnyType>()) return true;
  if (parameter.kind() != argument.kind()) return false;
  if (const auto* number = parameter.as<NumberType>()) return !number->value();
  if (const auto* text = parameter.as<StringType>()) return !text->value();
  const auto* boolean = parameter.as<BooleanType>();
  return boolean && !boolean->value() && !argument.as<BooleanType>()->value() && !boolean->constraints() &&
         !argument.as<BooleanType>()->constraints();
}

// Whether a candidate of the arguments' count surely fails the search's exact pass: it takes every
// argument at its place (no optional or defaulted parameter) and one of its parameters is an array
// type where the argument is a plain leaf, which no text, number or boolean is assignable to
// without a coercion. `++`'s first overload (two arrays) is refused so for two strings.
bool surelyRefusedAsIs(const FunctionType& candidate, std::span<const CorvType* const> arguments) {
  const auto& params = candidate.params();
  if (params.size() != arguments.size()) return false;
  bool refused = false;
  for (std::size_t i = 0; i < params.size(); ++i) {
    if (params[i].optional || params[i].defaultValueType || !params[i].wtype) return false;
    const CorvType& parameter = *params[i].wtype;
    if (parameter.is<ArrayType>() && !parameter.isOptional() && plainLeaf(*arguments[i])) refused = true;
  }
  return refused;
}

// The candidate the search's exact pass chooses with an empty solution and no coercion, when the
// candidates before it surely fail that pass (`surelyRefusedAsIs`) and it has no type parameters and
// no rule of its own, its return type is a leaf of no parameters, and it takes every argument (each
// a plain leaf) as it is. Null otherwise: the whole search decides.
const FunctionType* plainFirstCandidate(const FunctionType& function, std::span<const CorvType* const> arguments,
                                        std::span<const CorvType* const> typeArguments) {
  if (!typeArguments.empty()) return nullptr;
  const auto choose = [&](const FunctionType& candidate) -> const FunctionType* {
    if (!candidate.typeParams().empty() || candidate.customReturnTypeResolver() || !candidate.returnType()) return nullptr;
    if (!plainLeafOrAny(*candidate.returnType())) return nullptr;
    const auto& params = candidate.params();
    if (params.size() != arguments.size()) return nullptr;
    for (std::size_t i = 0; i < params.size(); ++i) {
      if (params[i].optional || params[i].defaultValueType || !params[i].wtype) return nullptr;
      if (!plainLeaf(*arguments[i]) || !takesAsIs(*params[i].wtype, *arguments[i])) return nullptr;
    }
    return &candidate;
  };
  if (function.overloads().empty()) return choose(function);
  for (const FunctionType* candidate : function.overloads()) {
    // Overloads of another count are no candidates; taking no type arguments, every count of type
    // parameters is.
    if (!FunctionCallNodeResolver::checkParametersCount(arguments.size(), candidate->params())) continue;
    if (const FunctionType* chosen = choose(*candidate)) return chosen;
    if (!surelyRefusedAsIs(*candidate, arguments)) return nullptr;
  }
  return nullptr;
}

// How a parameter takes a plain object: every one (Any, an open object of no properties), none (a
// kind no object is), or some.
enum class ObjectFit { Every, None, Some };

ObjectFit objectFit(const CorvType& parameter) {
  if (!parameter.surelyWithoutMetadata()) return ObjectFit::Some;
  switch (parameter.kind()) {
    case TypeKind::Any: return ObjectFit::Every;
    case TypeKind::Object: {
      const auto* object = parameter.as<ObjectType>();
      return !object->close() && object->properties().empty() ? ObjectFit::Every : ObjectFit::Some;
    }
    case TypeKind::Null:
    case TypeKind::Binary:
    case TypeKind::Regex:
    case TypeKind::Range:
    case TypeKind::Period:
    case TypeKind::DateTime:
    case TypeKind::LocalDateTime:
    case TypeKind::LocalDate:
    case TypeKind::LocalTime:
    case TypeKind::Time:
    case TypeKind::TimeZone:
    case TypeKind::String:
    case TypeKind::Uri:
    case TypeKind::Boolean:
    case TypeKind::Number:
    case TypeKind::Array:
    case TypeKind::Name: return ObjectFit::None;
    default: return ObjectFit::Some;
  }
}

// Whether the candidates choose for an open object in the first of two places by the second
// argument alone: no type parameters, no metadata on the parameters, and each first parameter
// takes every plain object or none.
bool choosesBySecond(const std::vector<const FunctionType*>& candidates) {
  for (const FunctionType* candidate : candidates) {
    const auto& parameters = candidate->params();
    if (!candidate->typeParams().empty() || parameters.size() != 2) return false;
    for (const auto& parameter : parameters) {
      if (!parameter.wtype || !parameter.wtype->surelyWithoutMetadata()) return false;
    }
    if (objectFit(*parameters[0].wtype) == ObjectFit::Some) return false;
  }
  return true;
}

// The name and kind of a selector argument that is a String or Name literal without marks.
std::optional<UnionSelections::AnswerKey> selectorKey(const CorvType& selector) {
  if (!selector.surelyWithoutMetadata() || selector.isOptional()) return std::nullopt;
  UnionSelections::AnswerKey key;
  if (const auto* text = selector.as<StringType>()) {
    if (!text->value()) return std::nullopt;
    key.selected = parser::QName{*text->value()};
    return key;
  }
  if (const auto* name = selector.as<NameType>()) {
    if (!name->value()) return std::nullopt;
    key.name = true;
    key.selected = *name->value();
    return key;
  }
  return std::nullopt;
}

// The kinds a selected value holds that the substitution of a call's result walks.
constexpr TypeKinds kSubstitutedKinds =
    kindBit(TypeKind::TypeParameter) | kindBit(TypeKind::DynamicReturn) | kindBit(TypeKind::Union);

bool holdsOwnParameters(const CorvType& type, const FunctionType& candidate) {
  if (candidate.typeParams().empty()) return false;
  bool found = false;
  CorvTypeTraverse::shallowCollectAll(
      &type,
      [&](const CorvType& part) {
        const auto* parameter = part.as<TypeParameter>();
        if (!parameter || found) return;
        for (const TypeParameter* own : candidate.typeParams()) found = found || own == parameter;
      },
      kindBit(TypeKind::TypeParameter));
  return found;
}

// Whether an argument holds a part that a parameter of the call no constraint bound may stand for
// a part of: a type parameter of an enclosing signature, or a type not known yet, an untyped
// function's parameter or result where a value stands (the items of an untyped callback's unknown
// result, `[1] map ((v) -> payload.t)`). An untyped literal's own parameters and result, those of
// its function type, are not: the call types its body for them.
bool holdsUnknownParts(const Types& arguments) {
  RecursionDetector<bool> guard = answeringGuard(false);
  std::function<std::optional<bool>(const CorvType&)> rule = [&](const CorvType& part) -> std::optional<bool> {
    if (part.is<TypeParameter>() || part.is<DynamicReturnType>()) return true;
    const auto* function = part.as<FunctionType>();
    if (!function) return std::nullopt;
    for (const auto& parameter : function->params()) {
      if (!parameter.wtype || isDynamicTypeParameter(*parameter.wtype)) continue;
      if (CorvTypeTraverse::treeExists(*parameter.wtype, rule, guard)) return true;
    }
    const CorvType* result = function->returnType();
    return result && !result->is<DynamicReturnType>() && CorvTypeTraverse::treeExists(*result, rule, guard);
  };
  return std::any_of(arguments.begin(), arguments.end(), [&](const CorvType* argument) {
    return argument && CorvTypeTraverse::treeExists(*argument, rule, guard);
  });
}

// The result with the signature's own parameters that have no bound, outside function types,
// replaced by Nothing: with arguments of known types such a parameter was bound by none of them
// (an empty array's callback answering its item: `Array<R>` met by Nothing), so it stands for
// every type, and a value held by each of them is held by Nothing there.
const CorvType* unboundAsNothing(const CorvType& result, const FunctionType& candidate, const SolverContext& solver) {
  const auto& own = candidate.typeParams();
  TypeArena& arena = solver.arena();
  const CorvTypeTraverse::Rule rule = [&](const CorvType& part) -> const CorvType* {
    if (part.is<FunctionType>()) return &part;
    const auto* parameter = part.as<TypeParameter>();
    if (!parameter || parameter->top() || std::find(own.begin(), own.end(), parameter) == own.end()) return nullptr;
    CorvType* nothing = arena.make<NothingType>();
    CorvTypeCloneHelper::copyLocation(part, *nothing);
    return nothing;
  };
  const CorvType* mapped = CorvTypeTraverse::treeMap(&result, rule, arena);
  return mapped == &result ? mapped : solver.helper.simplifyUnions(*mapped);
}

// Whether a value of the type may be a function, or hold one as an array's item or a union's
// member (aliases followed, to a depth that ends a recursive one).
bool mayHoldFunction(const CorvType* type, int depth = 0) {
  constexpr int kDepth = 16;
  if (!type || depth > kDepth) return false;
  switch (type->kind()) {
    case TypeKind::Function: return true;
    case TypeKind::Array: return mayHoldFunction(type->as<ArrayType>()->of(), depth + 1);
    case TypeKind::Union:
      return std::any_of(type->as<UnionType>()->of().begin(), type->as<UnionType>()->of().end(),
                         [&](const CorvType* member) { return mayHoldFunction(member, depth + 1); });
    case TypeKind::SimpleReference:
    case TypeKind::TypeSelector:
      return mayHoldFunction(static_cast<const ReferenceType*>(type)->resolveType(), depth + 1);
    default: return false;
  }
}

// The positions (in the call) of the arguments that hold a function and fit their parameter, with
// the candidate's solution, only through the solve's coercions: what such a function answers was
// coerced to the result its parameter declares. Missing arguments take the leading parameters
// when the first one is optional (`expandWithDefaultValues`).
std::vector<std::int32_t> coercedResultsOf(const Types& arguments, const std::vector<FunctionTypeParameter>& parameters,
                                           const Types& substituted, const Substitution& solution,
                                           const SolverContext& solver, CorvTypeResolutionContext& context) {
  const std::size_t offset = !parameters.empty() && parameters.front().optional && parameters.size() > arguments.size()
                                 ? parameters.size() - arguments.size()
                                 : 0;
  std::vector<std::int32_t> positions;
  for (std::size_t i = 0; i < arguments.size() && i + offset < substituted.size(); ++i) {
    if (!mayHoldFunction(arguments[i])) continue;
    parser::MessageCollector scratch;
    const CorvType* expected = solution.apply(solver, *substituted[i + offset], &scratch);
    if (!context.typeHelper().canBeAssignedTo(*arguments[i], *expected, &scratch, &context, false,
                                              solver.noImplicitBounds)) {
      positions.push_back(static_cast<std::int32_t>(i));
    }
  }
  return positions;
}

// Whether a candidate takes `arity` arguments each at its place: no optional or defaulted
// parameter, no type parameters.
bool takesAtPlaces(const FunctionType& candidate, std::size_t arity) {
  const auto& params = candidate.params();
  if (params.size() != arity || !candidate.typeParams().empty()) return false;
  return std::none_of(params.begin(), params.end(), [](const FunctionTypeParameter& parameter) {
    return parameter.optional || parameter.defaultValueType || !parameter.wtype;
  });
}

// How an argument's alternatives (more than one) meet the call's candidates.
enum class Alike : unsigned char {
  no,
  // Each a plain leaf, every candidate takes the arguments at their places and has no rule of its
  // own, and each candidate's parameter there takes all of them as they are or is a leaf of a kind
  // none of them has. The parameter's check is then the same for each alternative and binds
  // nothing, so the exact pass of combinations that differ only there checks the same candidates,
  // chooses the same one and gives the same result, reporting nothing of that argument.
  yes,
  // The same, and every candidate's parameter there takes all of them as they are: no check of a
  // candidate (coerced or not) reports anything of that argument, so the combinations that differ
  // only there are refused alike too, with the same problems.
  taken,
};

// Per argument, how its alternatives are alike for the call. Linear in the candidates and
// alternatives.
std::vector<Alike> alikeAlternatives(const std::vector<const FunctionType*>& candidates,
                                     const std::vector<Types>& alternatives, const Types& typeArguments) {
  std::vector<Alike> alike(alternatives.size(), Alike::no);
  if (!typeArguments.empty()) return alike;
  for (const FunctionType* candidate : candidates) {
    if (!takesAtPlaces(*candidate, alternatives.size()) || candidate->customReturnTypeResolver()) return alike;
  }
  const auto leafBit = [](TypeKind kind) -> unsigned {
    switch (kind) {
      case TypeKind::Number: return 1;
      case TypeKind::String: return 2;
      case TypeKind::Boolean: return 4;
      default: return 0;
    }
  };
  for (std::size_t position = 0; position < alternatives.size(); ++position) {
    const Types& choices = alternatives[position];
    if (choices.size() < 2) continue;
    // The leaf kinds the alternatives have, and whether a parameter of the one kind they share takes
    // each as it does the first (a boolean only when it is neither a literal nor constrained).
    unsigned kinds = 0;
    bool plain = true;
    for (const CorvType* choice : choices) {
      if (!plainLeaf(*choice)) {
        plain = false;
        break;
      }
      kinds |= leafBit(choice->kind());
      if (const auto* boolean = choice->as<BooleanType>(); boolean && (boolean->value() || boolean->constraints())) {
        kinds |= 8;
      }
    }
    if (!plain) continue;
    const bool oneKind = kinds == 1 || kinds == 2 || kinds == 4;
    bool taken = true;
    const bool yes = std::all_of(candidates.begin(), candidates.end(), [&](const FunctionType* candidate) {
      const CorvType& parameter = *candidate->params()[position].wtype;
      if (oneKind && takesAsIs(parameter, *choices.front())) return true;
      taken = false;
      const unsigned bit = leafBit(parameter.kind());
      return bit != 0 && (kinds & bit) == 0 && !parameter.isOptional() && !parameter.storedMetadata() &&
             !parameter.storedMetadataConstraints();
    });
    if (yes) alike[position] = taken ? Alike::taken : Alike::yes;
  }
  return alike;
}

}  // namespace

// The candidates that might fit a list of arguments in the exact pass, in candidate order. The
// candidates that take the arguments at their places (no optional or defaulted parameter, no type
// parameters) are filed by the literals of their parameters, one index a position
// (`LiteralRefusals`): a candidate whose parameter surely refuses the argument there fails the exact
// pass, which takes the arguments as they are. So the exact pass of each member of a union of
// literals, or of objects told apart by a literal, split over as many overloads on them (or on
// their aliases) checks the overloads of its own literal, not every overload.
class FunctionCallNodeResolver::ExactCandidates {
 public:
  ExactCandidates(const std::vector<const FunctionType*>& candidates, std::size_t arity) : candidates_(candidates) {
    // Most calls have no candidate a literal tells apart: those are checked as they come.
    if (candidates.size() < 2 || arity == 0 || std::none_of(candidates.begin(), candidates.end(), [&](const FunctionType* c) {
          return takesAtPlaces(*c, arity) && std::any_of(c->params().begin(), c->params().end(), [](const auto& p) {
                   return LiteralRefusals::files(*p.wtype);
                 });
        })) {
      return;
    }
    for (std::size_t at = 0; at < candidates.size(); ++at) {
      if (takesAtPlaces(*candidates[at], arity)) {
        filed_.push_back(static_cast<std::uint32_t>(at));
      } else {
        unfiled_.push_back(static_cast<std::uint32_t>(at));
      }
    }
    positions_.reserve(arity);
    for (std::size_t position = 0; position < arity; ++position) {
      Types parameters;
      parameters.reserve(filed_.size());
      for (std::uint32_t at : filed_) parameters.push_back(candidates[at]->params()[position].wtype);
      positions_.emplace_back(parameters);
    }
  }

  // The candidates for the arguments (the list lives until the next call).
  const std::vector<const FunctionType*>& of(const Types& arguments) const {
    if (positions_.empty()) return candidates_;
    // The filed candidates that every position may take them at (by their numbers among the filed).
    if (!mayTakeAtEveryPlace(positions_, arguments, taken_)) return candidates_;
    found_ = unfiled_;
    for (std::uint32_t at : taken_) found_.push_back(filed_[at]);
    std::sort(found_.begin(), found_.end());
    chosen_.clear();
    for (std::uint32_t at : found_) chosen_.push_back(candidates_[at]);
    return chosen_;
  }

 private:
  const std::vector<const FunctionType*>& candidates_;
  std::vector<std::uint32_t> filed_;
  std::vector<std::uint32_t> unfiled_;
  mutable std::vector<LiteralRefusals> positions_;
  mutable std::vector<std::uint32_t> taken_;
  mutable std::vector<std::uint32_t> found_;
  mutable std::vector<const FunctionType*> chosen_;
};

bool operator==(const ResolutionResult& a, const ResolutionResult& b) {
  return a.success == b.success && a.typeArgumentsSatisfied == b.typeArgumentsSatisfied &&
         a.functionType == b.functionType && equalTypes(a.resultType, b.resultType) && a.problems == b.problems;
}

std::string ResolutionResult::toString() const {
  std::string problemsText = "List(";
  for (std::size_t i = 0; i < problems.size(); ++i) {
    if (i > 0) problemsText += ", ";
    problemsText += problems[i].toString();
  }
  problemsText += ")";
  return "ResolutionResult(" + std::string(success ? "true" : "false") + "," +
         (typeArgumentsSatisfied ? "true" : "false") + "," + (functionType ? functionType->toString() : "None") + "," +
         (resultType ? resultType->toString() : "None") + "," + problemsText + ")";
}

const FunctionCallNodeResolver& FunctionCallNodeResolver::instance() {
  static const FunctionCallNodeResolver* rule = new FunctionCallNodeResolver();  // shared, never destroyed
  return *rule;
}

const CorvType* FunctionCallNodeResolver::doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const {
  Edge* function = node.incomingEdge(EdgeLabels::FUNCTION_LABEL);
  if (!function) throw std::logic_error("Function call without a function edge: " + node.toString());
  TypeArena& arena = context.arena();
  // Read from the node's edges in place, each list sized once.
  Types typeArguments;
  if (const std::size_t count = node.incomingEdgeCount(EdgeLabels::TYPE_PARAMETER)) {
    typeArguments.reserve(count);
    for (Edge* edge : node.incomingEdges()) {
      if (!edge->label() || *edge->label() != EdgeLabels::TYPE_PARAMETER) continue;
      const auto* value = edge->incomingType()->as<TypeType>();
      if (!value) return nullptr;
      typeArguments.push_back(relocated(arena, *value->denotedType(), edge->source()->locationOfResults()));
    }
  }
  Types argumentTypes;
  argumentTypes.reserve(node.incomingEdgeCount(EdgeLabels::ARGUMENT));
  for (Edge* edge : node.incomingEdges()) {
    if (!edge->label() || *edge->label() != EdgeLabels::ARGUMENT) continue;
    argumentTypes.push_back(relocated(arena, *edge->incomingType(), edge->source()->locationOfResults()));
  }
  std::vector<std::int32_t> coercedResults;
  const CorvType* result =
      resolveFunctionType(node, context, function->incomingType(), argumentTypes, typeArguments, &coercedResults);
  context.coercedResults(node, std::move(coercedResults));
  return result;
}

const CorvType* FunctionCallNodeResolver::resolveFunctionType(TypeNode& node, CorvTypeResolutionContext& context,
                                                              const CorvType* callee, const Types& argumentTypes,
                                                              const Types& typeArguments,
                                                              std::vector<std::int32_t>* coercedResults) {
  const TypeHelper& helper = context.typeHelper();
  // A reference or bound chain closing on itself types nothing. A function answers at once, so
  // it is never met twice and needs no entry.
  std::unordered_set<const CorvType*> seen;
  while (callee) {
    if (callee->kind() != TypeKind::Function && !seen.insert(callee).second) break;
    context.progress();
    switch (callee->kind()) {
      case TypeKind::Function:
        return resolveReturnType(*callee->as<FunctionType>(), argumentTypes, typeArguments, node, context,
                                 coercedResults);
      case TypeKind::TypeParameter: {
        const auto* parameter = callee->as<TypeParameter>();
        if (parameter->top() || parameter->bottom()) {
          callee = parameter->top() ? parameter->top() : parameter->bottom();
          continue;
        }
        break;
      }
      case TypeKind::Union: {
        Types results;
        for (const CorvType* member : callee->as<UnionType>()->of()) {
          const CorvType* result =
              resolveFunctionType(node, context, member, argumentTypes, typeArguments, coercedResults);
          if (!result) return nullptr;
          results.push_back(result);
        }
        return helper.unify(std::move(results));
      }
      case TypeKind::SimpleReference:
      case TypeKind::TypeSelector:
        callee = static_cast<const ReferenceType*>(callee)->resolveType();
        continue;
      case TypeKind::Nothing:
      case TypeKind::Any: return nullptr;
      case TypeKind::Intersection: {
        const CorvType* resolved = helper.resolveIntersection(callee->as<IntersectionType>()->of());
        if (resolved->is<IntersectionType>()) return nullptr;
        callee = resolved;
        continue;
      }
      default: break;
    }
    // Anything else must fit the shape of a function of the call's arity.
    std::vector<FunctionTypeParameter> shape;
    for (const CorvType* argument : argumentTypes) shape.push_back(FunctionTypeParameter{"arg", argument, false, nullptr});
    const auto* expected = context.arena().make<FunctionType>(std::vector<const TypeParameter*>{}, std::move(shape),
                                                              context.arena().make<AnyType>());
    parser::MessageCollector scratch;
    if (helper.canBeAssignedTo(*callee, *expected, &scratch, &context, false)) return nullptr;
    context.error(TypeMismatch::make(expected, callee, emptySelectionPath()), node, callee->location());
    return nullptr;
  }
  return nullptr;
}

const CorvType* FunctionCallNodeResolver::resolveReturnType(const FunctionType& functionType,
                                                            std::span<const CorvType* const> argumentSpan,
                                                            std::span<const CorvType* const> typeArgumentSpan,
                                                            TypeNode& node, CorvTypeResolutionContext& context,
                                                            std::vector<std::int32_t>* coercedResults) {
  // The plain answer reads the arguments where they are: the list is made for the search alone.
  if (const FunctionType* plain = plainFirstCandidate(functionType, argumentSpan, typeArgumentSpan)) {
    return plainAnswer(*plain, node, context);
  }
  return search(functionType, Types(argumentSpan.begin(), argumentSpan.end()), typeArgumentSpan, node, context,
                coercedResults);
}

const CorvType* FunctionCallNodeResolver::resolveReturnType(const FunctionType& functionType, Types&& argumentList,
                                                            std::span<const CorvType* const> typeArgumentSpan,
                                                            TypeNode& node, CorvTypeResolutionContext& context) {
  if (const FunctionType* plain = plainFirstCandidate(functionType, argumentList, typeArgumentSpan)) {
    return plainAnswer(*plain, node, context);
  }
  return search(functionType, std::move(argumentList), typeArgumentSpan, node, context, nullptr);
}

const CorvType* FunctionCallNodeResolver::plainAnswer(const FunctionType& plain, TypeNode& node,
                                                      CorvTypeResolutionContext& context) {
  // What the whole search answers for these arguments: the first candidate, taking them as they
  // are, with nothing to solve. Its result is a leaf of no parameters, which the empty
  // substitution, the union clean-up and the unification of the search answer as it is.
  context.progress();
  if (node.incomingEdgeCount(EdgeLabels::DYNAMIC_RETURN_TYPE) != 0) {
    for (Edge* edge : node.incomingEdges(EdgeLabels::DYNAMIC_RETURN_TYPE)) edge->remove();
  }
  return plain.returnType();
}

const CorvType* FunctionCallNodeResolver::search(const FunctionType& functionType, Types&& argumentList,
                                                 std::span<const CorvType* const> typeArgumentSpan, TypeNode& node,
                                                 CorvTypeResolutionContext& context,
                                                 std::vector<std::int32_t>* coercedResults) {
  const Types argumentTypes(std::move(argumentList));
  const Types typeArguments(typeArgumentSpan.begin(), typeArgumentSpan.end());
  // What the failed records leave for the report, and the result types of the others, in
  // combination order; a result met again (the same overload's declared result for many
  // combinations) is kept once. A union of the very members of an earlier one (the copy a result's
  // union clean-up makes for each combination) takes its place: the union of the results drops the
  // members of the earlier for the later.
  Refusals refusals;
  Types results;
  std::unordered_set<const CorvType*> resultsMet;
  // The place in `results` of the last union of each member list.
  struct SameMembers {
    std::size_t operator()(const UnionType* union_) const noexcept { return MembersHash()(union_->of()); }
    bool operator()(const UnionType* a, const UnionType* b) const noexcept { return a->of() == b->of(); }
  };
  std::unordered_map<const UnionType*, std::size_t, SameMembers, SameMembers> unionsByMembers;
  bool replaced = false;
  // The selection whose answer is kept, when nothing was reported meanwhile.
  UnionSelections::Members* kept = nullptr;
  UnionSelections::AnswerKey keptKey;
  const std::size_t reportsBefore = context.reports();
  const std::function<void(ResolutionResult)> take = [&](ResolutionResult record) {
    if (!record.success) {
      refusals.add(std::move(record));
      return;
    }
    if (coercedResults && record.functionType) {
      for (std::int32_t position : record.coercedResults) {
        if (std::find(coercedResults->begin(), coercedResults->end(), position) == coercedResults->end()) {
          coercedResults->push_back(position);
        }
      }
    }
    if (!record.resultType || !resultsMet.insert(record.resultType).second) return;
    if (const auto* union_ = record.resultType->as<UnionType>()) {
      auto [same, first] = unionsByMembers.try_emplace(union_, results.size());
      if (!first) {
        results[same->second] = nullptr;
        replaced = true;
        same->second = results.size();
      }
    }
    results.push_back(record.resultType);
  };
  const FunctionType* const alone = &functionType;
  const std::span<const FunctionType* const> all =
      functionType.overloads().empty() ? std::span<const FunctionType* const>(&alone, 1)
                                       : std::span<const FunctionType* const>(functionType.overloads());
  std::vector<const FunctionType*> candidates;
  candidates.reserve(all.size());
  for (const FunctionType* candidate : all) {
    if (checkParametersCount(argumentTypes.size(), candidate->params()) &&
        checkTypeParameterCount(typeArguments.size(), candidate->typeParams())) {
      candidates.push_back(candidate);
    }
  }
  if (candidates.empty()) {
    addCardinalityErrors(argumentTypes, typeArguments, all, functionType, node, context);
    return nullptr;
  }

  const Types fresh = freshTypeParameters(argumentTypes, context);
  if (std::none_of(fresh.begin(), fresh.end(), [](const CorvType* type) { return unionBehind(type) != nullptr; })) {
    // No union to split: the one combination is the arguments themselves.
    if (candidates.size() > 1) {
      for (const CorvType* argument : fresh) {
        if (argument->is<NothingType>()) return nullptr;
      }
    }
    context.progress();
    take(resolve(node, candidates, ExactCandidates(candidates, fresh.size()), fresh, typeArguments, context));
  } else if (takenWhole(candidates, fresh, typeArguments, node, context, take)) {
    // One exact check of the whole arguments stands for every member.
  } else if (UnionSelections::Members* filed = filedSelection(candidates, fresh, typeArguments, context)) {
    // A value selection of a name over a long union of open objects: the members are filed once,
    // and a selection made before without a message answers at once.
    UnionSelections::AnswerKey key = *selectorKey(*fresh[1]);
    key.function = &functionType;
    key.version = context.currentSyntaxVersion();
    if (const auto known = filed->answers.find(key); known != filed->answers.end()) {
      context.progress();
      for (Edge* edge : node.incomingEdges(EdgeLabels::DYNAMIC_RETURN_TYPE)) edge->remove();
      return known->second;
    }
    if (selectNamed(*filed, candidates, fresh, typeArguments, node, context, take)) {
      kept = filed;
      keptKey = std::move(key);
    }
  } else if (!searchSplit(candidates, fresh, typeArguments, node, context, take, refusals)) {
    return nullptr;
  }
  if (refusals.any()) {
    reportFailure(functionType, argumentTypes, refusals, node, context);
    return nullptr;
  }
  if (replaced) results.erase(std::remove(results.begin(), results.end(), nullptr), results.end());
  if (results.empty()) return nullptr;

  // The bodies that define dynamic results wake this node when their types change.
  for (Edge* edge : node.incomingEdges(EdgeLabels::DYNAMIC_RETURN_TYPE)) edge->remove();
  bool dynamic = false;
  for (const CorvType* result : results) {
    CorvTypeTraverse::shallowCollectAll(
        result,
        [&](const CorvType& part) {
          const auto* dynamicPart = part.as<DynamicReturnType>();
          if (!dynamicPart) return;
          dynamic = true;
          if (TypeNode* body = FunctionTypeHelper::getFunctionSubGraphFor(*dynamicPart, context)) {
            context.arena().make<Edge>(body, &node, EdgeLabels::DYNAMIC_RETURN_TYPE, nullptr, true);
          }
        },
        kindBit(TypeKind::DynamicReturn));
  }
  const CorvType* type = context.typeHelper().unify(std::move(results));
  if (isDynamicReturnType(*type)) return nullptr;
  if (kept && !dynamic && context.reports() == reportsBefore) {
    // The kept answer is no node's: the node that places its result in place takes a copy.
    kept->answers.emplace(std::move(keptKey), type);
    return CorvTypeCloneHelper::copy(context.arena(), *type);
  }
  return type;
}

bool FunctionCallNodeResolver::searchSplit(const std::vector<const FunctionType*>& candidates, const Types& arguments,
                                           const Types& typeArguments, TypeNode& node,
                                           CorvTypeResolutionContext& context,
                                           const std::function<void(ResolutionResult)>& take, Refusals& refusals) {
  std::vector<Types> alternatives = flattenUnion(arguments, context.arena());
  if (candidates.size() > 1) {
    for (const Types& choices : alternatives) {
      for (const CorvType* choice : choices) {
        if (choice->is<NothingType>()) return false;
      }
    }
  }
  const ExactCandidates exact(candidates, arguments.size());
  // The arguments whose alternatives are alike (`alikeAlternatives`) are tried with their first
  // alone: a combination that fits in the exact pass stands for those that differ from it there
  // (the same record again changes nothing taken); when each such argument is `Alike::taken`, a
  // refused one stands for them too, its problems counted once for each. Such a refused
  // combination's first problem of the fewest messages is met again in the order of all of them
  // once the combinations that differ from it only past the last alike argument are met, before
  // any other: offered then, it keeps the shown problems those of the whole order. Else (another
  // fit, or a refusal where some such argument is not taken) every combination is tried, in
  // order, as if none had been.
  const std::vector<Alike> alike = alikeAlternatives(candidates, alternatives, typeArguments);
  bool reduced = false;
  if (std::any_of(alike.begin(), alike.end(), [](Alike a) { return a != Alike::no; })) {
    std::vector<Types> firsts;
    firsts.reserve(alternatives.size());
    std::size_t times = 1;
    std::size_t last = 0;
    bool refusalsStand = true;
    for (std::size_t i = 0; i < alternatives.size(); ++i) {
      if (alike[i] == Alike::no) {
        firsts.push_back(alternatives[i]);
        continue;
      }
      firsts.push_back(Types{alternatives[i].front()});
      times *= alternatives[i].size();
      last = i;
      refusalsStand = refusalsStand && alike[i] == Alike::taken;
    }
    std::vector<ResolutionResult> records;
    Refusals reducedRefusals;
    std::optional<CandidateProblem> groupFirst;
    std::vector<std::size_t> group;
    reduced = true;
    forEachCombination(firsts, [&](const Types& combination, const std::vector<std::size_t>& at) {
      context.progress();
      bool fitExactly = false;
      ResolutionResult record = resolve(node, candidates, exact, combination, typeArguments, context, &fitExactly);
      if (fitExactly) {
        records.push_back(std::move(record));
        return true;
      }
      if (record.success || !refusalsStand) {
        reduced = false;
        return false;
      }
      if (groupFirst && !std::equal(group.begin(), group.end(), at.begin())) {
        reducedRefusals.offer(std::move(*groupFirst));
        groupFirst.reset();
      }
      group.assign(at.begin(), at.begin() + static_cast<std::ptrdiff_t>(last));
      reducedRefusals.add(std::move(record), times, &groupFirst);
      return true;
    });
    if (reduced) {
      if (groupFirst) reducedRefusals.offer(std::move(*groupFirst));
      refusals = std::move(reducedRefusals);  // nothing refused before the split
      for (ResolutionResult& record : records) take(std::move(record));
    }
  }
  if (!reduced) {
    forEachCombination(alternatives, [&](const Types& combination, const std::vector<std::size_t>&) {
      context.progress();
      take(resolve(node, candidates, exact, combination, typeArguments, context));
      return true;
    });
  }
  return true;
}

bool FunctionCallNodeResolver::takenWhole(const std::vector<const FunctionType*>& candidates, const Types& arguments,
                                          const Types& typeArguments, TypeNode& node,
                                          CorvTypeResolutionContext& context,
                                          const std::function<void(ResolutionResult)>& take) {
  if (!takesUnionsWhole(candidates, arguments, typeArguments)) return false;
  // The exact pass alone: a refusal reports nothing, and the split then checks each member.
  context.progress();
  auto exact = collectValidOptions(candidates, arguments, typeArguments, node, context, false, false, true);
  if (!exact.front().success) return false;
  take(std::move(exact.front()));
  return true;
}

bool FunctionCallNodeResolver::takesUnionsWhole(const std::vector<const FunctionType*>& candidates,
                                                const Types& arguments, const Types& typeArguments) {
  if (candidates.size() != 1 || !typeArguments.empty()) return false;
  const FunctionType& candidate = *candidates.front();
  if (!takesAtPlaces(candidate, arguments.size()) || candidate.customReturnTypeResolver()) return false;
  // Functions and references (behind which a function or a union may stand) are told by the kinds
  // the union holds, kept with it; metadata by each member's own.
  constexpr TypeKinds kFollowed = kindBit(TypeKind::Function) | kindBit(TypeKind::SimpleReference) |
                                  kindBit(TypeKind::TypeSelector) | kindBit(TypeKind::DynamicReturn);
  const auto plainMember = [](const CorvType* member) {
    return member->surelyWithoutMetadata() && !member->storedMetadataConstraints() && !member->is<UnionType>();
  };
  const auto withoutMetadata = [](const CorvType& type) {
    return type.metadata().empty() && type.metadataConstraints().empty();
  };
  bool any = false;
  for (std::size_t i = 0; i < arguments.size(); ++i) {
    const UnionType* argument = unionBehind(arguments[i]);
    if (!argument) continue;
    const CorvType& parameter = *candidate.params()[i].wtype;
    const UnionType* expected = unionBehind(&parameter);
    if (!expected || &expected->of() != &argument->of() || isDynamicTypeParameter(parameter) ||
        argument->mayHold(kFollowed) || !withoutMetadata(parameter) || !withoutMetadata(*arguments[i]) ||
        !std::all_of(argument->of().begin(), argument->of().end(), plainMember)) {
      return false;
    }
    any = true;
  }
  return any;
}

UnionSelections::Members* FunctionCallNodeResolver::filedSelection(const std::vector<const FunctionType*>& candidates,
                                                                   const Types& arguments, const Types& typeArguments,
                                                                   CorvTypeResolutionContext& context) {
  if (!typeArguments.empty() || arguments.size() != 2 || unionBehind(arguments[1])) return nullptr;
  const UnionType* objects = unionBehind(arguments[0]);
  if (!objects || !selectorKey(*arguments[1]) || !choosesBySecond(candidates)) return nullptr;
  return context.unionSelections().of(*objects, objects->of(), context.arena(),
                                      [&] { return flattenMembers(*objects); });
}

bool FunctionCallNodeResolver::selectNamed(const UnionSelections::Members& filed,
                                           const std::vector<const FunctionType*>& candidates, const Types& arguments,
                                           const Types& typeArguments, TypeNode& node,
                                           CorvTypeResolutionContext& context,
                                           const std::function<void(ResolutionResult)>& take) {
  TypeArena& arena = context.arena();
  const ExactCandidates exact(candidates, arguments.size());
  const Types& members = filed.members;
  auto checked = [&](const CorvType& member) {
    context.progress();
    return resolve(node, candidates, exact, Types{relocated(arena, member, arguments[0]->location()), arguments[1]},
                   typeArguments, context);
  };
  // The first member is checked as it is; the overload it chooses is every open object's.
  const std::size_t before = context.reports();
  ResolutionResult first = checked(*members.front());
  const FunctionType* chosen = first.functionType;
  const bool alike = first.success && chosen && first.coercions.empty() && first.coercedResults.empty() &&
                     context.reports() == before &&
                     chosen->customReturnTypeResolver() == &ValueSelectorCustomTypeResolver::instance() &&
                     objectFit(*chosen->params()[0].wtype) == ObjectFit::Every;
  take(std::move(first));
  if (!alike) {
    for (std::size_t i = 1; i < members.size(); ++i) take(checked(*members[i]));
    return false;
  }
  // The others answer the rule's selection of the name: a member without a property it may select
  // gives Any (an open object), the first of them in its place.
  const ValueSelectorCustomTypeResolver& rule = ValueSelectorCustomTypeResolver::instance();
  const NameType& name = *BaseValueSelectorCustomTypeResolver::getSelectorNameType(*arguments[1], arena);
  const std::vector<std::uint32_t> matching = UnionSelections::mayMatch(filed, name.value()->name);
  std::size_t absent = 1;
  for (std::uint32_t position : matching) {
    if (position < absent) continue;
    if (position != absent) break;
    ++absent;
  }
  auto answer = [&](const CorvType* type) {
    take(ResolutionResult::make(true, true, chosen, type, {}));
  };
  context.progress();
  for (std::uint32_t position : matching) {
    if (position == 0) continue;
    if (absent < position) {
      answer(arena.make<AnyType>());
      absent = members.size();
    }
    context.progress();
    const CorvType& member = *members[position];
    SelectionResult outcome = rule.select(member, name, context, node);
    switch (outcome.outcome()) {
      case SelectionResult::Outcome::Matched:
        if (outcome.maybeResult()->mayHold(kSubstitutedKinds)) {
          take(checked(member));
        } else {
          answer(outcome.maybeResult());
        }
        break;
      case SelectionResult::Outcome::NoMatch:
        if (outcome.definitelyAbsent()) {
          answer(arena.make<NullType>()->selectionMiss(true));
        } else {
          answer(arena.make<AnyType>());
        }
        break;
      case SelectionResult::Outcome::Unknown: break;
    }
  }
  if (absent < members.size()) answer(arena.make<AnyType>());
  return true;
}

ResolutionResult FunctionCallNodeResolver::resolve(TypeNode& node, const std::vector<const FunctionType*>& candidates,
                                                   const Types& argumentTypes, const Types& typeArguments,
                                                   CorvTypeResolutionContext& context) {
  return resolve(node, candidates, ExactCandidates(candidates, argumentTypes.size()), argumentTypes, typeArguments,
                 context);
}

ResolutionResult FunctionCallNodeResolver::resolve(TypeNode& node, const std::vector<const FunctionType*>& candidates,
                                                   const ExactCandidates& exactCandidates, const Types& argumentTypes,
                                                   const Types& typeArguments, CorvTypeResolutionContext& context,
                                                   bool* fitExactly) {
  if (fitExactly) *fitExactly = false;
  // The solver's coercions are the chosen candidate's alone to report (none for the tie-break's
  // Any); the candidate check has reported its arguments' coercions already.
  auto chosen = [&](ResolutionResult record) {
    if (record.functionType) {
      for (const auto& message : record.coercions) context.warning(message, node);
    }
    return record;
  };
  // The exact pass checks only the candidates that might fit: its failure is dropped, and a
  // candidate it refuses reports nothing.
  const std::vector<const FunctionType*>& possible = exactCandidates.of(argumentTypes);
  if (!possible.empty()) {
    auto exact = collectValidOptions(possible, argumentTypes, typeArguments, node, context, false, false, true);
    if (exact.front().success) {
      if (fitExactly) *fitExactly = true;
      return chosen(std::move(exact.front()));
    }
  }
  auto coerced = collectValidOptions(candidates, argumentTypes, typeArguments, node, context, true, false, false);
  if (coerced.size() > 1) return chosen(multipleMatches(coerced, argumentTypes, node, context));
  if (coerced.front().success) return chosen(std::move(coerced.front()));
  auto lenient = collectValidOptions(candidates, argumentTypes, typeArguments, node, context, true, true, false);
  if (lenient.size() > 1) return chosen(multipleMatches(lenient, argumentTypes, node, context));
  return chosen(std::move(lenient.front()));
}

ResolutionResult FunctionCallNodeResolver::multipleMatches(const std::vector<ResolutionResult>& results,
                                                           const Types& argumentTypes, TypeNode& node,
                                                           CorvTypeResolutionContext& context) {
  Types resultTypes;
  std::vector<const FunctionType*> functions;
  for (const auto& record : results) {
    if (record.resultType) resultTypes.push_back(record.resultType);
    if (record.functionType) functions.push_back(record.functionType);
  }
  if (context.typeHelper().dedupTypes(std::move(resultTypes)).size() >= 2) {
    context.warning(MultipleValidFunctions::make(argumentTypes, functions), node);
    return ResolutionResult::make(true, true, nullptr, context.arena().make<AnyType>(), {});
  }
  return results.front();
}

std::vector<ResolutionResult> FunctionCallNodeResolver::collectValidOptions(
    const std::vector<const FunctionType*>& candidates, const Types& argumentTypes, const Types& typeArguments,
    TypeNode& node, CorvTypeResolutionContext& context, bool coerceArguments, bool coerceSolution, bool stopAtFirst) {
  std::vector<ResolutionResult> successes;
  std::vector<CandidateProblem> typeArgumentFailures;
  std::vector<CandidateProblem> argumentFailures;
  const TypeHelper& helper = context.typeHelper();
  for (const FunctionType* candidate : candidates) {
    if (stopAtFirst && !successes.empty()) break;
    context.progress();
    // The relations of this check take the candidate's parameters as having no implicit bound;
    // the set lives with the check, so nothing of the shared signature changes or stays set.
    // Checks nested in this one (a lambda argument's body typed for the candidate) see the set too.
    // The check's set is the enclosing one's with the candidate's added, made once and given to the scope.
    NoImplicitBounds bounds = context.noImplicitBounds();
    addNoImplicitBoundsOf(*candidate, bounds);
    const CorvTypeResolutionContext::NoImplicitBoundsScope scope(context, bounds);
    SolverContext solver = context.solverContext();
    solver.noImplicitBounds = &bounds;

    const auto& parameters = candidate->params();
    // The arguments as they are unless defaults fill in missing ones (no copy of the list then).
    Types expandedList;
    const bool expands = !parameters.empty() && parameters.size() != argumentTypes.size();
    if (expands) expandedList = expandWithDefaultValues(argumentTypes, parameters);
    const Types& expanded = expands ? expandedList : argumentTypes;

    ConstraintSetRef problem = ConstrainProblem::empty();
    const auto& typeParameters = candidate->typeParams();
    for (std::size_t i = 0; i < typeParameters.size() && i < typeArguments.size(); ++i) {
      problem = problem->merge(collectConstrains(*typeParameters[i], *typeArguments[i], solver), solver);
    }
    if (const auto* none = problem->asNoSolution()) {
      typeArgumentFailures.push_back(CandidateProblem{candidate, none->problems()});
      continue;
    }
    ConstraintResult typeArgumentSolution = problem->resolve(solver, coerceArguments, typeParameters);
    if (!typeArgumentSolution.solved) {
      typeArgumentFailures.push_back(CandidateProblem{candidate, typeArgumentSolution.problems});
      continue;
    }
    Types substituted;
    substituted.reserve(parameters.size());
    for (const auto& parameter : parameters) {
      parser::MessageCollector scratch;
      substituted.push_back(typeArgumentSolution.substitution.apply(solver, *parameter.wtype, &scratch));
    }

    bool coercionFailed = false;
    std::vector<parser::MessageRef> coercionMessages;
    Types accepted;
    accepted.reserve(std::min(substituted.size(), expanded.size()));
    ConstraintSetRef arguments = problem;
    // The constraints of plain problems that follow a plain problem, gathered in one list and
    // merged once, as merging them one by one would join them (without copying the list each time).
    std::vector<Constraint> gathered;
    auto mergeGathered = [&] {
      if (gathered.empty()) return;
      arguments = arguments->merge(ConstrainProblem::make(std::move(gathered)), solver);
      gathered.clear();
    };
    for (std::size_t i = 0; i < substituted.size() && i < expanded.size(); ++i) {
      const CorvType& expected = *substituted[i];
      const CorvType& actual = *expanded[i];
      if (arguments->asProblem()) {
        // A plain problem of one constraint joins the gathered list without being made.
        if (auto plain = plainParameterConstraint(expected, actual, solver)) {
          accepted.push_back(&actual);
          solver.progress();
          gathered.push_back(*plain);
          continue;
        }
      }
      ConstraintSetRef set = collectConstrains(expected, actual, solver);
      if (set->asNoSolution() && coerceArguments) {
        const CorvType* coerced = coercionFailed ? nullptr : TypeCoercer::coerce(helper, expected, actual, &context);
        if (coerced) {
          coercionMessages.push_back(TypeCoercedMessage::make(&expected, &actual));
          accepted.push_back(coerced);
          set = collectConstrains(expected, *coerced, solver);
        } else {
          coercionFailed = true;
        }
      } else {
        accepted.push_back(&actual);
      }
      if (const auto* plain = set->asProblem(); plain && arguments->asProblem()) {
        solver.progress();
        gathered.insert(gathered.end(), plain->constraints().begin(), plain->constraints().end());
      } else {
        mergeGathered();
        arguments = arguments->merge(set, solver);
      }
    }
    mergeGathered();
    ConstraintResult solution = arguments->resolve(solver, coerceSolution, typeParameters);
    if (!solution.solved) {
      argumentFailures.push_back(CandidateProblem{candidate, solution.problems});
      continue;
    }
    for (const auto& message : coercionMessages) context.warning(message, node);
    // The taint checks of the accepted arguments: the entries go on the call's own copies.
    for (std::size_t i = 0; i < substituted.size() && i < accepted.size(); ++i) {
      if (auto entry = CryptoTaintAnalyzer::analyze(*substituted[i], *accepted[i], context.currentParsingContext(),
                                                    context.arena())) {
        CorvType* marked = CorvTypeCloneHelper::copy(context.arena(), *accepted[i]);
        if (marked != accepted[i]) {
          marked->withMetadata(*entry);
          accepted[i] = marked;
        }
      }
    }
    const CorvType* result =
        candidateResult(node, context, *candidate, accepted, solution.substitution, solver, solution.warnings);
    // The verdicts travel with the call's result, to the enclosing expressions.
    std::vector<Metadata> verdicts;
    for (const CorvType* argument : accepted) {
      for (auto& entry : CryptoTaintAnalyzer::getAllCryptoTaintMetadata(*argument)) verdicts.push_back(std::move(entry));
    }
    if (result && !verdicts.empty()) {
      CorvType* marked = CorvTypeCloneHelper::copy(context.arena(), *result);
      if (marked != result) {
        for (const Metadata& entry : verdicts) {
          const auto present = marked->metadata();
          if (std::find(present.begin(), present.end(), entry) == present.end()) marked->withMetadata(entry);
        }
        result = marked;
      }
    }
    ResolutionResult success = ResolutionResult::make(true, true, candidate, result, {});
    std::vector<parser::MessageRef> solverCoercions = typeArgumentSolution.coercions;
    addCoercions(solverCoercions, solution.coercions);
    if (!solverCoercions.empty()) {
      success.coercedResults =
          coercedResultsOf(argumentTypes, parameters, substituted, solution.substitution, solver, context);
    }
    for (const auto& message : solverCoercions) {
      const bool reported = std::any_of(coercionMessages.begin(), coercionMessages.end(),
                                        [&](const auto& m) { return m->equals(*message); });
      if (!reported) success.coercions.push_back(message);
    }
    successes.push_back(std::move(success));
  }
  if (!successes.empty()) return successes;
  if (!argumentFailures.empty()) return {ResolutionResult::make(false, true, nullptr, nullptr, std::move(argumentFailures))};
  return {ResolutionResult::make(false, false, nullptr, nullptr, std::move(typeArgumentFailures))};
}

Types FunctionCallNodeResolver::expandWithDefaultValues(const Types& argumentTypes,
                                                        const std::vector<FunctionTypeParameter>& parameters) {
  if (parameters.empty() || parameters.size() == argumentTypes.size()) return argumentTypes;
  const std::size_t missing = parameters.size() > argumentTypes.size() ? parameters.size() - argumentTypes.size() : 0;
  auto defaultOf = [](const FunctionTypeParameter& parameter) {
    return parameter.defaultValueType ? parameter.defaultValueType : parameter.wtype;
  };
  Types result;
  if (parameters.front().optional) {
    for (std::size_t i = 0; i < parameters.size(); ++i) {
      result.push_back(i < missing ? defaultOf(parameters[i]) : argumentTypes[i - missing]);
    }
    return result;
  }
  for (std::size_t i = 0; i < parameters.size(); ++i) {
    result.push_back(i < argumentTypes.size() ? argumentTypes[i] : defaultOf(parameters[i]));
  }
  return result;
}

const CorvType* FunctionCallNodeResolver::candidateResult(TypeNode& node, CorvTypeResolutionContext& context,
                                                          const FunctionType& candidate, const Types& argumentTypes,
                                                          const Substitution& substitution,
                                                          const SolverContext& solver,
                                                          const std::vector<parser::MessageRef>& warnings) {
  for (const auto& warning : warnings) context.warning(warning, node);
  const CorvType* result = substituteResult(substitution, *candidate.returnType(), solver);
  if (const CustomTypeResolver* custom = candidate.customReturnTypeResolver()) {
    const CorvType* answer = custom->resolve(argumentTypes, context, node, result);
    result = answer ? substituteResult(substitution, *answer, solver) : nullptr;
  }
  if (!result || !holdsOwnParameters(*result, candidate)) return result;
  // A result that still holds the signature's own parameters: unbound ones become Nothing where
  // nothing else can stand for them; any other gives no type (an argument gave too little, such as
  // a callback whose body has no type yet) rather than the signature's parameters escaping.
  if (!holdsUnknownParts(argumentTypes)) result = unboundAsNothing(*result, candidate, solver);
  return holdsOwnParameters(*result, candidate) ? nullptr : result;
}

const CorvType* FunctionCallNodeResolver::substituteResult(const Substitution& substitution, const CorvType& type,
                                                           const SolverContext& solver) {
  parser::MessageCollector scratch;
  const CorvType* substituted = Substitution::substitute(type, substitution, solver, true, scratch);
  const auto parameters = TypeHelper::collectTypeParameters(type);
  const TypeHelper& helper = solver.helper;
  return helper.simplifyUnions(*helper.cleanupUnionTypeWithParameters(*substituted, parameters));
}

bool FunctionCallNodeResolver::checkParametersCount(std::size_t arguments,
                                                    const std::vector<FunctionTypeParameter>& parameters) {
  std::size_t required = 0;
  for (const auto& parameter : parameters) required += parameter.optional ? 0 : 1;
  return arguments <= parameters.size() && required <= arguments;
}

bool FunctionCallNodeResolver::checkTypeParameterCount(std::size_t typeArguments,
                                                       const std::vector<const TypeParameter*>& parameters) {
  return typeArguments == 0 || typeArguments == parameters.size();
}

std::vector<Types> FunctionCallNodeResolver::flattenUnion(const Types& types, TypeArena& arena) {
  std::vector<Types> result;
  for (const CorvType* type : types) {
    const UnionType* union_ = unionBehind(type);
    if (!union_) {
      result.push_back({type});
      continue;
    }
    // A copy at the union's place: the member object is the union's (upstream's) own.
    Types members = flattenMembers(*union_);
    for (const CorvType*& member : members) member = relocated(arena, *member, type->location());
    result.push_back(std::move(members));
  }
  return result;
}

Types FunctionCallNodeResolver::flattenMembers(const UnionType& union_) {
  // Depth first in member order, on a stack of the members still to visit (a chain of aliases of
  // unions nests as deep as it is long). A member that is a union, or a plain alias of one, is
  // opened in place; a union met before (twice named, or an alias closing on itself) adds nothing.
  Types members;
  std::unordered_set<const UnionType*> opened{&union_};
  std::vector<const CorvType*> pending(union_.of().rbegin(), union_.of().rend());
  while (!pending.empty()) {
    const CorvType* member = pending.back();
    pending.pop_back();
    if (const UnionType* nested = unionBehind(member)) {
      if (opened.insert(nested).second) pending.insert(pending.end(), nested->of().rbegin(), nested->of().rend());
      continue;
    }
    members.push_back(member);
  }
  return members;
}

std::vector<CandidateProblem> FunctionCallNodeResolver::filterIrrelevantProblems(std::vector<CandidateProblem> problems) {
  std::erase_if(problems, [](const CandidateProblem& problem) {
    for (const auto& entry : problem.messages) {
      const auto* mismatch = core::dynCast<TypeMismatch>(entry.message.get());
      if (!mismatch || !mismatch->expectedType() || !mismatch->expectedType()->is<NullType>()) return false;
    }
    return true;
  });
  return problems;
}

std::string FunctionCallNodeResolver::calculateFunctionName(const TypeNode& node) {
  if (core::isa<parser::FunctionCallNode>(node.astNode())) {
    if (Edge* edge = node.incomingEdge(EdgeLabels::FUNCTION_LABEL)) {
      if (const auto* reference = core::dynCast<parser::VariableReferenceNode>(edge->source()->astNode())) {
        return reference->variable()->name();
      }
    }
  }
  return "AnonymousFunction";
}

bool FunctionCallNodeResolver::isDynamicReturnType(const CorvType& type) {
  if (type.is<DynamicReturnType>()) return true;
  if (const auto* union_ = type.as<UnionType>()) {
    for (const CorvType* member : union_->of()) {
      if (isDynamicReturnType(*member)) return true;
    }
  }
  return false;
}

}  // namespace corvane::ts
