// Calls and control flow: call sites (a known function of the call's count gets the executor of
// its arity, chains of two-argument calls one chained node, everything else the general
// executor), native bindings, function literals, overload groups and interceptors, and, or,
// default, if, unless, using and do blocks.

#include <algorithm>
#include <array>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "core/Casting.h"
#include "core/exception/FunctionCallExceptions.h"
#include "core/functions/BuiltInFunctionValue.h"
#include "interpreted/FunctionInfo.h"
#include "interpreted/RuntimeModuleNodeCompiler.h"
#include "interpreted/marker/MarkerAnnotations.h"
#include "interpreted/node/executors/DefaultFunctionCallExecutor.h"
#include "interpreted/node/executors/FunctionExecutors.h"
#include "interpreted/node/executors/OverloadedStaticExecutors.h"
#include "interpreted/node/expressions/TailRecNodes.h"
#include "interpreted/node/functions/FunctionCallNodes.h"
#include "interpreted/node/header/HeaderNode.h"
#include "interpreted/node/logical/LogicalNodes.h"
#include "interpreted/node/structure/DoBlockNodes.h"
#include "interpreted/node/structure/KeyNodes.h"
#include "interpreted/node/structure/LiteralNodes.h"
#include "interpreted/node/structure/NameNodes.h"
#include "interpreted/node/structure/ObjectNodes.h"
#include "interpreted/node/structure/OverloadedFunctionNodes.h"
#include "interpreted/node/structure/function/FunctionNodes.h"
#include "interpreted/node/structure/function/FunctionParameterNode.h"
#include "interpreted/node/variables/VariableReferenceNode.h"
#include "interpreted/transform/DefaultEngineGrammarTransformation.h"
#include "interpreted/transform/NativeBindingFunctionValue.h"
#include "model/values/NativeValueManager.h"
#include "parser/annotation/CompilerAnnotations.h"
#include "parser/ast/AstNodeHelper.h"
#include "parser/ast/NodeStack.h"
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
#include "parser/ast/structure/ArrayNode.h"
#include "parser/ast/structure/ObjectNode.h"
#include "parser/ast/structure/StringNode.h"
#include "parser/ast/types/CorvTypeNode.h"
#include "parser/ast/updates/UpdateNode.h"
#include "parser/ast/variables/VariableReferenceNode.h"
#include "parser/phase/NodeChildren.h"
#include "parser/phase/ParsingContext.h"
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
    if (fallback && !parser::literalValueOf(fallback)) return false;
  }
  return true;
}

// The marked self calls in the positions of the body that yield its result (branches of if and
// unless, the fallback of default, the result of using and do, the results of match cases),
// looking through selection wrappers.
void collectTailSelfCalls(const AstNode* expression, std::vector<const parser::FunctionCallNode*>& calls) {
  if (!expression) return;
  expression = parser::AstNodeHelper::unwrapSelectors(*expression);
  if (const auto* call = core::dynCast<const parser::FunctionCallNode>(expression)) {
    if (call->isAnnotatedWith<parser::TailRecFunctionCallAnnotation>()) calls.push_back(call);
  } else if (const auto* choice = core::dynCast<const parser::IfNode>(expression)) {
    collectTailSelfCalls(choice->ifExpr(), calls);
    collectTailSelfCalls(choice->elseExpr(), calls);
  } else if (const auto* unless = core::dynCast<const parser::UnlessNode>(expression)) {
    collectTailSelfCalls(unless->ifExpr(), calls);
    collectTailSelfCalls(unless->elseExpr(), calls);
  } else if (const auto* fallback = core::dynCast<const parser::DefaultNode>(expression)) {
    collectTailSelfCalls(fallback->rhs(), calls);
  } else if (const auto* block = core::dynCast<const parser::UsingNode>(expression)) {
    collectTailSelfCalls(block->expr(), calls);
  } else if (const auto* block = core::dynCast<const parser::DoBlockNode>(expression)) {
    collectTailSelfCalls(block->body(), calls);
  } else if (const auto* matcher = core::dynCast<const parser::PatternMatcherNode>(expression)) {
    for (const parser::PatternExpressionNode* pattern : matcher->patterns()->patterns())
      collectTailSelfCalls(pattern->onMatch(), calls);
  }
}

// The version of a Since annotation written on an overload's directive (for a tree the annotation
// processors have not marked).
std::optional<versioncheck::SVersion> sinceVersionOf(const parser::FunctionDirectiveNode& directive) {
  for (const parser::AnnotationNode* annotation : directive.codeAnnotations()) {
    const std::string& name = annotation->name()->name();
    if (name != "Since" && !name.ends_with("::Since")) continue;
    if (!annotation->args()) continue;
    for (const parser::AnnotationArgumentNode* argument : annotation->args()->args()) {
      if (!argument->name() || argument->name()->name() != "version") continue;
      if (const auto* text = core::dynCast<const parser::StringNode>(argument->value()))
        return versioncheck::SVersion::fromString(text->value());
    }
  }
  return std::nullopt;
}

