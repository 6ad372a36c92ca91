/*
 * Turns references to declared types into type values whose work is put off until a use. Executing
 * a node captures the active frame in a closure and, where needed, in a schema resolver; both
 * later go back to that frame to read the slot, make the call or run a schema node. Type and
 * metadata are resolved separately, so asking for one does not compute the other. The closures
 * hold nodes by plain pointer, so the nodes must outlive the values made from them.
 */
#include "interpreted/node/types/TypeReferenceNodes.h"

#include <memory>

#include "core/OnceValue.h"
#include "interpreted/node/FrameUse.h"
#include "model/structure/Schema.h"
#include "model/types/ReferenceType.h"
#include "model/types/RuntimeTypes.h"
#include "model/values/TypeValue.h"
#include "runtime/exception/ScriptExceptions.h"

namespace corvane::interpreted {

namespace {

// The schema written after a reference, computed once per produced value.
struct SchemaOnce {
  core::OnceValue<model::SchemaRef> schema;
};

// The type a declaration value holds, InvalidTypeNameException unless it is a type value.
model::TypeRef declaredTypeIn(const model::ValueRef& value, const std::string& name, const ValueNode& node,
                              model::EvaluationContext& ctx) {
  // The null test comes first because accepts needs a value to look at; an empty slot thus fails
  // with the same exception as a slot holding a non-type.
  if (!value || !model::RuntimeTypes::get(model::TypeKind::Type).accepts(*value, ctx)) {
    throw runtime::InvalidTypeNameException(node.location(), name);
  }
  return value->evaluate(ctx).as<model::TypeRef>();
}

// Local over referenced, property by property.
model::SchemaRef mergeTypeSchemas(model::SchemaRef local, model::SchemaRef referenced) {
  // Two null inputs give null; a composite is made only when both sides exist.
  if (!local) return referenced;
  if (!referenced) return local;
  return makeRef<const model::CompositeSchema>(std::move(local), [referenced] { return referenced; });
}

// Metadata of a reference without type arguments: explicit metadata alone; else the
// declaration's metadata under the annotation-derived one.
class TypeReferenceNodeSchemaResolver final : public model::TypeSchemaResolver {
 public:
  TypeReferenceNodeSchemaResolver(const TypeReferenceNode& node, Ref<Frame> frame, SchemaPart typeSchema)
      : node_(&node), frame_(std::move(frame)), typeSchema_(typeSchema) {}

  model::SchemaRef resolve(model::EvaluationContext& use) const override {
    return runWithFrame(use, frame_, [&](ExecutionContext& ctx) -> model::SchemaRef {
      // Explicit metadata returns before the slot is read, so on this path a slot without a type
      // value raises nothing.
      if (typeSchema_ && !typeSchema_.fromAnnotations) return schemaOf(*typeSchema_.node, ctx);
      // Read before the annotation schema runs, so an invalid declaration is reported first.
      const model::ValueRef declared = node_->declaredValue(*frame_, ctx);
      model::SchemaRef local = typeSchema_ ? schemaOf(*typeSchema_.node, ctx) : nullptr;
      return mergeTypeSchemas(std::move(local), declared->schema(ctx));
    });
  }

 private:
  const TypeReferenceNode* node_;
  Ref<Frame> frame_;
  SchemaPart typeSchema_;
};

// The metadata of a type expression: its type-schema node run in the frame, or none.
class FrameTypeSchemaResolver final : public model::TypeSchemaResolver {
 public:
  FrameTypeSchemaResolver(Ref<Frame> frame, const ValueNode& node) : frame_(std::move(frame)), node_(&node) {}
  model::SchemaRef resolve(model::EvaluationContext& use) const override {
    return runWithFrame(use, frame_, [&](ExecutionContext& ctx) { return schemaOf(*node_, ctx); });
  }

