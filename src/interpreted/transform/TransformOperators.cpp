// Operators and selectors: an operator occurrence gets an executor over the overloads of its
// symbol's table at its location (left-nested chains of operators one chain node); a selector
// step gets the selector set of its site (a chain of steps is translated in a loop, a long one
// becomes one chain node), and the wrapper around a chain decides what a miss becomes.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <typeinfo>
#include <vector>

#include "core/Casting.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/executors/OperatorExecutors.h"
#include "interpreted/node/operators/OperatorNodes.h"
#include "interpreted/node/selectors/SelectionNodes.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/selectors/NullSafeNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/structure/NameNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "runtime/core/operator/OperatorTables.h"
#include "runtime/core/operator/selectors/SelectorTable.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;

class SiteUnarySelectorExecutor final : public UnarySelectorExecutor {
 public:
  SiteUnarySelectorExecutor(const grammar::UnaryOpIdentifier& op, runtime::SelectorSite site)
      : set_(op, std::move(site)), name_(op.name()) {}
  SelectedValue select(const model::ValueRef& rhs, model::EvaluationContext& ctx) const override {
    return set_.select(rhs, ctx);
  }
  std::string_view name() const noexcept override { return name_; }

 private:
  runtime::UnarySelectorSet set_;
  std::string_view name_;
};

// Links of an operator chain kept on the stack; a longer chain's go to the heap.
constexpr std::size_t kChainRoom = 16;

bool isConstantOperand(const AstNode& operand) { return operand.isAnnotatedWith<ConstantArgumentAnnotation>(); }

// An operator (not a selector) that continues a chain to its left.
const parser::BinaryOpNode* chainedOperator(const AstNode* node) {
  const auto* op = core::dynCast<const parser::BinaryOpNode>(node);
  if (!op || runtime::SelectorTable::isSelector(op->opId()) || &op->opId() == &grammar::AsOpId) return nullptr;
  return op;
}

// The bracket forms, which see the descendants themselves rather than their children.
bool isBracketSelector(const grammar::BinaryOpIdentifier& op) {
  return &op == &grammar::DynamicSelectorOpId || &op == &grammar::RangeSelectorOpId || &op == &grammar::FilterSelectorOpId;
}

// Where a step's written name key stands within the step's span, for a key node made with the
// site's set (BinarySelectorNode): the UTF-16 units from the key's end to the step's end, and the
// key's length. Only where both syntax nodes store spans of one input (which their translations
// would store as they are) and the two fit the step's fields.
struct KeySpan {
  std::uint8_t endGap;
  std::uint8_t length;
};
std::optional<KeySpan> keySpanWithin(const AstNode& step, const AstNode& key) {
  const parser::CorvLocation* over = step._spanOver();
  if (!over || !over->input() || key._spanOver() != over) return std::nullopt;
  const std::int32_t stepEnd = step._storedEndIndex();
  const std::int32_t begin = key._storedStartIndex();
  const std::int32_t end = key._storedEndIndex();
  constexpr std::int32_t kMax = BinarySelectorNode::kMaxKeySpan;
  if (begin > end || end > stepEnd || end - begin > kMax || stepEnd - end > kMax) return std::nullopt;
  return KeySpan{static_cast<std::uint8_t>(stepEnd - end), static_cast<std::uint8_t>(end - begin)};
}

// What a selector step selects from: the left side of a binary step, the operand of a unary one;
// null for a node that is no selector step.
const AstNode* selectedFrom(const AstNode* node) {
  if (const auto* binary = core::dynCast<const parser::BinaryOpNode>(node)) {
    return runtime::SelectorTable::isSelector(binary->opId()) ? binary->lhs() : nullptr;
  }
  if (const auto* unary = core::dynCast<const parser::UnaryOpNode>(node)) {
    return runtime::SelectorTable::isSelector(unary->opId()) ? unary->rhs() : nullptr;
  }
  return nullptr;
}

}  // namespace

const BinaryExecutor& DefaultEngineGrammarTransformation::binaryOperatorExecutor(const parser::BinaryOpNode& op) {
  if (&op.opId() != &grammar::AsOpId) {
    // The executor keeps the node's place; its location object and first overload are made when
    // first read (one location object for the executor and its overloads).
    return make<BinaryOpExecutor>(runtime::OperatorTables::binarySite(op.opId()), op.opId().name(), op,
                                  isConstantOperand(*op.lhs()), isConstantOperand(*op.rhs()));
  }
  const bool asMaterialize = op.rhs() && op.rhs()->isAnnotatedWith<RequiresMaterializationAnnotation>();
  // One location object for the executor and its overload.
  parser::CorvLocationRef location = op.location();
  return make<BinaryOpExecutor>(runtime::OperatorTables::binaryOverloadsAt(op.opId(), location, asMaterialize),
                                std::string(op.opId().name()), std::move(location), isConstantOperand(*op.lhs()),
                                isConstantOperand(*op.rhs()));
}

