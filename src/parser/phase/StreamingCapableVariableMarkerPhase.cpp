#include "parser/phase/StreamingCapableVariableMarkerPhase.h"

#include <charconv>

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

// One run: the function literals being marked and the marks' collectors live here.
class StreamingMarks {
 public:
  StreamingMarks(const ScopeGraphResult& input, ParsingContext& context)
      : input_(input), context_(context), scopes_(*input.scope()), tree_(scopes_.astNavigator()) {}

  void run() {
    if (auto* document = core::dynCast<DocumentNode>(input_.astNode())) {
      for (DirectiveNode* d : document->header()->directives())
        if (auto* in = core::dynCast<InputDirective>(d)) markName(*in->variable(), document);
    }
    for (AstNode* node : tree_.allWithType<FunctionNode>()) {
      auto* function = static_cast<FunctionNode*>(node);
      if (function->body() && AstNodeHelper::isNativeCall(*function->body(), scopes_)) {
        markNative(*function);
      } else {
        markFunction(*function);
      }
    }
  }

 private:
  void mark(NameIdentifier& name, bool streamCapable, LazyReasons reasons) {
    if (!name.isAnnotatedWith<StreamingCapableVariableAnnotation>())
      name.annotate(input_.arena().make<StreamingCapableVariableAnnotation>(streamCapable, std::move(reasons)), input_.arena());
  }

  // An input or a parameter: a materialisation mark that requires it decides; otherwise (an
  // unmarked input or parameter is not materialised) its uses are walked.
  void markName(NameIdentifier& name, AstNode* root) {
    if (const auto* materialize = name.annotation<MaterializeVariableAnnotation>();
        materialize && materialize->needMaterialize()) {
      mark(name, false, LazyReasons::sharing(materialize->lazyReasons()));
      return;
    }
    MessageCollector reasons;
    const bool capable = canStreamVariable(name, root, reasons);
    mark(name, capable, reasons.errorMessages());
  }

