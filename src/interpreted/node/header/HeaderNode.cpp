#include "interpreted/node/header/HeaderNode.h"

#include "core/ObjectBlocks.h"
#include "core/Utf.h"
#include "interpreted/node/FrameUse.h"
#include "interpreted/node/module/ModuleNode.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/function/ExecutionContextAwareFunctionValue.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "model/types/ExtendedType.h"
#include "model/values/NameValue.h"
#include "model/values/TypeValue.h"
#include "model/values/Value.h"
#include "model/values/wrappers/DelegateValues.h"
#include "module/writer/Writer.h"

namespace corvane::interpreted {

namespace {

// The schema of a declared type: the type expression's value's own, asked when first wanted.
class TypeDirectiveSchemaResolver final : public model::TypeSchemaResolver {
 public:
  explicit TypeDirectiveSchemaResolver(model::ValueRef typeValue) : typeValue_(std::move(typeValue)) {}
  model::SchemaRef resolve(model::EvaluationContext& ctx) const override { return typeValue_->schema(ctx); }

 private:
  model::ValueRef typeValue_;
};

// The context a module's lazy variable is computed under: the module's own, whose time limit and
// log are those of the run the calling thread works for (model::ThreadRun), with which it
// registers what the value opens, and which the value's holders cannot close. So what the kept
// value captures (the context of its lazy parts, the resources they read) lives as long as the
// module, and a part read in a later run answers to that run's time limit and log.
class ModuleUseContext final : public model::EvaluationContext {
 public:
  explicit ModuleUseContext(Ref<model::EvaluationContext> module)
      : EvaluationContext(module->initialNestedExecutionCount()), module_(std::move(module)) {}

  model::ServiceManager& serviceManager() override { return module_->serviceManager(); }
  std::int32_t initialNestedExecutionCount() const override { return module_->initialNestedExecutionCount(); }
  void registerCloseableResource(const Ref<core::Closeable>& resource) override {
    module_->registerCloseableResource(resource);
  }
  // Holders come and go with the module's context, which closes when the module goes.
  void newAsyncExecution() override {}
  void close() override {}
  bool isClosed() const noexcept override { return module_->isClosed(); }

 private:
  Ref<model::EvaluationContext> module_;
};

// The value of a module's lazy variable, computed in the module's frame (or one it keeps) under a
// context of the module's (ModuleUseContext), with the listeners of the use's run.
template <class Body>
model::ValueRef computeKept(model::EvaluationContext& use, const Ref<Frame>& frame, const Ref<model::EvaluationContext>& module,
                            Body&& body) {
  auto context = makeRef<ModuleUseContext>(module);
  const auto* run = core::dynCast<ExecutionContext>(&use);
  Ref<ExecutionContext> kept = ExecutionContext::forModule(frame, *context, module, run ? run->notifications() : nullptr);
  return body(*kept);
}

// A lazy variable's value: computed in the frame of its declaration, on which its supplier keeps
// a handle; a module's (declared under a context that computes what its module keeps) is computed
// as the module keeps it (computeKept), whichever run asks first. A value whose materialization
// failed is kept and materialized again at the next use, not computed anew: what it read stays
// read (a read-once input it took from is not read twice), and it fails where it failed.
class DeclaredLazyValue final : public model::LazyValue, public FrameBoundValue {
 public:
  DeclaredLazyValue(Ref<Frame> frame, const ValueNode& node, bool materialize, model::LocationProvider location,
                    Ref<model::EvaluationContext> module)
      : LazyValue(
            [this, frame, node = &node, materialize, module = std::move(module)](model::EvaluationContext& using_) {
              const auto compute = [&](ExecutionContext& run) {
                if (!materialize) return node->execute(run);
                // (The supplier runs under the value's lock.)
                model::ValueRef value = unmaterialized_ ? std::move(unmaterialized_) : node->execute(run);
                try {
                  return value->materialize(run);
                } catch (...) {
                  unmaterialized_ = std::move(value);
                  throw;
                }
              };
              return module ? computeKept(using_, frame, module, compute) : runWithFrame(using_, frame, compute);
            },
            std::move(location), nullptr),
        frame_(frame.get()) {}
  const Frame* boundFrame() const noexcept override { return frame_; }

