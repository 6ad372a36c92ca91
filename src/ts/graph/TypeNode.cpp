#include "ts/graph/TypeNode.h"

#include <algorithm>
#include <stdexcept>
#include <string_view>
#include <unordered_map>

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

void TypeNode::removeIncomingEdge(const Edge* edge) {
  incoming_.remove(edge);
}

void TypeNode::removeOutputEdge(const Edge* edge) {
  outgoing_.remove(edge);
}

// The lists below are sized before they are filled: one allocation, none for an empty one.
std::vector<Edge*> TypeNode::incomingEdges(const EdgeLabel& label) const {
  std::vector<Edge*> found;
  found.reserve(incomingEdgeCount(label));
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
  types.reserve(incoming_.size());
  for (Edge* edge : incoming_) types.push_back(edge->incomingType());
  return types;
}

Types TypeNode::incomingTypes(const EdgeLabel& label) const {
  Types types;
  types.reserve(incomingEdgeCount(label));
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
  // A literal's rule needs none of its inputs; it is asked only when some input is missing.
  if (std::all_of(incoming_.begin(), incoming_.end(), [](const Edge* edge) { return edge->incomingTypeDefined(); })) {
    return true;
  }
  return resolver_->isLiteral();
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
  const core::Arena::Spot before = context.arena().spot();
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
  if (changeLocation_ && feedsCallsOnly(*result)) {
    // A function reached by name and only called: the call reads its signature, never its place
    // (its messages stand at the call and the arguments), so the declaration's type is shared.
    result_ = result;
    ownsResult_ = false;
  } else if (changeLocation_ && incoming_.size() == 2 && incoming_[1]->incomingTypeDefined() &&
             incoming_[1]->incomingType() == result &&
             passesDeclarationToUses(*result)) {
    // Nothing narrows the declaration here: its type itself, which each use locates at its place.
    result_ = result;
    ownsResult_ = false;
  } else if (changeLocation_ && resolver_->makesOwnResult() && context.arena().madeAfter(result, before)) {
    // A type made for this resolution alone: located in place, as a copy would be.
    ownLocation(&context.locationBlocks());
    CorvType* own = const_cast<CorvType*>(result);
    if (located_.get() != &parser::UnknownLocation::instance()) own->withLocation(located_);
    result_ = own;
    ownsResult_ = true;
  } else if (changeLocation_) {
    CorvType* copy = CorvTypeCloneHelper::copy(context.arena(), *result, ownLocation(&context.locationBlocks()));
    // A type parameter keeps its identity (and its location).
    result_ = copy;
    ownsResult_ = copy != result;
  } else {
    result_ = result;
    ownsResult_ = false;
  }
  propagateNewType(result, context);
}

bool TypeNode::feedsCallsOnly(const CorvType& result) const {
  if (!result.is<FunctionType>() || outgoing_.empty() || resolver_ != &PassThroughTypeResolver::instance()) return false;
  return std::all_of(outgoing_.begin(), outgoing_.end(), [](const Edge* edge) {
    return edge->label() && *edge->label() == EdgeLabels::FUNCTION_LABEL && !edge->expected() && !edge->crossGraphEdge();
  });
}

// Asked only when the result is the second input's type: a narrowing node's declaration edge
// comes after its condition's.
bool TypeNode::passesDeclarationToUses(const CorvType& result) const {
  if (!resolver_->asRetyper() || result.is<FunctionType>() || outgoing_.empty()) return false;
  // A declaration without inputs resolves once: its type is never marked after it came.
  const Edge* original = incoming_[1];
  if (!original->label() || *original->label() != EdgeLabels::ORIGINAL_TYPE || !original->source()->incoming_.empty()) {
    return false;
  }
  return std::all_of(outgoing_.begin(), outgoing_.end(), [](const Edge* edge) {
    const TypeNode& use = *edge->target();
    return !edge->expected() && use.changeLocation_ && use.resolver_ == &PassThroughTypeResolver::instance() &&
           use.parentGraph_ == edge->source()->parentGraph_;
  });
}

