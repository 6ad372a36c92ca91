#include "interpreted/node/structure/function/DirectBody.h"

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <string_view>

#include "interpreted/node/executors/FunctionExecutor.h"
#include "interpreted/node/executors/OperatorExecutors.h"
#include "interpreted/node/functions/FunctionCallNodes.h"
#include "interpreted/node/operators/OperatorNodes.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/structure/ObjectNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/node/variables/VariableReferenceNode.h"
#include "model/structure/InlineArrayObjectSeq.h"
#include "model/values/BooleanValue.h"
#include "model/values/HeldValues.h"
#include "model/values/MaterializedValues.h"
#include "model/values/ObjectValue.h"
#include "model/values/StringValue.h"
#include "runtime/core/functions/collections/CollectionFunctionValue.h"
#include "runtime/core/operator/math/CollectionOperators.h"
#include "runtime/core/operator/selectors/SelectorTable.h"

namespace corvane::interpreted {

namespace {

// The one value a literal node answers, null for other nodes.
const model::ValueRef* literalOf(const ValueNode* node) {
  if (const auto* literal = core::dynCast<LiteralValueNode>(node)) return &literal->value();
  if (const auto* name = core::dynCast<LiteralNameNode>(node)) return &name->value();
  return nullptr;
}

bool isLiteralNode(const ValueNode* node) { return literalOf(node) != nullptr; }

// Whether `add` takes a node of this kind at all (a conditional or a call is not: most bodies are
// not direct, and are told so before anything is made).
bool mayStep(const ValueNode& node) {
  switch (node.nodeKind()) {
    case NodeKind::VariableReferenceNode:
    case NodeKind::BinarySelectorNode:
    case NodeKind::NullSafeNode:
    case NodeKind::UnaryOpNode:
    case NodeKind::BinaryOpNode:
    case NodeKind::ChainedBinaryOpNode:
    case NodeKind::ObjectNode:
      return true;
    default:
      return isLiteralNode(&node);
  }
}

// Whether two texts hold the same units (compared as bytes).
[[gnu::always_inline]] inline bool sameUnits(std::u16string_view a, std::u16string_view b) noexcept {
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(char16_t)) == 0;
}

}  // namespace

std::unique_ptr<const DirectBody> DirectBody::of(const ValueNode& body,
                                                 const std::vector<const FunctionParameterNode*>& params) {
  if (params.size() > kMostParameters || !mayStep(body)) return nullptr;
  auto direct = std::unique_ptr<DirectBody>(new DirectBody());
  direct->parameters_ = params.size();
  direct->null_ = &model::NullValue::instance();
  for (std::size_t k = 0; k < params.size(); ++k) direct->materialize_[k] = params[k]->materialize();
  if (!direct->add(body, params)) return nullptr;
  direct->numberKey_ = direct->numberKeyShape();
  const Step& top = direct->steps_.back();
  if (top.kind == Kind::Binary) {
    const auto* executor = core::dynCast<BinaryOpExecutor>(&static_cast<const BinaryOpNode&>(*top.node).executor());
    direct->equality_ = executor && executor->equality();
    if (direct->equality_) direct->textOperand_ = direct->textOperandShape(top);
    const auto* numbers = static_cast<const BinaryOpNode&>(*top.node).numberExecutor();
    const Step& left = direct->steps_[direct->child(top, 0)];
    const Step& right = direct->steps_[direct->child(top, 1)];
    if (numbers && numbers->sumsNumbers() && direct->parameters_ == 2 && left.kind == Kind::Argument &&
        right.kind == Kind::Argument && left.first != right.first) {
      direct->sum_ = numbers;
      direct->sumFirstLeft_ = left.first == 0;
    }
  }
  direct->writesObject_ = (top.kind == Kind::Object && top.count <= kMostWritten) || direct->removalShape(top);
  direct->writesObject_ = direct->writesObject_ && direct->parameters_ <= 2;
  direct->selectsByName_ = direct->firstSelectedByName();
  return direct;
}

bool DirectBody::firstSelectedByName() const {
  if (parameters_ == 0) return false;
  const auto readsFirst = [this](std::uint32_t id) {
    const Step& step = steps_[id];
    return step.kind == Kind::Argument && step.first == 0;
  };
  if (readsFirst(static_cast<std::uint32_t>(steps_.size() - 1))) return false;
  for (const Step& step : steps_) {
    if (step.kind == Kind::Object) {
      for (std::uint32_t k = 0; k < step.count; ++k) {
        const Member& member = members_[step.first + k];
        if (member.step != kLiteralMember && readsFirst(member.step)) return false;
      }
      continue;
    }
    if (step.kind == Kind::Argument || step.kind == Kind::Literal) continue;
    for (std::uint32_t k = 0; k < step.count; ++k) {
      if (!readsFirst(child(step, k))) continue;
      if (step.kind != Kind::Selection || !step.set || !step.set->selectsByName()) return false;
    }
  }
  return true;
}

namespace {

// The units of a literal that is a plain string holding them (no schema); none otherwise.
std::optional<std::u16string_view> plainTextUnits(const model::Value& literal) {
  if (literal.valueKind() != model::ValueKind::StringValue) return std::nullopt;
  const auto& string = static_cast<const model::StringValue&>(literal);
  return string.delegate().schema() ? std::nullopt : string.text()->heldUnits();
}

}  // namespace

bool DirectBody::removalShape(const Step& top) {
  if (top.kind != Kind::Binary || parameters_ == 0) return false;
  const Step& object = steps_[child(top, 0)];
  if (object.kind != Kind::Argument || object.first != 0 || !top.removedText) return false;
  // The name the removal by text makes of it (ObjectSubtractionStringOperator).
  removedName_.emplace(std::u16string(*top.removedText));
  return true;
}

