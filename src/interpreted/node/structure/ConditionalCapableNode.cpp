/*
 * Settles which parts of a constructor take part in a run: conditions are looked up once into a
 * vector parallel to the parts, and present walks both by index, handing the kept parts back
 * unexecuted.
 */
#include "interpreted/node/structure/ConditionalCapableNode.h"

#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/Content.h"
#include "model/values/Value.h"

namespace corvane::interpreted {

bool conditionHolds(const ValueNode& condition, const parser::LocationCapable& location, ExecutionContext& ctx) {
  const model::ValueRef value =
      model::RuntimeTypes::get(model::TypeKind::Boolean).coerce(condition.execute(ctx), location, ctx);
  return value->evaluate(ctx).as<bool>();
}

ConditionalParts::ConditionalParts(std::vector<const ValueNode*> parts) : parts_(std::move(parts)) {
  conditions_.reserve(parts_.size());
  for (const ValueNode* part : parts_) {
    const auto* conditional = core::dynCast<ConditionalCapableNode>(part);
    // An entry is pushed for every part, null included, because present pairs the two vectors by
    // index.
    conditions_.push_back(conditional && conditional->hasCondition() ? conditional : nullptr);
    anyConditional_ = anyConditional_ || conditions_.back();
  }
}

std::vector<const ValueNode*> ConditionalParts::present(ExecutionContext& ctx) const {
  std::vector<const ValueNode*> kept;
  kept.reserve(parts_.size());
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    // For parts a, (b) if false, c the result is a, c.
    if (!conditions_[i] || conditions_[i]->condition(ctx)) kept.push_back(parts_[i]);
  }
  return kept;
}

}  // namespace corvane::interpreted
