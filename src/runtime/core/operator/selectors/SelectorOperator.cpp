#include "runtime/core/operator/selectors/SelectorOperator.h"

#include "model/structure/ObjectSeq.h"
#include "model/types/Type.h"
#include "model/values/AttributesValue.h"

namespace corvane::runtime {

ValueRef BinarySelectorOperator::doExecute(const ValueRef& lhs, const ValueRef& rhs, EvaluationContext& ctx) const {
  Selection selected = select(lhs, rhs, ctx);
  if (!selected) throw core::InvalidSelectionException(selected.failure());
  return std::move(selected.value());
}

core::SelectionFailure BinarySelectorOperator::keyNotFound(const model::Value& name, EvaluationContext& ctx) const {
  return core::SelectionFailure::keyNotFound(place(), model::ObjectSeq::nameOf(name, ctx));
}

ValueRef UnarySelectorOperator::doExecute(const ValueRef& rhs, EvaluationContext& ctx) const {
  Selection selected = select(rhs, ctx);
  if (!selected) throw core::InvalidSelectionException(selected.failure());
  return std::move(selected.value());
}

namespace selection {

bool isObject(const model::Value& value, EvaluationContext& ctx) {
  return model::RuntimeTypes::get(TypeKind::Object).accepts(value, ctx);
}

ValueRef underKey(const ValueRef& value, const ValueRef& key) {
  if (auto* wrapper = core::dynCast<model::AttributeDelegateValue>(value.get())) {
    return makeRef<const model::AttributeDelegateValue>(wrapper->wrapped(), key);
  }
  return makeRef<const model::AttributeDelegateValue>(value, key);
}

core::SelectionFailure outOfBounds(const SelectorPlace& selector, std::int64_t index, std::int64_t bound) {
  return core::SelectionFailure::indexOutOfBounds(selector.place(), index, bound);
}

core::SelectionFailure outOfBounds(const SelectorPlace& selector, std::int64_t index, std::function<std::int64_t()> bound) {
  return core::SelectionFailure::other([location = selector.place(), index, bound = std::move(bound)] {
    return std::make_exception_ptr(core::IndexOutOfBoundsException(location, index, bound()));
  });
}

}  // namespace selection

}  // namespace corvane::runtime
