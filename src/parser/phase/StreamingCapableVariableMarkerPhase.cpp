#include "parser/phase/StreamingCapableVariableMarkerPhase.h"

#include <charconv>
#include <deque>
#include <optional>
#include <vector>

#include "core/Casting.h"
#include "grammar/OpIdentifier.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/header/directives/InputDirective.h"
#include "parser/ast/header/directives/VarDirective.h"
#include "parser/ast/operators/OpNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/structure/DocumentNode.h"
#include "parser/ast/structure/LiteralNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/NameIdentifier.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/messages/Diagnostics.h"
#include "parser/phase/CheckHelpers.h"
#include "parser/phase/FunctionAggregationPhase.h"
#include "parser/phase/ParsingContext.h"
#include "scope/AstNavigator.h"
#include "scope/ScopesNavigator.h"
#include "scope/VariableScope.h"

namespace corvane::parser {

namespace {

using grammar::BinaryOpIdentifier;

bool passesStream(const BinaryOpIdentifier& op) {
  static const BinaryOpIdentifier* const passing[] = {
      &grammar::AdditionOpId,           &grammar::SubtractionOpId,
      &grammar::MultiplicationOpId,     &grammar::DivisionOpId,
      &grammar::LeftShiftOpId,          &grammar::RightShiftOpId,
      &grammar::EqOpId,                 &grammar::NotEqOpId,
      &grammar::LessThanOpId,           &grammar::LessOrEqualThanOpId,
      &grammar::GreaterOrEqualThanOpId, &grammar::ValueSelectorOpId,
      &grammar::MultiValueSelectorOpId, &grammar::AttributeValueSelectorOpId,
      &grammar::MultiAttributeValueSelectorOpId, &grammar::SchemaValueSelectorOpId,
      &grammar::ObjectKeyValueSelectorOpId,      &grammar::FilterSelectorOpId,
  };
  for (const BinaryOpIdentifier* p : passing)
    if (p == &op) return true;
  return false;
}

bool typeNeedsMaterialize(const AstNode* type) {
  const auto* mark = type ? type->annotation<MaterializeTypeAnnotation>() : nullptr;
  return mark && mark->needMaterialize();
}

// Whether a var, using or case-bound name must be materialised: when it is marked so, or is not
// marked at all.
bool mustMaterialize(const NameIdentifier& name) {
  const auto* mark = name.annotation<MaterializeVariableAnnotation>();
  return !mark || mark->needMaterialize();
}

std::optional<std::int64_t> int64Of(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end) return std::nullopt;
  return value;
}

// One run: the function literals being marked, the marks' collectors and the walk's frames live
// here. A use can lead to another walk: the parameter of the function it is passed to, the var,
// `using` or case-bound name it is given to. Those chains reach as far as the script is long (a
// function passing its parameter to the one declared before it, ten thousand times), so each such
// walk is a frame of an explicit stack, not a call.
class StreamingMarks {
 public:
  StreamingMarks(const ScopeGraphResult& input, ParsingContext& context)
      : input_(input), context_(context), scopes_(*input.scope()), tree_(scopes_.astNavigator()) {}

  void run() {
    if (auto* document = core::dynCast<DocumentNode>(input_.astNode())) {
      for (DirectiveNode* d : document->header()->directives())
        if (auto* in = core::dynCast<InputDirective>(d)) markInput(*in->variable(), document);
    }
    for (AstNode* node : tree_.allWithType<FunctionNode>()) {
      auto* function = static_cast<FunctionNode*>(node);
      if (function->body() && AstNodeHelper::isNativeCall(*function->body(), scopes_)) {
        markNative(*function);
      } else if (pushFunction(*function)) {
        drive();
      }
    }
  }

 private:
  // What a frame following uses waits for, once it has pushed another: the walk of a var, `using`
  // or case-bound name, or the marking of a callee.
  enum class Wait : std::uint8_t { Name, Case, Callee };
  // A rule's answer: the use stops, or passes on, or the rule waits for the frame it pushed.
  enum class Verdict : std::uint8_t { Fails, Passes, Waits };

