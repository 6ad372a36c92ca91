#pragma once

// The body of a script function run over its argument values, without a frame of its own. It
// serves the bodies of common callbacks (`$.name`, `$.salary * 12`, `{ name: $.name, ... }`)
// when they are made only of:
// - reads of the function's own parameters;
// - literal values and names;
// - selection steps (`x.name`, `x."text"`) and the plain wrapper around a chain;
// - unary and binary operator applications, and chains of them (`a * b + c`);
// - object constructors whose members have literal keys (names alone) and no condition.
// None of these reads another slot, keeps the frame or makes a value that does, so the frame a
// call would copy, bind and push is never looked at. Each step does what its node's execute does
// without listeners, in the same order, through the same executors, and fails the same way.

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "interpreted/node/executors/OverloadedStaticExecutors.h"
#include "model/structure/MemberSink.h"
#include "model/values/FunctionValue.h"
#include "interpreted/node/selectors/SelectionNodes.h"
#include "interpreted/node/variables/VariableReferenceNode.h"

namespace corvane::interpreted {

class Frame;
struct FrameLayout;
class FunctionParameterNode;
class KeyValuePairNode;

class DirectBody final : public model::FramelessAnswers {
 public:
  // Null when the body has another shape or the function has more than kMostParameters.
  static std::unique_ptr<const DirectBody> of(const ValueNode& body, const std::vector<const FunctionParameterNode*>& params);

  static constexpr std::size_t kMostParameters = 4;

  // Whether the arguments can be run directly: one non-null value for every parameter.
  bool takes(std::span<const model::ValueRef* const> arguments) const noexcept {
    if (arguments.size() < parameters_) return false;
    for (std::size_t k = 0; k < parameters_; ++k) {
      if (!arguments[k] || !*arguments[k]) return false;
    }
    return true;
  }
  // The body's value over the arguments (bound as a call binds them: materialized where the
  // parameter asks for it). Run only without listeners.
  model::ValueRef run(std::span<const model::ValueRef* const> arguments, ExecutionContext& ctx) const;
  // For a body of one or two parameters that selects a member of the first (`$.age`, `$.age?`), or
  // negates such a selection (`-$.age`): when run over `argument` would answer a number value held
  // as a 64-bit integer, that integer, read without making the value. False otherwise (the
  // selection may have run: the caller runs the body). A failure is the one run fails with.
  bool wholeNumber(const model::ValueRef& argument, std::int64_t& result, ExecutionContext& ctx) const;
  // For a body that selects a member of the first parameter by a literal name (`$.dept`): when run
  // over the holder's value at the position would answer a string value of ASCII bytes the holder
  // keeps as they are, those bytes, read without making the argument or the value. False otherwise
  // (nothing run: the caller runs the body). A failure is the one run fails with.
  bool heldText(const model::HeldValues& holder, std::uint32_t position, std::string_view& text,
                ExecutionContext& ctx) const;
  // Whether truth can answer: a body of at most two parameters.
  bool answersTruth() const noexcept override { return parameters_ <= 2; }
  // Whether the body's value over `argument` (and null for a second parameter) is true as a
  // filter's criteria reads it (truthOf). An equality answers its operands' equals without the
  // Boolean value. A failure is the one run fails with. `whole`: the argument materializes to
  // itself (bound as it is).
  bool truth(const model::ValueRef& argument, ExecutionContext& ctx, bool whole = false) const;
  // Whether written can answer: an object constructor of at most kMostWritten members, or the first
  // parameter less a literal name (`$ - "name"`), in a body of at most two parameters.
  bool writesObject() const noexcept override { return writesObject_; }
  // The body's value over `argument` (and null for a second parameter) for a caller that writes it
  // and lets it go: the object's members are made as run makes them and handed to `sink`; null
  // when the sink wrote them, else the object run answers, made of those members. A failure is
  // the one run fails with.
  model::ValueRef written(const model::ValueRef& argument, model::MemberSink& sink, ExecutionContext& ctx,
                          bool whole = false) const;
  static constexpr std::size_t kMostWritten = 16;
  // Where the function's call would run this body: the interpreter's context without listeners,
  // with room for a frame (the guards of the answers above, asked once for several).
  static bool runsDirectly(model::EvaluationContext& ctx) noexcept;
  // The frameless answers (model::FramelessAnswers) over an interpreter's context ready asked.
  bool ready(model::EvaluationContext& ctx) const noexcept override { return runsDirectly(ctx); }
  bool truth(const model::ValueRef& argument, bool whole, model::EvaluationContext& ctx) const override;
  model::ValueRef written(const model::ValueRef& argument, bool whole, model::MemberSink& sink,
                          model::EvaluationContext& ctx) const override;
  // Whether every read of the first parameter is the receiver of a selection by a literal name.
  bool selectsFromArgumentByName() const noexcept override { return selectsByName_; }
  // A body of two parameters that adds or subtracts them, in either order (`total + item`).
  bool foldsNumbers() const noexcept override { return sum_ != nullptr; }
  void fold(const model::Number& first, const model::Number& second, model::Number& result) const override;
  model::ValueRef foldedValue(const model::Number& number) const override;

