// Calls and control flow: call sites with the general executor, native bindings, function
// literals and overload groups, and, or, default, if, unless, using and do blocks.

#include <algorithm>

#include "core/functions/BuiltInFunctionValue.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/executors/DefaultFunctionCallExecutor.h"
#include "interpreted/node/expressions/TailRecNodes.h"
#include "interpreted/node/functions/FunctionCallNodes.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/logical/LogicalNodes.h"
#include "interpreted/node/structure/DoBlockNodes.h"
#include "interpreted/node/structure/OverloadedFunctionNodes.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "interpreted/transform/NativeBindingFunctionValue.h"
#include "model/values/NativeValueManager.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/annotation/AnnotationNode.h"
#include "parser/ast/conditional/DefaultNode.h"
#include "parser/ast/conditional/IfNode.h"
#include "parser/ast/functions/DoBlockNode.h"
#include "parser/ast/functions/FunctionCallNode.h"
#include "parser/ast/functions/FunctionNode.h"
#include "parser/ast/functions/OverloadedFunctionNode.h"
#include "parser/ast/functions/UsingNode.h"
#include "parser/ast/header/HeaderNode.h"
#include "parser/ast/header/directives/FunctionDirectiveNode.h"
#include "parser/ast/logical/AndNode.h"
#include "parser/ast/patterns/PatternMatcherNode.h"
#include "parser/ast/structure/StringNode.h"
#include "runtime/core/functions/FunctionFilter.h"
#include "runtime/exception/ScriptExceptions.h"
#include "versioncheck/SVersion.h"