  // A frame: a function whose parameters are marked one after the other (`function` set), or the
  // uses of a name followed up to `root`, one after the other, into `reasons`.
  struct Frame {
    FunctionNode* function = nullptr;
    std::size_t parameter = 0;
    std::optional<MessageCollector> parameterReasons;  // of the parameter being walked

    AstNode* root = nullptr;
    MessageCollector* reasons = nullptr;
    std::vector<scope::Reference> uses;
    std::size_t use = 0;
    AstNode* current = nullptr;  // where the climb from the use stands; null before a use
    AstNode* parent = nullptr;   // the construct whose rule applies
    Wait wait = Wait::Name;
    std::size_t at = 0;  // the case or callee function being looked at
    // The call whose argument at `position` the use is, while its callee is looked at.
    FunctionCallNode* call = nullptr;
    std::size_t position = 0;
    bool local = false;
    AstNode* callee = nullptr;  // a function literal or an overload group
  };

  void mark(NameIdentifier& name, bool streamCapable, LazyReasons reasons) {
    if (!name.isAnnotatedWith<StreamingCapableVariableAnnotation>())
      name.annotate(input_.arena().make<StreamingCapableVariableAnnotation>(streamCapable, std::move(reasons)), input_.arena());
  }

  static bool streams(const NameIdentifier& name) {
    const auto* mark = name.annotation<StreamingCapableVariableAnnotation>();
    return mark && mark->canStream();
  }

  // An input or a parameter that a materialisation mark requires whole is marked so, with that
  // mark's reasons; otherwise (an unmarked input or parameter is not materialised) its uses are
  // walked. Answers whether it marked the name.
  bool markedWhole(NameIdentifier& name) {
    const auto* materialize = name.annotation<MaterializeVariableAnnotation>();
    if (!materialize || !materialize->needMaterialize()) return false;
    mark(name, false, LazyReasons::sharing(materialize->lazyReasons()));
    return true;
  }

  void markInput(NameIdentifier& name, AstNode* root) {
    if (markedWhole(name)) return;
    MessageCollector reasons;
    pushUses(name, root, reasons);
    const bool capable = drive();
    mark(name, capable, reasons.errorMessages());
  }

  void markNative(FunctionNode& function) {
    for (FunctionParameter* parameter : function.params()->paramList()) {
      const bool annotated = std::any_of(parameter->codeAnnotations().begin(), parameter->codeAnnotations().end(),
                                         [](const AnnotationNode* a) { return a->name()->name() == "StreamCapable"; });
      if (annotated) {
        mark(*parameter->variable(), true, {});
      } else {
        mark(*parameter->variable(), false,
             std::vector<Reason>{Reason{parameter->variable()->location(), NativeFunctionParameterNotAnnotated::make()}});
      }
    }
  }

  // Pushes the marking of a function's parameters, unless it was marked already.
  bool pushFunction(FunctionNode& function) {
    if (calls_.alreadyProcessed(&function)) return false;
    calls_.push(&function);
    frames_.emplace_back().function = &function;
    return true;
  }

  void pushUses(NameIdentifier& name, AstNode* root, MessageCollector& reasons) {
    Frame& frame = frames_.emplace_back();
    frame.root = root;
    frame.reasons = &reasons;
    if (scope::VariableScope* scope = scopes_.scopeOf(&name)) frame.uses = scope->resolveLocalReferenceTo(name);
  }

  // Steps the frame on top until the stack is empty; answers the result of the frame pushed first.
  // A frame's step pushes another and answers nothing, or answers its own result, which the frame
  // below it resumes with.
  bool drive() {
    std::optional<bool> ended;
    while (true) {
      Frame& top = frames_.back();
      const std::optional<bool> result = top.function ? stepFunction(top, ended) : stepUses(top, ended);
      ended.reset();
      if (!result) continue;
      frames_.pop_back();
      if (frames_.empty()) return *result;
      ended = result;
    }
  }