const SelectionNode& DefaultEngineGrammarTransformation::transformSelectorStep(const AstNode& step,
                                                                              const ValueNode& receiver,
                                                                              const AstNode* parent,
                                                                              TransformationStack& stack) {
  if (const auto* binary = core::dynCast<const parser::BinaryOpNode>(&step)) {
    // The node makes the site's set on its first selection, located at the node: it stands where
    // the step does (the chain's translation locates it there).
    // A written name (x.name) is its text, as the name's own translation takes it; its node is
    // made with the set.
    if (const auto* name = core::dynCast<const parser::NameNode>(binary->rhs()); name && !name->ns()) {
      const auto* text = core::dynCast<const parser::StringNode>(name->keyName());
      if (const std::optional<KeySpan> span = text ? keySpanWithin(*binary, *name) : std::nullopt) {
        stack.pushNode(*name);
        stack.pushNode(*text);
        model::QualifiedName written = writtenName(*text);
        stack.dropNode();
        stack.dropNode();
        return make<BinarySelectorNode>(binary->opId(), receiver, std::move(written), span->endGap, span->length);
      }
    }
    BinarySelectorNode::SiteKey written;
    written.name = core::isa<parser::NameNode>(binary->rhs());
    written.string = core::isa<parser::StringNode>(binary->rhs());
    written.number = core::isa<parser::NumberNode>(binary->rhs());
    const ValueNode& key = transformValue(*binary->rhs(), stack);
    return make<BinarySelectorNode>(binary->opId(), written, receiver, key);
  }
  runtime::SelectorSite site;
  site.location = step.location();
  const auto& unary = static_cast<const parser::UnaryOpNode&>(step);
  if (&unary.opId() == &grammar::DescendantsSelectorOpId) {
    const auto* outer = core::dynCast<const parser::BinaryOpNode>(parent);
    site.includeThis = outer && outer->lhs() == &unary && runtime::SelectorTable::isSelector(outer->opId()) &&
                       !isBracketSelector(outer->opId());
  }
  return make<UnarySelectorNode>(make<SiteUnarySelectorExecutor>(unary.opId(), std::move(site)), receiver);
}

// x.a.b.c: the steps from the innermost out, each over the one before, without nesting the
// translation per step; the chain's own node is the outermost step, or the chain node.
const ValueNode& DefaultEngineGrammarTransformation::transformSelectorChain(const AstNode& outermost,
                                                                            TransformationStack& stack) {
  // The links from the innermost out, in the list that then holds the steps: each slot holds its
  // link until the link's step replaces it (a long chain keeps one list, not a second one of its
  // syntax beside it). The list is made at its final size: the chain's length is counted first.
  // The links are gathered in one walk down the chain (a long chain's syntax is larger than the
  // caches: a walk to count them first missed them twice), in the translator's list, then copied
  // innermost first.
  links_.clear();
  links_.push_back(&outermost);
  for (const AstNode* from = selectedFrom(&outermost), *next; (next = selectedFrom(from)); from = next) {
    links_.push_back(from);
  }
  const std::size_t length = links_.size();
  std::vector<const SelectionNode*> steps(length);
  for (std::size_t i = 0; i < length; ++i) steps[i] = reinterpret_cast<const SelectionNode*>(links_[length - 1 - i]);
  if (links_.capacity() > kKeptLinks) std::vector<const AstNode*>().swap(links_);
  auto linkAt = [&steps](std::size_t i) { return reinterpret_cast<const AstNode*>(steps[i]); };
  const std::vector<const AstNode*> open = stack.nodes();
  const AstNode* outside = open.size() >= 2 ? open[open.size() - 2] : nullptr;
  const ValueNode& base = transformValue(*selectedFrom(linkAt(0)), stack);
  const ValueNode* receiver = &base;
  for (std::size_t i = 0; i < length; ++i) {
    const AstNode& link = *linkAt(i);
    const bool inner = i + 1 < length;
    if (inner) stack.pushNode(link);
    const SelectionNode& step = transformSelectorStep(link, *receiver, inner ? linkAt(i + 1) : outside, stack);
    if (inner) {
      const_cast<SelectionNode&>(step).locateAt(link);
      stack.dropNode();
    }
    steps[i] = &step;
    receiver = &step;
  }
  if (steps.size() <= SelectorChainNode::kFoldedSteps) return *steps.back();
  const_cast<SelectionNode*>(steps.back())->locateAt(outermost);
  return make<SelectorChainNode>(base, std::move(steps));
}