namespace corvane::interpreted {

namespace {

using parser::AstNode;

// Defaults that are absent or literals let a function node keep its parameter records.
bool defaultsAreLiteral(const parser::FunctionNode& literal) {
  if (!literal.params()) return true;
  for (const parser::FunctionParameter* parameter : literal.params()->paramList()) {
    const AstNode* fallback = parameter->defaultValue();
    if (fallback && !dynamic_cast<const parser::LiteralValueAstNode*>(fallback)) return false;
  }
  return true;
}

// The self calls in the positions of the body that yield its result (branches of if and unless,
// the fallback of default, the result of using and do, the results of match cases), looking
// through selection wrappers.
void collectTailSelfCalls(const AstNode* expression, std::vector<const parser::FunctionCallNode*>& calls) {
  if (!expression) return;
  expression = parser::AstNodeHelper::unwrapSelectors(*expression);
  if (const auto* call = dynamic_cast<const parser::FunctionCallNode*>(expression)) {
    if (call->isAnnotatedWith<StaticRecFunctionCallAnnotation>()) calls.push_back(call);
  } else if (const auto* choice = dynamic_cast<const parser::IfNode*>(expression)) {
    collectTailSelfCalls(choice->ifExpr(), calls);
    collectTailSelfCalls(choice->elseExpr(), calls);
  } else if (const auto* unless = dynamic_cast<const parser::UnlessNode*>(expression)) {
    collectTailSelfCalls(unless->ifExpr(), calls);
    collectTailSelfCalls(unless->elseExpr(), calls);
  } else if (const auto* fallback = dynamic_cast<const parser::DefaultNode*>(expression)) {
    collectTailSelfCalls(fallback->rhs(), calls);
  } else if (const auto* block = dynamic_cast<const parser::UsingNode*>(expression)) {
    collectTailSelfCalls(block->expr(), calls);
  } else if (const auto* block = dynamic_cast<const parser::DoBlockNode*>(expression)) {
    collectTailSelfCalls(block->body(), calls);
  } else if (const auto* matcher = dynamic_cast<const parser::PatternMatcherNode*>(expression)) {
    for (const parser::PatternExpressionNode* pattern : matcher->patterns()->patterns())
      collectTailSelfCalls(pattern->onMatch(), calls);
  }
}

// The version of a Since annotation on an overload's directive: it is hidden from runs of an
// earlier language level.
std::optional<versioncheck::SVersion> sinceVersionOf(const parser::FunctionDirectiveNode& directive) {
  for (const parser::AnnotationNode* annotation : directive.codeAnnotations()) {
    const std::string& name = annotation->name()->name();
    if (name != "Since" && !name.ends_with("::Since")) continue;
    if (!annotation->args()) continue;
    for (const parser::AnnotationArgumentNode* argument : annotation->args()->args()) {
      if (!argument->name() || argument->name()->name() != "version") continue;
      if (const auto* text = dynamic_cast<const parser::StringNode*>(argument->value()))
        return versioncheck::SVersion::fromString(text->value());
    }
  }
  return std::nullopt;
}

// The native name of a body that only calls native("module::Name").
const parser::StringNode* nativeNameOf(const AstNode& body) {
  const auto* call = dynamic_cast<const parser::FunctionCallNode*>(&body);
  if (!call || !call->args() || call->args()->args().size() != 1) return nullptr;
  return dynamic_cast<const parser::StringNode*>(call->args()->args().front());
}

}  // namespace

const ValueNode& DefaultEngineGrammarTransformation::transformFunctionCall(const parser::FunctionCallNode& call,
                                                                           TransformationStack& stack) {
  if (!tailCalls_.empty()) {
    const TailCallSite& site = tailCalls_.back();
    if (std::find(site.calls.begin(), site.calls.end(), &call) != site.calls.end()) {
      std::vector<TailCallArgument> arguments;
      const auto& values = call.args()->args();
      for (std::size_t k = 0; k < values.size(); ++k) {
        const FunctionParameterNode& parameter = *site.parameters[k];
        arguments.push_back(TailCallArgument{parameter.variable(), &transformValue(*values[k], stack),
                                             parameter.materialize()});
      }
      return make<InlineTailRecFunctionCall>(std::move(arguments));
    }
  }
  const ValueNode& function = transformValue(*call.function(), stack);
  std::vector<const ValueNode*> arguments;
  if (call.args()) arguments = transformValues(call.args()->args(), stack);
  const parser::CorvLocationRef location = call.function()->location();
  return make<DefaultFunctionCallNode>(make<DefaultFunctionCallExecutor>(function, true, location),
                                       std::move(arguments));
}

const ValueNode& DefaultEngineGrammarTransformation::transformFunctionLiteral(const AstNode& literal,
                                                                              const std::string& name,
                                                                              TransformationStack& stack) {
  if (const auto* group = dynamic_cast<const parser::OverloadedFunctionNode*>(&literal)) {
    std::vector<const ValueNode*> overloads;
    for (const parser::FunctionDirectiveNode* directive : group->functionDirectives()) {
      const auto* member = dynamic_cast<const parser::FunctionNode*>(directive->literal());
      if (!member) throw runtime::InternalErrorException(directive->location(), "An overload is no function literal");
      // A self call may choose another overload: no loop.
      stack.pushNode(*member);
      const ValueNode& overload = translateFunction(*member, name, true, stack);
      const_cast<ValueNode&>(overload)._location(member->location());
      overloads.push_back(&overload);
      stack.dropNode();
    }
    const bool cacheable = !group->isAnnotatedWith<OverloadedFunctionNotCacheableAnnotation>();
    std::vector<runtime::FunctionFilterRef> filters;
    bool filtered = false;
    for (const parser::FunctionDirectiveNode* directive : group->functionDirectives()) {
      std::optional<versioncheck::SVersion> since = sinceVersionOf(*directive);
      filtered = filtered || since.has_value();
      filters.push_back(since ? runtime::FunctionFilterRef(makeRef<const runtime::VersionFilter>(*since))
                              : runtime::NoFilter::instance());
    }
    OverloadedFunctionNode& node =
        filtered ? make<FilteredOverloadedFunctionNode>(std::move(overloads), std::move(filters), name, cacheable)
                 : make<OverloadedFunctionNode>(std::move(overloads), name, cacheable);
    node._location(literal.location());
    return node;
  }
  const auto& function = static_cast<const parser::FunctionNode&>(literal);
  const ValueNode& made = translateFunction(function, name, true, stack, true);
  const_cast<ValueNode&>(made)._location(literal.location());
  return made;
}

const ValueNode& DefaultEngineGrammarTransformation::translateFunction(const parser::FunctionNode& literal,
                                                                       std::optional<std::string> name,
                                                                       bool declared, TransformationStack& stack,
                                                                       bool selfCallsLoop) {
  const AstNode& body = *literal.body();
  if (body.isAnnotatedWith<NativeFunctionAnnotation>()) {
    const parser::StringNode* native = nativeNameOf(body);
    if (!native) throw runtime::InternalErrorException(body.location(), "A native body names no built-in");
    const parser::LocationRef location = literal.location();
    model::FunctionValueRef builtin = model::NativeValueManager::instance().getFunctionValue(
        parser::ResourceIdentifier(native->value()), native->location());
    return make<LiteralFunctionValueNode>(makeRef<NativeBindingFunctionValue>(
        core::LocatedCopyCapable::bindAt(builtin, location), std::move(name), location));
  }
  std::vector<const FunctionParameterNode*> parameters;
  bool typesRequireMaterialize = false;
  if (literal.params()) {
    for (const parser::FunctionParameter* parameter : literal.params()->paramList()) {
      NameSlot slot = transformNameSlot(*parameter->variable(), stack);
      const bool materialize = needsMaterialization(*parameter->variable());
      const ValueNode* fallback = transformOptionValue(parameter->defaultValue(), stack);
      if (!parameter->wtype() && !fallback) {
        parameters.push_back(&make<FunctionParameterNode>(FunctionParameterNode::apply(std::move(slot), materialize)));
        continue;
      }
      const bool typeMaterialize = parameter->isAnnotatedWith<RequiresMaterializationAnnotation>() ||
                                   (parameter->wtype() && parameter->wtype()->isAnnotatedWith<RequiresMaterializationAnnotation>());
      typesRequireMaterialize = typesRequireMaterialize || typeMaterialize;
      const ValueNode& type = parameter->wtype() ? transformParameterType(*parameter->wtype(), stack)
                                                 : FunctionParameterNode::apply(slot, false).typeNode();
      auto& made = make<FunctionParameterNode>(std::move(slot), type, fallback, materialize, typeMaterialize);
      made._location(parameter->location());
      parameters.push_back(&made);
    }
  }
  // Self calls in tail position with every argument given become a loop of the body.
  std::vector<const parser::FunctionCallNode*> tailCalls;
  if (selfCallsLoop) collectTailSelfCalls(&body, tailCalls);
  std::erase_if(tailCalls, [&](const parser::FunctionCallNode* call) {
    return !call->args() || call->args()->args().size() != parameters.size();
  });
  struct TailCallScope {
    DefaultEngineGrammarTransformation& self;
    bool active;
    ~TailCallScope() {
      if (active) self.tailCalls_.pop_back();
    }
  } tailScope{*this, !tailCalls.empty()};
  if (tailScope.active) tailCalls_.push_back(TailCallSite{std::move(tailCalls), parameters});
  const ValueNode* translatedBodyNode = &transformValue(body, stack);
  // The body can keep its frame (a lambda, a lazy result): every iteration gets a copy.
  if (tailScope.active) translatedBodyNode = &make<TailRecFunctionBodyNode>(*translatedBodyNode, true);
  const ValueNode& translatedBody = *translatedBodyNode;
  const ValueNode* returnType = literal.returnType() ? &transformParameterType(*literal.returnType(), stack) : nullptr;
  if (declared) {
    return make<StaticFunctionNode>(std::move(parameters), translatedBody, returnType, typesRequireMaterialize,
                                    std::move(name));
  }
  return make<DynamicFunctionNode>(std::move(parameters), translatedBody, returnType, typesRequireMaterialize,
                                   std::move(name), defaultsAreLiteral(literal));
}

Translated DefaultEngineGrammarTransformation::transformDoBlock(const parser::DoBlockNode& block,
                                                                TransformationStack& stack) {
  if (!block.header() || block.header()->directives().empty()) return transform(*block.body(), stack);
  stack.pushNode(*block.header());
  HeaderNode& header = transformHeaderNode(block.header()->directives(), stack);
  header._location(block.header()->location());
  stack.dropNode();
  const ValueNode& body = transformValue(*block.body(), stack);
  const bool nonShadowed = block.isAnnotatedWith<DoBlockNodeNonShadowedVariablesAnnotation>();
  // Whether a value of the block can keep its frame is not worked out: the block keeps a frame
  // of its own unless nothing can capture it.
  return Translated{const_cast<ValueNode*>(&DoBlockNode::apply(nodes(), header, body, nonShadowed, true)),
                    std::nullopt};
}

const ValueNode& DefaultEngineGrammarTransformation::transformControlFlow(const AstNode& node,
                                                                          TransformationStack& stack) {
  if (const auto* both = dynamic_cast<const parser::AndNode*>(&node)) {
    const ValueNode& lhs = transformValue(*both->lhs(), stack);
    return make<AndNode>(lhs, transformValue(*both->rhs(), stack));
  }
  if (const auto* either = dynamic_cast<const parser::OrNode*>(&node)) {
    const ValueNode& lhs = transformValue(*either->lhs(), stack);
    return make<OrNode>(lhs, transformValue(*either->rhs(), stack));
  }
  if (const auto* fallback = dynamic_cast<const parser::DefaultNode*>(&node)) {
    const ValueNode& value = transformValue(*fallback->lhs(), stack);
    return make<DefaultNode>(value, transformValue(*fallback->rhs(), stack));
  }
  if (const auto* choice = dynamic_cast<const parser::IfNode*>(&node)) {
    const ValueNode& condition = transformValue(*choice->condition(), stack);
    const ValueNode& then = transformValue(*choice->ifExpr(), stack);
    return make<IfNode>(then, condition, transformValue(*choice->elseExpr(), stack));
  }
  const auto& unless = dynamic_cast<const parser::UnlessNode&>(node);
  const ValueNode& condition = transformValue(*unless.condition(), stack);
  const ValueNode& whenFalse = transformValue(*unless.ifExpr(), stack);
  return make<UnlessNode>(whenFalse, condition, transformValue(*unless.elseExpr(), stack));
}

const ValueNode& DefaultEngineGrammarTransformation::transformUsing(const parser::UsingNode& block,
                                                                    TransformationStack& stack) {
  std::vector<const VarDirective*> assignments;
  for (const parser::UsingVariableAssignment* assignment : block.assignments()->assignmentSeq()) {
    const auto& directive = static_cast<const DirectiveNode&>(*transform(*assignment, stack).node);
    const auto* variable = dynamic_cast<const VarDirective*>(&directive);
    if (!variable) throw runtime::InternalErrorException(assignment->location(), "A using assignment is no variable");
    assignments.push_back(variable);
  }
  return make<UsingNode>(std::move(assignments), transformValue(*block.expr(), stack));
}

}  // namespace corvane::interpreted