  // The function's parameters from the one at `parameter`, each marked by the walk of its uses
  // within the body (`walked`: the result of the walk of the one at `parameter`, when it ended).
  std::optional<bool> stepFunction(Frame& frame, std::optional<bool> walked) {
    const auto& params = frame.function->params()->paramList();
    if (walked) {
      mark(*params[frame.parameter]->variable(), *walked, frame.parameterReasons->errorMessages());
      ++frame.parameter;
    }
    for (; frame.parameter < params.size(); ++frame.parameter) {
      NameIdentifier& name = *params[frame.parameter]->variable();
      if (markedWhole(name)) continue;
      pushUses(name, frame.function->body(), frame.parameterReasons.emplace());
      return std::nullopt;
    }
    calls_.pop();
    return true;
  }

  // Each use up to the root, one construct at a time, each construct's rule deciding; a use whose
  // ancestors end before the root does not stream (`walked`: the result of the frame the waiting
  // rule pushed, when it ended).
  std::optional<bool> stepUses(Frame& frame, std::optional<bool> walked) {
    Verdict verdict = walked ? resume(frame, *walked) : Verdict::Passes;
    if (walked && verdict == Verdict::Passes) climb(frame);
    while (verdict == Verdict::Passes) {
      if (!frame.current) {
        if (frame.use == frame.uses.size()) return true;
        frame.current = frame.uses[frame.use].referencedNode();
      }
      frame.parent = tree_.parentOf(frame.current);
      if (!frame.parent) return false;
      verdict = rulePasses(frame);
      if (verdict == Verdict::Passes) climb(frame);
    }
    if (verdict == Verdict::Waits) return std::nullopt;
    return false;
  }

  static void climb(Frame& frame) {
    if (frame.parent == frame.root) {
      frame.current = nullptr;
      ++frame.use;
    } else {
      frame.current = frame.parent;
    }
  }

  static Verdict verdictOf(bool passes) { return passes ? Verdict::Passes : Verdict::Fails; }

  Verdict resume(Frame& frame, bool walked) {
    switch (frame.wait) {
      case Wait::Name:
        return verdictOf(walked);
      case Wait::Case:
        return stepCases(frame, walked);
      case Wait::Callee:
        return stepCallee(frame, true);
    }
    return Verdict::Fails;
  }

  // The walk of another name's uses within `root`, into the same reasons; its result is the rule's.
  Verdict waitFor(Frame& frame, Wait wait, NameIdentifier& name, AstNode* root) {
    frame.wait = wait;
    pushUses(name, root, *frame.reasons);
    return Verdict::Waits;
  }

  Verdict rulePasses(Frame& frame) {
    AstNode& parent = *frame.parent;
    AstNode* current = frame.current;
    MessageCollector& reasons = *frame.reasons;
    if (auto* args = exactly<FunctionCallParametersNode>(parent)) {
      auto* call = core::dynCast<FunctionCallNode>(tree_.parentOf(args));
      const AstNodes& list = args->args();
      auto at = std::find(list.begin(), list.end(), current);
      if (!call || at == list.end()) return Verdict::Fails;
      return startCall(frame, *call, static_cast<std::size_t>(at - list.begin()));
    }
    if (auto* match = exactly<PatternMatcherNode>(parent)) {
      if (match->lhs() != current) return Verdict::Passes;
      frame.at = 0;
      return stepCases(frame, std::nullopt);
    }
    if (auto* update = exactly<UpdateNode>(parent)) {
      for (UpdateExpressionNode* c : update->matchers()->expressions()) {
        if (c->forceCreate()) {
          reasons.error(UsingUpsert::make(), c->location());
          return Verdict::Fails;
        }
      }
      return Verdict::Passes;
    }
    if (auto* var = exactly<VarDirective>(parent)) {
      if (mustMaterialize(*var->variable())) return Verdict::Fails;
      return waitFor(frame, Wait::Name, *var->variable(), tree_.granParentOf(var));
    }
    if (auto* assignment = exactly<UsingVariableAssignment>(parent)) {
      if (mustMaterialize(*assignment->name())) return Verdict::Fails;
      return waitFor(frame, Wait::Name, *assignment->name(), tree_.parentWithType<UsingNode>(assignment));
    }
    if (exactly<FunctionNode>(parent)) return Verdict::Fails;
    if (auto* binary = exactly<BinaryOpNode>(parent)) return verdictOf(binaryPasses(*binary, current, reasons));
    if (auto* unary = exactly<UnaryOpNode>(parent)) {
      if (&unary->opId() != &grammar::DescendantsSelectorOpId) return Verdict::Passes;
      reasons.error(NotStreamableOperator::make("Descendant Selector"), unary->location());
      return Verdict::Fails;
    }
    return Verdict::Passes;
  }