// A node whose value can keep the frame it was made in, to run parts of it later: a function
// literal, a head-tail constructor, an object with dynamic parts, a type (its schema runs in the
// frame), an update, a match (its cases bind in the frame).
bool keepsItsFrame(const AstNode& node) {
  if (core::dynCast<const parser::FunctionNode>(&node) || core::dynCast<const parser::HeadTailArrayNode>(&node) ||
      core::dynCast<const parser::HeadTailObjectNode>(&node) || core::dynCast<const parser::CorvTypeNode>(&node) ||
      core::dynCast<const parser::UpdateNode>(&node) || core::dynCast<const parser::PatternMatcherNode>(&node)) {
    return true;
  }
  if (const auto* object = core::dynCast<const parser::ObjectNode>(&node)) {
    for (const AstNode* element : object->elements())
      if (!core::dynCast<const parser::KeyValuePairNode>(element)) return true;
  }
  return false;
}

// Whether something in the expression can keep the frame it runs in.
bool canCaptureFrame(const AstNode& expression) {
  return parser::AstNodeHelper::find(const_cast<AstNode*>(&expression),
                                     [](AstNode* node) { return keepsItsFrame(*node); }) != nullptr;
}

// Whether any name in the expression is the given one (a conservative test of a variable being
// read: shadowing names count too).
bool mentionsName(const AstNode& expression, const std::string& name) {
  return parser::AstNodeHelper::find(const_cast<AstNode*>(&expression), [&](AstNode* node) {
           if (const auto* identifier = core::dynCast<const parser::NameIdentifier>(node))
             return identifier->name() == name;
           if (const auto* reference = core::dynCast<const parser::VariableReferenceNode>(node))
             return reference->variable() && reference->variable()->name() == name;
           return false;
         }) != nullptr;
}

// The names `mentionsName` finds in the expression, from one walk: for a function of many untyped
// parameters, whose body would otherwise be walked once for each.
std::unordered_set<std::string_view> mentionedNames(const AstNode& expression) {
  std::unordered_set<std::string_view> names;
  parser::AstNodeHelper::traverse(const_cast<AstNode*>(&expression), [&](AstNode* node) {
    if (const auto* identifier = core::dynCast<const parser::NameIdentifier>(node)) {
      names.insert(identifier->name());
    } else if (const auto* reference = core::dynCast<const parser::VariableReferenceNode>(node);
               reference && reference->variable()) {
      names.insert(reference->variable()->name());
    }
    return true;
  });
  return names;
}

// Whether `mentionsName` finds each of a function's untyped parameters without a default in its
// body: a few names in one walk that stops once all are found, more from the names of one whole walk.
class BodyMentions {
 public:
  static constexpr std::size_t kStoppingWalkNames = 4;

  BodyMentions(const AstNode& body, std::span<parser::FunctionParameter* const> parameters) {
    std::size_t count = 0;
    for (const parser::FunctionParameter* parameter : parameters) {
      if (parameter->wtype() || parameter->defaultValue()) continue;
      if (count < kStoppingWalkNames) few_[count] = parameter->variable()->name();
      ++count;
    }
    if (count > kStoppingWalkNames) {
      all_ = mentionedNames(body);
    } else if (count > 0) {
      walkFor(body, count);
    }
  }
  // The i-th such parameter's name.
  bool mentions(std::size_t i, std::string_view name) const {
    return all_ ? all_->count(name) != 0 : (found_ >> i & 1u) != 0;
  }

 private:
  void walkFor(const AstNode& body, std::size_t count) {
    const unsigned everyName = (1u << count) - 1;
    auto note = [&](std::string_view name) {
      for (std::size_t i = 0; i < count; ++i)
        if (few_[i] == name) found_ |= 1u << i;
      return found_ == everyName;
    };
    // The body's identifiers and references in pre-order (the answer is a set; the order only
    // decides where the walk stops): an identifier of the plain class, which has no children, is
    // read where it is met as a child, not stacked.
    parser::NodeStack stack;
    stack.push(const_cast<AstNode*>(&body));
    bool done = false;
    while (!done && !stack.empty()) {
      AstNode* node = stack.pop();
      if (const auto* identifier = core::dynCast<const parser::NameIdentifier>(node)) {
        if (note(identifier->name())) return;
      } else if (const auto* reference = core::dynCast<const parser::VariableReferenceNode>(node)) {
        if (reference->variable() && note(reference->variable()->name())) return;
      }
      const std::size_t mark = stack.size();
      parser::forEachChildOf(*node, [&](AstNode* child) {
        if (done) return;
        if (child->kind() == parser::AstKind::NameIdentifier) {
          done = note(static_cast<const parser::NameIdentifier*>(child)->name());
        } else {
          stack.push(child);
        }
      });
      stack.reverseFrom(mark);
    }
  }