model::ValueRef DirectBody::removedByText(const Step& step, const model::ValueRef& lhs, const model::ValueRef& rhs,
                                          ExecutionContext& ctx) const {
  if (lhs->valueKind() != model::ValueKind::ObjectSeqObjectValue) return nullptr;
  const auto& executor = static_cast<const BinaryOpExecutor&>(static_cast<const BinaryOpNode&>(*step.node).executor());
  const model::FunctionValue* chosen = executor.choiceWithoutSearch(lhs, rhs, ctx);
  if (!chosen || !core::isa<runtime::ObjectSubtractionStringOperator>(chosen)) return nullptr;
  // What the operator answers over a plain object and a string holding its units.
  model::ObjectSeq& members = *static_cast<const model::ObjectSeqObjectValue&>(*lhs).seq();
  return model::ObjectValues::withoutKey(*lhs, members, *step.removedText, model::UnknownLocationCapable::provider(), ctx);
}

int DirectBody::textOperandShape(const Step& top) {
  for (std::uint32_t side = 0; side < 2; ++side) {
    // A selection or its null-safe form (which answers what the selection finds).
    const Step& operand = steps_[child(top, side)];
    const Step& selection = operand.kind == Kind::NullSafe ? steps_[child(operand, 0)] : operand;
    const Step& other = steps_[child(top, 1 - side)];
    if (selection.kind != Kind::Selection || !selection.set || steps_[child(selection, 0)].kind != Kind::Argument ||
        other.kind != Kind::Literal) {
      continue;
    }
    // A string literal with no schema: its equality with a string is the texts' (TextValue::equals).
    const model::Value& literal = **other.key;
    if (literal.valueKind() != model::ValueKind::StringValue) continue;
    const auto& string = static_cast<const model::StringValue&>(literal);
    if (string.delegate().schema()) continue;
    const auto units = string.text()->heldUnits();
    if (!units) continue;
    literalText_.assign(*units);
    textSelection_ = &selection;
    textArgument_ = steps_[child(selection, 0)].first;
    return static_cast<int>(side);
  }
  return -1;
}

[[gnu::always_inline]] inline std::optional<bool> DirectBody::textEquality(const Step& top, const Bound& arguments, ExecutionContext& ctx) const {
  const Step& selection = *textSelection_;
  const model::ValueRef& receiver = *arguments[textArgument_];
  const auto found = selection.set->rememberedTextOrHeld(*receiver, *selection.key, ctx);
  if (found.text) return sameUnits(*found.text, literalText_);
  if (!found.held) return std::nullopt;
  // The value the operand's probe finds (borrowed), then the equality's answer over the operands
  // in order. A string's equals (TextValue::equals) is its text's with the literal's, whose units
  // are held: the same units, either way round.
  const model::Value& held = **found.held;
  const model::CharSequence* text = nullptr;
  if (held.valueKind() == model::ValueKind::StringValue) {
    text = static_cast<const model::StringValue&>(held).text().get();
  } else if (held.valueKind() == model::ValueKind::CharSequenceValue) {
    text = static_cast<const model::CharSequenceValue&>(held).text().get();
  }
  if (text) {
    const std::u16string_view literalText(literalText_);
    if (const std::optional<std::u16string_view> units = text->heldUnits()) return *units == literalText;
    return text->equals(literalText);
  }
  const model::Value& literal = **steps_[child(top, static_cast<std::uint32_t>(1 - textOperand_))].key;
  return textOperand_ == 0 ? held.equals(literal, ctx) : literal.equals(held, ctx);
}

DirectBody::NumberKey DirectBody::numberKeyShape() const {
  if (parameters_ == 0 || parameters_ > 2) return NumberKey::None;
  // A selection by a literal name, or its null-safe form, over the first parameter.
  const auto selectsFirst = [this](std::uint32_t id) {
    const Step* step = &steps_[id];
    if (step->kind == Kind::NullSafe) step = &steps_[child(*step, 0)];
    if (step->kind != Kind::Selection) return false;
    const Step& receiver = steps_[child(*step, 0)];
    return receiver.kind == Kind::Argument && receiver.first == 0;
  };
  const auto last = static_cast<std::uint32_t>(steps_.size() - 1);
  if (selectsFirst(last)) return NumberKey::Selected;
  const Step& top = steps_[last];
  if (top.kind == Kind::Unary && selectsFirst(child(top, 0))) {
    const auto* minus = core::dynCast<UnaryOpExecutor>(&static_cast<const UnaryOpNode&>(*top.node).executor());
    if (minus && minus->negatesNumbers()) return NumberKey::Negated;
  }
  return NumberKey::None;
}