 private:
  enum class Kind : std::uint8_t { Argument, Literal, Selection, NullSafe, Unary, Binary, Chain, Object };
  struct Step {
    Kind kind;
    const ValueNode* node;
    // Argument: the parameter position. Others: the first child in children_, and their count.
    std::uint32_t first = 0;
    std::uint32_t count = 0;
    // Selection by a literal name: the site's selector set and the name, which the node would pass it.
    const runtime::BinarySelectorSet* set = nullptr;
    // That name; for a literal, its value.
    const model::ValueRef* key = nullptr;
    // A selection by a literal name over an argument, or its null-safe form: the set and name the
    // remembered probe asks (rememberedOperand), over the argument at probeArgument. Null otherwise.
    const runtime::BinarySelectorSet* probeSet = nullptr;
    const model::ValueRef* probeKey = nullptr;
    std::uint32_t probeArgument = 0;
    // A binary operator whose right operand is a plain text literal: the literal's units, which a
    // removal by text (`o - "name"`) removes (removedByText). Unset otherwise.
    std::optional<std::u16string_view> removedText = std::nullopt;
  };
  // A member of an object step: its node, and the step of its value (kLiteralMember for a literal
  // member, which its node makes once and keeps).
  struct Member {
    const KeyValuePairNode* node;
    std::uint32_t step;
  };
  using Bound = std::array<const model::ValueRef*, kMostParameters>;
  // The child of an object step for a literal member, which its node makes once and keeps.
  static constexpr std::uint32_t kLiteralMember = ~std::uint32_t{0};

  // The step of node, appended after its children; false when a node has no direct form.
  bool add(const ValueNode& node, const std::vector<const FunctionParameterNode*>& params);
  std::uint32_t child(const Step& step, std::uint32_t k) const noexcept { return children_[step.first + k]; }
  // A filter's or map's item and its unread index bound as run binds them (read holds the item
  // materialized where the body needs it so).
  Bound boundItem(const model::ValueRef& argument, bool whole, model::ValueRef& read, ExecutionContext& ctx) const;
  // `probed`: the step, a selection over an argument or its null-safe form, was asked of the
  // remembered position already (rememberedOperand).
  model::ValueRef value(std::uint32_t step, const Bound& arguments, ExecutionContext& ctx, bool probed = false) const;
  // The value of an operand: its remembered value, else value.
  model::ValueRef operand(std::uint32_t step, const Bound& arguments, ExecutionContext& ctx) const;
  // operand's value where it stands when something holds it (a literal, an argument, a member at
  // its remembered position), else kept in `held`: no count taken for an operator's operand.
  const model::ValueRef& borrowed(std::uint32_t step, const Bound& arguments, model::ValueRef& held,
                                  ExecutionContext& ctx) const;
  SelectedValue selection(std::uint32_t step, const Bound& arguments, ExecutionContext& ctx, bool probed = false) const;
  SelectedValue selectIn(const Step& step, const model::ValueRef& lhs, ExecutionContext& ctx) const;
  SelectedValue selectWithoutMemory(const Step& step, const model::ValueRef& lhs, ExecutionContext& ctx) const;
  // A selection step by a literal name over an argument that is a plain object, when the set's
  // name member finds it at the position it remembers: the value, held by the argument or made by
  // its sequence from the key held there (kept in `made`). Null otherwise.
  const model::ValueRef* rememberedInArgument(const Step& step, const Bound& arguments, model::ValueRef& made,
                                              ExecutionContext& ctx) const;
  // The same for the operand `step` (such a selection or its null-safe form).
  const model::ValueRef* rememberedOperand(std::uint32_t step, const Bound& arguments, model::ValueRef& made,
                                           ExecutionContext& ctx) const;
  // The value a remembered probe found: moved out of `made` when made there, else copied.
  static model::ValueRef found(const model::ValueRef* value, model::ValueRef& made) {
    return value == &made ? std::move(made) : *value;
  }