  std::array<std::string_view, kStoppingWalkNames> few_;
  unsigned found_ = 0;
  std::optional<std::unordered_set<std::string_view>> all_;
};

// A call with exactly two arguments (the class itself, not a subclass): the start of a chain link.
bool twoArgumentCall(const AstNode* node) {
  if (!node || !core::isa<parser::FunctionCallNode>(node)) return false;
  const auto& call = static_cast<const parser::FunctionCallNode&>(*node);
  return call.args() && call.args()->args().size() == 2;
}

parser::CorvLocationRef locatedOrUnknown(const parser::CorvLocationRef& location) {
  return location ? location : parser::UnknownLocation::ref();
}

// The filter of an overload that exists since a version: of the language level when its
// component is the language's own ("ylang", or the component the core module belongs to: without
// a descriptor of its own that is the unnamed one every other resource falls into), else of its
// component's level. Null for an overload without Since.
runtime::FunctionFilterRef sinceFilterOf(const parser::FunctionDirectiveNode& directive,
                                         const parser::ParsingContext& context) {
  if (const auto* since = directive.annotation<parser::SinceAstNodeAnnotation>()) {
    const std::optional<std::string>& component = since->componentName();
    if (!component || *component == parser::ParsingContext::YLANG_COMPONENT ||
        component == context.componentForResource(std::string(parser::ParsingContext::CORE_MODULE))) {
      return makeRef<const runtime::VersionFilter>(since->version());
    }
    return makeRef<const runtime::ComponentVersionFilter>(since->version(), *component);
  }
  std::optional<versioncheck::SVersion> written = sinceVersionOf(directive);
  return written ? runtime::FunctionFilterRef(makeRef<const runtime::VersionFilter>(*written)) : nullptr;
}

// The arguments of a self tail call, one per parameter, and the defaults among them: when some are
// missing, the defaults of the leading parameters go first if the last parameter has none, else
// those of the trailing ones go last (a parameter without a default gives nothing). A count that
// still differs is a located compile error.
struct TailCallArguments {
  std::vector<const AstNode*> all;
  std::vector<const AstNode*> defaults;
};
TailCallArguments tailCallArguments(const parser::FunctionCallNode& call, const parser::FunctionNode& literal,
                                    const std::string& name) {
  static const parser::NodeList<parser::FunctionParameter> noParameters;
  const parser::NodeList<parser::FunctionParameter>& parameters =
      literal.params() ? literal.params()->paramList() : noParameters;
  TailCallArguments arguments;
  if (call.args()) arguments.all.assign(call.args()->args().begin(), call.args()->args().end());
  const std::size_t declared = parameters.size();
  if (declared > arguments.all.size()) {
    const std::size_t missing = declared - arguments.all.size();
    const bool leading = !parameters.back()->defaultValue();
    const std::size_t first = leading ? 0 : declared - missing;
    for (std::size_t k = first; k < first + missing; ++k)
      if (const AstNode* fallback = parameters[k]->defaultValue()) arguments.defaults.push_back(fallback);
    arguments.all.insert(leading ? arguments.all.begin() : arguments.all.end(), arguments.defaults.begin(),
                         arguments.defaults.end());
  }
  if (arguments.all.size() != declared) {
    throw runtime::CompilationExecutionException(
        call.location(), "Not enough arguments: `" + std::to_string(arguments.all.size()) + "`, function: `" + name +
                             "` requires: `" + std::to_string(declared) + "`.");
  }
  return arguments;
}

// Whether a default filled in at a self tail call may read a name that the function binds in the
// frame the call runs in (a parameter, or any name declared in the body: every identifier but a
// variable reference's), which no longer holds what the default's own scope gave it. By name, so
// on the safe side.
bool readsNamesTheBodyBinds(const std::vector<const AstNode*>& defaults, const parser::FunctionNode& literal) {
  if (defaults.empty()) return false;
  std::vector<const parser::NameIdentifier*> identifiers;
  std::vector<const parser::NameIdentifier*> references;
  parser::AstNodeHelper::traverse(const_cast<parser::FunctionNode*>(&literal), [&](AstNode* node) {
    if (const auto* identifier = core::dynCast<const parser::NameIdentifier>(node)) identifiers.push_back(identifier);
    if (const auto* reference = core::dynCast<const parser::VariableReferenceNode>(node))
      references.push_back(reference->variable());
    return true;
  });
  for (const parser::NameIdentifier* identifier : identifiers) {
    if (std::find(references.begin(), references.end(), identifier) != references.end()) continue;
    for (const AstNode* fallback : defaults)
      if (mentionsName(*fallback, identifier->name())) return true;
  }
  return false;
}

// The native name of a body that only calls native("module::Name").
const parser::StringNode* nativeNameOf(const AstNode& body) {
  const auto* call = core::dynCast<const parser::FunctionCallNode>(&body);
  if (!call || !call->args() || call->args()->args().size() != 1) return nullptr;
  return core::dynCast<const parser::StringNode>(call->args()->args().front());
}

}  // namespace