bool DirectBody::wholeNumber(const model::ValueRef& argument, std::int64_t& result, ExecutionContext& ctx) const {
  if (numberKey_ == NumberKey::None) return false;
  // Bound as run binds the first parameter; the second is never read.
  Bound bound{};
  model::ValueRef read;
  bound[0] = &argument;
  if (materialize_[0] && !model::materializesToItself(*argument)) {
    read = argument->materialize(ctx);
    bound[0] = &read;
  }
  const auto last = static_cast<std::uint32_t>(steps_.size() - 1);
  // A plain name selection over a held document's object: the number read from its words, when it
  // is a whole number held there (no member value made).
  const Step& selected = numberKey_ == NumberKey::Selected ? steps_[last] : steps_[child(steps_[last], 0)];
  std::uint32_t position = 0;
  if (selected.kind == Kind::Selection && selected.set) {
    if (const model::HeldValues* holder = argument->heldIn(position)) {
      if (const runtime::ObjectNameValueSelectorOperator* member = selected.set->plainObjectMember(*selected.key)) {
        std::int64_t number = 0;
        if (member->heldWholeNumber(*holder, position, *selected.key, number, ctx)) {
          // Held numbers are far from the 64-bit bounds: negated, as negatedInteger would.
          result = numberKey_ == NumberKey::Selected ? number : -number;
          return true;
        }
      }
    }
  }
  if (numberKey_ == NumberKey::Selected) {
    const model::ValueRef value = this->value(last, bound, ctx);
    if (value->valueKind() != model::ValueKind::NumberValue) return false;
    const model::Number& number = static_cast<const model::NumberValue&>(*value).number();
    if (!number.isLong()) return false;
    result = number.longValue();
    return true;
  }
  const Step& top = steps_[last];
  const auto& minus = static_cast<const UnaryOpExecutor&>(static_cast<const UnaryOpNode&>(*top.node).executor());
  return minus.negatedInteger(*this->value(child(top, 0), bound, ctx), result);
}

void DirectBody::fold(const model::Number& first, const model::Number& second, model::Number& result) const {
  // As value's binary step over two number values.
  if (sumFirstLeft_) {
    sum_->sumOf(first, second, result);
  } else {
    sum_->sumOf(second, first, result);
  }
}

model::ValueRef DirectBody::foldedValue(const model::Number& number) const { return sum_->numberValue(number); }

bool DirectBody::heldText(const model::HeldValues& holder, std::uint32_t position, std::string_view& text,
                          ExecutionContext& ctx) const {
  if (numberKey_ != NumberKey::Selected) return false;
  // A null-safe selection answers what the selection finds in an object.
  const Step* selected = &steps_.back();
  if (selected->kind == Kind::NullSafe) selected = &steps_[child(*selected, 0)];
  if (selected->kind != Kind::Selection || !selected->set) return false;
  const runtime::ObjectNameValueSelectorOperator* member = selected->set->plainObjectMember(*selected->key);
  return member && member->heldAsciiText(holder, position, *selected->key, text, ctx);
}

bool DirectBody::add(const ValueNode& node, const std::vector<const FunctionParameterNode*>& params) {
  const auto step = [&](Kind kind, std::vector<std::uint32_t> children) {
    Step made{kind, &node, static_cast<std::uint32_t>(children_.size()), static_cast<std::uint32_t>(children.size())};
    children_.insert(children_.end(), children.begin(), children.end());
    steps_.push_back(made);
    return true;
  };
  // The children's steps first; each child's step is the last one added for it.
  const auto addAll = [&](std::initializer_list<const ValueNode*> nodes, std::vector<std::uint32_t>& ids) {
    for (const ValueNode* child : nodes) {
      if (!child || !add(*child, params)) return false;
      ids.push_back(static_cast<std::uint32_t>(steps_.size() - 1));
    }
    return true;
  };
  std::vector<std::uint32_t> ids;
  if (const model::ValueRef* literal = literalOf(&node)) {
    step(Kind::Literal, {});
    steps_.back().key = literal;
    return true;
  }
  switch (node.nodeKind()) {
    case NodeKind::VariableReferenceNode: {
      const auto& reference = static_cast<const VariableReferenceNode&>(node);
      if (reference.crossModuleReference()) return false;
      // A call binds the parameters in order: the last one of a slot is what the body reads.
      for (std::size_t k = params.size(); k-- > 0;) {
        if (params[k]->variable().slot == reference.variable().slot) {
          steps_.push_back(Step{Kind::Argument, &node, static_cast<std::uint32_t>(k), 0});
          return true;
        }
      }
      return false;
    }
    case NodeKind::BinarySelectorNode: {
      const ValueNode* receiver = node.productElement(1).node();
      if (!isLiteralNode(node.productElement(2).node()) || !addAll({receiver}, ids)) return false;
      step(Kind::Selection, std::move(ids));
      const auto& selection = static_cast<const BinarySelectorNode&>(node);
      Step& made = steps_.back();
      if (selection.fixedKey() && selection.selector().selectorSet()) {
        made.set = selection.selector().selectorSet();
        made.key = selection.fixedKey();
        if (const Step& over = steps_[child(made, 0)]; over.kind == Kind::Argument) {
          made.probeSet = made.set;
          made.probeKey = made.key;
          made.probeArgument = over.first;
        }
      }
      return true;
    }
    case NodeKind::NullSafeNode: {
      const ValueNode& chain = static_cast<const NullSafeNode&>(node).chain();
      if (!core::isa<BinarySelectorNode>(&chain) || !addAll({&chain}, ids)) return false;
      step(Kind::NullSafe, std::move(ids));
      // It answers what the selection finds: the same probe.
      Step& made = steps_.back();
      const Step& selection = steps_[child(made, 0)];
      made.probeSet = selection.probeSet;
      made.probeKey = selection.probeKey;
      made.probeArgument = selection.probeArgument;
      return true;
    }
    case NodeKind::UnaryOpNode:
      if (!addAll({&static_cast<const UnaryOpNode&>(node).right()}, ids)) return false;
      return step(Kind::Unary, std::move(ids));
    case NodeKind::BinaryOpNode: {
      const auto& binary = static_cast<const BinaryOpNode&>(node);
      if (!addAll({&binary.lhs(), &binary.rhs()}, ids)) return false;
      step(Kind::Binary, std::move(ids));
      Step& made = steps_.back();
      if (const Step& name = steps_[child(made, 1)]; name.kind == Kind::Literal && core::dynCast<BinaryOpExecutor>(&binary.executor())) {
        made.removedText = plainTextUnits(**name.key);
      }
      return true;
    }
    case NodeKind::ChainedBinaryOpNode:
      for (const ValueNode* operand : static_cast<const ChainedBinaryOpNode&>(node).nodes()) {
        if (!addAll({operand}, ids)) return false;
      }
      return step(Kind::Chain, std::move(ids));
    case NodeKind::ObjectNode: {
      std::vector<Member> members;
      for (const KeyValuePairNode* member : static_cast<const ObjectNode&>(node).elements()) {
        // A key literal of a name alone: its key node reads no frame (a prefix or attributes would).
        const auto* key = core::dynCast<LiteralKeyNode>(&member->keyNode());
        if (member->hasCondition() || !key || !key->nameOnly()) return false;
        // A literal member is made once and kept by its node: no step of its own.
        if (member->literal()) {
          members.push_back(Member{member, kLiteralMember});
          continue;
        }
        if (!addAll({&member->valueNode()}, ids)) return false;
        members.push_back(Member{member, ids.back()});
      }
      steps_.push_back(Step{Kind::Object, &node, static_cast<std::uint32_t>(members_.size()),
                            static_cast<std::uint32_t>(members.size())});
      members_.insert(members_.end(), members.begin(), members.end());
      return true;
    }
    default:
      return false;
  }
}

