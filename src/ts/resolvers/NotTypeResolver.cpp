#include "ts/resolvers/NotTypeResolver.h"

#include <optional>

#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/narrowing/VariableConstraints.h"

namespace corvane::ts {

const NotTypeResolver& NotTypeResolver::instance() {
  static const NotTypeResolver rule;
  return rule;
}

bool NotTypeResolver::appliesTo(std::span<const FunctionTypeParameter>, CorvTypeResolutionContext&) const {
  return true;
}

// The facts are taken over as they are, each part in the other's place; a missing operand facts
// object is two absent parts.
const CorvType* NotTypeResolver::resolve(std::span<const CorvType* const> argumentTypes,
                                         CorvTypeResolutionContext& context, TypeNode&, const CorvType*) const {
  if (argumentTypes.size() != 1 || !argumentTypes.front()) return nullptr;
  const auto* operand = argumentTypes.front()->as<BooleanType>();
  if (!operand) return nullptr;
  std::optional<bool> value;
  if (operand->value()) value = !*operand->value();
  TypeArena& arena = context.arena();
  const VariableConstraints* facts = operand->constraints();
  const auto* swapped =
      facts ? arena.make<VariableConstraints>(facts->negative(), facts->positive()) : arena.make<VariableConstraints>();
  return arena.make<BooleanType>(value, swapped);
}

}  // namespace corvane::ts
