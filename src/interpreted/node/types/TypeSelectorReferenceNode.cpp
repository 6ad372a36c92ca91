/*
 * Evaluates the selection of a field's type by key, answering a type value whose target is looked
 * up when needed. doExecute binds the active frame into a closure; on use, that closure runs the
 * key and source nodes in the frame and passes their results to selectType. selectType unwraps
 * references, extended types and intersections until it reaches an object's fields, and handles a
 * union member by member. Metadata goes through its own resolver, which asks the selected type
 * only when it has to. A missing key or a type that cannot be selected on ends in a
 * CorvRuntimeException.
 */
#include "interpreted/node/types/TypeSelectorReferenceNode.h"

#include <vector>

#include "interpreted/node/FrameUse.h"
#include "model/structure/Schema.h"
#include "model/types/ExtendedType.h"
#include "model/types/KeyType.h"
#include "model/types/ObjectType.h"
#include "model/types/ReferenceType.h"
#include "model/types/Types.h"
#include "model/types/UnionType.h"
#include "model/values/TypeValue.h"
#include "parser/exception/CorvRuntimeException.h"

namespace corvane::interpreted {

namespace {

[[noreturn]] void cannotSelectOn(const std::string& text, const parser::LocationRef& location) {
  throw parser::CorvRuntimeException("Cannot do selection on Type: " + text, location);
}

// The field's key matches qname: a key type with a local name equal to qname's, and the same
// namespace URI when the key requires one, else qname without namespace.
bool keyMatches(const model::KeyValuePairType& field, const model::QualifiedName& qname, model::EvaluationContext& ctx) {
  const model::Content key = field.key()->evaluate(ctx);
  if (!key.is<model::TypeRef>()) return false;
  const auto* keyType = core::dynCast<model::KeyType>(key.as<model::TypeRef>().get());
  // A key type that fixes no local name matches nothing, so a selection cannot land on such a
  // field.
  if (!keyType || !keyType->nameType() || !keyType->nameType()->localName()) return false;
  if (*keyType->nameType()->localName() != qname.name()) return false;
  const std::u16string* uri = keyType->nameType()->requiredUri();
  if (!uri) return !qname.hasNamespace();
  // URIs are compared, not prefixes.
  return qname.hasNamespace() && qname.ns()->uri() == *uri;
}

// The selection's metadata: the explicit metadata alone, or the annotation-derived one over the
// selected type's own schema.
class TypeSelectorReferenceNodeSchemaResolver final : public model::TypeSchemaResolver {
 public:
  TypeSelectorReferenceNodeSchemaResolver(Ref<Frame> frame, model::TypeRef selection, SchemaPart typeSchema)
      : frame_(std::move(frame)), selection_(std::move(selection)), typeSchema_(typeSchema) {}

  model::SchemaRef resolve(model::EvaluationContext& use) const override {
    return runWithFrame(use, frame_, [&](ExecutionContext& ctx) -> model::SchemaRef {
      // The node is present: doExecute makes this resolver only when typeSchema_ holds one.
      model::SchemaRef local = schemaOf(*typeSchema_.node, ctx);
      if (!typeSchema_.fromAnnotations) return local;
      // Asked for annotation metadata only, so explicit metadata is answered without resolving the
      // selection.
      model::SchemaRef referenced = selection_->schema(ctx);
      if (!referenced) return local;
      return makeRef<const model::CompositeSchema>(std::move(local), [referenced] { return referenced; });
    });
  }