model::ValueRef DirectBody::run(std::span<const model::ValueRef* const> arguments, ExecutionContext& ctx) const {
  // Bound as a call binds them, in order. A value known whole is bound as it is (its materialize
  // answers itself); only the others need a handle of their own.
  Bound bound{};
  bool whole = true;
  for (std::size_t k = 0; k < parameters_; ++k) {
    bound[k] = arguments[k];
    whole = whole && (!materialize_[k] || model::materializesToItself(**arguments[k]));
  }
  const auto last = static_cast<std::uint32_t>(steps_.size() - 1);
  if (whole) {
    // A constructor's body, the common one, without the step dispatch.
    const Step& top = steps_[last];
    return top.kind == Kind::Object ? object(top, bound, ctx) : value(last, bound, ctx);
  }
  std::array<model::ValueRef, kMostParameters> read;
  for (std::size_t k = 0; k < parameters_; ++k) {
    if (materialize_[k] && !model::materializesToItself(**arguments[k])) {
      read[k] = (*arguments[k])->materialize(ctx);
      bound[k] = &read[k];
    }
  }
  return value(last, bound, ctx);
}

[[gnu::always_inline]] inline const model::ValueRef* DirectBody::rememberedInArgument(const Step& step, const Bound& arguments,
                                                                                   model::ValueRef& made,
                                                                                   ExecutionContext& ctx) const {
  if (!step.probeSet) return nullptr;
  return step.probeSet->rememberedOrMade(**arguments[step.probeArgument], *step.probeKey, made, ctx);
}

SelectedValue DirectBody::selection(std::uint32_t id, const Bound& arguments, ExecutionContext& ctx,
                                    bool probed) const {
  const Step& step = steps_[id];
  if (step.kind != Kind::Selection) return value(id, arguments, ctx);
  // The receiver: an argument as it is bound, a step before this one (whose miss passes on), or
  // any other value.
  const Step& receiver = steps_[child(step, 0)];
  if (receiver.kind == Kind::Argument) {
    const model::ValueRef& lhs = *arguments[receiver.first];
    return probed ? selectWithoutMemory(step, lhs, ctx) : selectIn(step, lhs, ctx);
  }
  if (receiver.kind == Kind::Selection) {
    SelectedValue lhs = selection(child(step, 0), arguments, ctx);
    if (!lhs) return lhs;
    return selectIn(step, lhs.value(), ctx);
  }
  return selectIn(step, value(child(step, 0), arguments, ctx), ctx);
}

SelectedValue DirectBody::selectIn(const Step& step, const model::ValueRef& lhs, ExecutionContext& ctx) const {
  if (step.set) {
    model::ValueRef made;
    if (const model::ValueRef* value = step.set->rememberedOrMade(*lhs, *step.key, made, ctx)) return found(value, made);
  }
  return selectWithoutMemory(step, lhs, ctx);
}

SelectedValue DirectBody::selectWithoutMemory(const Step& step, const model::ValueRef& lhs, ExecutionContext& ctx) const {
  // What the node does without listeners for a literal name: its set over the name.
  if (step.set) return step.set->select(lhs, *step.key, ctx);
  return static_cast<const BinarySelectorNode&>(*step.node).selectIn(lhs, ctx);
}

[[gnu::always_inline]] inline const model::ValueRef* DirectBody::rememberedOperand(std::uint32_t id, const Bound& arguments,
                                                                                model::ValueRef& made,
                                                                                ExecutionContext& ctx) const {
  return rememberedInArgument(steps_[id], arguments, made, ctx);
}

// (Inlined into value, its only caller: a call more an operand costs as much as the probe saves.)
[[gnu::always_inline]] inline model::ValueRef DirectBody::operand(std::uint32_t id, const Bound& arguments, ExecutionContext& ctx) const {
  model::ValueRef made;
  if (const model::ValueRef* value = rememberedOperand(id, arguments, made, ctx)) return found(value, made);
  return this->value(id, arguments, ctx, true);
}