  // The members of an object step, from its `first`.
  model::ValueRef object(const Step& step, const Bound& arguments, ExecutionContext& ctx) const;
  // A member's key or value: held by something that outlives the call (the node, the argument),
  // else made.
  struct Part {
    const model::ValueRef* held = nullptr;
    model::ValueRef made;
  };
  // Those members made in order, each handed to `pairs` (add of a pair, or of a key and a value).
  // With kTexts, a member the argument's sequence would make as a plain string goes to addText.
  // With kNumbers, an arithmetic operator's member over numbers goes to addNumber as its number.
  template <bool kTexts, bool kNumbers, class Pairs>
  void members(const Step& step, const Bound& arguments, Pairs& pairs, ExecutionContext& ctx) const;
  // written for a sink that takes texts, numbers or neither.
  template <bool kTexts, bool kNumbers>
  model::ValueRef writtenAs(const model::ValueRef& argument, bool whole, model::MemberSink& sink,
                            ExecutionContext& ctx) const;
  // written for `$ - "name"`: where the operator's choice without a search is the removal by text
  // and the argument a plain object holding at most kMostWritten members in place, the members the
  // name does not remove, borrowed, go to the sink; else (or when the sink does not write them) the
  // value run answers.
  model::ValueRef writtenRemoval(const model::ValueRef& argument, bool whole, model::MemberSink& sink,
                                 ExecutionContext& ctx) const;
  // The shape of writtenRemoval: the name a text literal subtracted from the first parameter.
  bool removalShape(const Step& top);
  // A binary step with removedText over a plain object whose operator's choice without a search
  // is the removal by text: the object that removal answers (ObjectValues::withoutKey, no call
  // made); null for anything else, which the operator then answers.
  model::ValueRef removedByText(const Step& step, const model::ValueRef& lhs, const model::ValueRef& rhs,
                                ExecutionContext& ctx) const;
  std::optional<model::QualifiedName> removedName_;
  bool writesObject_ = false;
  bool selectsByName_ = false;
  // Whether the first parameter is read only as the receiver of selection steps by name.
  bool firstSelectedByName() const;

  std::vector<Step> steps_;
  std::vector<std::uint32_t> children_;
  // The object steps' members (an object step's `first` and `count` index them, not children_).
  std::vector<Member> members_;
  std::size_t parameters_ = 0;
  // The shared null, which truth binds for an unread index (kept: asking for it costs a call).
  const model::ValueRef* null_ = nullptr;
  std::array<bool, kMostParameters> materialize_{};
  // The shape wholeNumber reads: none, the selection itself, or its negation.
  enum class NumberKey : std::uint8_t { None, Selected, Negated };
  NumberKey numberKey_ = NumberKey::None;
  // The operator of a body foldsNumbers answers for, and whether its left operand is the first parameter.
  const BinaryOpExecutor* sum_ = nullptr;
  bool sumFirstLeft_ = false;
  NumberKey numberKeyShape() const;
  int textOperandShape(const Step& top);
  // The last step is a binary operator whose choice is the equality.
  bool equality_ = false;
  // For such an equality of a selection by a literal name over an argument (or its null-safe form) and a literal plain
  // string (either side): the selection's operand (0 or 1), and the literal's units, compared in
  // place with a member's text that its object holds (rememberedPlainText). -1 for other shapes.
  int textOperand_ = -1;
  std::u16string literalText_;
  // For that shape: the selection step (within steps_) and the parameter it selects from.
  const Step* textSelection_ = nullptr;
  std::uint32_t textArgument_ = 0;
  // truth's equality answered from a member's text, or from the member's value where its object
  // holds it; none where the operands are to be found otherwise.
  std::optional<bool> textEquality(const Step& top, const Bound& arguments, ExecutionContext& ctx) const;
  // truth's body, inlined into both forms.
  bool truthOf(const model::ValueRef& argument, ExecutionContext& ctx, bool whole) const;
};

// A body that is one call of a named two-argument overload set over two of the function's
// parameters (`(i, acc) -> acc ++ i`), answered where the call site's remembered choice answers
// it alone (OverloadedStaticExecutor::keptAnswer): that answer reads nothing but the callee and the
// two values, runs no script code and keeps nothing of a frame, so the frame a call would copy,
// bind and push is never looked at. Anything else (no such choice, other values) takes the frame.
class DirectCall {
 public:
  // Null for another shape of body, a callee that is a parameter or a parameter that materializes.
  // layout: the function's (FrameLayout), whose slots the body's are; null for the defining frame's.
  static std::unique_ptr<const DirectCall> of(const ValueNode& body, const std::vector<const FunctionParameterNode*>& params,
                                              const FrameLayout* layout);

  // The call's value over the arguments, the callee read from the function's defining frame (what
  // a call's frame holds there); null where the frame path must answer. Run only without listeners.
  model::ValueRef answer(std::span<const model::ValueRef* const> arguments, const Frame& defining) const;

 private:
  DirectCall(const BinaryOverloadedStaticExecutor& executor, const VariableReferenceNode& callee, std::int32_t definingSlot,
             std::size_t first, std::size_t second)
      : executor_(&executor), callee_(&callee), definingSlot_(definingSlot), first_(first), second_(second) {}

  const BinaryOverloadedStaticExecutor* executor_;
  const VariableReferenceNode* callee_;
  // The callee's slot in the defining frame.
  std::int32_t definingSlot_;
  std::size_t first_;
  std::size_t second_;
};

}  // namespace corvane::interpreted
