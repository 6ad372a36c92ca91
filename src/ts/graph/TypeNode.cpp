#include "ts/graph/TypeNode.h"

#include <algorithm>
#include <stdexcept>

#include "parser/messages/Diagnostics.h"
#include "ts/CorvTypeTraverse.h"
#include "ts/TypeCoercer.h"
#include "ts/graph/CorvTypeResolutionContext.h"
#include "ts/graph/CorvTypeResolver.h"
#include "ts/TypeDiagnostics.h"

namespace corvane::ts {

bool TypeNode::sameAs(const TypeNode& other) const {
  return astNode_ == other.astNode_ && resolver_->equals(*other.resolver_);
}

void EdgeList::grow() {
  auto* grown = new Edge*[capacity_ * 2];
  std::copy(items_, items_ + size_, grown);
  if (items_ != inPlace_) delete[] items_;
  items_ = grown;
  capacity_ *= 2;
}

void TypeNode::removeIncomingEdge(const Edge* edge) {
  incoming_.remove(edge);
}

void TypeNode::removeOutputEdge(const Edge* edge) {
  outgoing_.remove(edge);
}

std::vector<Edge*> TypeNode::incomingEdges(const EdgeLabel& label) const {
  std::vector<Edge*> found;
  for (Edge* edge : incoming_) {
    if (edge->label() && *edge->label() == label) found.push_back(edge);
  }
  return found;
}

std::size_t TypeNode::incomingEdgeCount(const EdgeLabel& label) const {
  std::size_t count = 0;
  for (const Edge* edge : incoming_) {
    if (edge->label() && *edge->label() == label) ++count;
  }
  return count;
}

Edge* TypeNode::incomingEdge(const EdgeLabel& label) const {
  for (Edge* edge : incoming_) {
    if (edge->label() && *edge->label() == label) return edge;
  }
  return nullptr;
}

const CorvType* TypeNode::incomingType(const EdgeLabel& label) const {
  Edge* edge = incomingEdge(label);
  return edge ? edge->incomingType() : nullptr;
}

Types TypeNode::incomingTypes() const {
  Types types;
  for (Edge* edge : incoming_) types.push_back(edge->incomingType());
  return types;
}

Types TypeNode::incomingTypes(const EdgeLabel& label) const {
  Types types;
  for (Edge* edge : incoming_) {
    if (edge->label() && *edge->label() == label) types.push_back(edge->incomingType());
  }
  return types;
}

bool TypeNode::containsEdge(const EdgeLabel& label) const {
  return std::any_of(incoming_.begin(), incoming_.end(),
                     [&](const Edge* edge) { return !edge->label() || *edge->label() == label; });
}

bool TypeNode::allDependenciesResolved() const {
  if (incoming_.empty() || resolver_->isLiteral()) return true;
  return std::all_of(incoming_.begin(), incoming_.end(), [](const Edge* edge) { return edge->incomingTypeDefined(); });
}

parser::CorvLocationRef TypeNode::location() const { return astNode_->location(); }

std::string TypeNode::toString() const { return "TypeNode(" + astNode_->toString() + "," + resolver_->toString() + ")"; }

void TypeNode::resolve(CorvTypeResolutionContext& context) {
  context.progress();
  if (!resolver_->supportsPartialResolution() && !allDependenciesResolved()) return;
  if (executionCount_ >= kExecutionLimit) {
    context.warning(parser::MaxTypeGraphExecution::make("Inference", kExecutionLimit), *this);
    return;
  }
  ++executionCount_;
  context.clearMessageFor(*this);
  const CorvType* result = resolver_->resolveReturnType(*this, context);
  if (!result) return;
  if (resultType()) {
    auto guard = answeringGuard(true);
    if (CorvTypeTraverse::equalsWith(*result, *originalIncomingType_, guard, context.typeHelper())) {
      if (result->metadata() != resultType()->metadata()) propagateNewType(result, context);
      return;
    }
  }
  originalIncomingType_ = result;
  if (changeLocation_ && resolver_->makesOwnResult()) {
    // A type made for this resolution alone: located in place, as a copy would be.
    ownLocation();
    CorvType* own = const_cast<CorvType*>(result);
    if (located_.get() != &parser::UnknownLocation::instance()) own->withLocation(located_);
    resultType_ = own;
    resultShared_ = nullptr;
  } else if (changeLocation_) {
    CorvType* copy = CorvTypeCloneHelper::copy(context.arena(), *result, ownLocation());
    // A type parameter keeps its identity (and its location).
    resultType_ = copy == result ? nullptr : copy;
    resultShared_ = copy == result ? result : nullptr;
  } else {
    resultType_ = nullptr;
    resultShared_ = result;
  }
  propagateNewType(result, context);
}

void TypeNode::propagateNewType(const CorvType* type, CorvTypeResolutionContext& context) {
  // Most types carry no metadata: their list is not made.
  if (!type->surelyWithoutMetadata()) {
    for (const auto& entry : type->metadata()) {
      const auto stored = resultType()->metadata();
      if (std::find(stored.begin(), stored.end(), entry) != stored.end()) continue;
      if (!resultType_) {
        // The stored type is another's (the rule's own object): it is marked on a copy.
        resultType_ = CorvTypeCloneHelper::copy(context.arena(), *resultShared_);
        if (resultType_ == resultShared_) {
          resultType_ = nullptr;
          break;
        }
        resultShared_ = nullptr;
      }
      resultType_->withMetadata(entry);
    }
  }
  const CorvType* stored = resultType();
  // The edges as they are now (a push may add or remove some): most nodes have a few, copied on
  // the stack.
  constexpr std::size_t kOnStack = 8;
  if (outgoing_.size() <= kOnStack) {
    Edge* edges[kOnStack];
    const std::size_t count = outgoing_.size();
    std::copy(outgoing_.begin(), outgoing_.end(), edges);
    for (std::size_t i = 0; i < count; ++i) edges[i]->propagateType(stored, context);
    return;
  }
  for (Edge* edge : std::vector<Edge*>(outgoing_.begin(), outgoing_.end())) edge->propagateType(stored, context);
}

// --- Edge.

Edge::Edge(TypeNode* source, TypeNode* target, std::optional<EdgeLabel> label, const CorvType* expected,
           bool supportsCoercion)
    : source_(source), target_(target), label_(std::move(label)), expected_(expected), supportsCoercion_(supportsCoercion) {
  source_->addOutgoingEdge(this);
  target_->addIncomingEdge(this);
}

const CorvType* Edge::incomingType() const {
  if (!incomingType_) throw std::logic_error("Edge carries no type yet: " + source_->toString() + " -> " + target_->toString());
  return incomingType_;
}

void Edge::propagateType(const CorvType* type, CorvTypeResolutionContext& context) {
  inError_ = false;
  if (!expected_) {
    incomingType_ = type;
    context.currentExecutor().scheduleNode(target_);
    return;
  }
  parser::MessageCollector collector;
  if (context.typeHelper().canBeAssignedTo(*type, *expected_, &collector, &context)) {
    incomingType_ = type;
    context.currentExecutor().scheduleNode(target_);
    return;
  }
  if (supportsCoercion_) {
    if (const CorvType* coerced = TypeCoercer::coerce(context.typeHelper(), *expected_, *type, &context)) {
      context.warning(TypeCoercedMessage::make(expected_, type), *source_, type->location());
      CorvType* carried = CorvTypeCloneHelper::copy(context.arena(), *coerced);
      CorvTypeCloneHelper::copyLocation(*type, *carried);
      type->copyMetadataTo(*carried);
      incomingType_ = carried;
      context.currentExecutor().scheduleNode(target_);
      return;
    }
  }
  incomingType_ = type;
  inError_ = true;
  for (const auto& entry : collector.errorMessages()) context.error(entry.message, *source_, entry.location);
}

void Edge::remove() {
  source_->removeOutputEdge(this);
  target_->removeIncomingEdge(this);
}

}  // namespace corvane::ts