 private:
  Ref<Frame> frame_;
  model::TypeRef selection_;
  SchemaPart typeSchema_;
};

}  // namespace

std::string TypeSelectorReferenceNode::referenceName() const {
  // Selections nest through from_: for b selected on a selected on T, the walk passes both
  // selections and answers the name T.
  const ValueNode* node = from_;
  while (const auto* selection = core::dynCast<TypeSelectorReferenceNode>(node)) node = selection->from_;
  if (const auto* reference = core::dynCast<TypeReferenceNode>(node)) return reference->declaration().name;
  if (const auto* withParams = core::dynCast<TypeReferenceWithTypeParamNode>(node)) return withParams->name();
  // doExecute calls this directly, so an unsuitable source fails when the node executes and not at
  // the first use of the type.
  cannotSelectOn(node->productPrefix(), node->location());
}

model::TypeRef TypeSelectorReferenceNode::selectType(const model::QualifiedName& qname,
                                                     const parser::LocationRef& location, const model::TypeRef& type,
                                                     model::EvaluationContext& ctx) {
  model::TypeRef current = type;
  for (int depth = 0;; ++depth) {
    // Stops a chain of references that leads back to itself, which would otherwise loop forever.
    // Depth starts at 0, so kMaxNesting + 1 rounds can run before the error.
    if (depth > model::Types::kMaxNesting) cannotSelectOn(current->name(), location);
    if (const auto* object = core::dynCast<model::ObjectType>(current.get())) {
      for (const auto& field : object->fields()) {
        // The first matching field wins; later fields with the same key are not looked at.
        if (keyMatches(*field, qname, ctx)) return field->value()->evaluate(ctx).as<model::TypeRef>();
      }
      throw parser::CorvRuntimeException("Key not found", location);
    }
    if (const auto* reference = core::dynCast<model::ReferenceType>(current.get())) {
      current = reference->referencedType(ctx);
    } else if (core::dynCast<model::ExtendedType>(current.get())) {
      current = current->baseType(ctx);
    } else if (const auto* unionType = core::dynCast<model::UnionType>(current.get())) {
      model::TypeMembers selected;
      for (const model::ValueRef& member : unionType->members()) {
        // Each member must have the key, since an exception from one ends the whole selection.
        // Selecting a on {a: String} | {a: Number} gives String | Number; on {a: String} | {b:
        // Number} it fails with "Key not found".
        model::TypeRef memberType = selectType(qname, location, member->evaluate(ctx).as<model::TypeRef>(), ctx);
        // The name is taken before memberType is moved away below; names and members are parallel
        // lists.
        selected.memberNames.push_back(memberType->name());
        // Location and schema come from the original union member, not from the field selected in
        // it.
        selected.members.push_back(makeRef<const model::DefaultTypeValue>(
            std::move(memberType), model::LocationProvider::from(*member),
            model::DefaultSchemaProvider::fixed(member->schema(ctx))));
      }
      return makeRef<const model::UnionType>(std::move(selected));
    } else if (core::dynCast<model::IntersectionType>(current.get())) {
      std::optional<model::TypeRef> merged = resolveIntersectionOfObjects(*current, ctx);
      if (!merged) cannotSelectOn(current->name(), location);
      // The result is an object or a union of objects, so the next round handles it in a branch
      // above.
      current = std::move(*merged);
    } else {
      cannotSelectOn(current->toString(), location);
    }
  }
}

std::optional<model::TypeRef> TypeSelectorReferenceNode::resolveIntersectionOfObjects(const model::Type& intersection,
                                                                                      model::EvaluationContext& ctx) {
  std::vector<model::TypeRef> kept;
  // Each alternative is a list of parts that hold together. Alternatives [{a}, {c}] and [{b}, {c}]
  // are merged one by one, giving a union of two object types.
  for (const model::Alternative& alternative : model::Types::normalizeType(intersection, ctx).alternatives()) {
    std::vector<const model::ObjectType*> objects;
    for (const model::TypeRef& part : alternative) {
      const auto* object = core::dynCast<model::ObjectType>(part.get());
      // One part that is not an object rejects the whole intersection, even if other alternatives
      // would merge.
      if (!object) return std::nullopt;
      objects.push_back(object);
    }
    if (objects.empty()) return std::nullopt;
    // A lone object is kept as it is, with no merge.
    kept.push_back(objects.size() == 1 ? alternative.front() : model::TypeRef(model::Types::mergeObjectTypes(objects, ctx)));
  }
  // No alternatives means nothing to select from; selectType turns the empty answer into its
  // error.
  if (kept.empty()) return std::nullopt;
  if (kept.size() == 1) return kept.front();
  return model::TypeRef(model::UnionType::of(kept));
}

model::ValueRef TypeSelectorReferenceNode::doExecute(ExecutionContext& ctx) const {
  Ref<Frame> frame(&ctx.executionStack().activeFrame());
  const std::string reference = referenceName();
  auto selection = [this, frame](model::EvaluationContext& use) -> model::TypeRef {
    return runWithFrame(use, frame, [&](ExecutionContext& run) {
      // The key runs before the source, so when both would fail, the key's error is the one
      // reported.
      const model::QualifiedName qname = key_->execute(run)->evaluate(run).as<model::QualifiedName>();
      const model::TypeRef from = from_->execute(run)->evaluate(run).as<model::TypeRef>();
      return selectType(qname, key_->location(), from, run);
    });
  };
  Ref<const model::SchemaProvider> provider;
  if (typeSchema_) {
    // The closure is copied here and moved only for the type below; with the two steps swapped,
    // this one would get a moved-from closure.
    provider = makeRef<const model::DefaultSchemaProvider>(makeRef<const TypeSelectorReferenceNodeSchemaResolver>(
        frame, model::SelectorReferenceType::apply(reference, selectorText_, selection), typeSchema_));
  }
  model::TypeRef type = model::SelectorReferenceType::apply(reference, selectorText_, std::move(selection));
  // Unlike the selection, this schema is computed at once, in the frame active now, at every
  // execution of the node.
  if (schema_) type = type->withSchema(schemaOf(*schema_, ctx));
  return makeRef<const model::DefaultTypeValue>(std::move(type), locationProvider(), std::move(provider));
}

}  // namespace corvane::interpreted