[[gnu::always_inline]] inline const model::ValueRef& DirectBody::borrowed(std::uint32_t id, const Bound& arguments,
                                                                         model::ValueRef& held, ExecutionContext& ctx) const {
  const Step& step = steps_[id];
  if (step.kind == Kind::Literal) return *step.key;
  if (step.kind == Kind::Argument) return *arguments[step.first];
  if (const model::ValueRef* found = rememberedOperand(id, arguments, held, ctx)) return *found;
  held = value(id, arguments, ctx, true);
  return held;
}

model::ValueRef DirectBody::value(std::uint32_t id, const Bound& arguments, ExecutionContext& ctx, bool probed) const {
  const Step& step = steps_[id];
  switch (step.kind) {
    case Kind::Argument:
      return *arguments[step.first];
    case Kind::Literal:
      // What the node's doExecute answers.
      return *step.key;
    case Kind::Selection: {
      // Over an argument, what the remembered position holds needs no result record.
      if (!probed) {
        model::ValueRef made;
        if (const model::ValueRef* value = rememberedInArgument(step, arguments, made, ctx)) return found(value, made);
      }
      // A step whose value is taken: a miss is the internal signal, as SelectionNode::doExecute.
      SelectedValue selected = selection(id, arguments, ctx, true);
      if (!selected) throw core::InvalidSelectionException(selected.failure());
      return std::move(selected.value());
    }
    case Kind::NullSafe:
      if (!probed) {
        model::ValueRef made;
        if (const model::ValueRef* value = rememberedInArgument(steps_[child(step, 0)], arguments, made, ctx)) {
          return found(value, made);
        }
      }
      return NullSafeNode::answer([&] { return selection(child(step, 0), arguments, ctx, true); });
    case Kind::Unary: {
      model::ValueRef held;
      const model::ValueRef& operand = borrowed(child(step, 0), arguments, held, ctx);
      return static_cast<const UnaryOpNode&>(*step.node).executor().executeUnary(operand, ctx);
    }
    case Kind::Binary: {
      const auto& binary = static_cast<const BinaryOpNode&>(*step.node);
      model::ValueRef left;
      model::ValueRef right;
      const model::ValueRef& lhs = borrowed(child(step, 0), arguments, left, ctx);
      const model::ValueRef& rhs = borrowed(child(step, 1), arguments, right, ctx);
      if (step.removedText) {
        if (model::ValueRef kept = removedByText(step, lhs, rhs, ctx)) return kept;
      }
      if (const BinaryOpExecutor* numbers = binary.numberExecutor()) {
        if (model::ValueRef result = numbers->numberResult(*lhs, *rhs, ctx)) return result;
      }
      return binary.executor().executeBinary(lhs, rhs, ctx);
    }
    case Kind::Chain: {
      // As the chain without listeners: left to right, each link over the result so far.
      if (step.count == 0) return model::NullValue::instance();
      const std::span<const BinaryExecutor* const> operations =
          static_cast<const ChainedBinaryOpNode&>(*step.node).operations();
      model::ValueRef running = value(child(step, 0), arguments, ctx);
      for (std::uint32_t k = 0; k + 1 < step.count; ++k) {
        model::ValueRef held;
        running = operations[k]->executeBinary(running, borrowed(child(step, k + 1), arguments, held, ctx), ctx);
      }
      return running;
    }
    case Kind::Object:
      return object(step, arguments, ctx);
  }
  return nullptr;
}

template <bool kTexts, bool kNumbers, class Pairs>
[[gnu::always_inline]] inline void DirectBody::members(const Step& step, const Bound& arguments, Pairs& pairs,
                                                      ExecutionContext& ctx) const {
  // The content of the first argument, which members selecting from it probe: whether it is a
  // plain object over an indexed sequence (and the setting lets the probe answer) is asked once.
  bool looked = false;
  model::ObjectSeq* content = nullptr;
  model::IndexedObjectSeq* indexed = nullptr;
  runtime::BinarySelectorSet::InstalledTypes types{};
  const Member* const end = members_.data() + step.first + step.count;
  for (const Member* member = members_.data() + step.first; member != end; ++member) {
    const KeyValuePairNode& node = *member->node;
    if (member->step == kLiteralMember) {
      pairs.add(node.toKeyValuePair(ctx));
      continue;
    }
    // What key answers without listeners, once the key passed (held by the node).
    Part key;
    key.held = node.passedKey();
    if (!key.held) key.made = node.key(ctx);
    const Step& value = steps_[member->step];
    if constexpr (kNumbers) {
      // An arithmetic operator over numbers: its number, no value made (as value runs the step).
      if (value.kind == Kind::Binary) {
        const auto& binary = static_cast<const BinaryOpNode&>(*value.node);
        if (const BinaryOpExecutor* numbers = binary.numberExecutor()) {
          model::ValueRef left;
          model::ValueRef right;
          const model::ValueRef& lhs = borrowed(child(value, 0), arguments, left, ctx);
          const model::ValueRef& rhs = borrowed(child(value, 1), arguments, right, ctx);
          model::Number number;
          if (numbers->numberOf(*lhs, *rhs, number, ctx)) {
            pairs.addNumber(key, std::move(number), static_cast<std::uint32_t>(member - members_.data()));
          } else {
            Part made;
            made.made = binary.executor().executeBinary(lhs, rhs, ctx);
            pairs.add(key, made);
          }
          continue;
        }
      }
    }
    Part part;
    if (!value.probeSet || value.probeArgument != 0) {
      if (value.kind == Kind::Argument) {
        // A parameter's value, held by the call's argument.
        part.held = arguments[value.first];
      } else if (const model::ValueRef* found = rememberedOperand(member->step, arguments, part.made, ctx); !found) {
        // As operand: a remembered member is held by the argument.
        part.made = this->value(member->step, arguments, ctx, true);
      } else if (found != &part.made) {
        part.held = found;
      }
      pairs.add(key, part);
      continue;
    }
    if (!looked) {
      looked = true;
      if (const model::Value* plain = runtime::BinarySelectorSet::plainObjectOf(**arguments[0])) {
        content = static_cast<const model::ObjectSeqObjectValue&>(*plain).seq().get();
        indexed = content->indexed();
        if (indexed && ctx.selectsAlwaysFirst()) indexed = nullptr;
        if (indexed) types = runtime::BinarySelectorSet::InstalledTypes::now();
      }
    }
    if constexpr (kTexts) {
      // A member the sequence would make as a plain string: its text, nothing made.
      if (indexed) {
        if (const std::optional<std::u16string_view> units =
                value.probeSet->rememberedPlainTextIn(*indexed, *content, *value.probeKey, types, ctx)) {
          pairs.addText(key, *units, static_cast<std::uint32_t>(member - members_.data()));
          continue;
        }
      }
    }
    // As operand: the probe, and on a miss the selection without it.
    const model::ValueRef* found =
        indexed ? value.probeSet->rememberedOrMadeIn(*indexed, *content, *value.probeKey, part.made, types, ctx) : nullptr;
    if (!found) {
      part.made = this->value(member->step, arguments, ctx, true);
    } else if (found != &part.made) {
      part.held = found;
    }
    pairs.add(key, part);
  }
}

