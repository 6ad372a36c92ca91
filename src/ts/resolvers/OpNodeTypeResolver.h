#pragma once

#include <string>

#include "grammar/OpIdentifier.h"
#include "ts/graph/CorvTypeResolver.h"

namespace corvane::ts {

// The rule of an operator typed as a call of its built-in signature (arithmetic, shifts,
// comparisons, metadata operators, selectors): the operands are the arguments. One per operator
// node, holding its operator identifier.
class OpNodeTypeResolver final : public CorvTypeResolver {
 public:
  explicit OpNodeTypeResolver(const grammar::BinaryOpIdentifier& op) : op_(op), unary_(false) {}
  explicit OpNodeTypeResolver(const grammar::UnaryOpIdentifier& op) : op_(op), unary_(true) {}

  // The operator's signature; null for an operator typed by a rule of its own (==, !=, is, as).
  const FunctionType* getFunctionType() const;
  const grammar::OpIdentifier& op() const noexcept { return op_; }

  const CorvType* doResolveReturnType(TypeNode& node, CorvTypeResolutionContext& context) const override;
  bool equals(const CorvTypeResolver& other) const override;
  std::string toString() const override { return "OpNodeTypeResolver(" + std::string(op_.name()) + ")"; }

 private:
  const grammar::OpIdentifier& op_;
  bool unary_;
};

}  // namespace corvane::ts
