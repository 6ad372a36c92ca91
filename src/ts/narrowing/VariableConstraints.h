#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "scope/Reference.h"
#include "ts/Types.h"

namespace corvane::parser {
class AstNode;
}
namespace corvane::scope {
class ScopesNavigator;
}

namespace corvane::ts {

class TypeNode;
class CorvTypeResolutionContext;
class VariableConstraint;
using VariableConstraintRef = std::shared_ptr<const VariableConstraint>;

// A narrowing fact about a variable: it has a type, it has not, or the inner fact holds while a
// predicate accepts the variable's current type. Predicates are shared objects compared by
// identity.
class VariableConstraint {
 public:
  enum class Kind { Is, Not, Conditional };
  using Predicate = std::function<bool(const CorvType&, CorvTypeResolutionContext&)>;
  using PredicateRef = std::shared_ptr<const Predicate>;

  static VariableConstraintRef is(const CorvType* type);
  static VariableConstraintRef isNot(const CorvType* type);
  static VariableConstraintRef conditional(VariableConstraintRef inner, PredicateRef condition);

  Kind kind() const noexcept { return kind_; }
  const CorvType* type() const noexcept { return type_; }
  const VariableConstraintRef& inner() const noexcept { return inner_; }
  const PredicateRef& condition() const noexcept { return condition_; }
  // Is/Not by their types (record equality), conditional facts by inner fact and predicate object.
  bool equals(const VariableConstraint& other) const;
  std::string toString() const;

  VariableConstraint(Kind kind, const CorvType* type, VariableConstraintRef inner, PredicateRef condition)
      : kind_(kind), type_(type), inner_(std::move(inner)), condition_(std::move(condition)) {}

 private:
  Kind kind_;
  const CorvType* type_;
  VariableConstraintRef inner_;
  PredicateRef condition_;
};

// The facts a Boolean proves where it holds (positive) and where it does not (negative), per root
// variable (keys in insertion order). Immutable; absent and empty parts mean the same.
class VariableConstraints {
 public:
  using Facts = std::vector<VariableConstraintRef>;
  using Part = std::optional<std::vector<std::pair<scope::Reference, Facts>>>;

  VariableConstraints() = default;
  VariableConstraints(Part positive, Part negative) : positive_(std::move(positive)), negative_(std::move(negative)) {}

  const Part& positive() const noexcept { return positive_; }
  const Part& negative() const noexcept { return negative_; }

  VariableConstraints combine(const VariableConstraints& other, TypeArena& arena) const;
  VariableConstraints conjunction(const VariableConstraints& other, TypeArena& arena) const;
  VariableConstraints disjunction(const VariableConstraints& other, TypeArena& arena) const;
  static Part mergeConstraints(const Part& a, const Part& b);
  static Part unifyConstraint(const Part& a, const Part& b, TypeArena& arena);
  // The fact to apply to the variable's current type (conditions evaluated), or null.
  static VariableConstraintRef validateConstraint(const VariableConstraintRef& fact, const CorvType& type,
                                                  CorvTypeResolutionContext& context);
  static const Facts* factsOf(const Part& part, const scope::Reference& reference);
  // The variable's type narrowed by the part's facts about it (intersected with the Is facts, the
  // Not facts subtracted, simplified, the common state of `type` kept); `type` itself when the part
  // says nothing about the variable.
  static const CorvType* enhanceWithConstraints(const scope::Reference& reference, const CorvType& type,
                                                const Part& part, CorvTypeResolutionContext& context);

 private:
  Part positive_;
  Part negative_;
};

// What a condition can narrow: a variable, or a selection with a fixed key on another target.
class SourceReference {
 public:
  using Selector = std::function<const CorvType*(const CorvType&)>;
  struct Made {
    VariableConstraintRef positive;
    VariableConstraintRef negative;
    Selector selector;
  };

  virtual ~SourceReference() = default;
  virtual Made createConstraintsAndSelector(const CorvType* type, TypeNode* node,
                                            CorvTypeResolutionContext& context) const = 0;
  VariableConstraintRef createPositiveConstraint(const CorvType* type, TypeNode* node,
                                                 CorvTypeResolutionContext& context) const {
    return createConstraintsAndSelector(type, node, context).positive;
  }
  VariableConstraintRef createNegativeConstraint(const CorvType* type, TypeNode* node,
                                                 CorvTypeResolutionContext& context) const {
    return createConstraintsAndSelector(type, node, context).negative;
  }
  // The root variable's reference.
  virtual const scope::Reference& reference() const = 0;

  // The target of a variable use, of a value selection by a literal key on a target, or of a
  // null-safe wrapper of one; null for anything else.
  static std::shared_ptr<const SourceReference> apply(const parser::AstNode& node, const scope::ScopesNavigator& scopes);
};

class VariableReference final : public SourceReference {
 public:
  explicit VariableReference(scope::Reference reference) : reference_(std::move(reference)) {}
  Made createConstraintsAndSelector(const CorvType* type, TypeNode* node,
                                    CorvTypeResolutionContext& context) const override;
  const scope::Reference& reference() const override { return reference_; }

 private:
  scope::Reference reference_;
};

class SelectorReference final : public SourceReference,
                                public std::enable_shared_from_this<SelectorReference> {
 public:
  SelectorReference(std::shared_ptr<const SourceReference> source, std::string name,
                    std::optional<std::string> ns)
      : source_(std::move(source)), name_(std::move(name)), namespace_(std::move(ns)) {}
  Made createConstraintsAndSelector(const CorvType* type, TypeNode* node,
                                    CorvTypeResolutionContext& context) const override;
  const scope::Reference& reference() const override;
  // Whether this selection step is unambiguous on the root type (one key of the name).
  bool conditionalConstraintCondition(const Selector& parent, const CorvType& root,
                                      CorvTypeResolutionContext& context) const;

  const std::string& name() const noexcept { return name_; }
  const std::optional<std::string>& ns() const noexcept { return namespace_; }

 private:
  std::shared_ptr<const SourceReference> source_;
  std::string name_;
  std::optional<std::string> namespace_;
  mutable std::once_flag referenceOnce_;
  mutable const scope::Reference* reference_ = nullptr;
};

}  // namespace corvane::ts