const ValueNode& DefaultEngineGrammarTransformation::transformBinaryOp(const parser::BinaryOpNode& op,
                                                                       TransformationStack& stack) {
  if (runtime::SelectorTable::isSelector(op.opId())) return transformSelectorChain(op, stack);
  if (!chainedOperator(op.lhs())) {
    const ValueNode& lhs = transformValue(*op.lhs(), stack);
    const ValueNode& rhs = transformValue(*op.rhs(), stack);
    return make<interpreted::BinaryOpNode>(binaryOperatorExecutor(op), lhs, rhs);
  }
  // a - b + c: the links from the innermost out, each translated through the dispatch.
  // The lists are made at their final sizes: the chain's length is counted first.
  std::size_t length = 1;
  for (const parser::BinaryOpNode* inner = chainedOperator(op.lhs()); inner; inner = chainedOperator(inner->lhs())) {
    ++length;
  }
  // The links innermost first, in room on the stack for a short chain.
  std::array<const parser::BinaryOpNode*, kChainRoom> room;
  std::vector<const parser::BinaryOpNode*> spilled;
  const parser::BinaryOpNode** links = room.data();
  if (length > room.size()) {
    spilled.resize(length);
    links = spilled.data();
  }
  std::size_t place = length;
  for (const parser::BinaryOpNode* link = &op; link; link = chainedOperator(link->lhs())) links[--place] = link;
  // The node's lists in the arena, beside it.
  const std::span<const BinaryExecutor*> operations = placeParts<const BinaryExecutor*>(nodes(), length);
  const std::span<const ValueNode*> operands = placeParts<const ValueNode*>(nodes(), length + 1);
  operands[0] = &transformValue(*links[0]->lhs(), stack);
  for (std::size_t i = 0; i < length; ++i) {
    const parser::BinaryOpNode& link = *links[i];
    if (&link != &op) stack.pushNode(link);
    operations[i] = &binaryOperatorExecutor(link);
    operands[i + 1] = &transformValue(*link.rhs(), stack);
    if (&link != &op) stack.dropNode();
  }
  return make<ChainedBinaryOpNode>(std::span<const BinaryExecutor* const>(operations),
                                   std::span<const ValueNode* const>(operands));
}

const ValueNode& DefaultEngineGrammarTransformation::transformUnaryOp(const parser::UnaryOpNode& op,
                                                                      TransformationStack& stack) {
  if (runtime::SelectorTable::isSelector(op.opId())) return transformSelectorChain(op, stack);
  const ValueNode& operand = transformValue(*op.rhs(), stack);
  // The executor keeps the node's place (its location object and first overload made when first read).
  return make<interpreted::UnaryOpNode>(make<UnaryOpExecutor>(runtime::OperatorTables::unarySite(op.opId()),
                                                              op.opId().name(), op, isConstantOperand(*op.rhs())),
                                        operand);
}

namespace {

// x.a? is written around the wrapper of its chain: the chain is what is asked.
const AstNode& unwrappedSelectionChain(const AstNode& chain) {
  const AstNode* selection = &chain;
  while (true) {
    if (const auto* safe = core::dynCast<const parser::NullSafeNode>(selection)) {
      selection = safe->selector();
    } else if (const auto* unsafe = core::dynCast<const parser::NullUnSafeNode>(selection)) {
      selection = unsafe->selector();
    } else {
      return *selection;
    }
  }
}

}  // namespace

// The chain may end in a selection step or in a call (f(x)(y), a.b(1)); the wrapper takes either.
const ValueNode& DefaultEngineGrammarTransformation::transformSelectionWrapper(const AstNode& wrapper,
                                                                               TransformationStack& stack) {
  if (const auto* exists = core::dynCast<const parser::ExistsSelectorNode>(&wrapper))
    return make<ExistsSelectorNode>(transformValue(unwrappedSelectionChain(*exists->selectable()), stack));
  if (const auto* unsafe = core::dynCast<const parser::NullUnSafeNode>(&wrapper))
    return make<NullUnSafeNode>(transformValue(unwrappedSelectionChain(*unsafe->selector()), stack));
  const AstNode& chain = unwrappedSelectionChain(*static_cast<const parser::NullSafeNode&>(wrapper).selector());
  // A reference cannot miss (common-subexpression reduction leaves one in place of a chain).
  if (core::isa<parser::VariableReferenceNode>(&chain)) return transformValue(chain, stack);
  return make<NullSafeNode>(transformValue(chain, stack));
}

}  // namespace corvane::interpreted
