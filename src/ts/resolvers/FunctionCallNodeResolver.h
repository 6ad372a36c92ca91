#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "parser/messages/StaticTypes.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/resolvers/UnionSelections.h"
#include "ts/solver/Constraint.h"

namespace corvane::ts {

class Edge;

// The outcome of checking one call candidate. Success records carry the candidate (none for the
// tie-break's Any) and its result type; a failure record carries, per rejected candidate, the
// messages of the stage that rejected it. `coercions` (no part of the record's equality or text):
// the coercions the solver accepted for the candidate, reported only when the call chooses it;
// `coercedResults` (neither): the positions of the arguments that fit only through those coercions
// of what a function among them answers, which the run coerces too.
struct ResolutionResult {
  bool success = false;
  bool typeArgumentsSatisfied = false;
  const FunctionType* functionType = nullptr;
  const CorvType* resultType = nullptr;
  std::vector<parser::CandidateProblem> problems;
  std::vector<parser::MessageRef> coercions;
  std::vector<std::int32_t> coercedResults;

  static ResolutionResult make(bool success, bool typeArgumentsSatisfied, const FunctionType* functionType,
                               const CorvType* resultType, std::vector<parser::CandidateProblem> problems) {
    return ResolutionResult{success, typeArgumentsSatisfied, functionType, resultType, std::move(problems), {}, {}};
  }
  friend bool operator==(const ResolutionResult& a, const ResolutionResult& b);
  std::string toString() const;
};

// The rule of a function call, and the one entry that types a call of a known function type:
// calls, operators, custom result rules, pattern cases and update steps all go through
// `resolveReturnType`.
class FunctionCallNodeResolver final : public CorvTypeResolver {
 public:
  static const FunctionCallNodeResolver& instance();

  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  std::string toString() const override { return "FunctionCallNodeResolver"; }

  // What the report of a refused call reads of its failed records.
  class Refusals;

  using CorvTypeResolver::resolveReturnType;
  // The type of calling `functionType` with these argument types (in parameter order) and explicit
  // type arguments (empty when none were written); messages go to `node`. Null: no type this run.
  // The positions of the arguments a chosen candidate takes through coerced results
  // (`ResolutionResult::coercedResults`) are added to `coercedResults` when given.
  static const CorvType* resolveReturnType(const FunctionType& functionType,
                                           std::span<const CorvType* const> argumentTypes,
                                           std::span<const CorvType* const> typeArguments, TypeNode& node,
                                           CorvTypeResolutionContext& context,
                                           std::vector<std::int32_t>* coercedResults = nullptr);
  // The same with a list of argument types the call takes over.
  static const CorvType* resolveReturnType(const FunctionType& functionType, Types&& argumentTypes,
                                           std::span<const CorvType* const> typeArguments, TypeNode& node,
                                           CorvTypeResolutionContext& context);

  // The callee's type turned into the function types it stands for, each typed as a call
  // (`coercedResults` as for resolveReturnType).
  static const CorvType* resolveFunctionType(TypeNode& node, CorvTypeResolutionContext& context,
                                             const CorvType* callee, const Types& argumentTypes,
                                             const Types& typeArguments,
                                             std::vector<std::int32_t>* coercedResults = nullptr);

  // The overload choice for one list of argument types: exact fits, then coerced arguments, then a
  // coerced solution.
  static ResolutionResult resolve(TypeNode& node, const std::vector<const FunctionType*>& candidates,
                                  const Types& argumentTypes, const Types& typeArguments,
                                  CorvTypeResolutionContext& context);
  static ResolutionResult multipleMatches(const std::vector<ResolutionResult>& results, const Types& argumentTypes,
                                          TypeNode& node, CorvTypeResolutionContext& context);
  // One or more success records in candidate order, or exactly one failure record.
  static std::vector<ResolutionResult> collectValidOptions(const std::vector<const FunctionType*>& candidates,
                                                           const Types& argumentTypes, const Types& typeArguments,
                                                           TypeNode& node, CorvTypeResolutionContext& context,
                                                           bool coerceArguments, bool coerceSolution,
                                                           bool stopAtFirst);
  // One type per parameter: missing arguments take the parameters' defaults (leading ones when the
  // first parameter is optional, else trailing ones).
  static Types expandWithDefaultValues(const Types& argumentTypes, const std::vector<FunctionTypeParameter>& parameters);

