#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include "parser/MessageCollector.h"
#include "ts/MemberCoverIndex.h"
#include "ts/SelectionPath.h"
#include "ts/solver/Constraint.h"

namespace corvane::ts {

class ConstraintSet;
class ConstrainProblem;
class MultiOptionConstrainProblem;
class NoSolutionSet;
using ConstraintSetRef = std::shared_ptr<const ConstraintSet>;

// The answer of a solve: a substitution with warnings, or the located problems. A solve answers
// the warnings it was given; the coercions it accepted on the way (one `TypeCoercedMessage` per
// pair of types) travel apart, for the call typing to report its chosen candidate's.
struct ConstraintResult {
  bool solved = false;
  Substitution substitution;
  std::vector<parser::MessageRef> warnings;
  std::vector<parser::MessageEntry> problems;
  std::vector<parser::MessageRef> coercions;

  static ConstraintResult solution(Substitution substitution, std::vector<parser::MessageRef> warnings = {}) {
    return ConstraintResult{true, std::move(substitution), std::move(warnings), {}, {}};
  }
  static ConstraintResult error(std::vector<parser::MessageEntry> problems) {
    return ConstraintResult{false, {}, {}, std::move(problems), {}};
  }
  std::string toString() const;
};

// Appends the coercions of `more` that `into` does not hold yet (by message equality), in order.
void addCoercions(std::vector<parser::MessageRef>& into, const std::vector<parser::MessageRef>& more);

// A constraint problem: a conjunction of constraints, a choice of alternatives, or a problem known
// to have no solution. Immutable values, shared freely.
class ConstraintSet : public std::enable_shared_from_this<ConstraintSet> {
 public:
  // The most alternatives one problem holds; a collection or merge past it is left unsolved.
  static constexpr std::size_t kMaxOptions = 1024;

  virtual ~ConstraintSet() = default;
  using Mapper = std::function<Constraint(const Constraint&)>;
  virtual ConstraintSetRef map(const Mapper& mapper) const = 0;
  // Both this problem and the other hold.
  virtual ConstraintSetRef merge(const ConstraintSetRef& other, const SolverContext& ctx) const = 0;
  virtual ConstraintResult resolve(const SolverContext& ctx, bool coerce,
                                   const std::vector<const TypeParameter*>& typeParametersToBeResolved,
                                   const Substitution& theSubstitution = {},
                                   const std::vector<parser::MessageRef>& warningMessages = {}) const = 0;
  virtual std::string toString() const = 0;

  virtual const ConstrainProblem* asProblem() const { return nullptr; }
  virtual const MultiOptionConstrainProblem* asMultiOption() const { return nullptr; }
  virtual const NoSolutionSet* asNoSolution() const { return nullptr; }

  ConstraintSetRef self() const { return shared_from_this(); }
};

class ConstrainProblem final : public ConstraintSet {
 public:
  explicit ConstrainProblem(std::vector<Constraint> constraints) : constraints_(std::move(constraints)) {}
  static ConstraintSetRef make(std::vector<Constraint> constraints);
  // The shared problem without constraints.
  static const ConstraintSetRef& empty();

  const std::vector<Constraint>& constraints() const noexcept { return constraints_; }
  ConstraintSetRef map(const Mapper& mapper) const override;
  ConstraintSetRef merge(const ConstraintSetRef& other, const SolverContext& ctx) const override;
  ConstraintResult resolve(const SolverContext& ctx, bool coerce,
                           const std::vector<const TypeParameter*>& typeParametersToBeResolved,
                           const Substitution& theSubstitution = {},
                           const std::vector<parser::MessageRef>& warningMessages = {}) const override;
  std::string toString() const override;
  const ConstrainProblem* asProblem() const override { return this; }

 private:
  std::vector<Constraint> constraints_;
};

// Alternatives in order of preference; each is computed when first read.
class MultiOptionConstrainProblem final : public ConstraintSet {
 public:
  class Option {
   public:
    explicit Option(std::function<ConstraintSetRef()> make) : make_(std::move(make)) {}
    explicit Option(ConstraintSetRef value) : value_(std::move(value)) {}
    const ConstraintSetRef& get() const;

   private:
    mutable std::function<ConstraintSetRef()> make_;
    mutable ConstraintSetRef value_;
  };
  using OptionRef = std::shared_ptr<const Option>;

  explicit MultiOptionConstrainProblem(std::vector<OptionRef> options) : options_(std::move(options)) {}
  // The alternatives, or an unsolved problem when they are more than the cap.
  static ConstraintSetRef make(std::vector<OptionRef> options);
  // The alternatives up to the first without constraints (that one alone when it is the first).
  static ConstraintSetRef of(const std::vector<ConstraintSetRef>& options);

