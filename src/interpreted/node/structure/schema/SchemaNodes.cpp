/*
 * Builds schema values in two passes: the first picks properties by their conditions, the second
 * executes the picked nodes and collects the properties in list order.
 */
#include "interpreted/node/structure/schema/SchemaNodes.h"

#include "model/structure/Schema.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/StringValue.h"
#include "model/values/TypeValue.h"

namespace corvane::interpreted {

model::ValueRef SchemaPropertyNode::doExecute(ExecutionContext& ctx) const {
  // The name runs before the value, so a failure in the name keeps the value from running at all.
  model::ValueRef name = propertyName_->execute(ctx);
  model::ValueRef value = propertyValue_->execute(ctx);
  return makeRef<const model::SchemaPropertyValue>(
      model::SchemaProperty(makeRef<const model::ToStringStringValue>(std::move(name)), std::move(value)),
      locationProvider());
}

model::ValueRef SchemaNode::doExecute(ExecutionContext& ctx) const {
  std::vector<const SchemaPropertyNode*> selected;
  selected.reserve(properties_.size());
  for (const SchemaPropertyNode* property : properties_) {
    const ValueNode* condition = property->condition();
    if (condition) {
      model::ValueRef value = condition->execute(ctx);
      // Null has to be caught before the coercion, which would otherwise be asked to turn it into
      // a Boolean. Conditions true, null, false keep the first property alone.
      if (model::RuntimeTypes::get(model::TypeKind::Null).accepts(*value, ctx)) continue;
      value = model::RuntimeTypes::get(model::TypeKind::Boolean).coerce(value, condition->place(), ctx);
      if (!value->evaluate(ctx).as<bool>()) continue;
    }
    selected.push_back(property);
  }
  std::vector<model::SchemaProperty> built;
  built.reserve(selected.size());
  for (const SchemaPropertyNode* property : selected) {
    built.push_back(property->execute(ctx)->evaluate(ctx).as<model::SchemaProperty>());
  }
  return makeRef<const model::SchemaValue>(makeRef<const model::DefaultSchema>(std::move(built)), locationProvider());
}

bool SchemaNode::equals(const SchemaNode& other) const noexcept {
  if (properties_.size() != other.properties_.size()) return false;
  for (std::size_t i = 0; i < properties_.size(); ++i) {
    // Properties compare by the addresses of their nodes and by position: equal text held in
    // different nodes, or the same properties in another order, makes two schemas unequal.
    if (!properties_[i]->equals(*other.properties_[i])) return false;
  }
  return true;
}

}  // namespace corvane::interpreted
