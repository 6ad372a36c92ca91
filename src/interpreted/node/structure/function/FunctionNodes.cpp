/*
 * Turns function declarations in the node tree into function values, each script function being
 * paired with the frame active at its evaluation. Facts derived from a declaration, such as
 * purity, direct forms and reusable parameter records, are worked out on demand and kept in
 * mutable members, so the const methods use atomics, a once flag or a lock. One kind of node
 * builds a new value at every evaluation, while the other keeps the value it made for a module
 * frame. The remaining nodes answer a fixed value or wrap another node's function in an
 * interceptor.
 */
#include "interpreted/node/structure/function/FunctionNodes.h"

#include <algorithm>
#include <array>

#include "core/functions/InterceptedFunctionValues.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/TypeNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/node/structure/function/PureExpressions.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/StringValue.h"
#include "model/values/coercion/SimpleCoercers.h"
#include "model/values/coercion/ValueCoercer.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

// The nodes are held by plain pointer, so they must outlive the declaration. minParams_ counts
// over the member params_, which is already filled because it is declared, and so initialized,
// before minParams_.
FunctionDeclaration::FunctionDeclaration(std::vector<const FunctionParameterNode*>&& params, const ValueNode& body,
                                         const ValueNode* returnType, bool paramsTypesRequiresMaterialize,
                                         std::optional<std::string>&& name, const FrameLayout* layout)
    : params_(std::move(params)),
      body_(&body),
      returnType_(returnType),
      paramsTypesRequiresMaterialize_(paramsTypesRequiresMaterialize),
      name_(std::move(name)),
      layout_(layout),
      minParams_(static_cast<std::int32_t>(std::count_if(params_.begin(), params_.end(), [](const FunctionParameterNode* p) {
        // For parameters (a, b = 1, c) this matches a and c, giving minParams 2 against maxParams
        // 3.
        return p->defaultValue() == nullptr;
      }))) {}

const Descriptors& FunctionDeclaration::noParameters() {
  static const Descriptors none = std::make_shared<const std::vector<FunctionParameter>>();
  return none;
}

bool FunctionDeclaration::bodyIsPure(model::EvaluationContext& ctx) const {
  // Relaxed order is enough because the byte is the whole answer and publishes no other data. A
  // stored 2 returns false here; 0 falls through to the computation.
  if (const std::uint8_t known = purity_.load(std::memory_order_relaxed)) return known == 1;
  std::vector<std::int32_t> slots;
  bool pure = returnType_ == nullptr;
  for (const FunctionParameterNode* param : params_) {
    const ValueNode* fallback = param->defaultValue();
    pure = pure && param->untyped() && (!fallback || core::dynCast<LiteralValueNode>(fallback));
    slots.push_back(param->variable().slot);
  }
  // Runs after the loop because it needs the slots of all parameters; the short circuit skips the
  // walk over the body once a parameter or the return type has ruled purity out.
  pure = pure && isPureExpression(*body_, slots, ctx);
  // Racing first questions compute the same answer.
  purity_.store(pure ? 1 : 2, std::memory_order_relaxed);
  return pure;
}

void FunctionDeclaration::workOutDirect() const {
  // Concurrent first callers wait here until one has finished. If making a form throws, the flag
  // stays unset and the next caller tries again.
  std::call_once(directOnce_, [this] {
    if (!returnType_) {
      direct_ = DirectBody::of(*body_, params_);
      // Tried only when there is no direct body, so at most one of the two pointers is set; with a
      // declared return type both stay null.
      if (!direct_) directCall_ = DirectCall::of(*body_, params_, layout_);
    }
    // Must come last: it pairs with the acquire loads in directBody and directCall, which read the
    // pointers without a lock once they see true.
    directKnown_.store(true, std::memory_order_release);
  });
}

