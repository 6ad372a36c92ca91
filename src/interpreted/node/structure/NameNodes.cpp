/*
 * Executes the nodes for names, namespace prefixes, attribute lists and the pairs of a structure.
 * Name texts and namespaces are read with the helpers shared with the key nodes, and values of
 * another type are converted through the runtime types at the place of the node. Some results are
 * kept in the node: a literal name's value, a literal key that needed no conversion, and the whole
 * pair when it is literal. What is kept is shared between executions, so the atomics, the lock and
 * the order of stores below matter.
 */
#include "interpreted/node/structure/NameNodes.h"

#include <memory>
#include <mutex>

#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "model/structure/NameSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/AttributesValue.h"
#include "model/values/NameValue.h"
#include "parser/exception/ParseException.h"

namespace corvane::interpreted {

namespace {

const model::Type& typeOfKind(model::TypeKind kind) { return model::RuntimeTypes::get(kind); }

}  // namespace

const ValueNode& NameNode::apply(core::Arena& arena, const ValueNode& keyName, const ValueNode* ns,
                                 const ValueNode* schemaNode) {
  // A name with a namespace cannot take the short form, since the node made there holds nothing
  // but the literal's text.
  if (const auto* literal = core::dynCast<StringNode>(&keyName); literal && !ns) {
    return *arena.make<LiteralNameNode>(*literal);
  }
  return *arena.make<NameNode>(keyName, ns, schemaNode);
}

model::ValueRef NameNode::doExecute(ExecutionContext& ctx) const {
  std::u16string text = nameTextOf(*keyName_, ctx);
  std::optional<model::Namespace> ns = namespaceOf(ns_, ctx);
  model::SchemaRef schema = schemaNode_ ? schemaNode_->execute(ctx)->evaluate(ctx).as<model::SchemaRef>() : nullptr;
  return makeRef<const model::NameValue>(model::QualifiedName(std::move(text), std::move(ns)), locationProvider(),
                                         std::move(schema));
}

LiteralNameNode::LiteralNameNode(const StringNode& keyName) : name_(model::QualifiedName(keyName.text())) {}

LiteralNameNode::LiteralNameNode(model::QualifiedName name) : name_(std::move(name)) {}

// The name and the finished value take turns in the same storage, and the flag tells which one is
// alive. Exactly that one must be destroyed.
LiteralNameNode::~LiteralNameNode() {
  if (made_.load(std::memory_order_acquire)) {
    std::destroy_at(&nameValue_);
  } else {
    std::destroy_at(&name_);
  }
}

void LiteralNameNode::makeValue() const {
  // One mutex serves every node of this class. It is not recursive, so nothing called while it is
  // held may come back to this method on the same thread.
  static std::mutex making;
  std::lock_guard<std::mutex> lock(making);
  // Another thread may have made the value while this one waited. A relaxed load is enough,
  // because the mutex already orders it after that thread's store.
  if (made_.load(std::memory_order_relaxed)) return;
  // The value is complete before the name is destroyed. If building it throws, the name is still
  // alive and the flag still false, so a later call can try again.
  model::ValueRef made = makeRef<const model::NameValue>(name_, locationProvider());
  std::destroy_at(&name_);
  ::new (static_cast<void*>(&nameValue_)) model::ValueRef(std::move(made));
  // Stored last and with release order, so that a thread that sees the flag through an acquire
  // load also sees the finished value in the storage.
  made_.store(true, std::memory_order_release);
}

model::ValueRef DynamicNameNode::doExecute(ExecutionContext& ctx) const {
  return typeOfKind(model::TypeKind::Name).coerce(keyName_->execute(ctx), place(), ctx);
}

model::ValueRef NamespaceNode::doExecute(ExecutionContext& ctx) const {
  const ExecutionThreadStack& stack = ctx.executionStack();
  // With a module slot the prefix is looked up in that module's variables, otherwise by its slot
  // alone. An empty variable means the prefix has no value, which is reported under its written
  // name.
  const model::ValueRef& value =
      prefixSlot_.moduleSlot ? stack.getVariable(*prefixSlot_.moduleSlot, prefixSlot_.slot) : stack.getVariable(prefixSlot_.slot);
  if (!value) throw parser::InvalidNamespacePrefixException(location(), prefixSlot_.name);
  return typeOfKind(model::TypeKind::Namespace).coerce(value, place(), ctx);
}

model::ValueRef AttributesNode::doExecute(ExecutionContext& ctx) const {
  std::vector<model::NameValuePair> pairs;
  for (const ValueNode* element : attrs_.present(ctx)) {
    const model::ValueRef value = element->execute(ctx);
    // A single pair is added directly. Attributes are taken as they are and an object is converted
    // to attributes first; a value of any other type adds nothing. One pair followed by an object
    // with two fields gives three pairs, in that order, and equal names are not merged.
    if (typeOfKind(model::TypeKind::NameValuePair).accepts(*value, ctx)) {
      pairs.push_back(value->evaluate(ctx).as<model::NameValuePair>());
      continue;
    }
    model::ValueRef attributes;
    if (typeOfKind(model::TypeKind::Attributes).accepts(*value, ctx)) {
      attributes = value;
    } else if (typeOfKind(model::TypeKind::Object).accepts(*value, ctx)) {
      attributes = typeOfKind(model::TypeKind::Attributes).coerce(value, place(), ctx);
    } else {
      continue;
    }
    // The sequence is drained here, so the result holds its own list of pairs and no longer
    // depends on the iterator.
    model::IteratorRef<model::NameValuePair> it = attributes->evaluate(ctx).as<model::NameSeqRef>()->toIterator();
    while (it->hasNext()) pairs.push_back(it->next());
  }
  return makeRef<const model::NameSeqAttributesValue>(makeRef<const model::SeqNameSeq>(std::move(pairs)),
                                                      locationProvider());
}

model::ValueRef NameValuePairNode::doExecute(ExecutionContext& ctx) const {
  // Two statements make the name run before the value; as constructor arguments their order would
  // be unspecified.
  model::ValueRef name = key_->execute(ctx);
  model::ValueRef value = value_->execute(ctx);
  return makeRef<const model::NameValuePairValue>(model::NameValuePair(std::move(name), std::move(value)),
                                                  locationProvider());
}

// A pair without a condition always counts as present, and nothing is executed to find that out.
bool GuardedPairNode::condition(ExecutionContext& ctx) const { return !cond_ || conditionHolds(*cond_, place(), ctx); }

// The dynCast records whether the key node is a LiteralKeyNode, which is what makes the
// static_cast in key() valid.
KeyValuePairNode::KeyValuePairNode(const ValueNode& key, const ValueNode& value, const ValueNode* cond, bool literal)
    : GuardedPairNode(key, value, cond), literal_(literal), fixedKey_(core::dynCast<LiteralKeyNode>(&key)) {}

model::ValueRef KeyValuePairNode::key(ExecutionContext& ctx) const {
  // A key that passed is the literal key's kept one: without listeners its node would answer
  // that and run nothing else.
  if (const model::ValueRef* passed = passedKey(); passed && !ctx.notificationManager().nonEmpty()) return *passed;
  model::ValueRef key = key_->execute(ctx);
  // Asked again because another thread may have stored the key in the meantime; the conversion can
  // then be skipped.
  if (!passedKey()) {
    model::ValueRef coerced = typeOfKind(model::TypeKind::Key).coerce(key, place(), ctx);
    // The key is kept only if the conversion answered the very key it was given. A converted key
    // is not what the literal node holds, so it is converted again at the next execution. The
    // stored pointer refers to the literal node's own cache, which the execution above has filled.
    if (fixedKey_ && coerced == key) {
      passedKey_.store(static_cast<const LiteralKeyNode&>(*key_).keptKey(), std::memory_order_release);
    }
    key = std::move(coerced);
  }
  return key;
}

model::KeyValuePair KeyValuePairNode::createKeyValuePair(ExecutionContext& ctx) const {
  // The key runs before the value, so a key that fails leaves the value unexecuted.
  model::ValueRef key = this->key(ctx);
  model::ValueRef value = value_->execute(ctx);
  return model::KeyValuePair(std::move(key), std::move(value));
}

model::KeyValuePair KeyValuePairNode::toKeyValuePair(ExecutionContext& ctx) const {
  if (!literal_) return createKeyValuePair(ctx);
  // Once a literal pair has been built, neither its key nor its value node runs again through this
  // method.
  return cachedPair_.get([&] { return createKeyValuePair(ctx); });
}

model::ValueRef KeyValuePairNode::doExecute(ExecutionContext& ctx) const {
  return makeRef<const model::KeyValuePairValue>(toKeyValuePair(ctx), locationProvider());
}

}  // namespace corvane::interpreted