 private:
  Ref<Frame> frame_;
  const ValueNode* node_;
};

}  // namespace

model::SchemaRef schemaOf(const ValueNode& node, ExecutionContext& ctx, bool notify) {
  const model::ValueRef value = notify ? node.execute(ctx) : node.doExecute(ctx);
  const model::Content content = value->evaluate(ctx);
  // Content that is not a schema is no error here: it gives null, which mergeTypeSchemas takes as
  // an absent side.
  return content.is<model::SchemaRef>() ? content.as<model::SchemaRef>() : nullptr;
}

model::ValueRef TypeReferenceNode::declaredValue(const Frame& frame, model::EvaluationContext& ctx) const {
  const model::ValueRef& value = declaration_.moduleSlot ? frame.variableAt(*declaration_.moduleSlot, declaration_.slot)
                                                         : frame.variableAt(declaration_.slot);
  // Called for its check alone. The value is returned rather than the type because the schema
  // resolver also needs the schema attached to it.
  declaredTypeIn(value, declaration_.name, *this, ctx);
  return value;
}

model::ValueRef TypeReferenceNode::doExecute(ExecutionContext& ctx) const {
  // Taken now, because another frame may be active by the time the resolver runs.
  Ref<Frame> frame(&ctx.executionStack().activeFrame());
  // Shared ownership lets every copy of the resolver closure use one computed schema.
  auto once = schema_ ? std::make_shared<SchemaOnce>() : nullptr;
  auto resolver = [this, frame, once](model::EvaluationContext& use) -> model::TypeRef {
    model::TypeRef type = declaredTypeIn(declaredValue(*frame, use), declaration_.name, *this, use);
    if (!once) return type;
    // The type is read afresh at each use but the schema is not: a second use attaches the schema
    // computed by the first to the type just read.
    const model::SchemaRef& schema = once->schema.get([&] {
      return runWithFrame(use, frame, [&](ExecutionContext& run) { return schemaOf(*schema_, run, false); });
    });
    return type->withSchema(schema);
  };
  auto type = makeRef<const model::ReferenceType>(declaration_.name, model::ReferenceType::Resolver(std::move(resolver)),
                                                  model::ReferenceType::Keep::Nothing, location());
  // Made even when typeSchema_ is empty, since the declaration's own metadata must then be
  // answered. This is the last use of the frame, so it can be moved; the resolver already has its
  // copy.
  auto provider = makeRef<const model::DefaultSchemaProvider>(
      makeRef<const TypeReferenceNodeSchemaResolver>(*this, std::move(frame), typeSchema_));
  return makeRef<const model::ReferenceTypeValue>(std::move(type), locationProvider(), std::move(provider));
}

model::ValueRef TypeReferenceWithTypeParamNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame(&ctx.executionStack().activeFrame());
  auto resolver = [this, frame](model::EvaluationContext& use) -> model::TypeRef {
    // The call and the schema both execute nodes, so both run with the bound frame active. The
    // schema needs no SchemaOnce as above, because Keep::Target holds the finished type, schema
    // included.
    return runWithFrame(use, frame, [&](ExecutionContext& run) {
      model::TypeRef type = declaredTypeIn(call_->execute(run), name_, *this, run);
      return schema_ ? type->withSchema(schemaOf(*schema_, run, false)) : type;
    });
  };
  auto type = makeRef<const model::ReferenceType>(name_, model::ReferenceType::Resolver(std::move(resolver)),
                                                  model::ReferenceType::Keep::Target, location());
  Ref<const model::SchemaProvider> provider;
  // The test guards the dereference of the node below. Without metadata the provider stays null;
  // the declaration is not consulted for any.
  if (typeSchema_) {
    provider = makeRef<const model::DefaultSchemaProvider>(
        makeRef<const FrameTypeSchemaResolver>(std::move(frame), *typeSchema_.node));
  }
  return makeRef<const model::DefaultTypeValue>(std::move(type), locationProvider(), std::move(provider));
}

}  // namespace corvane::interpreted