std::span<const std::int32_t> DefaultEngineGrammarTransformation::StaticArities::arities() const {
  if (local) return local->parameterCounts();
  if (module) return module->arities;
  return {};
}

bool DefaultEngineGrammarTransformation::StaticArities::overloaded() const {
  return local ? local->isOverloaded() : module && module->isOverloaded;
}

DefaultEngineGrammarTransformation::StaticArities DefaultEngineGrammarTransformation::resolveArities(
    const parser::VariableReferenceNode& reference) const {
  StaticArities found;
  const auto* resolved = reference.variable()->annotation<ReferenceAnnotation>();
  if (resolved && resolved->value().moduleName) {
    found.module = moduleNodeCompiler_.functionInfo(resolved->value().moduleName->name(), resolved->value().name);
  } else {
    found.local = reference.annotation<StaticFunctionCallAnnotation>();
  }
  return found;
}

const FunctionExecutor& DefaultEngineGrammarTransformation::createExecutor(const AstNode& function,
                                                                          const std::vector<parser::AstNode*>& arguments,
                                                                          const parser::FunctionCallNode& call,
                                                                          TransformationStack& stack) {
  // Functions whose answers the type check coerced go to the general executor, which wraps them
  // for whichever function it calls.
  if (const auto* coerced = call.annotation<parser::CoercedResultsAnnotation>()) {
    std::vector<parser::CorvLocationRef> places;
    for (std::int32_t position : coerced->positions()) {
      places.push_back(static_cast<std::size_t>(position) < arguments.size() ? arguments[position]->location()
                                                                             : call.location());
    }
    const ValueNode& callee = transformValue(function, stack);
    return make<DefaultFunctionCallExecutor>(callee, true, function.location(),
                                             CoercedResults(coerced->positions(), std::move(places)));
  }
  const bool recursive = call.isAnnotatedWith<StaticRecFunctionCallAnnotation>();
  const auto* named = function.annotation<FunctionCallNameAnnotation>();
  std::string name = named ? named->name() : "AnonymousFunction";
  const std::size_t n = arguments.size();
  // Bound statically: a plain reference to a known function all of whose declarations take n.
  StaticArities info;
  if (n <= 3 && core::isa<parser::VariableReferenceNode>(&function))
    info = resolveArities(static_cast<const parser::VariableReferenceNode&>(function));
  const std::span<const std::int32_t> arities = info.arities();
  const bool bound = !arities.empty() && FunctionInfo::allOfArity(arities, static_cast<std::int32_t>(n));
  if (!bound) {
    const ValueNode& callee = transformValue(function, stack);
    return make<DefaultFunctionCallExecutor>(callee, true, function.location());
  }
  std::array<bool, 3> constant{};
  std::array<bool, 3> fixed{};
  for (std::size_t k = 0; k < n; ++k) {
    constant[k] = arguments[k]->isAnnotatedWith<ConstantArgumentAnnotation>();
    fixed[k] = constant[k] || (recursive && arguments[k]->isAnnotatedWith<ParameterReferenceFunctionCallArgumentAnnotation>());
  }
  const ValueNode& callee = transformValue(function, stack);
  const parser::CorvLocationRef location = function.location();
  if (n == 0) return make<EmptyFunctionExecutor>(callee, std::move(name), location, true);
  if (info.overloaded()) {
    if (n == 1) return make<UnaryOverloadedFunctionExecutor>(callee, std::move(name), constant[0], true, location);
    if (n == 2) {
      return make<BinaryStaticOverloadedFunctionExecutor>(callee, std::move(name), constant[0], constant[1], true,
                                                          location);
    }
    return make<TernaryOverloadedStaticExecutor>(callee, std::move(name), constant[0], constant[1], constant[2], true,
                                                 location);
  }
  if (n == 1) return make<UnaryFunctionExecutor>(callee, std::move(name), fixed[0], true, location);
  if (n == 2) return make<BinaryFunctionExecutor>(callee, std::move(name), fixed[0], fixed[1], true, location);
  return make<TernaryFunctionExecutor>(callee, std::move(name), fixed[0], fixed[1], fixed[2], true, location);
}