namespace {

// The members added to a sequence of the object's own.
struct OwnedPairs {
  model::InlineArrayObjectSeq& seq;
  void add(model::KeyValuePair pair) noexcept { seq.add(std::move(pair)); }
  template <class Part>
  void add(Part& key, Part& value) noexcept {
    seq.add(key.held ? *key.held : std::move(key.made), value.held ? *value.held : std::move(value.made));
  }
};

}  // namespace

model::ValueRef DirectBody::object(const Step& step, const Bound& arguments, ExecutionContext& ctx) const {
  const auto& object = static_cast<const ObjectNode&>(*step.node);
  Ref<model::InlineArrayObjectSeq> pairs = object.emptyMembers();
  OwnedPairs owned{*pairs};
  members<false, false>(step, arguments, owned, ctx);
  return object.withMembers(std::move(pairs));
}

namespace {

// Room on the stack for the pairs of an object made only to be written. A key or value that
// something else holds for the length of the call (the node, the argument) is borrowed, no count
// taken: the pair is never destroyed as a pair, its own handles are let go one by one.
class PairRoom {
 public:
  PairRoom() noexcept {}
  PairRoom(const PairRoom&) = delete;
  PairRoom& operator=(const PairRoom&) = delete;
  [[gnu::always_inline]] ~PairRoom() {
    // The owned handles only: bit 2k the key of pair k, bit 2k + 1 its value.
    for (std::uint32_t owned = owned_; owned != 0; owned &= owned - 1) {
      const auto bit = static_cast<std::size_t>(__builtin_ctz(owned));
      const model::KeyValuePair& pair = items()[bit / 2];
      if (const model::Value* handle = (bit % 2 == 0 ? pair.key() : pair.value()).get()) handle->release();
    }
    for (std::uint32_t kept = numbered_; kept != 0; kept &= kept - 1) {
      std::destroy_at(numbers() + __builtin_ctz(kept));
    }
  }
  void add(model::KeyValuePair pair) noexcept {
    owned_ |= 3u << (2 * size_);
    ::new (items() + size_++) model::KeyValuePair(std::move(pair));
  }
  template <class Part>
  void add(Part& key, Part& value) noexcept {
    ::new (items() + size_) model::KeyValuePair(handle(key, 2 * size_), handle(value, 2 * size_ + 1));
    ++size_;
  }
  // A member given as its text: no value, the text and the member kept beside the pair.
  template <class Part>
  void addText(Part& key, std::u16string_view units, std::uint32_t member) noexcept {
    ::new (&unmade_[size_]) model::UnmadeValue{units, nullptr};
    addUnmade(key, member);
  }
  // A member given as its number (a number value of it, no schema): kept in the room.
  template <class Part>
  void addNumber(Part& key, model::Number number, std::uint32_t member) noexcept {
    const model::Number* kept = ::new (numbers() + size_) model::Number(std::move(number));
    numbered_ |= 1u << size_;
    ::new (&unmade_[size_]) model::UnmadeValue{{}, kept};
    addUnmade(key, member);
  }
  std::span<const model::KeyValuePair> pairs() const noexcept { return {items(), size_}; }
  const model::UnmadeValue* unmade() const noexcept { return unmadeCount_ ? unmade_ : nullptr; }
  // The member of the pair at k given without its value, and that value.
  std::uint32_t unmadeMember(std::size_t k) const noexcept { return unmadeMembers_[k]; }
  const model::UnmadeValue& unmadeAt(std::size_t k) const noexcept { return unmade_[k]; }

