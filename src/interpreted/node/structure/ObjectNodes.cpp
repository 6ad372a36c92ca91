/*
 * Builds object values out of member nodes, either at once or through an iterator read later.
 * ofParts chooses between the plain, filtered and dynamic nodes when the tree is built. Executing
 * a plain, filtered or literal node turns its members into pairs through toKeyValuePair and hands
 * them to ObjectValues in source order. The dynamic and head-tail nodes return an
 * IteratorObjectValue instead, so what their iterators need later (context, node, captured frame)
 * has to be fixed while the constructor runs.
 */
#include "interpreted/node/structure/ObjectNodes.h"

#include <algorithm>

#include "interpreted/node/structure/CapturedFrame.h"
#include "interpreted/node/structure/DynamicKeyValuePairIterator.h"
#include "interpreted/node/structure/HeadTailIterator.h"
#include "interpreted/node/structure/NameNodes.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/structure/ObjectSeq.h"
#include "model/types/RuntimeTypes.h"
#include "model/types/Type.h"
#include "model/values/ObjectValue.h"

namespace corvane::interpreted {

namespace {

// Asks no conditions, so it suits only lists whose members are all wanted.
std::vector<model::KeyValuePair> pairsOf(const std::vector<const KeyValuePairNode*>& elements, ExecutionContext& ctx) {
  std::vector<model::KeyValuePair> pairs;
  pairs.reserve(elements.size());
  for (const KeyValuePairNode* element : elements) pairs.push_back(element->toKeyValuePair(ctx));
  return pairs;
}

// Takes the pairs by value and moves them out. Room is sized from the pairs that were kept, not
// from the node's elements.
model::ValueRef objectOf(std::vector<model::KeyValuePair> pairs, const ValueNode& node, bool materialized = false) {
  Ref<model::InlineArrayObjectSeq> members = model::ObjectValues::members(pairs.size(), materialized);
  for (model::KeyValuePair& pair : pairs) members->add(std::move(pair));
  return model::ObjectValues::ofMembers(std::move(members), node.locationProvider());
}

}  // namespace

// One part that is no member decides for DynamicObjectNode, even after a conditional member: {(a:
// 1) if c, (x)} is dynamic, not filtered. An empty list passes the loop and becomes an ObjectNode
// without members. LiteralObjectNode is not among the choices here.
const ValueNode& ObjectNode::ofParts(core::Arena& arena, std::span<const ValueNode* const> parts) {
  bool conditional = false;
  for (const ValueNode* part : parts) {
    const auto* member = core::dynCast<KeyValuePairNode>(part);
    if (!member) return *arena.make<DynamicObjectNode>(std::vector<const ValueNode*>(parts.begin(), parts.end()));
    conditional = conditional || member->hasCondition();
  }
  // The loop above has returned for any part that is not a KeyValuePairNode, so the cast needs no
  // second test.
  const auto memberOf = [](const ValueNode* part) { return static_cast<const KeyValuePairNode*>(part); };
  if (conditional) {
    std::vector<const KeyValuePairNode*> members(parts.size());
    std::transform(parts.begin(), parts.end(), members.begin(), memberOf);
    return *arena.make<FilteredObjectNode>(std::move(members));
  }
  // The members in the arena, beside the node.
  const std::span<const KeyValuePairNode*> members = placeParts<const KeyValuePairNode*>(arena, parts.size());
  std::transform(parts.begin(), parts.end(), members.begin(), memberOf);
  return *arena.make<ObjectNode>(std::span<const KeyValuePairNode* const>(members));
}

model::ValueRef ObjectNode::doExecute(ExecutionContext& ctx) const {
  Ref<model::InlineArrayObjectSeq> members = emptyMembers();
  for (const KeyValuePairNode* element : elements_) members->add(element->toKeyValuePair(ctx));
  return withMembers(std::move(members));
}

Ref<model::InlineArrayObjectSeq> ObjectNode::emptyMembers() const { return model::ObjectValues::members(elements_.size()); }

model::ValueRef ObjectNode::withMembers(Ref<model::InlineArrayObjectSeq> members) const {
  return model::ObjectValues::ofMembers(std::move(members), locationProvider());
}

model::ValueRef LiteralObjectNode::doExecute(ExecutionContext& ctx) const {
  // The pairs are made inside the callback, so later executions run no member and leave their ctx
  // unused.
  return cachedValue_.get([&] { return objectOf(pairsOf(elements_, ctx), *this, true); });
}

// The count is known only after the last condition, hence a growing vector: of three members with
// one false condition, two pairs reach objectOf.
model::ValueRef FilteredObjectNode::doExecute(ExecutionContext& ctx) const {
  std::vector<model::KeyValuePair> pairs;
  for (const KeyValuePairNode* element : elements_) {
    if (element->condition(ctx)) pairs.push_back(element->toKeyValuePair(ctx));
  }
  return objectOf(std::move(pairs), *this);
}

DynamicObjectNode::DynamicObjectNode(std::vector<const ValueNode*> elements) : elements_(std::move(elements)) {}

model::ValueRef DynamicObjectNode::doExecute(ExecutionContext& ctx) const {
  // present(ctx) settles the conditions now, while the iterator keeps ctx and this node for
  // running the kept parts.
  return makeRef<const model::IteratorObjectValue>(
      makeRef<DynamicKeyValuePairIterator>(elements_.present(ctx), ctx, *this), locationProvider());
}

model::ValueRef HeadTailObjectNode::doExecute(ExecutionContext& ctx) const {
  CapturedFrame frame(ctx);
  // The head member has no location of its own: a key the Key coercion refuses is reported at the
  // unknown location.
  model::ValueRef key = model::RuntimeTypes::get(model::TypeKind::Key)
                            .coerce(headKey_->execute(ctx), model::UnknownLocationCapable::instance(), ctx);
  // The key was coerced in the statement before, so a refused key fails before the head value
  // runs.
  model::KeyValuePair first(std::move(key), headValue_->execute(ctx));
  // The closure owns the captured frame but holds the node by plain pointer, so the node must
  // outlive every unread object made from it.
  auto tail = [frame = std::move(frame), node = this]() {
    return frame.run([node](ExecutionContext& runCtx) {
      return model::RuntimeTypes::get(model::TypeKind::Object)
          .coerce(node->tail_->execute(runCtx), node->place(), runCtx)
          ->evaluate(runCtx)
          .as<model::ObjectSeqRef>()
          ->toIterator(runCtx);
    });
  };
  return makeRef<const model::IteratorObjectValue>(
      makeRef<HeadTailIterator<model::KeyValuePair>>(std::move(first), std::move(tail)), locationProvider());
}

}  // namespace corvane::interpreted