const ValueNode& DefaultEngineGrammarTransformation::transformFunctionCall(const parser::FunctionCallNode& call,
                                                                           TransformationStack& stack) {
  static const std::vector<parser::AstNode*> none;
  const std::vector<parser::AstNode*>& values = call.args() ? call.args()->args() : none;
  if (!tailCalls_.empty()) {
    const TailCallSite& site = tailCalls_.back();
    const auto found = std::find_if(site.calls.begin(), site.calls.end(),
                                    [&](const TailCall& tail) { return tail.call == &call; });
    if (found != site.calls.end()) {
      // Defaults filled in are computed at the call, in parameter order with the arguments.
      std::vector<TailCallArgument> arguments;
      for (std::size_t k = 0; k < found->arguments.size(); ++k) {
        const FunctionParameterNode& parameter = *site.parameters[k];
        arguments.push_back(TailCallArgument{parameter.variable(), &transformValue(*found->arguments[k], stack),
                                             parameter.materialize()});
      }
      return make<InlineTailRecFunctionCall>(std::move(arguments));
    }
  }
  if (values.size() == 2 && twoArgumentCall(values[0])) return transformChainedCall(call, stack);
  const FunctionExecutor& executor = createExecutor(*call.function(), values, call, stack);
  // The node of an executor of fixed arity, null for any other.
  const auto fixedCall = [&](std::span<const ValueNode* const> arguments) -> const ValueNode* {
    if (const auto* empty = core::dynCast<const EmptyFunctionExecutor>(&executor)) return &make<EmptyFunctionCallNode>(*empty);
    if (const auto* unary = core::dynCast<const UnaryExecutor>(&executor))
      return &make<UnaryFunctionCallNode>(*unary, *arguments[0]);
    if (const auto* binary = core::dynCast<const BinaryExecutor>(&executor))
      return &make<BinaryFunctionCallNode>(*binary, *arguments[0], *arguments[1]);
    if (const auto* ternary = core::dynCast<const TernaryExecutor>(&executor))
      return &make<TernaryFunctionCallNode>(*ternary, *arguments[0], *arguments[1], *arguments[2]);
    return nullptr;
  };
  // Up to three arguments are translated into room on the stack (a fixed-arity call node keeps none).
  if (values.size() <= 3) {
    std::array<const ValueNode*, 3> room{};
    for (std::size_t k = 0; k < values.size(); ++k) room[k] = &transformValue(*values[k], stack);
    const std::span<const ValueNode* const> arguments(room.data(), values.size());
    if (const ValueNode* fixed = fixedCall(arguments)) return *fixed;
    return make<DefaultFunctionCallNode>(executor, std::vector<const ValueNode*>(arguments.begin(), arguments.end()));
  }
  std::vector<const ValueNode*> arguments = transformValues(values, stack);
  if (const ValueNode* fixed = fixedCall(arguments)) return *fixed;
  return make<DefaultFunctionCallNode>(executor, std::move(arguments));
}

const ValueNode& DefaultEngineGrammarTransformation::transformChainedCall(const parser::FunctionCallNode& call,
                                                                          TransformationStack& stack) {
  // f3(f2(f1(x, y1), y2), y3): links f1, f2, f3 and arguments x, y1, y2, y3, gathered from the
  // outermost link in and then turned around.
  std::vector<const parser::FunctionCallNode*> links;
  std::vector<parser::AstNode*> values;
  const parser::FunctionCallNode* link = &call;
  while (true) {
    links.push_back(link);
    const std::vector<parser::AstNode*>& pair = link->args()->args();
    values.push_back(pair[1]);
    if (!twoArgumentCall(pair[0])) {
      values.push_back(pair[0]);
      break;
    }
    link = static_cast<const parser::FunctionCallNode*>(pair[0]);
  }
  std::reverse(links.begin(), links.end());
  std::reverse(values.begin(), values.end());
  // Each link reads the marks of its own call (self recursion, arguments passed on).
  std::vector<const FunctionExecutor*> executors;
  for (const parser::FunctionCallNode* each : links)
    executors.push_back(&createExecutor(*each->function(), each->args()->args(), *each, stack));
  return make<ChainedFunctionCallNode>(std::move(executors), transformValues(values, stack));
}

const ValueNode& DefaultEngineGrammarTransformation::transformFunctionLiteral(
    const AstNode& literal, const parser::NameIdentifier& declaredName,
    const std::vector<parser::AnnotationNode*>& annotations, TransformationStack& stack) {
  const std::string& name = declaredName.name();
  if (const auto* group = core::dynCast<const parser::OverloadedFunctionNode>(&literal)) {
    std::vector<const ValueNode*> overloads;
    for (const parser::FunctionDirectiveNode* directive : group->functionDirectives()) {
      const auto* member = core::dynCast<const parser::FunctionNode>(directive->literal());
      if (!member) throw runtime::InternalErrorException(directive->location(), "An overload is no function literal");
      // A self call may choose another overload: no loop.
      stack.pushNode(*member);
      const ValueNode& overload = translateFunction(*member, name, true, stack);
      const_cast<ValueNode&>(overload).locateAt(*member);
      overloads.push_back(&applyInterceptors(overload, name, directive->codeAnnotations(), stack));
      stack.dropNode();
    }
    const bool cacheable = !group->isAnnotatedWith<OverloadedFunctionNotCacheableAnnotation>();
    std::vector<runtime::FunctionFilterRef> filters;
    bool filtered = false;
    for (const parser::FunctionDirectiveNode* directive : group->functionDirectives()) {
      runtime::FunctionFilterRef filter = sinceFilterOf(*directive, parsingContext());
      filtered = filtered || filter;
      filters.push_back(filter ? std::move(filter) : runtime::NoFilter::instance());
    }
    OverloadedFunctionNode& node =
        filtered ? make<FilteredOverloadedFunctionNode>(std::move(overloads), std::move(filters), name, cacheable)
                 : make<OverloadedFunctionNode>(std::move(overloads), name, cacheable);
    node.locateAt(literal);
    return node;
  }
  const auto& function = static_cast<const parser::FunctionNode&>(literal);
  // A self call in tail position loops inside the intercepted call: the check runs once per call
  // from outside, never skipped.
  const bool selfCallsLoop = declaredName.isAnnotatedWith<parser::TailRecFunctionAnnotation>();
  const ValueNode& made = translateFunction(function, name, true, stack, selfCallsLoop);
  const_cast<ValueNode&>(made).locateAt(literal);
  return applyInterceptors(made, name, annotations, stack);
}