namespace {

// The types of the compiler's records of n parameters without type and default (the untyped
// type each), for up to eight parameters; null for more.
const std::vector<model::TypeRef>* untypedTypes(std::size_t count) {
  // The array is never deleted, so pointers into it stay valid even during static destruction.
  static const auto& lists = *[] {
    auto* made = new std::array<std::vector<model::TypeRef>, 9>();
    for (std::size_t n = 0; n < made->size(); ++n) (*made)[n].assign(n, FunctionParameterNode::untypedType());
    return made;
  }();
  // Entry n holds n types, so a count of 3 gets three untyped entries, 8 gets the last list and 9
  // gets null, which makeValue accepts as types not known.
  return count < lists.size() ? &lists[count] : nullptr;
}

}  // namespace

model::FunctionValueRef FunctionDeclaration::makeValue(const ValueNode& node, Descriptors parameters,
                                                       Ref<Frame> frame, const std::vector<model::TypeRef>* types,
                                                       core::ObjectBlocks* blocks) const {
  FunctionDefinition definition;
  definition.parameters = std::move(parameters);
  definition.parameterTypes = types;
  // The definition points at params_, name_ and the declaration itself instead of copying them, so
  // the declaration must stay in place while they are read.
  definition.paramNodes = &params_;
  definition.body = body_;
  definition.returnTypeNode = returnType_;
  definition.definingNode = &node;
  definition.declaration = this;
  definition.layout = layout_;
  definition.name = &name_;
  definition.minParams = minParams_;
  definition.paramsTypesRequiresMaterialize = paramsTypesRequiresMaterialize_;
  return makeExecutionContextAwareFunction(std::move(definition), std::move(frame), blocks);
}

bool DynamicFunctionNode::constantTypes(const std::vector<const FunctionParameterNode*>& params) {
  return std::all_of(params.begin(), params.end(), [](const FunctionParameterNode* parameter) {
    return parameter->untyped() || TypeExpressionNode::isConstant(parameter->typeNode());
  });
}

Descriptors DynamicFunctionNode::calculateFunctionParams(ExecutionContext& ctx) const {
  if (params().empty()) return noParameters();
  // Here defaults are calculated against the active frame, so the records belong to this
  // evaluation and must not be stored.
  if (!paramsCanBeCached_) {
    return std::make_shared<const std::vector<FunctionParameter>>(
        calculateParams(params(), ctx, DefaultValues::InActiveFrame));
  }
  if (Descriptors kept = cachedParams_.load()) return kept;
  // Two first evaluations may both compute the records; either array is kept, they are equal.
  auto computed = std::make_shared<const std::vector<FunctionParameter>>(
      calculateParams(params(), ctx, DefaultValues::AsConstants));
  cachedParams_.store(computed);
  return computed;
}

model::ValueRef DynamicFunctionNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame(&ctx.executionStack().activeFrame());
  return makeValue(*this, calculateFunctionParams(ctx), std::move(frame));
}

model::FunctionValueRef StaticFunctionNode::build(ExecutionContext& ctx, core::ObjectBlocks* blocks) const {
  Ref<Frame> frame(&ctx.executionStack().activeFrame());
  // The compiler's records are of untyped parameters: their types are known.
  if (records_ && !params().empty()) {
    return makeValue(*this, records_, std::move(frame), untypedTypes(records_->size()), blocks);
  }
  Descriptors parameters = params().empty() ? noParameters()
                                            : std::make_shared<const std::vector<FunctionParameter>>(
                                                  calculateParams(params(), ctx, DefaultValues::InActiveFrame));
  return makeValue(*this, std::move(parameters), std::move(frame), nullptr, blocks);
}

model::ValueRef StaticFunctionNode::execute(ExecutionContext& ctx, core::ObjectBlocks& blocks) const {
  // The blocks serve only values that are not kept; a module frame's value goes through doExecute,
  // which builds it with its own allocation.
  if (!ctx.executionStack().activeFrame().isModuleFrame()) return build(ctx, &blocks);
  return doExecute(ctx);
}

