#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "parser/MessageCollector.h"
#include "ts/TypeHelper.h"
#include "ts/Types.h"

namespace corvane::ts {


// The three kinds of a constraint, with their codes.
enum class ConstraintKind : std::int32_t { Assignment = 0, Top = 1, Bottom = 2 };

// A declared side (normally a type parameter) related to an actual type. Compared by record
// equality of both sides and the kind.
struct Constraint {
  const CorvType* expectedType;
  const CorvType* actualType;
  ConstraintKind constraintType = ConstraintKind::Assignment;

  // " = ", " < " or " > ".
  static std::string_view constrainKind(ConstraintKind kind);
  std::string toString() const;
  friend bool operator==(const Constraint& a, const Constraint& b) {
    return a.constraintType == b.constraintType && equalTypes(a.expectedType, b.expectedType) &&
           equalTypes(a.actualType, b.actualType);
  }

  // Whether the type holds that very parameter object.
  static bool isNestedIn(const TypeParameter& parameter, const CorvType& type);
  // No argument is a parameter made for an untyped function parameter.
  static bool areArgumentsSubstituted(const Types& arguments);
};

// Re-inference of an untyped function's body for known argument types; supplied by the type graph
// of the run. Absent, dynamic return types stay unresolved.
class DynamicReturnInference {
 public:
  virtual ~DynamicReturnInference() = default;
  virtual std::optional<const CorvType*> resolveReturnType(const Types& arguments,
                                                           const CorvType* expectedReturnType,
                                                           const DynamicReturnType& dynamicReturn, bool resolveDR,
                                                           parser::MessageCollector& collector) = 0;
};

class ExpectedUnionLiterals;

// What every solver operation runs with: the relations (arena and progress), the resolution
// context handed to them, and the re-inference of dynamic returns (null without a type graph).
struct SolverContext {
  const TypeHelper& helper;
  const CorvTypeResolutionContext* context = nullptr;
  DynamicReturnInference* inference = nullptr;
  // The parameters of the called signature that have no implicit bound (the call typing sets them).
  const NoImplicitBounds* noImplicitBounds = nullptr;
  // The long expected unions the collections of a type check meet (none without one).
  ExpectedUnionLiterals* unions = nullptr;

  TypeArena& arena() const;
  void progress() const;
};

// Type parameters to their solutions, keyed by the parameter object and kept in insertion order
// (so "the first entry" is the first one inserted, in every run). Values: never changed.
class Substitution {
 public:
  using Entry = std::pair<const TypeParameter*, const CorvType*>;
  Substitution() = default;
  explicit Substitution(std::vector<Entry> solutions);

  const std::vector<Entry>& solutions() const noexcept { return solutions_; }
  bool empty() const noexcept { return solutions_.empty(); }
  const CorvType* solutionFor(const TypeParameter& parameter) const;

  const CorvType* apply(const SolverContext& ctx, const CorvType& type,
                        parser::MessageCollector* collector = nullptr) const;
  std::vector<Constraint> update(const SolverContext& ctx, const std::vector<Constraint>& constraints) const;
  // This one with `other` applied to its solutions, then `other`'s entries (which win, but where
  // `other` ties a parameter to another parameter alone and this one solves it).
  Substitution compose(const SolverContext& ctx, const Substitution& other) const;
  std::string toString() const;
  friend bool operator==(const Substitution& a, const Substitution& b);

  // The substitution rule: parameters replaced by their solutions (a solution that is a parameter
  // is not looked up again), dynamic returns re-inferred once their arguments are known.
  static const CorvType* substitute(const CorvType& type, const Substitution& substitution, const SolverContext& ctx,
                                    bool resolveDR, parser::MessageCollector& collector);

 private:
  // Past this many entries, a look-up searches a copy sorted by parameter (each parameter's first
  // entry) instead of the list.
  static constexpr std::size_t kSearchedInPlace = 16;
  std::vector<Entry> solutions_;
  std::shared_ptr<const std::vector<Entry>> byParameter_;
};

// The placeholders of the function node nested in other types become Any; a result that is the
// placeholder (or a union of it) keeps it.
const CorvType* replaceRecursiveDefinitionIfRequired(const parser::AstNode* functionNode, const CorvType& value,
                                                     const SolverContext& ctx);
const CorvType* replaceRecursiveDefinition(const CorvType& value, const parser::AstNode* functionNode,
                                           const SolverContext& ctx);

}  // namespace corvane::ts