const ValueNode* DefaultEngineGrammarTransformation::interceptorOf(const parser::AnnotationNode& annotation) {
  if (const auto* invalid = annotation.annotation<InterceptorInvalidReferenceAnnotation>()) {
    throw runtime::CompilationExecutionException(
        locatedOrUnknown(invalid->value().location),
        "Unable to resolve reference to `" + invalid->value().name.fullQualifiedName() + "`");
  }
  if (const auto* native = annotation.annotation<InterceptorOnNativeFunctionAnnotation>()) {
    const parser::CorvLocationRef location = locatedOrUnknown(native->value().location);
    const parser::ResourceIdentifier& nativeName = native->value().name;
    model::FunctionValueRef builtin = model::NativeValueManager::instance().getFunctionValue(nativeName, location);
    auto& node = make<LiteralFunctionValueNode>(makeRef<NativeBindingFunctionValue>(
        core::LocatedCopyCapable::bindAt(builtin, location), nativeName.fullQualifiedName(), location));
    if (native->value().location) node._location(native->value().location);
    return &node;
  }
  if (const auto* reference = annotation.annotation<InterceptorOnReferenceAnnotation>()) {
    auto& node = make<VariableReferenceNode>(transformReferenceValue(reference->value()));
    if (parser::CorvLocationRef location = reference->value().location()) node._location(std::move(location));
    return &node;
  }
  return nullptr;
}

const ValueNode& DefaultEngineGrammarTransformation::applyInterceptors(
    const ValueNode& function, const std::string& name, const std::vector<parser::AnnotationNode*>& annotations,
    TransformationStack& stack) {
  const ValueNode* wrapped = &function;
  for (const parser::AnnotationNode* annotation : annotations) {
    const ValueNode* interceptor = interceptorOf(*annotation);
    if (!interceptor) continue;
    std::vector<const ValueNode*> members;
    if (annotation->args()) {
      for (const parser::AnnotationArgumentNode* argument : annotation->args()->args()) {
        const ValueNode& key = KeyNode::literalNameKeyNode(nodes(), make<StringNode>(std::string_view(argument->name()->name())),
                                                           nullptr, nullptr);
        members.push_back(&make<KeyValuePairNode>(key, transformValue(*argument->value(), stack), nullptr, false));
      }
    }
    auto& decorator = make<InterceptedCheckFunctionDecoratorNode>(*wrapped, *interceptor,
                                                                  ObjectNode::apply(nodes(), members), name);
    decorator._location(annotation->location());
    wrapped = &decorator;
  }
  return *wrapped;
}