  bool binaryPasses(BinaryOpNode& binary, AstNode* current, MessageCollector& reasons) {
    const BinaryOpIdentifier& op = binary.opId();
    if (&op == &grammar::AsOpId || &op == &grammar::IsOpId) {
      if (!typeNeedsMaterialize(binary.rhs())) return true;
      reasons.error(ComplexType::make(), binary.rhs()->location());
      return false;
    }
    if (&op == &grammar::DynamicSelectorOpId && binary.lhs() == current) return indexPasses(binary, reasons);
    if (&op != &grammar::DynamicSelectorOpId && passesStream(op)) return true;
    reasons.error(NotStreamableOperator::make(std::string(op.name())), binary.location());
    return false;
  }

  bool indexPasses(BinaryOpNode& selector, MessageCollector& reasons) {
    AstNode* index = selector.rhs();
    if (auto* number = core::dynCast<NumberNode>(index)) {
      if (StreamingCapableVariableMarkerPhase::isPositiveNumber(number->literalValue())) return true;
      reasons.error(NegativeIndexAccess::make(std::string(number->literalValue())), selector.location());
      return false;
    }
    auto* call = core::dynCast<FunctionCallNode>(index);
    auto* function = call ? core::dynCast<VariableReferenceNode>(call->function()) : nullptr;
    const AstNodes* args = call ? &call->args()->args() : nullptr;
    if (!function || args->size() != 2 || !core::dynCast<NumberNode>((*args)[0]) ||
        !core::dynCast<NumberNode>((*args)[1])) {
      reasons.error(DynamicAccess::make(), selector.location());
      return false;
    }
    std::optional<scope::Reference> range = scopes_.resolveVariable(*function->variable());
    const bool isCoreTo = range && range->moduleSource().value_or(context_.nameIdentifier()) ==
                                       NameIdentifier::CORE_MODULE() &&
                          range->referencedNode()->name() == "to";
    if (!isCoreTo) {
      reasons.error(DynamicAccess::make(), index->location());
      return false;
    }
    const std::string from(static_cast<NumberNode*>((*args)[0])->literalValue());
    const std::string to(static_cast<NumberNode*>((*args)[1])->literalValue());
    const bool fromPasses = StreamingCapableVariableMarkerPhase::isPositiveNumber(from);
    if (!fromPasses || !StreamingCapableVariableMarkerPhase::isPositiveNumber(to)) {
      reasons.error(NegativeIndexAccess::make(fromPasses ? to : from), index->location());
      return false;
    }
    if (*int64Of(from) > *int64Of(to)) {
      reasons.error(RevertSelection::make(), index->location());
      return false;
    }
    return true;
  }

  // The use is the argument at `position` of the call: it streams when the callee is a function
  // literal of a directive (or a group of them) whose parameter at that place streams.
  Verdict startCall(Frame& frame, FunctionCallNode& call, std::size_t position) {
    auto* function = core::dynCast<VariableReferenceNode>(call.function());
    if (!function) return Verdict::Fails;
    std::optional<scope::Reference> callee = scopes_.resolveVariable(*function->variable());
    if (!callee || !callee->scope()) return Verdict::Fails;
    auto* directive =
        core::dynCast<FunctionDirectiveNode>(callee->scope()->astNavigator().parentOf(callee->referencedNode()));
    if (!directive) {
      frame.reasons->error(DynamicFunctionsCanNotBeChecked::make(), call.function()->location());
      return Verdict::Fails;
    }
    AstNode* value = directive->literal();
    if (!core::isa<FunctionNode>(value) && !core::isa<OverloadedFunctionNode>(value)) return Verdict::Fails;
    frame.call = &call;
    frame.position = position;
    frame.local = callee->isLocalReference();
    frame.callee = value;
    frame.at = 0;
    return stepCallee(frame, false);
  }