 private:
  template <class Part>
  void addUnmade(Part& key, std::uint32_t member) noexcept {
    unmadeMembers_[size_] = member;
    ++unmadeCount_;
    ::new (items() + size_) model::KeyValuePair(handle(key, 2 * size_), nullptr);
    ++size_;
  }
  // The handle the pair keeps: a borrowed one adopted without a count.
  template <class Part>
  model::ValueRef handle(Part& part, std::size_t bit) noexcept {
    if (part.held) return model::ValueRef::adopt(part.held->get());
    owned_ |= 1u << bit;
    return model::ValueRef::adopt(part.made.detach());
  }
  model::KeyValuePair* items() const noexcept {
    return std::launder(reinterpret_cast<model::KeyValuePair*>(const_cast<std::byte*>(room_)));
  }
  model::Number* numbers() noexcept { return reinterpret_cast<model::Number*>(numberRoom_); }
  static_assert(DirectBody::kMostWritten <= 16, "two bits a pair in owned_");
  alignas(model::KeyValuePair) std::byte room_[DirectBody::kMostWritten * sizeof(model::KeyValuePair)];
  std::size_t size_ = 0;
  std::uint32_t owned_ = 0;
  std::uint32_t unmadeCount_ = 0;
  // The pairs whose number is kept in numberRoom_ (bit k for pair k).
  std::uint32_t numbered_ = 0;
  // (Left unset but where a value was left unmade: the room is made for every written object.)
  union {
    model::UnmadeValue unmade_[DirectBody::kMostWritten];
  };
  std::uint32_t unmadeMembers_[DirectBody::kMostWritten];
  alignas(model::Number) std::byte numberRoom_[DirectBody::kMostWritten * sizeof(model::Number)];
};

}  // namespace

[[gnu::always_inline]] inline DirectBody::Bound DirectBody::boundItem(const model::ValueRef& argument, bool whole,
                                                                     model::ValueRef& read, ExecutionContext& ctx) const {
  Bound bound{};
  if (parameters_ > 0) {
    bound[0] = &argument;
    if (!whole && materialize_[0] && !model::materializesToItself(*argument)) {
      read = argument->materialize(ctx);
      bound[0] = &read;
    }
  }
  if (parameters_ > 1) bound[1] = null_;
  return bound;
}

model::ValueRef DirectBody::written(const model::ValueRef& argument, model::MemberSink& sink, ExecutionContext& ctx,
                                    bool whole) const {
  if (sink.takesTexts()) return writtenAs<true, false>(argument, whole, sink, ctx);
  if (sink.takesNumbers()) return writtenAs<false, true>(argument, whole, sink, ctx);
  return writtenAs<false, false>(argument, whole, sink, ctx);
}

bool DirectBody::runsDirectly(model::EvaluationContext& ctx) noexcept {
  if (!core::isa<ExecutionContext>(&ctx)) return false;
  auto& run = static_cast<ExecutionContext&>(ctx);
  return !run.notificationManager().nonEmpty() && run.executionStack().canPush();
}


model::ValueRef DirectBody::written(const model::ValueRef& argument, bool whole, model::MemberSink& sink,
                                    model::EvaluationContext& ctx) const {
  auto& run = static_cast<ExecutionContext&>(ctx);
  if (sink.takesTexts()) return writtenAs<true, false>(argument, whole, sink, run);
  if (sink.takesNumbers()) return writtenAs<false, true>(argument, whole, sink, run);
  return writtenAs<false, false>(argument, whole, sink, run);
}

model::ValueRef DirectBody::writtenRemoval(const model::ValueRef& argument, bool whole, model::MemberSink& sink,
                                           ExecutionContext& ctx) const {
  model::ValueRef read;
  const Bound bound = boundItem(argument, whole, read, ctx);
  const auto top = static_cast<std::uint32_t>(steps_.size() - 1);
  const model::ValueRef& object = *bound[0];
  if (object->valueKind() == model::ValueKind::ObjectSeqObjectValue) {
    const model::ObjectSeq& seq = *static_cast<const model::ObjectSeqObjectValue&>(*object).seq();
    const auto* inPlace = core::dynCast<model::InPlaceObjectSeq>(&seq);
    if (inPlace && inPlace->pairs().size() <= kMostWritten) {
      const auto& executor = static_cast<const BinaryOpExecutor&>(static_cast<const BinaryOpNode&>(*steps_[top].node).executor());
      const model::ValueRef& name = *steps_[child(steps_[top], 1)].key;
      const model::FunctionValue* chosen = executor.choiceWithoutSearch(object, name, ctx);
      if (chosen && core::isa<runtime::ObjectSubtractionStringOperator>(chosen)) {
        // The pairs the removal would copy into its object, borrowed from the argument's members.
        PairRoom room;
        for (const model::KeyValuePair& pair : inPlace->pairs()) {
          if (model::ObjectSeq::removes(*removedName_, pair, ctx)) continue;
          Part key;
          key.held = &pair.key();
          Part value;
          value.held = &pair.value();
          room.add(key, value);
        }
        if (sink.takeMembers(room.pairs(), nullptr)) return nullptr;
      }
    }
  }
  return value(top, bound, ctx);
}