const ValueNode& DefaultEngineGrammarTransformation::translateFunction(const parser::FunctionNode& literal,
                                                                       std::optional<std::string> name,
                                                                       bool declared, TransformationStack& stack,
                                                                       bool selfCallsLoop) {
  const AstNode& body = *literal.body();
  if (body.isAnnotatedWith<NativeFunctionAnnotation>()) {
    const parser::StringNode* native = nativeNameOf(body);
    if (!native) throw core::InvalidNativeNameException("Native name must be a literal string.", body.location());
    const parser::LocationRef location = literal.location();
    model::FunctionValueRef builtin = model::NativeValueManager::instance().getFunctionValue(
        parser::ResourceIdentifier(native->value()), native->location());
    std::vector<std::string> declaredNames;
    if (literal.params()) {
      for (const parser::FunctionParameter* parameter : literal.params()->paramList()) {
        declaredNames.push_back(parameter->variable()->name());
      }
    }
    // The built-in reports the place of the native call; the binding, the declaration's.
    return make<LiteralFunctionValueNode>(makeRef<NativeBindingFunctionValue>(
        core::LocatedCopyCapable::bindAt(builtin, body.location()), std::move(name), location, declaredNames));
  }
  // A function that no other function encloses numbers the names its parameters and body use
  // for itself: its call frames hold those alone. Its parameter types, defaults and return type
  // are evaluated in the defining frame, and keep the numbering around it.
  LocalSlots own;
  LocalSlots* const outer = local_;
  if (!outer) own.layout = &make<FrameLayout>();
  LocalSlots* const inner = outer ? outer : &own;
  std::vector<const FunctionParameterNode*> parameters;
  bool typesRequireMaterialize = false;
  if (literal.params()) {
    const BodyMentions mentioned(body, literal.params()->paramList());
    std::size_t untyped = 0;
    parameters.reserve(literal.params()->paramList().size());
    for (const parser::FunctionParameter* parameter : literal.params()->paramList()) {
      NameSlot slot = [&] {
        SlotScope scope(*this, inner);
        return transformNameSlot(*parameter->variable(), stack);
      }();
      const bool materialize = needsMaterialization(*parameter->variable());
      const ValueNode* fallback = transformOptionValue(parameter->defaultValue(), stack);
      if (!parameter->wtype() && !fallback) {
        // Made in place: the node has no move constructor, so a made one would be copied in.
        auto& made = make<FunctionParameterNode>(std::move(slot), FunctionParameterNode::anyTypeNode(), nullptr,
                                                 materialize, false);
        if (!mentioned.mentions(untyped++, parameter->variable()->name())) made.markUnread();
        parameters.push_back(&made);
        continue;
      }
      const bool typeMaterialize = parameter->isAnnotatedWith<RequiresMaterializationAnnotation>() ||
                                   (parameter->wtype() && parameter->wtype()->isAnnotatedWith<RequiresMaterializationAnnotation>());
      typesRequireMaterialize = typesRequireMaterialize || typeMaterialize;
      const ValueNode& type = parameter->wtype() ? transformParameterType(*parameter->wtype(), stack)
                                                 : FunctionParameterNode::anyTypeNode();
      auto& made = make<FunctionParameterNode>(std::move(slot), type, fallback, materialize, typeMaterialize);
      made._location(parameter->location());
      parameters.push_back(&made);
    }
  }
  // Self calls in tail position become a loop of the body. One whose filled-in defaults may read
  // what the body rebinds stays a call, which computes them in their own scope; so does one that
  // passes a function whose answers the type check coerced (its executor wraps it).
  SlotScope bodyScope(*this, inner);
  std::vector<TailCall> tailCalls;
  if (selfCallsLoop) {
    std::vector<const parser::FunctionCallNode*> calls;
    collectTailSelfCalls(&body, calls);
    for (const parser::FunctionCallNode* call : calls) {
      if (call->isAnnotatedWith<parser::CoercedResultsAnnotation>()) continue;
      TailCallArguments arguments = tailCallArguments(*call, literal, name.value_or(""));
      if (!readsNamesTheBodyBinds(arguments.defaults, literal))
        tailCalls.push_back(TailCall{call, std::move(arguments.all)});
    }
  }
  struct TailCallScope {
    DefaultEngineGrammarTransformation& self;
    bool active;
    ~TailCallScope() {
      if (active) self.tailCalls_.pop_back();
    }
  } tailScope{*this, !tailCalls.empty()};
  if (tailScope.active) tailCalls_.push_back(TailCallSite{std::move(tailCalls), parameters});
  const ValueNode* translatedBodyNode = &transformValue(body, stack);
  // When the body can keep its frame (a lambda, a lazy result) every iteration gets a copy.
  if (tailScope.active) translatedBodyNode = &make<TailRecFunctionBodyNode>(*translatedBodyNode, canCaptureFrame(body));
  const ValueNode& translatedBody = *translatedBodyNode;
  const ValueNode* returnType = nullptr;
  if (literal.returnType()) {
    SlotScope scope(*this, outer);
    returnType = &transformParameterType(*literal.returnType(), stack);
  }
  const FrameLayout* layout = own.layout;
  if (declared) {
    const bool recordsFixed = !parameters.empty() && std::all_of(parameters.begin(), parameters.end(), [](const auto* p) {
      return p->untyped() && p->defaultValue() == nullptr;
    });
    if (recordsFixed) {
      Descriptors records = sharedRecords(parameters);
      return make<StaticFunctionNode>(std::move(parameters), translatedBody, returnType, std::move(name),
                                      std::move(records), layout);
    }
    return make<StaticFunctionNode>(std::move(parameters), translatedBody, returnType, typesRequireMaterialize,
                                    std::move(name), layout);
  }
  const bool paramsCanBeCached = defaultsAreLiteral(literal) && DynamicFunctionNode::constantTypes(parameters);
  return make<DynamicFunctionNode>(std::move(parameters), translatedBody, returnType, typesRequireMaterialize,
                                   std::move(name), paramsCanBeCached, layout);
}