  // The result of a chosen candidate: the solution substituted into its return type, or its
  // custom rule's answer.
  static const CorvType* candidateResult(TypeNode& node, CorvTypeResolutionContext& context,
                                         const FunctionType& candidate, const Types& argumentTypes,
                                         const Substitution& substitution, const SolverContext& solver,
                                         const std::vector<parser::MessageRef>& warnings);
  static const CorvType* substituteResult(const Substitution& substitution, const CorvType& type,
                                          const SolverContext& solver);

  static bool checkParametersCount(std::size_t arguments, const std::vector<FunctionTypeParameter>& parameters);
  static bool checkTypeParameterCount(std::size_t typeArguments, const std::vector<const TypeParameter*>& parameters);
  // Per argument its alternatives: the members of a union, or of the union a plain alias stands for,
  // with the nested unions and the plain aliases of unions among them opened, else itself.
  static std::vector<Types> flattenUnion(const Types& types, TypeArena& arena);
  // The alternatives of one union so, the members themselves (not placed at the argument).
  static Types flattenMembers(const UnionType& union_);
  // Drops the candidates that only failed on wanting a Null.
  static std::vector<parser::CandidateProblem> filterIrrelevantProblems(std::vector<parser::CandidateProblem> problems);
  static std::string calculateFunctionName(const TypeNode& node);
  static bool isDynamicReturnType(const CorvType& type);

 private:
  class ExactCandidates;
  // The overload choice with the exact pass over the candidates `exact` finds for the arguments;
  // `fitExactly`, when given, tells whether that pass chose.
  static ResolutionResult resolve(TypeNode& node, const std::vector<const FunctionType*>& candidates,
                                  const ExactCandidates& exact, const Types& argumentTypes,
                                  const Types& typeArguments, CorvTypeResolutionContext& context,
                                  bool* fitExactly = nullptr);
  // The answer of a call whose first fitting overload takes its arguments as they are.
  static const CorvType* plainAnswer(const FunctionType& plain, TypeNode& node, CorvTypeResolutionContext& context);
  // The overload search of `resolveReturnType` past that answer.
  static const CorvType* search(const FunctionType& functionType, Types&& argumentTypes,
                                std::span<const CorvType* const> typeArguments, TypeNode& node,
                                CorvTypeResolutionContext& context, std::vector<std::int32_t>* coercedResults);
  // Each combination of the arguments' alternatives checked and given to `take` (refused ones
  // that stand for others straight to `refusals`, empty before); false when an alternative is
  // Nothing among several candidates (the call answers nothing).
  static bool searchSplit(const std::vector<const FunctionType*>& candidates, const Types& arguments,
                          const Types& typeArguments, TypeNode& node, CorvTypeResolutionContext& context,
                          const std::function<void(ResolutionResult)>& take, Refusals& refusals);
  // Whether a call of one candidate may take its union arguments whole: at each, the candidate's
  // parameter is that very union (the same member list: the same alias, or copies of one union),
  // no member is a union, a function or holds metadata, and the candidate binds nothing (no type
  // parameters, no rule of its own, each argument at its place). Each member then fits its own
  // union as the whole does, and the result is the same for every member.
  static bool takesUnionsWhole(const std::vector<const FunctionType*>& candidates, const Types& arguments,
                               const Types& typeArguments);
  // When the call may take its union arguments whole (`takesUnionsWhole`) and the exact pass fits
  // them so, its record given to `take`; false otherwise, with nothing reported.
  static bool takenWhole(const std::vector<const FunctionType*>& candidates, const Types& arguments,
                         const Types& typeArguments, TypeNode& node, CorvTypeResolutionContext& context,
                         const std::function<void(ResolutionResult)>& take);
  // The filed members of the union a call of two arguments splits when it may be a value selection
  // over it: a long union of open objects first, a String or Name literal second, and candidates
  // that choose for an open object by the second alone (`selectNamed`); null otherwise.
  static UnionSelections::Members* filedSelection(const std::vector<const FunctionType*>& candidates,
                                                  const Types& arguments, const Types& typeArguments,
                                                  CorvTypeResolutionContext& context);
  // The combinations of a filed union's members with the selector, given to `take` as the split
  // would give them: the first member checked; when it chose the value selector's overload without
  // a report, the others are the rule's selections of the name over the members that may hold it,
  // and the first without one gives Any. False when the first chose otherwise (each member was
  // then checked).
  static bool selectNamed(const UnionSelections::Members& filed, const std::vector<const FunctionType*>& candidates,
                          const Types& arguments, const Types& typeArguments, TypeNode& node,
                          CorvTypeResolutionContext& context, const std::function<void(ResolutionResult)>& take);
};

}  // namespace corvane::ts
