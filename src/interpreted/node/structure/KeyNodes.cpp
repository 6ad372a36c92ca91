/*
 * Turns the written or computed key of an object member into a key value when the member runs. The
 * two factory methods look at the name node: a string literal gets a node that keeps work between
 * executions, and another name gets a KeyNode that starts afresh. Written keys end in makeKey,
 * which stamps them with the location of the node that built them. A computed key takes that path
 * only when it has attributes of its own.
 */
#include "interpreted/node/structure/KeyNodes.h"

#include "interpreted/node/structure/LiteralNodes.h"
#include "model/structure/CharSequence.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/KeyValue.h"

namespace corvane::interpreted {

namespace {

model::ValueRef attributesOf(const ValueNode* attr, ExecutionContext& ctx) { return attr ? attr->execute(ctx) : nullptr; }

model::ValueRef makeKey(model::QualifiedName name, model::ValueRef attributes, const ValueNode& node) {
  return makeRef<const model::DefaultKeyValue>(std::move(name), std::move(attributes), node.locationProvider());
}

}  // namespace

std::u16string nameTextOf(const ValueNode& node, ExecutionContext& ctx) {
  return node.execute(ctx)->evaluate(ctx).as<model::TextRef>()->toString();
}

std::optional<model::Namespace> namespaceOf(const ValueNode* node, ExecutionContext& ctx) {
  if (!node) return std::nullopt;
  return node->execute(ctx)->evaluate(ctx).as<model::Namespace>();
}

const ValueNode& KeyNode::literalKeyNode(core::Arena& arena, const ValueNode& keyName, const ValueNode* ns,
                                         const ValueNode* attr) {
  // Only the characters of the literal go into the new node, so the key never executes the string
  // node.
  if (const auto* literal = core::dynCast<StringNode>(&keyName)) return *arena.make<LiteralKeyNode>(literal->text(), ns, attr);
  return *arena.make<KeyNode>(keyName, ns, attr);
}

const ValueNode& KeyNode::literalNameKeyNode(core::Arena& arena, const ValueNode& keyName, const ValueNode* ns,
                                             const ValueNode* attr) {
  if (core::dynCast<StringNode>(&keyName)) return *arena.make<LiteralNameKeyNode>(keyName, ns, attr);
  return *arena.make<KeyNode>(keyName, ns, attr);
}

model::ValueRef KeyNode::doExecute(ExecutionContext& ctx) const {
  // Separate statements fix the order of name before namespace; as arguments of one call their
  // order could differ.
  std::u16string text = nameTextOf(*keyName_, ctx);
  std::optional<model::Namespace> ns = namespaceOf(ns_, ctx);
  return makeKey(model::QualifiedName(std::move(text), std::move(ns)), attributesOf(attr_, ctx), *this);
}

model::ValueRef LiteralKeyNode::doExecute(ExecutionContext& ctx) const {
  // The namespace and attributes come from the context of the execution that fills the cache;
  // later executions leave their own context unread.
  return cachedKey_.get([&] {
    std::optional<model::Namespace> ns = namespaceOf(ns_, ctx);
    return makeKey(model::QualifiedName(text_, std::move(ns)), attributesOf(attr_, ctx), *this);
  });
}

model::ValueRef LiteralNameKeyNode::doExecute(ExecutionContext& ctx) const {
  const model::QualifiedName& name = cachedName_.get([&] {
    std::u16string text = nameTextOf(*keyName_, ctx);
    return model::QualifiedName(std::move(text), namespaceOf(ns_, ctx));
  });
  return makeKey(name, attributesOf(attr_, ctx), *this);
}

model::ValueRef DynamicKeyNode::doExecute(ExecutionContext& ctx) const {
  model::ValueRef value = keyName_->execute(ctx);
  model::ValueRef key;
  // A key must be tested before a string, so that its namespace and attributes survive; only the
  // last branch can convert, and it works at this node's place.
  if (model::RuntimeTypes::get(model::TypeKind::Key).accepts(*value, ctx)) {
    key = std::move(value);
  } else if (model::RuntimeTypes::get(model::TypeKind::String).accepts(*value, ctx)) {
    key = makeRef<const model::MaterializedKeyValue>(
        model::QualifiedName(value->evaluate(ctx).as<model::TextRef>()->toString()));
  } else {
    key = model::RuntimeTypes::get(model::TypeKind::Key).coerce(value, place(), ctx);
  }
  if (!attr_) return key;
  // Only the qualified name is taken from the computed key. The new key therefore carries this
  // node's attributes and location, and the attribute node runs after the name expression.
  model::QualifiedName name = key->evaluate(ctx).as<model::QualifiedName>();
  return makeKey(std::move(name), attr_->execute(ctx), *this);
}

}  // namespace corvane::interpreted