Descriptors DefaultEngineGrammarTransformation::sharedRecords(const std::vector<const FunctionParameterNode*>& parameters) {
  const auto sameNames = [&parameters](const std::vector<model::FunctionParameter>& records) {
    if (records.size() != parameters.size()) return false;
    for (std::size_t i = 0; i < records.size(); ++i) {
      if (records[i].name != parameters[i]->variable().name ||
          records[i].materialize != parameters[i]->typeRequiresMaterialize()) {
        return false;
      }
    }
    return true;
  };
  for (std::size_t i = 0; i < sharedRecords_.size() && sharedRecords_[i]; ++i) {
    if (!sameNames(*sharedRecords_[i])) continue;
    // Kept in front.
    std::rotate(sharedRecords_.begin(), sharedRecords_.begin() + static_cast<std::ptrdiff_t>(i),
                sharedRecords_.begin() + static_cast<std::ptrdiff_t>(i) + 1);
    return sharedRecords_[0];
  }
  // What calculateParams makes of such parameters in any frame.
  std::vector<model::FunctionParameter> records;
  records.reserve(parameters.size());
  for (const FunctionParameterNode* parameter : parameters) {
    records.push_back(model::FunctionParameter{parameter->variable().name, FunctionParameterNode::untypedType(), nullptr,
                                               parameter->typeRequiresMaterialize()});
  }
  std::rotate(sharedRecords_.begin(), sharedRecords_.end() - 1, sharedRecords_.end());
  sharedRecords_[0] = std::make_shared<const std::vector<model::FunctionParameter>>(std::move(records));
  return sharedRecords_[0];
}

Translated DefaultEngineGrammarTransformation::transformDoBlock(const parser::DoBlockNode& block,
                                                                TransformationStack& stack) {
  if (!block.header() || block.header()->directives().empty()) return transform(*block.body(), stack);
  stack.pushNode(*block.header());
  // The unit's tables are its own header's: a copy in every block's would cost each block every
  // name of the unit.
  HeaderNode& header = make<HeaderNode>(transformHeaderDirectives(block.header()->directives(), stack), VariableTable(),
                                        VariableTable(), ExternalBindings());
  header._location(block.header()->location());
  stack.dropNode();
  const ValueNode& body = transformValue(*block.body(), stack);
  const bool nonShadowed = block.isAnnotatedWith<DoBlockNodeNonShadowedVariablesAnnotation>();
  const ValueNode& made = DoBlockNode::apply(nodes(), header, body, nonShadowed, canCaptureFrame(block));
  return Translated{const_cast<ValueNode*>(&made), std::nullopt, &made};
}

const ValueNode& DefaultEngineGrammarTransformation::transformControlFlow(const AstNode& node,
                                                                          TransformationStack& stack) {
  if (const auto* both = core::dynCast<const parser::AndNode>(&node)) {
    const ValueNode& lhs = transformValue(*both->lhs(), stack);
    return make<AndNode>(lhs, transformValue(*both->rhs(), stack));
  }
  if (const auto* either = core::dynCast<const parser::OrNode>(&node)) {
    const ValueNode& lhs = transformValue(*either->lhs(), stack);
    return make<OrNode>(lhs, transformValue(*either->rhs(), stack));
  }
  if (const auto* fallback = core::dynCast<const parser::DefaultNode>(&node)) {
    const ValueNode& value = transformValue(*fallback->lhs(), stack);
    return make<DefaultNode>(value, transformValue(*fallback->rhs(), stack));
  }
  if (const auto* choice = core::dynCast<const parser::IfNode>(&node)) {
    const ValueNode& condition = transformValue(*choice->condition(), stack);
    const ValueNode& then = transformValue(*choice->ifExpr(), stack);
    return make<IfNode>(then, condition, transformValue(*choice->elseExpr(), stack));
  }
  const auto& unless = *core::cast<parser::UnlessNode>(&node);
  const ValueNode& condition = transformValue(*unless.condition(), stack);
  const ValueNode& whenFalse = transformValue(*unless.ifExpr(), stack);
  return make<UnlessNode>(whenFalse, condition, transformValue(*unless.elseExpr(), stack));
}

const ValueNode& DefaultEngineGrammarTransformation::transformUsing(const parser::UsingNode& block,
                                                                    TransformationStack& stack) {
  // Each assignment binds its value as it is (a lambda too: a function value of this frame), name
  // first, then value.
  std::vector<const VarDirective*> assignments;
  for (const parser::UsingVariableAssignment* assignment : block.assignments()->assignmentSeq()) {
    stack.pushNode(*assignment);
    NameSlot slot = transformNameSlot(*assignment->name(), stack);
    const ValueNode& value = transformValue(*assignment->value(), stack);
    auto& variable = make<VarDirective>(std::move(slot), value, needsMaterialization(*assignment->name()));
    variable._location(assignment->location());
    stack.dropNode();
    assignments.push_back(&variable);
  }
  return make<UsingNode>(std::move(assignments), transformValue(*block.expr(), stack));
}

}  // namespace corvane::interpreted