template <bool kTexts, bool kNumbers>
model::ValueRef DirectBody::writtenAs(const model::ValueRef& argument, bool whole, model::MemberSink& sink,
                                      ExecutionContext& ctx) const {
  if (removedName_) return writtenRemoval(argument, whole, sink, ctx);
  model::ValueRef read;
  const Bound bound = boundItem(argument, whole, read, ctx);
  const Step& top = steps_.back();
  PairRoom room;
  members<kTexts, kNumbers>(top, bound, room, ctx);
  if (sink.takeMembers(room.pairs(), room.unmade())) return nullptr;
  // Not written: the object run makes, its pairs counted; a member given as its text made as the
  // probe that found the text makes it, one given as its number as its operator makes it.
  const auto& object = static_cast<const ObjectNode&>(*top.node);
  Ref<model::InlineArrayObjectSeq> pairs = object.emptyMembers();
  const std::span<const model::KeyValuePair> made = room.pairs();
  for (std::size_t k = 0; k < made.size(); ++k) {
    if (made[k].value()) {
      pairs->add(made[k]);
      continue;
    }
    const std::uint32_t id = members_[room.unmadeMember(k)].step;
    const Step& value = steps_[id];
    if (const model::Number* number = room.unmadeAt(k).number) {
      const BinaryOpExecutor& numbers = *static_cast<const BinaryOpNode&>(*value.node).numberExecutor();
      pairs->add(made[k].key(), numbers.numberValue(*number));
      continue;
    }
    model::ValueRef held;
    const model::ValueRef* found = value.probeSet->rememberedOrMade(**bound[0], *value.probeKey, held, ctx);
    pairs->add(made[k].key(), found ? (found == &held ? std::move(held) : *found) : this->value(id, bound, ctx, true));
  }
  return object.withMembers(std::move(pairs));
}

[[gnu::always_inline]] inline bool DirectBody::truthOf(const model::ValueRef& argument, ExecutionContext& ctx,
                                                         bool whole) const {
  model::ValueRef read;
  const Bound bound = boundItem(argument, whole, read, ctx);
  const auto last = static_cast<std::uint32_t>(steps_.size() - 1);
  if (!equality_) {
    // As operand: a remembered member is read where it is held.
    model::ValueRef made;
    if (const model::ValueRef* answer = rememberedOperand(last, bound, made, ctx)) {
      // A plain Boolean member answers its flag (what truthOf answers first).
      if (const auto* boolean = core::dynCast<model::BooleanValue>(answer->get())) return boolean->value();
      return runtime::truthOf(*answer, ctx);
    }
    return runtime::truthOf(value(last, bound, ctx, true), ctx);
  }
  // As the binary step: the operands in order, then the equality's answer.
  const Step& top = steps_[last];
  if (textOperand_ >= 0) {
    if (const std::optional<bool> same = textEquality(top, bound, ctx)) {
      static_cast<const BinaryOpExecutor&>(static_cast<const BinaryOpNode&>(*top.node).executor()).noteEqualityChosen();
      return *same;
    }
  }
  model::ValueRef left;
  model::ValueRef right;
  const model::ValueRef& lhs = borrowed(child(top, 0), bound, left, ctx);
  const model::ValueRef& rhs = borrowed(child(top, 1), bound, right, ctx);
  static_cast<const BinaryOpExecutor&>(static_cast<const BinaryOpNode&>(*top.node).executor()).noteEqualityChosen();
  return lhs->equals(*rhs, ctx);
}

bool DirectBody::truth(const model::ValueRef& argument, ExecutionContext& ctx, bool whole) const {
  return truthOf(argument, ctx, whole);
}

bool DirectBody::truth(const model::ValueRef& argument, bool whole, model::EvaluationContext& ctx) const {
  return truthOf(argument, static_cast<ExecutionContext&>(ctx), whole);
}

namespace {

// The position of the parameter a reference reads (a call binds them in order: the last one of a
// slot is what the body reads); none for any other node.
std::optional<std::size_t> parameterRead(const ValueNode& node, const std::vector<const FunctionParameterNode*>& params) {
  const auto* reference = core::dynCast<VariableReferenceNode>(&node);
  if (reference == nullptr || reference->crossModuleReference()) return std::nullopt;
  for (std::size_t k = params.size(); k-- > 0;) {
    if (params[k]->variable().slot == reference->variable().slot) return k;
  }
  return std::nullopt;
}

}  // namespace

std::unique_ptr<const DirectCall> DirectCall::of(const ValueNode& body,
                                                 const std::vector<const FunctionParameterNode*>& params,
                                                 const FrameLayout* layout) {
  const auto* call = core::dynCast<BinaryFunctionCallNode>(&body);
  if (call == nullptr) return nullptr;
  const auto* executor = core::dynCast<BinaryOverloadedStaticExecutor>(&call->executor());
  if (executor == nullptr || executor->functionNode() == nullptr) return nullptr;
  const auto* callee = core::dynCast<VariableReferenceNode>(executor->functionNode());
  if (callee == nullptr || parameterRead(*callee, params)) return nullptr;
  const std::optional<std::size_t> first = parameterRead(call->first(), params);
  const std::optional<std::size_t> second = parameterRead(call->second(), params);
  if (!first || !second || params[*first]->materialize() || params[*second]->materialize()) return nullptr;
  const std::int32_t slot = callee->variable().slot;
  const std::int32_t definingSlot =
      layout && !callee->variable().moduleSlot ? layout->sources[static_cast<std::size_t>(slot)] : slot;
  return std::unique_ptr<const DirectCall>(new DirectCall(*executor, *callee, definingSlot, *first, *second));
}

model::ValueRef DirectCall::answer(std::span<const model::ValueRef* const> arguments, const Frame& defining) const {
  const std::size_t needed = std::max(first_, second_) + 1;
  if (arguments.size() < needed || !arguments[first_] || !*arguments[first_] || !arguments[second_] ||
      !*arguments[second_]) {
    return nullptr;
  }
  // A call's frame is a copy of the defining frame's slots with the arguments bound: outside the
  // parameters' slots it reads what the defining frame holds.
  const NameSlot& variable = callee_->variable();
  const model::ValueRef& callee =
      variable.moduleSlot ? defining.variableAt(*variable.moduleSlot, variable.slot) : defining.variableAt(definingSlot_);
  return executor_->keptAnswer(callee, {arguments[first_], arguments[second_]});
}

}  // namespace corvane::interpreted