  // The callee's functions (the one, or each overload) from the one at `at`: the parameter at the
  // argument's place must stream in each. A function of this tree not marked yet is marked first,
  // a frame of its own (`marked`: that frame ended); one being marked further down the stack (a
  // recursive call) passes.
  Verdict stepCallee(Frame& frame, bool marked) {
    std::vector<FunctionNode*> overloads;
    if (auto* group = core::dynCast<OverloadedFunctionNode>(frame.callee)) {
      overloads = group->functions();
    } else {
      overloads.push_back(core::cast<FunctionNode>(frame.callee));
    }
    for (; frame.at < overloads.size(); ++frame.at) {
      FunctionNode& function = *overloads[frame.at];
      const auto& params = function.params()->paramList();
      bool capable = true;
      if (marked) {
        capable = streams(*params[frame.position]->variable());
        marked = false;
      } else if (!calls_.isRecursive(&function) && frame.position < params.size()) {
        NameIdentifier& name = *params[frame.position]->variable();
        if (frame.local && !name.isAnnotatedWith<StreamingCapableVariableAnnotation>() && pushFunction(function)) {
          frame.wait = Wait::Callee;
          return Verdict::Waits;
        }
        capable = streams(name);
      }
      if (!capable) {
        frame.reasons->error(NonStreamableParameter::make(), frame.call->args()->args()[frame.position]->location());
        return Verdict::Fails;
      }
    }
    return Verdict::Passes;
  }

  // The cases of the match whose tested value the use is, from the one at `at` (`walked`: the
  // result of the walk of its bound name, when it ended). A case-bound name that must be
  // materialised keeps the stream; one that need not be is walked within the case's result.
  Verdict stepCases(Frame& frame, std::optional<bool> walked) {
    MessageCollector& reasons = *frame.reasons;
    const auto& patterns = core::cast<PatternMatcherNode>(frame.parent)->patterns()->patterns();
    if (walked) {
      if (!*walked) return Verdict::Fails;
      ++frame.at;
    }
    for (; frame.at < patterns.size(); ++frame.at) {
      PatternExpressionNode* c = patterns[frame.at];
      NameIdentifier* bound = nullptr;
      if (auto* type = core::dynCast<TypePatternNode>(c)) {
        if (typeNeedsMaterialize(type->pattern())) {
          reasons.error(ComplexType::make(), c->location());
          return Verdict::Fails;
        }
        bound = type->name();
      } else if (auto* fallback = core::dynCast<DefaultPatternNode>(c)) {
        bound = fallback->name();
      } else if (auto* array = core::dynCast<DeconstructArrayPatternNode>(c)) {
        bound = array->tail();
      } else if (auto* object = core::dynCast<DeconstructObjectPatternNode>(c)) {
        bound = object->tail();
      } else if (!core::dynCast<EmptyArrayPatternNode>(c) && !core::dynCast<EmptyObjectPatternNode>(c)) {
        reasons.error(ExpressionPatternForceMaterialize::make(), c->location());
        return Verdict::Fails;
      }
      if (bound && !mustMaterialize(*bound)) return waitFor(frame, Wait::Case, *bound, c->onMatch());
    }
    return Verdict::Passes;
  }

  const ScopeGraphResult& input_;
  ParsingContext& context_;
  scope::ScopesNavigator& scopes_;
  scope::AstNavigator& tree_;
  FunctionCallStack calls_;
  std::deque<Frame> frames_;  // a deque: a frame's reasons stay where the frames above point
};

}  // namespace

bool StreamingCapableVariableMarkerPhase::isPositiveNumber(std::string_view text) {
  std::optional<std::int64_t> value = int64Of(text);
  return value && *value >= 0;
}

void StreamingCapableVariableMarkerPhase::run(const ScopeGraphResult& input, ParsingContext& context) const {
  StreamingMarks(input, context).run();
}

}  // namespace corvane::parser