  const std::vector<OptionRef>& options() const noexcept { return options_; }
  ConstraintSetRef map(const Mapper& mapper) const override;
  ConstraintSetRef merge(const ConstraintSetRef& other, const SolverContext& ctx) const override;
  ConstraintResult resolve(const SolverContext& ctx, bool coerce,
                           const std::vector<const TypeParameter*>& typeParametersToBeResolved,
                           const Substitution& theSubstitution = {},
                           const std::vector<parser::MessageRef>& warningMessages = {}) const override;
  std::string toString() const override;
  const MultiOptionConstrainProblem* asMultiOption() const override { return this; }

 private:
  std::vector<OptionRef> options_;
};

class NoSolutionSet final : public ConstraintSet {
 public:
  explicit NoSolutionSet(std::vector<parser::MessageEntry> problems) : problems_(std::move(problems)) {}
  static ConstraintSetRef make(std::vector<parser::MessageEntry> problems);

  const std::vector<parser::MessageEntry>& problems() const noexcept { return problems_; }
  ConstraintSetRef map(const Mapper&) const override { return self(); }
  ConstraintSetRef merge(const ConstraintSetRef& other, const SolverContext& ctx) const override;
  ConstraintResult resolve(const SolverContext&, bool, const std::vector<const TypeParameter*>&,
                           const Substitution& = {}, const std::vector<parser::MessageRef>& = {}) const override {
    return ConstraintResult::error(problems_);
  }
  std::string toString() const override;
  const NoSolutionSet* asNoSolution() const override { return this; }

 private:
  std::vector<parser::MessageEntry> problems_;
};

// The merge of sets added one after another, as `merge` in their order answers it: the constraints
// of plain problems that follow a plain problem are gathered in one list and joined once, where
// merging them one by one would copy the list joined so far each time.
class MergedSets final {
 public:
  explicit MergedSets(const SolverContext& ctx) : ctx_(ctx) {}
  void add(const ConstraintSetRef& set);
  ConstraintSetRef result();

 private:
  const SolverContext& ctx_;
  ConstraintSetRef folded_ = ConstrainProblem::empty();
  std::vector<Constraint> gathered_;
};

// The long expected unions the constraint collections of one type check meet, each filed by its
// members' literals (`LiteralRefusals`) the second time a collection meets it: the alternatives of
// a union argument are each collected against the whole union of a parameter, and a member that
// surely refuses an alternative gives no solution, which need not be collected.
class ExpectedUnionLiterals {
 public:
  // The union's members (nested unions in their place) and those of them that may take `actual`,
  // in order (`mayTake` null: every member).
  struct Members {
    const Types* members = nullptr;
    const std::vector<std::uint32_t>* mayTake = nullptr;
  };
  // None for a union met for the first time.
  std::optional<Members> members(const UnionType& expected, const CorvType& actual);

 private:
  struct Met {
    std::size_t times = 0;
    Types members;
    std::optional<LiteralRefusals> index;
  };
  std::unordered_map<const UnionType*, Met> unions_;
};

// Matches a declared type against an actual one: the constraints its type parameters must meet.
ConstraintSetRef collectConstrains(const CorvType& expected, const CorvType& actual, const SolverContext& ctx,
                                   ConstraintKind kind = ConstraintKind::Assignment);
// The one constraint `collectConstrains` answers for an expected type parameter without bounds and
// an actual type of no kind the walk enters (a reference, a union, an intersection, a dynamic
// return, a type parameter), with the walk's progress reports; else none and no report.
std::optional<Constraint> plainParameterConstraint(const CorvType& expected, const CorvType& actual,
                                                   const SolverContext& ctx);
// An expected object's property types bound to Any (for an accepted value that is no object).
ConstraintSetRef collectBaseConstraints(const CorvType& expected, const SolverContext& ctx, ConstraintKind kind);
// Constraints of one declared type and kind become one, over the union of their actual types.
ConstraintSetRef groupByExpected(const ConstraintSetRef& set, const SolverContext& ctx);
// A type mismatch of the pair when the list is empty, else the list with `expected` traced.
ConstraintSetRef noSolutionTypeMismatch(const CorvType& expected, const CorvType& actual,
                                        std::vector<parser::MessageEntry> errors);
// The empty path of the solver's type mismatches.
const SelectionPath* emptySelectionPath();
// Adds the types to the traces of the type messages of the list (in place) and answers it.
const std::vector<parser::MessageEntry>& applyTrace(const std::vector<parser::MessageEntry>& problems,
                                                    const Types& traces);

}  // namespace corvane::ts