model::ValueRef StaticFunctionNode::doExecute(ExecutionContext& ctx) const {
  const Frame& active = ctx.executionStack().activeFrame();
  if (!active.isModuleFrame()) return build(ctx);
  // The acquire load makes the Built behind the pointer visible without the lock. Comparing frames
  // rejects a value made for a different module frame.
  if (const Built* built = published_.load(std::memory_order_acquire); built && built->frame == &active) {
    return built->value;
  }
  std::lock_guard guard(lock_);
  // Another thread may have built the value while this one waited. The mutex already orders the
  // data, so a relaxed load suffices.
  if (const Built* built = published_.load(std::memory_order_relaxed); built && built->frame == &active) {
    return built->value;
  }
  // A new module frame: the first evaluation, or a header run again after a failed one.
  built_.push_back(std::make_unique<const Built>(Built{&active, build(ctx)}));
  // Published only after the entry is stored, so a build that throws publishes nothing. Growth of
  // built_ moves the unique_ptrs, not the Built objects, so pointers published earlier stay valid.
  published_.store(built_.back().get(), std::memory_order_release);
  return built_.back()->value;
}

parser::CorvLocationRef LiteralFunctionValueNode::location() const {
  if (parser::CorvLocationRef stored = storedLocation()) return stored;
  if (auto located = Ref<const parser::CorvLocation>(core::dynCast<parser::CorvLocation>(value_->location().get()))) {
    return located;
  }
  return parser::UnknownLocation::ref();
}

FunctionInfo LiteralFunctionValueNode::functionInfo() const {
  if (!value_->isOverloaded()) return FunctionInfo{{value_->maxParams()}, false};
  // Overloads taking one and two parameters give arities {1, 2} with the flag true.
  FunctionInfo info{{}, true};
  for (const model::FunctionValueRef& overload : value_->overloads()) info.arities.push_back(overload->maxParams());
  return info;
}

InterceptedCheckFunctionDecoratorNode::InterceptedCheckFunctionDecoratorNode(const ValueNode& function,
                                                                             const ValueNode& interceptor,
                                                                             const ValueNode& annotationArgs,
                                                                             std::string functionName)
    : function_(&function),
      interceptor_(&interceptor),
      annotationArgs_(&annotationArgs),
      functionName_(model::StringValue::fromUtf8(functionName)),
      interceptorLocation_(interceptor) {}

model::ValueRef InterceptedCheckFunctionDecoratorNode::doExecute(ExecutionContext& ctx) const {
  model::ValueRef target = function_->execute(ctx);
  // This raw pointer refers to the object held by target, which must stay alive until the wrapper
  // takes its own reference below.
  const auto* function = target ? target->asFunction() : nullptr;
  // Checked before the interceptor and its arguments are evaluated, so neither runs when there is
  // nothing to wrap.
  if (!function) throw runtime::InternalErrorException(function_->location(), "The decorated node yields no function");
  model::ValueRef interceptorValue = interceptor_->execute(ctx);
  // The static_cast below relies on this coercion yielding a function value or throwing.
  model::ValueRef interceptor =
      model::FunctionValueCoercer::instance()->coerce(interceptorValue, nullptr, interceptorLocation_, ctx);
  model::ValueRef arguments = annotationArgs_->execute(ctx);
  return core::interceptedFunctionValue(model::FunctionValueRef(function), std::move(arguments), functionName_,
                                        model::FunctionValueRef(static_cast<const model::FunctionValue*>(interceptor.get())));
}

FunctionInfo InterceptedCheckFunctionDecoratorNode::functionInfo() const {
  // Asks the node without evaluating it, so the arity can be had before a function value exists.
  if (const auto* capable = core::dynCast<FunctionInfoCapable>(function_)) return capable->functionInfo();
  return FunctionInfo{};
}

}  // namespace corvane::interpreted