 private:
  const Frame* frame_;
  mutable model::ValueRef unmaterialized_;  // computed, its materialization failed
};

// Stores a declaration's value into the active frame; one bound to that frame is noted there, so
// that their cycle is reclaimed once nothing else holds them.
void declare(ExecutionContext& ctx, std::int32_t slot, model::ValueRef value) {
  Frame& frame = ctx.executionStack().activeFrame();
  const FrameBoundValue* bound = frameBoundOf(value.get());
  const bool cycle = bound && bound->boundFrame() == &frame;
  frame.updateVariable(slot, std::move(value));
  if (cycle) frame.noteBoundSlot(slot);
}

}  // namespace

void VarDirective::execute(ExecutionContext& ctx) const {
  model::ValueRef value = literal_->execute(ctx);
  if (materialize_) value = value->materialize(ctx);
  declare(ctx, variable_.slot, std::move(value));
}

void LazyVarDirective::execute(ExecutionContext& ctx) const {
  Ref<Frame> frame(&ctx.executionStack().activeFrame());
  // Kept by the module when declared in a frame the module keeps (its own, or one its header or a
  // lazy variable of it pushed).
  Ref<model::EvaluationContext> module = frame->isModuleFrame() || frame->keptByModule() ? ctx.keptBy() : nullptr;
  declare(ctx, variable_.slot,
          makeRef<const DeclaredLazyValue>(std::move(frame), *value_, materialize_, locationProvider(), std::move(module)));
}

void FunctionDirective::execute(ExecutionContext& ctx) const { declare(ctx, variable_.slot, function_->execute(ctx)); }

void FunctionDirective::execute(ExecutionContext& ctx, core::ObjectBlocks& blocks) const {
  const auto* declared = core::dynCast<StaticFunctionNode>(function_);
  if (!declared || (ctx.notificationManager().nonEmpty() && declared->shouldNotify())) return execute(ctx);
  declare(ctx, variable_.slot, declared->execute(ctx, blocks));
}

void TypeDirective::execute(ExecutionContext& ctx) const {
  model::ValueRef typeValue = typeExpression_->execute(ctx);
  model::TypeRef type = model::ExtendedType::declared(variable_.name, typeValue->evaluate(ctx).as<model::TypeRef>());
  auto provider =
      makeRef<const model::DefaultSchemaProvider>(makeRef<const TypeDirectiveSchemaResolver>(std::move(typeValue)));
  ctx.executionStack().setVariable(
      variable_.slot, makeRef<const model::DefaultTypeValue>(std::move(type), locationProvider(), std::move(provider)));
}

void TypeFunctionDirective::execute(ExecutionContext& ctx) const {
  const auto count = static_cast<std::int32_t>(typeParameters_.size());
  FunctionDefinition definition;
  definition.parameters = std::make_shared<const std::vector<model::FunctionParameter>>(
      calculateParams(typeParameters_, ctx, DefaultValues::InActiveFrame));
  definition.paramNodes = &typeParameters_;
  definition.body = typeExpression_;
  definition.definingNode = this;
  definition.name = &functionName_;
  definition.minParams = count;
  Ref<Frame> frame(&ctx.executionStack().activeFrame());
  declare(ctx, variable_.slot,
          makeRef<const DefaultExecutionContextAwareFunction>(std::move(definition), std::move(frame), count));
}

void NamespaceDirective::execute(ExecutionContext& ctx) const {
  const std::string uri = uri_->execute(ctx)->evaluate(ctx).as<platform::Uri>().toString();
  ctx.executionStack().setVariable(
      prefix_.slot, makeRef<const model::NamespaceValue>(
                        model::Namespace(core::toUtf16(prefix_.name), core::toUtf16(uri)), locationProvider()));
  if (documentLevel_ && ctx.writer()) ctx.writer()->defineNamespace(place(), prefix_.name, uri);
}

void ImportDirective::execute(ExecutionContext& ctx) const {
  ctx.executionStack().setModule(module_.slot, moduleNode_->execute(ctx));
}

HeaderNode::HeaderNode(std::vector<const DirectiveNode*> directives, VariableTable variableTable,
                       VariableTable moduleTable, ExternalBindings externalBindings)
    : directives_(std::move(directives)),
      variableTable_(std::move(variableTable)),
      moduleTable_(std::move(moduleTable)),
      externalBindings_(std::move(externalBindings)) {
  for (const NamespaceDirective* directive : namespaceDirective()) {
    namespaces_.insert_or_assign(directive->prefix().name, directive->uri().value());
  }
  for (const DirectiveNode* directive : directives_) functions_ += core::isa<FunctionDirective>(directive) ? 1 : 0;
}

void HeaderNode::executeInBlocks(ExecutionContext& ctx) const {
  core::ObjectBlocks blocks(0);
  for (const DirectiveNode* directive : directives_) {
    if (const auto* function = core::dynCast<FunctionDirective>(directive)) function->execute(ctx, blocks);
    else directive->execute(ctx);
  }
}

ProductElement HeaderNode::productElement(std::size_t index) const {
  switch (index) {
    case 0: return variableTable_;
    case 1: return moduleTable_;
    case 2: return externalBindings_;
    default: return index < productArity() ? ProductElement(directives_[index - 3]) : ProductElement();
  }
}

std::vector<const NamespaceDirective*> HeaderNode::namespaceDirective() const {
  std::vector<const NamespaceDirective*> found;
  for (const DirectiveNode* directive : directives_) {
    if (const auto* ns = core::dynCast<NamespaceDirective>(directive)) found.push_back(ns);
  }
  return found;
}

}  // namespace corvane::interpreted
