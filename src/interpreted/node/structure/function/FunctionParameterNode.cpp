/*
 * Supplies the shared Any type node for parameters made without a declared type, and recognises
 * such parameters later by the address of that node.
 */
#include "interpreted/node/structure/function/FunctionParameterNode.h"

#include "model/types/RuntimeTypes.h"
#include "model/types/Types.h"
#include "model/values/TypeValue.h"

namespace corvane::interpreted {

namespace {

const model::ValueRef& anyTypeValue() {
  // A function-local static is built at the first call, and once even if several threads arrive
  // together.
  static const model::ValueRef any = model::Types::typeValue(model::RuntimeTypes::ref(model::TypeKind::Any));
  return any;
}

// The type Any as a type value, shared by every invented parameter of every unit (immutable).
class AnyParameterTypeNode final : public ValueNode {
 public:
  model::ValueRef doExecute(ExecutionContext&) const override { return anyTypeValue(); }
  bool shouldNotify() const override { return false; }
};

const AnyParameterTypeNode& anyParameterType() {
  static const AnyParameterTypeNode anyType;
  return anyType;
}

}  // namespace

FunctionParameterNode FunctionParameterNode::apply(NameSlot variable, bool materialize) {
  return FunctionParameterNode(std::move(variable), anyParameterType(), nullptr, materialize, false);
}

const ValueNode& FunctionParameterNode::anyTypeNode() { return anyParameterType(); }

// Identity decides, not the type: a parameter whose own node merely evaluates to Any is not
// untyped.
bool FunctionParameterNode::untyped() const noexcept { return typeNode_ == &anyParameterType(); }

const model::TypeRef& FunctionParameterNode::untypedType() {
  // The unchecked cast relies on typeValue having answered a TypeValue.
  return static_cast<const model::TypeValue&>(*anyTypeValue()).type();
}

}  // namespace corvane::interpreted
