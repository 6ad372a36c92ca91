/*
 * Turns array constructors into array values. Plain, literal and conditional lists share one path:
 * valuesOf executes the elements in order into a vector, which is then wrapped as a sequence, so
 * an element that throws leaves no partial array. The head-tail form instead executes its head and
 * packs the tail into a callback over the captured frame, for the iterator to call.
 */
#include "interpreted/node/structure/ArrayNodes.h"

#include "interpreted/node/structure/CapturedFrame.h"
#include "interpreted/node/structure/HeadTailIterator.h"
#include "model/structure/ArraySeq.h"
#include "model/values/ArrayValue.h"
#include "model/values/coercion/StructureCoercers.h"

namespace corvane::interpreted {

namespace {

std::vector<model::ValueRef> valuesOf(std::span<const ValueNode* const> elements, ExecutionContext& ctx) {
  std::vector<model::ValueRef> values;
  values.reserve(elements.size());
  for (const ValueNode* element : elements) values.push_back(element->execute(ctx));
  return values;
}

model::ValueRef arrayOf(std::vector<model::ValueRef> values, const ValueNode& node) {
  return makeRef<const model::DefaultArrayValue>(makeRef<model::SeqArraySeq>(std::move(values)),
                                                 node.locationProvider());
}

}  // namespace

model::ValueRef ArrayNode::doExecute(ExecutionContext& ctx) const {
  return arrayOf(valuesOf(elements_.span(), ctx), *this);
}

model::ValueRef LiteralArrayNode::doExecute(ExecutionContext& ctx) const {
  // The elements run with the ctx of the execution that fills the cache, and later runs get that
  // result, so they must not depend on run state.
  return cachedValue_.get([&]() -> model::ValueRef {
    return makeRef<const model::DefaultArrayValue>(makeRef<model::ArrayArraySeq>(valuesOf(elements_, ctx), true),
                                                   locationProvider());
  });
}

model::ValueRef DynamicArrayNode::doExecute(ExecutionContext& ctx) const {
  return arrayOf(valuesOf(elements_.present(ctx), ctx), *this);
}

bool ConditionalNode::condition(ExecutionContext& ctx) const {
  return conditionHolds(*conditionNode_, conditionNode_->place(), ctx);
}

HeadTailArrayNode::HeadTailArrayNode(const ValueNode& head, const ValueNode& tail)
    : head_(&head), tail_(&tail), conditionalHead_(core::dynCast<ConditionalCapableNode>(&head)) {
  // Dropping a head without a condition here lets doExecute test the pointer alone.
  if (conditionalHead_ && !conditionalHead_->hasCondition()) conditionalHead_ = nullptr;
}

model::ValueRef HeadTailArrayNode::doExecute(ExecutionContext& ctx) const {
  // The node is held as a raw pointer, so it must outlive the iterator; the frame is kept by
  // reference count.
  auto tail = [frame = CapturedFrame(ctx), node = this]() {
    return frame.run([node](ExecutionContext& runCtx) {
      return model::ArrayCoercer::coerceToArraySeq(node->tail_->execute(runCtx), node->place(), runCtx)->toIterator();
    });
  };
  // A false condition means head_ never runs: [(1) if false ~ [2, 3]] yields 2, 3.
  if (conditionalHead_ && !conditionalHead_->condition(ctx)) {
    return makeRef<const model::IteratorArrayValue>(tail(), locationProvider());
  }
  return makeRef<const model::IteratorArrayValue>(
      makeRef<HeadTailIterator<model::ValueRef>>(head_->execute(ctx), std::move(tail)), locationProvider());
}

}  // namespace corvane::interpreted