  void markFunction(FunctionNode& function) {
    if (calls_.alreadyProcessed(&function)) return;
    calls_.push(&function);
    for (FunctionParameter* parameter : function.params()->paramList())
      markName(*parameter->variable(), function.body());
    calls_.pop();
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

  bool canStreamVariable(NameIdentifier& name, AstNode* root, MessageCollector& reasons) {
    scope::VariableScope* scope = scopes_.scopeOf(&name);
    if (!scope) return true;
    for (const scope::Reference& use : scope->resolveLocalReferenceTo(name))
      if (!canStream(use.referencedNode(), root, reasons)) return false;
    return true;
  }

  // Up from one use to the root; a use whose ancestors end before the root does not stream.
  bool canStream(AstNode* use, AstNode* root, MessageCollector& reasons) {
    AstNode* current = use;
    while (true) {
      AstNode* parent = tree_.parentOf(current);
      if (!parent) return false;
      if (!rulePasses(*parent, current, reasons)) return false;
      if (parent == root) return true;
      current = parent;
    }
  }

  bool rulePasses(AstNode& parent, AstNode* current, MessageCollector& reasons) {
    if (auto* args = exactly<FunctionCallParametersNode>(parent)) {
      auto* call = core::dynCast<FunctionCallNode>(tree_.parentOf(args));
      const AstNodes& list = args->args();
      auto at = std::find(list.begin(), list.end(), current);
      if (!call || at == list.end()) return false;
      return handleFunctionCall(*call, static_cast<std::size_t>(at - list.begin()), reasons);
    }
    if (auto* match = exactly<PatternMatcherNode>(parent)) {
      return match->lhs() != current || isPatternStream(*match, reasons);
    }
    if (auto* update = exactly<UpdateNode>(parent)) {
      for (UpdateExpressionNode* c : update->matchers()->expressions()) {
        if (c->forceCreate()) {
          reasons.error(UsingUpsert::make(), c->location());
          return false;
        }
      }
      return true;
    }
    if (auto* var = exactly<VarDirective>(parent)) {
      if (mustMaterialize(*var->variable())) return false;
      return canStreamVariable(*var->variable(), tree_.granParentOf(var), reasons);
    }
    if (auto* assignment = exactly<UsingVariableAssignment>(parent)) {
      if (mustMaterialize(*assignment->name())) return false;
      return canStreamVariable(*assignment->name(), tree_.parentWithType<UsingNode>(assignment), reasons);
    }
    if (exactly<FunctionNode>(parent)) return false;
    if (auto* binary = exactly<BinaryOpNode>(parent)) return binaryPasses(*binary, current, reasons);
    if (auto* unary = exactly<UnaryOpNode>(parent)) {
      if (&unary->opId() != &grammar::DescendantsSelectorOpId) return true;
      reasons.error(NotStreamableOperator::make("Descendant Selector"), unary->location());
      return false;
    }
    return true;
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

  bool handleFunctionCall(FunctionCallNode& call, std::size_t position, MessageCollector& reasons) {
    auto* function = core::dynCast<VariableReferenceNode>(call.function());
    if (!function) return false;
    std::optional<scope::Reference> callee = scopes_.resolveVariable(*function->variable());
    if (!callee || !callee->scope()) return false;
    auto* directive =
        core::dynCast<FunctionDirectiveNode>(callee->scope()->astNavigator().parentOf(callee->referencedNode()));
    if (!directive) {
      reasons.error(DynamicFunctionsCanNotBeChecked::make(), call.function()->location());
      return false;
    }
    return canStreamFunction(directive->literal(), position, call, callee->isLocalReference(), reasons);
  }

  bool canStreamFunction(AstNode* value, std::size_t position, FunctionCallNode& call, bool local,
                         MessageCollector& reasons) {
    bool capable = false;
    if (auto* function = core::dynCast<FunctionNode>(value)) {
      capable = calls_.isRecursive(function) || canStreamArgument(position, *function, local);
    } else if (auto* overloads = core::dynCast<OverloadedFunctionNode>(value)) {
      capable = true;
      for (FunctionNode* overload : overloads->functions()) {
        if (!canStreamFunction(overload, position, call, local, reasons)) {
          capable = false;
          break;
        }
      }
    } else {
      return false;
    }
    if (!capable) reasons.error(NonStreamableParameter::make(), call.args()->args()[position]->location());
    return capable;
  }

  bool canStreamArgument(std::size_t position, FunctionNode& function, bool local) {
    const auto& params = function.params()->paramList();
    if (position >= params.size()) return true;
    NameIdentifier& name = *params[position]->variable();
    if (!name.isAnnotatedWith<StreamingCapableVariableAnnotation>() && local) markFunction(function);
    const auto* mark = name.annotation<StreamingCapableVariableAnnotation>();
    return mark && mark->canStream();
  }

  bool isPatternStream(PatternMatcherNode& match, MessageCollector& reasons) {
    for (PatternExpressionNode* c : match.patterns()->patterns()) {
      bool breaks = false;
      if (auto* type = core::dynCast<TypePatternNode>(c)) {
        if (typeNeedsMaterialize(type->pattern())) {
          reasons.error(ComplexType::make(), c->location());
          return false;
        }
        breaks = !boundNamePasses(*type->name(), c->onMatch(), reasons);
      } else if (auto* fallback = core::dynCast<DefaultPatternNode>(c)) {
        breaks = !boundNamePasses(*fallback->name(), c->onMatch(), reasons);
      } else if (auto* array = core::dynCast<DeconstructArrayPatternNode>(c)) {
        breaks = !boundNamePasses(*array->tail(), c->onMatch(), reasons);
      } else if (auto* object = core::dynCast<DeconstructObjectPatternNode>(c)) {
        breaks = !boundNamePasses(*object->tail(), c->onMatch(), reasons);
      } else if (!core::dynCast<EmptyArrayPatternNode>(c) && !core::dynCast<EmptyObjectPatternNode>(c)) {
        reasons.error(ExpressionPatternForceMaterialize::make(), c->location());
        return false;
      }
      if (breaks) return false;
    }
    return true;
  }

  // A case-bound name that must be materialised keeps the stream; one that need not be is walked
  // within the case's result.
  bool boundNamePasses(NameIdentifier& name, AstNode* onMatch, MessageCollector& reasons) {
    if (mustMaterialize(name)) return true;
    return canStreamVariable(name, onMatch, reasons);
  }

  const ScopeGraphResult& input_;
  ParsingContext& context_;
  scope::ScopesNavigator& scopes_;
  scope::AstNavigator& tree_;
  FunctionCallStack calls_;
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
