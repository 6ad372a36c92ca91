/*
 * Assembles an interpolated string from its parts when the tree is built, and joins them when it
 * runs. apply chooses by the number of parts: an empty literal, a conversion to String, or a left
 * fold of appends. The two node classes here hold their operator values from construction on, so
 * executing them only runs the parts and calls those operators.
 */
#include "interpreted/node/structure/StringInterpolationNode.h"

#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/TypeNodes.h"
#include "model/types/RuntimeTypes.h"
#include "runtime/core/functions/OverloadedFunctionValue.h"
#include "runtime/core/functions/collections/AppendFunctionValue.h"
#include "runtime/core/operator/conversion/ConversionOperators.h"

namespace corvane::interpreted {

namespace {

// part as String.
class InterpolationAsStringNode final : public ValueNode {
 public:
  InterpolationAsStringNode(const ValueNode& part, const ValueNode& stringType, model::FunctionValueRef asOperator)
      : part_(&part), stringType_(&stringType), operator_(std::move(asOperator)) {}
  // The part runs before the type node, so a failing part is reported first.
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    model::ValueRef value = part_->execute(ctx);
    return operator_->call(value, stringType_->execute(ctx), ctx);
  }

 private:
  const ValueNode* part_;
  const ValueNode* stringType_;
  model::FunctionValueRef operator_;
};

// ((p1 ++ p2) ++ p3) ...: each part executed once, in order; one dispatch of its own per junction.
class InterpolationAppendNode final : public ValueNode {
 public:
  InterpolationAppendNode(std::vector<const ValueNode*> parts, const model::FunctionValueRef& append)
      : parts_(std::move(parts)) {
    // Needs at least one part, as size() - 1 would wrap around for an empty list; apply comes here
    // only with two or more.
    junctions_.reserve(parts_.size() - 1);
    for (std::size_t i = 1; i < parts_.size(); ++i) {
      // All junctions wrap the same append function, but each is a separate overloaded value, so n
      // parts make n - 1 of them.
      junctions_.push_back(runtime::OverloadedFunctionValue::createValue({append}, "Append", parser::UnknownLocation::ref()));
    }
  }
  model::ValueRef doExecute(ExecutionContext& ctx) const override {
    model::ValueRef result = parts_.front()->execute(ctx);
    // junctions_[i - 1] joins the result so far with part i. For the parts a, x, b, the first
    // junction makes ax and the second makes axb. Part i runs only after the earlier parts have
    // been joined, so a failing junction keeps later parts from running.
    for (std::size_t i = 1; i < parts_.size(); ++i) result = junctions_[i - 1]->call(result, parts_[i]->execute(ctx), ctx);
    return result;
  }

 private:
  std::vector<const ValueNode*> parts_;
  std::vector<model::FunctionValueRef> junctions_;
};

}  // namespace

const ValueNode& StringInterpolationNode::apply(core::Arena& arena, const std::vector<const ValueNode*>& parts) {
  if (parts.empty()) return *arena.make<StringNode>(std::u16string());
  // A single part is converted even when it is a string literal already, so the result does not
  // depend on the kind of part.
  if (parts.size() == 1) {
    const ValueNode& part = *parts.front();
    const auto& stringType = *arena.make<TypeNode>(model::RuntimeTypes::ref(model::TypeKind::String));
    return *arena.make<InterpolationAsStringNode>(
        part, stringType, makeRef<const runtime::AsFunctionValue>(part.location(), false));
  }
  return *arena.make<InterpolationAppendNode>(parts, runtime::StringAppendStringFunctionValue::instance());
}

}  // namespace corvane::interpreted