void TypeNode::propagateNewType(const CorvType* type, CorvTypeResolutionContext& context) {
  // Most types carry no metadata: their list is not made.
  if (!type->surelyWithoutMetadata()) {
    for (const auto& entry : type->metadata()) {
      const auto stored = resultType()->metadata();
      if (std::find(stored.begin(), stored.end(), entry) != stored.end()) continue;
      if (!ownsResult_) {
        // The stored type is another's (the rule's own object): it is marked on a copy.
        CorvType* copy = CorvTypeCloneHelper::copy(context.arena(), *result_);
        if (copy == result_) break;
        result_ = copy;
        ownsResult_ = true;
      }
      const_cast<CorvType*>(result_)->withMetadata(entry);
    }
  }
  const CorvType* stored = resultType();
  // The edges as they are now (a push may add or remove some): most nodes have a few, copied on
  // the stack.
  constexpr std::size_t kOnStack = 8;
  if (outgoing_.size() == 1) {
    outgoing_.front()->propagateType(stored, context);
    return;
  }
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

namespace {

// The fixed vocabulary by name.
const EdgeLabel* fixedLabel(const std::string& name) {
  static const auto* const byName = [] {
    auto* made = new std::unordered_map<std::string_view, const EdgeLabel*>();  // shared, never destroyed
    for (const EdgeLabel* label :
         {&EdgeLabels::DYNAMIC_RETURN_TYPE, &EdgeLabels::ARGUMENT, &EdgeLabels::FUNCTION_LABEL,
          &EdgeLabels::PATTERN_EXPRESSION, &EdgeLabels::CASE_EXPRESSION, &EdgeLabels::MATCH_EXPRESSION,
          &EdgeLabels::UPDATE_TO, &EdgeLabels::ATTRIBUTE, &EdgeLabels::LOCALNAME, &EdgeLabels::PROPERTY_SELECTOR,
          &EdgeLabels::NAME, &EdgeLabels::DEFAULT_VALUE_LABEL, &EdgeLabels::VALUE, &EdgeLabels::NAMESPACE,
          &EdgeLabels::IF, &EdgeLabels::ELSE, &EdgeLabels::CONDITION_LABEL, &EdgeLabels::OUTPUT, &EdgeLabels::HEAD,
          &EdgeLabels::HEAD_KEY, &EdgeLabels::HEAD_VALUE, &EdgeLabels::TAIL, &EdgeLabels::RETURN_TYPE,
          &EdgeLabels::TYPE_PARAMETER, &EdgeLabels::ORIGINAL_TYPE, &EdgeLabels::BRANCH_CONSTRAINT}) {
      made->emplace(label->name, label);
    }
    return made;
  }();
  const auto found = byName->find(name);
  return found == byName->end() ? nullptr : found->second;
}

}  // namespace

Edge::Edge(core::Arena& arena, TypeNode* source, TypeNode* target, std::optional<EdgeLabel> label,
           const CorvType* expected, bool supportsCoercion)
    : source_(source), target_(target), labelAndFlags_(supportsCoercion ? kSupportsCoercion : 0), expected_(expected) {
  if (label) {
    // A label of the fixed vocabulary names its constant; another is kept in the arena (labels
    // compare by name, so one written out with a fixed name still matches the constant).
    setLabel(label->fixed ? label->fixed : arena.make<EdgeLabel>(std::move(*label)));
  }
  source_->addOutgoingEdge(this);
  target_->addIncomingEdge(this);
}

Edge::Edge(core::Arena& arena, TypeNode* source, TypeNode* target, const EdgeLabel& label, const CorvType* expected,
           bool supportsCoercion)
    : source_(source), target_(target), labelAndFlags_(supportsCoercion ? kSupportsCoercion : 0), expected_(expected) {
  setLabel(label.fixed ? label.fixed : arena.make<EdgeLabel>(label));
  source_->addOutgoingEdge(this);
  target_->addIncomingEdge(this);
}

Edge::Edge(core::Arena&, TypeNode* source, TypeNode* target, KeptLabel label, const CorvType* expected,
           bool supportsCoercion)
    : source_(source), target_(target), labelAndFlags_(supportsCoercion ? kSupportsCoercion : 0), expected_(expected) {
  if (label.label) setLabel(label.label->fixed ? label.label->fixed : label.label);
  source_->addOutgoingEdge(this);
  target_->addIncomingEdge(this);
}

Edge::Edge(TypeNode* source, TypeNode* target, std::optional<EdgeLabel> label, const CorvType* expected,
           bool supportsCoercion)
    : source_(source), target_(target), labelAndFlags_(supportsCoercion ? kSupportsCoercion : 0), expected_(expected) {
  if (label) {
    const EdgeLabel* fixed = label->fixed ? label->fixed : fixedLabel(label->name);
    if (!fixed) throw std::logic_error("An edge made outside an arena with a label of its own: " + label->name);
    setLabel(fixed);
  }
  source_->addOutgoingEdge(this);
  target_->addIncomingEdge(this);
}

const CorvType* Edge::incomingType() const {
  if (!incomingType_) throw std::logic_error("Edge carries no type yet: " + source_->toString() + " -> " + target_->toString());
  return incomingType_;
}

void Edge::propagateType(const CorvType* type, CorvTypeResolutionContext& context) {
  setInError(false);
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
  if (supportsCoercion()) {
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
  setInError(true);
  for (const auto& entry : collector.errorMessages()) context.error(entry.message, *source_, entry.location);
}

void Edge::remove() {
  source_->removeOutputEdge(this);
  target_->removeIncomingEdge(this);
}

}  // namespace corvane::ts
